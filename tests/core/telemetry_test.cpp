#include "core/telemetry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "probe.hpp"

namespace {

using namespace loomwright_core;
using probe::Sheet;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Blocks of four samples at -0.5 and four at +0.5: a rising crossing at
// every index 8m + 4.
std::vector<float> square(std::size_t n) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = (i / 4) % 2 == 0 ? -0.5f : 0.5f;
    return s;
}

TEST(Trigger, PicksTheLastArmedCrossingThatLeavesAWindow) {
    const std::vector<float> sq = square(64);
    std::vector<float> wiggle(64);
    for (std::size_t i = 0; i < wiggle.size(); ++i) wiggle[i] = i % 2 ? 0.005f : -0.005f;
    // Counted at 1; the dip at index 2 stays inside the band, so the
    // crossing at 3 is not armed.
    const std::vector<float> shallow{-0.5f, 0.5f, -0.005f, 0.5f, 0.5f, 0.5f};
    // A dip well before the crossing arms it: the samples between may sit
    // anywhere below 0.
    const std::vector<float> early{0.2f, -0.3f, -0.001f, -0.001f, 0.4f, 0.4f, 0.4f};
    // A crossing exactly at the window's last start, and a value at exactly 0.
    const std::vector<float> at_zero{-0.5f, 0.0f, 0.1f, 0.1f};
    struct Case {
        const char* name;
        const std::vector<float>& samples;
        std::uint64_t window;
        std::uint64_t start;
    };
    const Case cases[] = {
        {"window as long as the samples", sq, 64, 0},
        {"window longer than the samples", sq, 100, 0},
        {"several crossings: the last that fits", sq, 20, 44},
        {"one sample less room", sq, 21, 36},
        {"wiggle inside the band never arms", wiggle, 16, 48},
        {"a dip inside the band does not re-arm", shallow, 2, 1},
        {"armed earlier", early, 2, 4},
        {"zero counts as risen", at_zero, 3, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(telemetry::trigger(c.samples, c.window, 0.01f), c.start) << c.name;
    }
    // Empty and not-a-number samples.
    EXPECT_EQ(telemetry::trigger({}, 1, 0.01f), 0u);
    const std::vector<float> nans{NaN, NaN, NaN, NaN};
    EXPECT_EQ(telemetry::trigger(nans, 2, 0.01f), 2u);
    EXPECT_THROW(telemetry::trigger(sq, 0, 0.01f), common::Broken);
}

// A scope of 40 by 22 units at scale 1: the middle line is y = 11.
struct ScopeSheet {
    static constexpr Rect RECT{0, 0, 40, 22};
    telemetry::Samples samples = telemetry::Samples::make();
    Sheet sheet{40, 22};

    ScopeSheet(std::vector<float> values, ScopeStyle style,
               std::optional<telemetry::CentreLine> centre = std::nullopt) {
        *samples.write() = std::move(values);
        telemetry::Scope scope(samples, style, centre);
        sheet.draw(scope, RECT);
    }
    // Pixel rows [from, to) at column x, each near the colour or clear.
    bool row_is(float x, float y, const Colour& c) const { return probe::near(sheet.at(x, y), c, 2); }
    bool clear(float x, float y) const { return sheet.at(x, y).a == 0; }
};

ScopeStyle wide(float range = 1) {
    ScopeStyle s;
    s.width = 2;  // the trace covers whole pixel rows
    s.range = range;
    return s;
}

TEST(ScopeDraw, TraceIsScaledAndFlattenedOntoTheEdges) {
    const ScopeStyle style = wide();
    // All at the top: k = (11 - 2) / 1, y = 2; the stroke covers rows 1 and 2
    // and keeps a line width clear above.
    const ScopeSheet top(std::vector<float>(8, 1.0f), style);
    // Beyond the range: the same rows.
    const ScopeSheet above(std::vector<float>(8, 5.0f), style);
    // The bottom: y = 20, rows 19 and 20.
    const ScopeSheet below(std::vector<float>(8, -3.0f), style);
    for (float x : {2.0f, 20.0f, 37.0f}) {
        SCOPED_TRACE(x);
        for (const ScopeSheet* s : {&top, &above}) {
            EXPECT_TRUE(s->clear(x, 0));
            EXPECT_TRUE(s->row_is(x, 1, style.colour));
            EXPECT_TRUE(s->row_is(x, 2, style.colour));
            EXPECT_TRUE(s->clear(x, 3));
        }
        EXPECT_TRUE(below.row_is(x, 19, style.colour));
        EXPECT_TRUE(below.row_is(x, 20, style.colour));
        EXPECT_TRUE(below.clear(x, 21));
        EXPECT_TRUE(below.clear(x, 11));
    }
    // Half the range is half way up: y = 11 - 4.5.
    const ScopeSheet half(std::vector<float>(8, 0.5f), style);
    EXPECT_TRUE(half.row_is(20, 6, style.colour));
    EXPECT_TRUE(half.clear(20, 4));
    EXPECT_TRUE(half.clear(20, 9));
}

TEST(ScopeDraw, FlatLineWithoutSamplesOrRange) {
    // No samples, or a range of 0 (every sample on the middle line): the
    // flat line through the middle, rows 10 and 11.
    const ScopeSheet empty({}, wide());
    const ScopeSheet no_range({1.0f, -1.0f, 0.5f, -0.25f, 1.0f}, wide(0));
    for (const ScopeSheet* s : {&empty, &no_range}) {
        for (float x : {1.0f, 20.0f, 38.0f}) {
            EXPECT_TRUE(s->row_is(x, 10, wide().colour)) << x;
            EXPECT_TRUE(s->row_is(x, 11, wide().colour)) << x;
            EXPECT_TRUE(s->clear(x, 8)) << x;
            EXPECT_TRUE(s->clear(x, 13)) << x;
        }
    }
    // One sample is a lone point: nothing.
    EXPECT_TRUE(ScopeSheet({0.5f}, wide()).sheet.untouched());
    // A sample that is not a number sits on the middle line.
    const ScopeSheet nan({1.0f, NaN, NaN, 1.0f}, wide());
    EXPECT_TRUE(nan.row_is(20, 11, wide().colour));
}

TEST(ScopeDraw, CentreLineOverTheTrace) {
    const telemetry::CentreLine centre{Colour::rgba8(40, 200, 220), 2};
    const ScopeSheet s(std::vector<float>(8, 1.0f), wide(), centre);
    EXPECT_TRUE(s.row_is(20, 10, centre.colour));
    EXPECT_TRUE(s.row_is(20, 11, centre.colour));
    EXPECT_TRUE(s.row_is(20, 1, wide().colour));
    // Butt caps: the line ends at the rect's edges.
    Sheet wider(44, 22);
    telemetry::Scope scope(telemetry::Samples::make(std::vector<float>(8, 1.0f)), wide(), centre);
    wider.draw(scope, {2, 0, 40, 22});
    EXPECT_EQ(wider.at(1, 11).a, 0);
    EXPECT_TRUE(probe::near(wider.at(2, 11), centre.colour, 2));
}

TEST(ScopeDraw, BrokenStyleAndBusySamples) {
    for (float range : {-1.0f, NaN}) {
        telemetry::Scope scope(telemetry::Samples::make(std::vector<float>{0, 1}), wide(range));
        Sheet sheet(40, 22);
        EXPECT_THROW(sheet.draw(scope, ScopeSheet::RECT), common::Broken) << range;
    }
    telemetry::Scope scope;
    EXPECT_FALSE(scope.draws_dimmed());
    EXPECT_FALSE(scope.centre_line());
    EXPECT_TRUE(scope.samples().read()->empty());
    const auto writing = scope.samples().write();
    Sheet sheet(40, 22);
    EXPECT_THROW(sheet.draw(scope, ScopeSheet::RECT), common::Broken);
}

}  // namespace
