/*
 * Checks the geometry and the lookups of a control layout. The rect tests cover rounding to whole
 * pixels, half-open edges and extreme values; the layout tests run hit testing, page lookup and
 * grouping against one constant faceplate. Its overlaps, duplicate names and unsorted entries are
 * what give those tests their answers, so a change to the tables can alter several tests at once.
 */
#include "core/layout.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace loomwright_core;

struct ToPhysicalCase {
    Rect rect;
    float scale;
    PixelRect expected;
};

TEST(Rect, ToPhysicalCoversEveryTouchedPixel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::array cases{
        ToPhysicalCase{{0.5f, 0.5f, 1, 1}, 1, {0, 0, 2, 2}},
        ToPhysicalCase{{10, 10, 20, 20}, 1.5f, {15, 15, 30, 30}},
        ToPhysicalCase{{1, 1, 0.2f, 0.2f}, 1, {1, 1, 1, 1}},
        ToPhysicalCase{{5, 5, -3, 2}, 1, {5, 5, 0, 2}},
        ToPhysicalCase{{nan, 4, 10, 10}, 1, {0, 4, 0, 10}},
        ToPhysicalCase{{-2.5f, 0, 1, 1}, 2, {-5, 0, 2, 2}},
        ToPhysicalCase{{0, 0, 1e30f, 1}, 1, {0, 0, std::numeric_limits<std::int32_t>::max(), 1}},
        ToPhysicalCase{
            {-1e30f, 0, 2e30f, 1},
            1,
            {std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rect.to_physical(c.scale), c.expected)
            << c.rect.x << "," << c.rect.y << "," << c.rect.w << "," << c.rect.h << " @" << c.scale;
    }
}

// The first rect ends at 10.5 and is rounded up to cover columns 0 to 10; the second starts at
// 10.5 and is rounded down to 10. Both hold column 10.
TEST(Rect, NeighboursAtFractionalPixelsOverlapByOne) {
    const PixelRect a = Rect{0, 0, 10.5f, 4}.to_physical(1);
    const PixelRect b = Rect{10.5f, 0, 10, 4}.to_physical(1);
    EXPECT_EQ(a.x + a.w - 1, b.x);
    EXPECT_TRUE(a.meets(b));
}

// The rect spans x 10 to 40 and y 20 to 60. The near edges belong to it and the far ones do not,
// so adjoining rects never both claim a point.
TEST(Rect, ContainsIsHalfOpen) {
    const Rect r{10, 20, 30, 40};
    EXPECT_TRUE(r.contains(10, 20));
    EXPECT_TRUE(r.contains(39.99f, 59.99f));
    EXPECT_FALSE(r.contains(40, 30));
    EXPECT_FALSE(r.contains(20, 60));
    EXPECT_FALSE(r.contains(9.99f, 30));
}

TEST(PixelRect, MeetsAndContains) {
    const PixelRect a{0, 0, 10, 10};
    EXPECT_TRUE(a.meets({9, 9, 5, 5}));
    EXPECT_FALSE(a.meets({10, 0, 5, 5}));  // touching only
    EXPECT_FALSE(a.meets({0, 10, 5, 5}));
    EXPECT_FALSE(a.meets({3, 3, 0, 4}));  // empty
    EXPECT_TRUE(a.contains({2, 2, 8, 8}));
    // 2 + 9 = 11 passes the edge at 10, while the 2 + 8 above ends right on it. An empty rect
    // counts as contained nowhere, even with its corner inside.
    EXPECT_FALSE(a.contains({2, 2, 9, 8}));
    EXPECT_FALSE(a.contains({2, 2, 0, 0}));
    // Here x + w does not fit in int32, so meets must get its answer without wrapping that sum.
    const PixelRect huge{std::numeric_limits<std::int32_t>::max() - 1, 0,
                         std::numeric_limits<std::int32_t>::max(), 5};
    EXPECT_TRUE(huge.meets({std::numeric_limits<std::int32_t>::max() - 1, 0, 1, 1}));
    EXPECT_TRUE(PixelRect({0, 0, 0, 5}).empty());
}

TEST(ControlId, DebugText) {
    EXPECT_EQ(to_string(ControlId(0)), "ControlId(0)");
    EXPECT_EQ(to_string(ControlId(65535)), "ControlId(65535)");
}

TEST(ControlKind, NamesAndEquality) {
    const std::array<std::pair<ControlKind, const char*>, 13> names{{
        {KindTag::Knob, "knob"},
        {KindTag::Fader, "fader"},
        {KindTag::Selector, "selector"},
        {KindTag::Toggle, "toggle"},
        {KindTag::Button, "button"},
        {KindTag::Dropdown, "dropdown"},
        {KindTag::Preset, "preset"},
        {KindTag::Action, "action"},
        {KindTag::Scope, "scope"},
        {KindTag::Meter, "meter"},
        {KindTag::Canvas, "canvas"},
        {ControlKind::radio(0, "g"), "radio"},
        {ControlKind::tab(0, "fx"), "tab"},
    }};
    // A row's index must equal the numeric value of its tag, so the table has to follow the order
    // of the enumerators.
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(names[i].first.tag), i);
        EXPECT_EQ(names[i].first.name(), names[i].second);
    }
    EXPECT_EQ(ControlKind::radio(2, "wave"), ControlKind::radio(2, "wave"));
    EXPECT_NE(ControlKind::radio(2, "wave"), ControlKind::radio(3, "wave"));
    EXPECT_NE(ControlKind::radio(2, "wave"), ControlKind::radio(2, "Wave"));
    EXPECT_NE(ControlKind::tab(1, "fx"), ControlKind::radio(1, "fx"));
    EXPECT_EQ(ControlKind(KindTag::Knob), ControlKind(KindTag::Knob));
    EXPECT_NE(ControlKind(KindTag::Knob), ControlKind(KindTag::Fader));
}

