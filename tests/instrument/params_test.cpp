/*
 * Holds the instrument's parameter table to the engine's own description of its parameters, row by
 * row, so the two cannot drift apart unnoticed. The engine's enums are first translated into the
 * model's, then kinds, ranges, labels and defaults are compared at the same index. Further tests
 * check rules within the table itself, the mapping from ids to rows, the names where blocks of
 * rows begin and end, and the text shown for chosen values.
 */
#include "instrument/params.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/numeric.hpp"
#include "engine/params.hpp"
#include "engine/patch.hpp"
#include "model/param_ids.hpp"

namespace {

using loomwright_model::ParamKind;
using loomwright_model::Taper;
using quorlander::PARAMS;
namespace engine = quorlander_engine;

// The last enumerator leaves the switch and is returned after it, so every path returns without a
// default label. A new SpecKind would come out as Toggle here until it gets its own case.
ParamKind kind_of(engine::SpecKind k) {
    switch (k) {
        case engine::SpecKind::Float: return ParamKind::Continuous;
        case engine::SpecKind::Choice: return ParamKind::Stepped;
        case engine::SpecKind::Toggle: break;
    }
    return ParamKind::Toggle;
}

Taper taper_of(engine::Taper t) {
    switch (t) {
        case engine::Taper::Linear: return Taper::Linear;
        case engine::Taper::Bipolar: return Taper::Bipolar;
        case engine::Taper::Skew: break;
    }
    return Taper::Skew;
}

TEST(ParamTable, EveryRowAgreesWithTheEngine) {
    // Fatal on purpose: the loop below dereferences Param::at(i) for each row, which needs an
    // engine parameter at that index.
    ASSERT_EQ(PARAMS.size(), engine::PARAM_COUNT);
    const engine::Patch init = engine::params::init_patch();
    for (std::uint32_t i = 0; i < PARAMS.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const auto& row = PARAMS[i];
        const engine::Param p = *engine::Param::at(i);
        const engine::Spec spec = p.spec();
        EXPECT_EQ(row.name(), p.name());
        EXPECT_EQ(row.kind(), kind_of(spec.kind));
        EXPECT_EQ(row.taper(), taper_of(spec.taper));
        EXPECT_TRUE(common::same_bits(row.centre(), spec.centre));
        EXPECT_EQ(row.unit(), spec.unit);
        EXPECT_TRUE(common::same_bits(row.min(), spec.min));
        EXPECT_TRUE(common::same_bits(row.max(), spec.max));
        EXPECT_EQ(row.automatable(), spec.automatable);
        EXPECT_EQ(row.precision(), spec.decimals);
        // Labels are compared for stepped rows. The size check is fatal because the loop runs over
        // the engine's labels and indexes the row's with the same k.
        if (row.kind() == ParamKind::Stepped) {
            ASSERT_EQ(row.labels().size(), spec.labels.size());
            for (std::size_t k = 0; k < spec.labels.size(); ++k) EXPECT_EQ(row.labels()[k], spec.labels[k]);
        }
        EXPECT_EQ(row.id(), i);
        EXPECT_FALSE(row.display().has_value());
        // A default lives in three places: the row, the engine's initial patch and the parameter
        // itself. Changing one means changing the others.
        EXPECT_TRUE(common::same_bits(row.default_value(), init.get(p)));
        EXPECT_TRUE(common::same_bits(row.default_value(), p.default_value()));
    }
}

TEST(ParamTable, PassesTheModelChecksAndMapsIdsToIndices) {
    EXPECT_TRUE(loomwright_model::check_table(PARAMS).has_value());
    const auto ids = loomwright_model::ParamIds::make(PARAMS);
    ASSERT_TRUE(ids.has_value()) << ids.error();
    for (std::uint32_t k = 0; k < PARAMS.size(); ++k) EXPECT_EQ(ids->index(k), k);
    // The last row is 237, so 238 is the first id past the table and must map to nothing, as must
    // NO_ID.
    EXPECT_EQ(ids->index(238), std::nullopt);
    EXPECT_EQ(ids->index(loomwright_model::NO_ID), std::nullopt);
}

TEST(ParamTable, InvariantsOfTheRows) {
    int automatable = 0;
    for (const auto& row : PARAMS) {
        SCOPED_TRACE(std::string(row.name()));
        EXPECT_LE(row.min(), row.default_value());
        EXPECT_LE(row.default_value(), row.max());
        if (row.kind() == ParamKind::Stepped) {
            // A stepped value is an index into the labels: three labels give the range 0 to 2.
            EXPECT_EQ(row.min(), 0.0f);
            EXPECT_EQ(row.max(), static_cast<float>(row.labels().size() - 1));
        }
        if (row.kind() != ParamKind::Continuous) {
            EXPECT_EQ(row.precision(), 0);
        }
        // Bipolar exactly where a continuous range is symmetric about zero.
        if (row.kind() == ParamKind::Continuous && row.taper() != Taper::Skew) {
            // Checked in both directions: a range of -1 to 1 must be Bipolar, and one of 0 to 1
            // must not be.
            EXPECT_EQ(row.taper() == Taper::Bipolar, row.min() == -row.max());
        }
        automatable += row.automatable() ? 1 : 0;
    }
    // A fixed total, so adding a row that can be automated, or switching the flag on one, has to
    // be repeated here.
    EXPECT_EQ(automatable, 85);
}

// The names pin the layout. Rows 0 to 63 come before the oscillators, which take 87 rows each: 64
// to 150 and 151 to 237. A row of Osc 2 is therefore its Osc 1 twin plus 87, as with Points at 75
// and 162. Within an oscillator, 13 rows precede two curves of 37 rows each, so curve A starts at
// 77 and curve B at 114. Inserting a row shifts everything after it.
TEST(ParamTable, NamesAtTheBlockEdges) {
    // clang-format off
    const std::pair<std::uint32_t, std::string_view> names[] = {
        {0, "Amp Attack"},          {63, "Seed"},          {64, "Osc 1 Level"},
        {75, "Osc 1 Points"},       {76, "Osc 1 Closed"},  {77, "Osc 1 A Seg 1 Weight"},
        {84, "Osc 1 A Start Y"},    {91, "Osc 1 A End Y"}, {92, "Osc 1 A Seg 1 Shape"},
        {106, "Osc 1 A Start Y Walk"}, {107, "Osc 1 A Point 1 Y Walk"}, {114, "Osc 1 B Seg 1 Weight"},
        {150, "Osc 1 B End Y Walk"}, {151, "Osc 2 Level"}, {162, "Osc 2 Points"},
        {237, "Osc 2 B End Y Walk"},
    };
    // clang-format on
    for (const auto& [index, name] : names) EXPECT_EQ(PARAMS[index].name(), name) << index;
}

TEST(ParamTable, ValueTexts) {
    const std::pair<std::uint32_t, float> at_default[] = {{15, 0.0f}, {56, 1.0f}};
    for (const auto& [index, value] : at_default)
        EXPECT_EQ(PARAMS[index].format(value), value == 0.0f ? "Off" : "On");
    // Formats a row at its own default, so the four checks below pin the default as well as the
    // text.
    const auto fmt = [](std::uint32_t i) { return PARAMS[i].format(PARAMS[i].default_value()); };
    EXPECT_EQ(fmt(72), "0");    // Osc 1 Semi at 12
    EXPECT_EQ(fmt(71), "0");    // Osc 1 Octave at 3
    // Octave labels are centred on index 3, so index 4 reads 4 - 3 = "+1".
    EXPECT_EQ(fmt(158), "+1");  // Osc 2 Octave at 4
    EXPECT_EQ(fmt(159), "0");
    EXPECT_EQ(PARAMS[36].format(4.0f), "4.0");         // Dyn Ratio
    EXPECT_EQ(PARAMS[33].format(1000.0f), "1000 Hz");  // HP Cutoff
    EXPECT_EQ(PARAMS[0].format(0.01f), "0.010 s");     // Amp Attack
    // 16777215 is 2^24 - 1. A float holds every whole number up to 2^24 exactly, so no digit may
    // be lost in the text.
    EXPECT_EQ(PARAMS[63].format(16777215.0f), "16777215");
    EXPECT_EQ(PARAMS[16].format(6.0f), "1/4");
    EXPECT_EQ(PARAMS[16].format(17.0f), "1/32T");
}

}  // namespace
