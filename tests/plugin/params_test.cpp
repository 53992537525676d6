// The 238 parameters as a host sees them: infos, texts both ways, values
// through flush and automation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "clap/shell/live.hpp"
#include "instrument/params.hpp"
#include "plugin/plugin.hpp"

using quorlander_plugin::QuorlanderPlugin;
using shell_test::Live;

namespace {

// GoogleTest builds a new fixture for each test, so values changed in one do not reach the next. A
// failed assertion in SetUp keeps the test body from running.
struct Params : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(live.ok); }
    Live<QuorlanderPlugin> live;
    const clap_plugin_params& p() { return live.params(); }
};

}  // namespace

// Checks each info against the table, then a few against literals, because a changed table row
// would still agree with itself.
TEST_F(Params, InfosCarryTheTablesNamesFlagsAndRanges) {
    ASSERT_EQ(p().count(live.plugin), 238u);
    for (std::uint32_t i = 0; i < 238; ++i) {
        const auto& row = quorlander::PARAMS[i];
        clap_param_info info{};
        ASSERT_TRUE(p().get_info(live.plugin, i, &info));
        // A parameter's id is its place in the table, so moving a row would change the id a host
        // knows it by.
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(std::string(info.name), std::string(row.name())) << i;
        // A row is either automatable or hidden, not both. Those that are not continuous also
        // count as stepped and enumerated, as "Width" does below.
        std::uint32_t flags = row.automatable() ? CLAP_PARAM_IS_AUTOMATABLE : CLAP_PARAM_IS_HIDDEN;
        if (row.kind() != loomwright_model::ParamKind::Continuous)
            flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
        EXPECT_EQ(info.flags, flags) << i;
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.min_value, row.min());
        EXPECT_EQ(info.max_value, row.max());
        EXPECT_EQ(info.default_value, row.default_value());
    }
    clap_param_info info{};
    // The last valid index is 237.
    EXPECT_FALSE(p().get_info(live.plugin, 238, &info));

    // A few rows by their literal names and flags.
    const struct {
        std::uint32_t index;
        const char* name;
        std::uint32_t flags;
    } rows[] = {
        {0, "Amp Attack", CLAP_PARAM_IS_AUTOMATABLE},
        {26, "Width", CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM | CLAP_PARAM_IS_AUTOMATABLE},
        {63, "Seed", CLAP_PARAM_IS_HIDDEN},
        {64, "Osc 1 Level", CLAP_PARAM_IS_AUTOMATABLE},
        {84, "Osc 1 A Start Y", CLAP_PARAM_IS_HIDDEN},
        {237, "Osc 2 B End Y Walk", CLAP_PARAM_IS_HIDDEN},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(p().get_info(live.plugin, r.index, &info));
        EXPECT_STREQ(info.name, r.name);
        EXPECT_EQ(info.flags, r.flags) << r.name;
    }
}

TEST_F(Params, EveryValueGoesToTextAndBack) {
    for (std::uint32_t i = 0; i < 238; ++i) {
        const auto& row = quorlander::PARAMS[i];
        // Both ends, the default and a point 37% into the range: for 0.001 to 10 that is about
        // 3.7.
        const float values[] = {row.min(), row.default_value(), row.max(),
                                row.min() + 0.37f * (row.max() - row.min())};
        for (float v : values) {
            char text[256];
            ASSERT_TRUE(p().value_to_text(live.plugin, i, v, text, sizeof text)) << i;
            // Starts as NaN, so a call that answers true without writing a value fails the
            // comparison.
            double back = std::nan("");
            ASSERT_TRUE(p().text_to_value(live.plugin, i, text, &back)) << i << " '" << text << "'";
            // The point inside the range may fall between the steps of a whole-number row, so the
            // clamped value is the one expected back.
            const double expected = row.clamp(v);
            // The text shows `precision` decimals: it is exact to half of the last one.
            const double tolerance =
                row.is_whole() ? 0.0 : 0.5 * std::pow(10.0, -row.precision()) + 1e-6 * std::fabs(expected);
            // With two decimals the tolerance is 0.005, plus a millionth of the value for float
            // rounding. Whole-number rows must match exactly.
            EXPECT_NEAR(back, expected, tolerance) << row.name() << " '" << text << "'";
        }
    }
}

TEST_F(Params, ValuesOutsideAnyRangeStillFormat) {
    // 1e300 is beyond the range of float, and written out in plain decimals it would take 301
    // digits, far more than the 64-byte buffer below.
    const double odd[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300};
    for (std::uint32_t i = 0; i < 238; ++i) {
        for (double v : odd) {
            char text[64];
            ASSERT_TRUE(p().value_to_text(live.plugin, i, v, text, sizeof text)) << i;
            EXPECT_LT(std::strlen(text), sizeof text);
        }
    }
}

TEST_F(Params, ValuesFlushedWhileInactiveAreClampedAndShown) {
    test_host::InputList in;
    in.add_param(0, 0, 99.0);    // Amp Attack, 0.001..10 s
    in.add_param(0, 26, 3.6);    // Width, stepped
    in.add_param(0, 2000, 1.0);  // no such id
    // The instance was not activated, and there is no output list to write to.
    p().flush(live.plugin, in.raw(), nullptr);
    double v = 0;
    ASSERT_TRUE(p().get_value(live.plugin, 0, &v));
    // 99 is held at the top of the range.
    EXPECT_EQ(v, 10.0);
    ASSERT_TRUE(p().get_value(live.plugin, 26, &v));
    // 3.6 goes to the nearest step, 4, and is not cut down to 3.
    EXPECT_EQ(v, 4.0);
    // The unknown id did not keep the two changes before it from being applied, and it cannot be
    // read back.
    EXPECT_FALSE(p().get_value(live.plugin, 2000, &v));
}