// A small faceplate: overlapping knobs, a scope on top, a page group of two
// pages with a control on each, and controls of a group the pages list may miss.
constexpr std::array<PageGroup, 4> kGroups{{
    {"fx", {}, {0, 0, 100, 100}},
    {"osc", {}, {0, 0, 100, 100}},
    {"fx", {}, {0, 0, 10, 10}},  // a duplicate name: the first wins
    {"mod", {}, {0, 0, 10, 10}},
}};

// Later entries lie on top of earlier ones. The tabs and radios are listed out of index order, so
// the grouping tests can tell sorting from plain table order.
constexpr std::array<Control, 12> kControls{{
    {{0, 0, 50, 50}, "low", nullptr, KindTag::Knob, ControlId(0), std::nullopt},
    {{25, 25, 50, 50}, "high", nullptr, KindTag::Knob, ControlId(1), std::nullopt},
    {{0, 0, 100, 100}, "scope", nullptr, KindTag::Scope, ControlId(2), std::nullopt},
    {{200, 0, 20, 20}, "p0", nullptr, KindTag::Toggle, ControlId(3), PageRef{0, 0}},
    {{200, 0, 20, 20}, "p1", nullptr, KindTag::Toggle, ControlId(4), PageRef{0, 1}},
    {{300, 0, 20, 20}, "g3p0", nullptr, KindTag::Toggle, ControlId(5), PageRef{3, 0}},
    {{300, 30, 20, 20}, "g3p1", nullptr, KindTag::Toggle, ControlId(6), PageRef{3, 1}},
    {{0, 200, 10, 10}, "tab_b", nullptr, ControlKind::tab(1, "osc"), ControlId(7), std::nullopt},
    {{0, 210, 10, 10}, "tab_a", nullptr, ControlKind::tab(0, "osc"), ControlId(8), std::nullopt},
    {{0, 220, 10, 10}, "r1", nullptr, ControlKind::radio(1, "wave"), ControlId(9), std::nullopt},
    {{0, 230, 10, 10}, "r0", nullptr, ControlKind::radio(0, "wave"), ControlId(10), std::nullopt},
    {{0, 240, 10, 10}, "r0b", nullptr, ControlKind::radio(0, "wave"), ControlId(11), std::nullopt},
}};

constexpr Layout kLayout{kControls, kGroups, {1120, 570}};

// Reduces the pointers to id numbers, so that order can be compared and a failure prints readable
// values.
std::vector<std::uint16_t> ids(const std::vector<const Control*>& cs) {
    std::vector<std::uint16_t> out;
    for (const Control* c : cs) out.push_back(c->id.value);
    return out;
}

TEST(Layout, HitTestTakesTopmostShownNonDisplay) {
    const std::vector<std::uint16_t> none;
    // The scope lies on top of both knobs and is never hit.
    EXPECT_EQ(kLayout.hit_test_shown(none, 10, 10), ControlId(0));
    // Both knobs contain (30,30), and the later one wins.
    EXPECT_EQ(kLayout.hit_test_shown(none, 30, 30), ControlId(1));
    // Only the scope covers this point.
    EXPECT_EQ(kLayout.hit_test_shown(none, 90, 90), std::nullopt);
    EXPECT_EQ(kLayout.hit_test_shown(none, 50, 10), std::nullopt);  // right edge of "low"
}

TEST(Layout, HitTestFollowsShownPages) {
    // The position is the group and the value its shown page, so page1 puts group 0 on page 1.
    const std::vector<std::uint16_t> page0{0, 0};
    const std::vector<std::uint16_t> page1{1, 0};
    EXPECT_EQ(kLayout.hit_test_shown(page0, 210, 10), ControlId(3));
    EXPECT_EQ(kLayout.hit_test_shown(page1, 210, 10), ControlId(4));
    // Group 3 is beyond the two-entry list and counts as showing page 0.
    EXPECT_EQ(kLayout.hit_test_shown(page0, 310, 10), ControlId(5));
    EXPECT_EQ(kLayout.hit_test_shown(page0, 310, 40), std::nullopt);
    // With a fourth entry, group 3 now shows page 1: control 5 disappears and control 6 can be
    // hit.
    const std::vector<std::uint16_t> all{0, 0, 0, 1};
    EXPECT_EQ(kLayout.hit_test_shown(all, 310, 10), std::nullopt);
    EXPECT_EQ(kLayout.hit_test_shown(all, 310, 40), ControlId(6));
}

TEST(Layout, PageGroupByExactName) {
    // Entries 0 and 2 are both called "fx", and the lower index is returned.
    EXPECT_EQ(kLayout.page_group("fx"), 0);
    EXPECT_EQ(kLayout.page_group("mod"), 3);
    EXPECT_EQ(kLayout.page_group("FX"), std::nullopt);
    EXPECT_EQ(kLayout.page_group("amp"), std::nullopt);
}

TEST(Layout, GroupingQueriesSortStably) {
    // Group 1 is "osc". Control 7 has tab index 1 and control 8 has index 0, so 8 comes first.
    EXPECT_EQ(ids(kLayout.tabs(1)), (std::vector<std::uint16_t>{8, 7}));
    EXPECT_TRUE(kLayout.tabs(0).empty());
    // There are four groups, so 4 is one past the end and gives an empty list.
    EXPECT_TRUE(kLayout.tabs(4).empty());
    // Controls 10 and 11 share index 0 and keep their table order; control 9 has index 1 and goes
    // last.
    EXPECT_EQ(ids(kLayout.radio_group("wave")), (std::vector<std::uint16_t>{10, 11, 9}));
    EXPECT_TRUE(kLayout.radio_group("Wave").empty());
}

}  // namespace
