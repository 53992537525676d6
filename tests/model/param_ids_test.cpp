/*
 * Checks how a table of parameter rows becomes a lookup from id to row index, and which error a
 * faulty table gives. Most tests start from numbered(), spoil chosen rows and compare the whole
 * error text, so wording, row index and the order of checks are all fixed here. The others build a
 * valid or empty table and query it with ids that exist and ids that do not.
 */
#include "model/param_ids.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using loomwright_model::NO_ID;
using loomwright_model::ParamIds;
using loomwright_model::ParamSpec;

// Rows hold their names as views, so the names live as long as the program.
std::vector<ParamSpec> numbered(std::size_t n) {
    // A static array never moves its strings, so the views in earlier rows stay valid across
    // calls; a growing vector could move them. It holds 64 names, so n must not be larger.
    static std::array<std::string, 64> names;
    std::vector<ParamSpec> rows;
    for (std::size_t i = 0; i < n; ++i) {
        if (names[i].empty()) names[i] = "P" + std::to_string(i);
        rows.push_back(ParamSpec::continuous(names[i], 0.0f, 1.0f, 0.0f).id(static_cast<std::uint32_t>(i)));
    }
    return rows;
}

TEST(ParamIds, MissingIdNamesTheFirstRowWithout) {
    auto rows = numbered(10);
    rows[5] = ParamSpec::continuous("Cutoff", 20.0f, 18000.0f, 1000.0f);
    // Rows 5 and 7 now both lack an id, and the error must name the lower one.
    rows[7] = rows[7].id(NO_ID);
    const auto ids = ParamIds::make(rows);
    ASSERT_FALSE(ids.has_value());
    EXPECT_EQ(ids.error(),
              "param 5 (\"Cutoff\") has no id. Give every ParamSpec a stable `.id(n)`; hosts save "
              "automation and projects against it");
}

TEST(ParamIds, SharedIdNamesTheSmallerIndexFirst) {
    auto rows = numbered(40);
    rows[30] = ParamSpec::continuous("Resonance", 0.0f, 1.0f, 0.0f).id(12);
    rows[4] = ParamSpec::continuous("Drive", 0.0f, 1.0f, 0.0f).id(12);
    // Row 12 keeps id 12 too; the first adjacent pair after sorting is (4, 12).
    const auto ids = ParamIds::make(rows);
    ASSERT_FALSE(ids.has_value());
    EXPECT_EQ(ids.error(), "params \"Drive\" and \"P12\" share id 12. Param ids must be unique");

    // With row 12 moved away, rows 4 and 30 are the pair left on id 12.
    rows[12] = rows[12].id(1000);
    EXPECT_EQ(ParamIds::make(rows).error(),
              "params \"Drive\" and \"Resonance\" share id 12. Param ids must be unique");
}

TEST(ParamIds, UnsoundRowIsRefusedBeforeIds) {
    auto rows = numbered(3);
    // This row has no id either, so the expected text proves that the range check comes first.
    rows[1] = ParamSpec::continuous("Bad", 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(ParamIds::make(rows).error(), "param 1 (\"Bad\") has a minimum above its maximum");
}

TEST(ParamIds, LooksUpSparseIds) {
    const ParamSpec rows[] = {
        ParamSpec::continuous("A", 0.0f, 1.0f, 0.0f).id(40),
        ParamSpec::continuous("B", 0.0f, 1.0f, 0.0f).id(10),
        ParamSpec::continuous("C", 0.0f, 1.0f, 0.0f).id(0xFFFF'FFFEu),
        ParamSpec::continuous("D", 0.0f, 1.0f, 0.0f).id(20),
    };
    const auto ids = ParamIds::make(rows);
    ASSERT_TRUE(ids.has_value()) << ids.error();
    EXPECT_EQ(ids->index(10), 1u);
    EXPECT_EQ(ids->index(20), 3u);
    EXPECT_EQ(ids->index(40), 0u);
    EXPECT_EQ(ids->index(0xFFFF'FFFEu), 2u);
    // The misses lie below the smallest id, between neighbours and one step either side of 40.
    for (std::uint32_t missing : {0u, 9u, 15u, 39u, 41u, NO_ID}) EXPECT_FALSE(ids->index(missing)) << missing;
    ASSERT_EQ(ids->entries().size(), 4u);
    // Entries are ordered by id, not by row: id 10 comes first although it belongs to row 1.
    EXPECT_EQ(ids->entries().front().id, 10u);
    EXPECT_EQ(ids->entries().back().id, 0xFFFF'FFFEu);
}

TEST(ParamIds, EmptyTableHasNoIds) {
    const auto ids = ParamIds::make({});
    ASSERT_TRUE(ids.has_value());
    EXPECT_FALSE(ids->index(0));
}

}  // namespace
