#include "ui/scope.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "core/pixmap.hpp"

namespace {

namespace core = loomwright_core;
using orvane_ui::scope::first_rising_cross;
using orvane_ui::scope::Scope;

constexpr std::size_t CAPTURE = 4096;

// A capture whose gathered samples (every fourth of the newest 1533) are
// `gathered`; the samples in between are 0.
std::vector<float> capture_of(const std::vector<float>& gathered) {
    std::vector<float> out(CAPTURE, 0.0f);
    for (std::size_t j = 0; j < gathered.size(); ++j)
        out[CAPTURE - 1 - 4 * (gathered.size() - 1 - j)] = gathered[j];
    return out;
}

std::vector<float> all_below(std::size_t n = 384) { return std::vector<float>(n, -1.0f); }

TEST(ScopeCross, FirstRisingCrossingWithinTheLimit) {
    const std::vector<float> s{-1, 0, 1, -1, 1};
    EXPECT_EQ(first_rising_cross(s, 10), 2u);  // 0 to positive counts; -1 to 0 does not
    EXPECT_EQ(first_rising_cross(s, 1), std::nullopt);
    EXPECT_EQ(first_rising_cross(s, 2), 2u);  // the limit is included
    EXPECT_EQ(first_rising_cross(std::vector<float>{1, 1, 1}, 10), std::nullopt);
    EXPECT_EQ(first_rising_cross(std::vector<float>{}, 10), std::nullopt);
}

TEST(ScopeUpdate, GathersEveryFourthOfTheNewestSamples) {
    std::vector<float> ramp(CAPTURE);
    std::iota(ramp.begin(), ramp.end(), 0.0f);
    Scope scope;
    ASSERT_TRUE(scope.take(1, ramp, 0));
    ASSERT_EQ(scope.gathered().size(), 384u);
    EXPECT_EQ(scope.gathered().front(), 4095.0f - 4 * 383);
    EXPECT_EQ(scope.gathered()[1], 4095.0f - 4 * 382);
    EXPECT_EQ(scope.gathered().back(), 4095.0f);
}

// The window starts at the first rising crossing among the first 97
// gathered samples, else at sample 96.
TEST(ScopeUpdate, WindowStartsAtARisingCrossing) {
    struct Case {
        std::size_t crossing;  // index of the first positive sample, 0 for none
        std::size_t length;
        float first;
    };
    const Case cases[] = {{40, 344, 1.0f}, {96, 288, 1.0f}, {97, 288, -1.0f}, {0, 288, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crossing);
        std::vector<float> g = all_below();
        if (c.crossing != 0) g[c.crossing] = 1.0f;
        Scope scope;
        ASSERT_TRUE(scope.take(1, capture_of(g), 0));
        ASSERT_EQ(scope.window().size(), c.length);
        EXPECT_EQ(scope.window().front(), c.first);
    }
}

TEST(ScopeUpdate, AtMostEvery30Milliseconds) {
    std::vector<float> g = all_below();
    Scope scope;
    ASSERT_TRUE(scope.take(1, capture_of(g), 1000));
    g[300] = 0.5f;
    EXPECT_FALSE(scope.take(2, capture_of(g), 1020));  // too soon: not taken, count not kept
    EXPECT_TRUE(scope.take(2, capture_of(g), 1030));
    g[300] = 0.25f;
    EXPECT_FALSE(scope.take(2, capture_of(g), 1100));  // the capture did not move
    EXPECT_TRUE(scope.take(3, capture_of(g), 1100));
}

TEST(ScopeUpdate, SilenceRepaintsOnceAndNeverAgain) {
    const std::vector<float> silent(CAPTURE, 0.0f);
    Scope scope;
    EXPECT_TRUE(scope.take(0, silent, 0));
    EXPECT_EQ(scope.window().size(), 288u);
    for (std::uint64_t count = 1; count < 20; ++count)
        EXPECT_FALSE(scope.take(count, silent, 40.0 * static_cast<double>(count)));
}

TEST(ScopeUpdate, ACaptureTooShortShowsNothing) {
    Scope scope;
    EXPECT_FALSE(scope.take(1, std::vector<float>(1000, 0.5f), 0));
    EXPECT_TRUE(scope.gathered().empty());
    EXPECT_TRUE(scope.window().empty());
}

struct Drawn : ::testing::Test {
    // 71 high, so that the middle falls on a pixel row's centre.
    static constexpr core::Rect RECT{10, 10, 176, 71};
    core::Pixmap pixmap = *core::Pixmap::create(200, 100);

    Drawn() { pixmap.fill(core::Colour::rgba8(20, 20, 20)); }
    void draw(const Scope& scope, float scale = 1) {
        if (scale != 1) {
            pixmap = *core::Pixmap::create(static_cast<std::uint32_t>(200 * scale),
                                           static_cast<std::uint32_t>(100 * scale));
            pixmap.fill(core::Colour::rgba8(20, 20, 20));
        }
        core::PixmapMut m = pixmap.as_mut();
        scope.draw(m, RECT, core::Transform::scale(scale, scale), {});
    }
    bool untouched(std::uint32_t x, std::uint32_t y) const {
        return pixmap.pixel(x, y) == core::Rgba8{20, 20, 20, 255};
    }
};

TEST_F(Drawn, ZeroLineAndTraceInsideTheControl) {
    std::vector<float> g = all_below();
    for (std::size_t j = 0; j < g.size(); ++j) g[j] = 0.8f * std::sin(static_cast<float>(j) * 0.1f);
    Scope scope;
    ASSERT_TRUE(scope.take(1, capture_of(g), 0));
    draw(scope);
    // The zero line: one unit at the middle, where the trace does not pass.
    bool line = false;
    for (std::uint32_t x = 10; x < 186; ++x)
        line = line || pixmap.pixel(x, 45) == core::Rgba8{58, 64, 62, 255};
    EXPECT_TRUE(line);
    // The trace's colour appears, and nothing is drawn outside the control.
    bool traced = false;
    for (std::uint32_t y = 10; y < 81; ++y)
        for (std::uint32_t x = 10; x < 186; ++x)
            traced = traced || pixmap.pixel(x, y) == core::Rgba8{111, 224, 196, 255};
    EXPECT_TRUE(traced);
    for (std::uint32_t x = 0; x < 200; ++x) {
        EXPECT_TRUE(untouched(x, 9)) << x;
        EXPECT_TRUE(untouched(x, 81)) << x;
    }
}

// Samples that are not numbers are drawn on the zero line; values beyond the
// range one unit inside the control.
TEST_F(Drawn, BadAndLoudSamplesStayInside) {
    std::vector<float> g(384, std::numeric_limits<float>::quiet_NaN());
    for (std::size_t j = 200; j < 384; ++j) g[j] = j % 2 ? 5.0f : std::numeric_limits<float>::infinity();
    Scope scope;
    ASSERT_TRUE(scope.take(1, capture_of(g), 0));
    draw(scope);
    EXPECT_EQ(pixmap.pixel(40, 45), (core::Rgba8{111, 224, 196, 255}));  // early samples: on the zero line
    EXPECT_GT(pixmap.pixel(170, 10).g, 150);  // late ones: one unit below the top edge
    EXPECT_GT(pixmap.pixel(170, 11).g, 150);
    for (std::uint32_t x = 0; x < 200; ++x) EXPECT_TRUE(untouched(x, 9)) << x;
}

}  // namespace
