#include "core/meter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "probe.hpp"

namespace {

using namespace loomwright_core;
using probe::Sheet;

constexpr float INF = std::numeric_limits<float>::infinity();
const MeterStyle STYLE{};

// A linear peak of `db` decibels.
float linear(float db) { return std::pow(10.0f, db / 20.0f); }

TEST(Ballistics, PeakThenSilenceHoldsFallsAndGoesSilent) {
    Ballistics b;
    EXPECT_TRUE(b.update(1, {1.0f, 0.0f}, STYLE, 5000));  // first update: dt 0, the level jumps
    EXPECT_EQ(b.level[0], 0.0f);
    EXPECT_EQ(b.peak[0], 0.0f);
    EXPECT_EQ(b.peak_time[0], 5000.0);

    // Silence at 16 ms steps. The level falls 24 dB/s from the start, the
    // peak holds 1500 ms and then falls 24 dB/s; each becomes -inf once
    // below -49 dB: the level after 2041.7 ms, the peak after 3541.7 ms.
    for (int step = 1; step <= 240; ++step) {
        const double t = 16.0 * step;
        const bool changed = b.update(1, {0.0f, 0.0f}, STYLE, 5000 + t);
        SCOPED_TRACE(t);
        if (t < 2041.7) {
            EXPECT_NEAR(b.level[0], -0.024 * t, 1e-3);
        } else {
            EXPECT_EQ(b.level[0], -INF);
        }
        if (t <= 1500) {
            EXPECT_EQ(b.peak[0], 0.0f);
        } else if (t < 3541.7) {
            EXPECT_NEAR(b.peak[0], -0.024 * (t - 1500), 1e-3);
            EXPECT_GE(b.peak[0], b.level[0]);
        } else {
            EXPECT_EQ(b.peak[0], -INF);
        }
        // Something moves every step until both are silent, then nothing does.
        EXPECT_EQ(changed, t <= 3552);
        // One channel reported: channel 1 keeps its values.
        EXPECT_EQ(b.level[1], -INF);
        EXPECT_EQ(b.peak[1], -INF);
    }
    EXPECT_EQ(b.channels, 1u);
}

TEST(Ballistics, ChangeTests) {
    Ballistics b;
    EXPECT_FALSE(b.update(0, {1.0f, 1.0f}, STYLE, 0));  // no channel: nothing changes
    EXPECT_EQ(b.level[0], -INF);

    EXPECT_TRUE(b.update(1, {linear(-12), 0}, STYLE, 10));
    // 0.04 dB up on level and peak: no change.
    EXPECT_FALSE(b.update(1, {linear(-11.96f), 0}, STYLE, 10));
    EXPECT_NEAR(b.level[0], -11.96f, 1e-4);
    // 0.06 dB: a change.
    EXPECT_TRUE(b.update(1, {linear(-11.9f), 0}, STYLE, 10));
    // A second channel reported for the first time is a change even though
    // its values stay -inf and channel 0 does not move.
    EXPECT_TRUE(b.update(2, {linear(-11.9f), 0.0f}, STYLE, 10));
    EXPECT_EQ(b.channels, 2u);
    EXPECT_EQ(b.level[1], -INF);
    // The count never falls; fewer channels reported is no change by itself.
    EXPECT_FALSE(b.update(1, {linear(-11.9f), 0.0f}, STYLE, 10));
    EXPECT_EQ(b.channels, 2u);
    // Channel 1 leaving -inf is a change.
    EXPECT_TRUE(b.update(2, {linear(-11.9f), linear(-40)}, STYLE, 10));
}

TEST(Ballistics, OddInputs) {
    Ballistics b;
    b.update(2, {linear(-6), linear(-6)}, STYLE, 1000);
    // A NaN peak only lets the level fall; a negative one likewise.
    b.update(2, {std::numeric_limits<float>::quiet_NaN(), -1.0f}, STYLE, 1100);
    EXPECT_NEAR(b.level[0], -6 - 2.4f, 1e-3);
    EXPECT_NEAR(b.level[1], -6 - 2.4f, 1e-3);
    EXPECT_NEAR(b.peak[0], -6, 1e-3);
    // A clock running backwards lifts nothing and lets nothing fall.
    const Ballistics before = b;
    EXPECT_FALSE(b.update(2, {0, 0}, STYLE, 900));
    EXPECT_EQ(b.level, before.level);
    EXPECT_EQ(b.peak, before.peak);
    EXPECT_EQ(b.levels(), (MeterLevels{2, b.level, b.peak}));
}

TEST(MeterZones, DefaultStyleBands) {
    // 27 segments of 2 dB from -48: centres -47, -45, ..., +5.
    int green = 0, towards_amber = 0, towards_red = 0, red = 0;
    for (int i = 0; i < 27; ++i) {
        const Colour c = meter_zone_colour(STYLE, -47.0 + 2 * i);
        if (c == STYLE.green_colour)
            ++green;
        else if (c == STYLE.red_colour)
            ++red;
        else if (i < 21)
            ++towards_amber;
        else
            ++towards_red;
    }
    EXPECT_EQ(green, 15);
    EXPECT_EQ(towards_amber, 6);
    EXPECT_EQ(towards_red, 3);
    EXPECT_EQ(red, 3);
    // The mixes: a twelfth of the way to amber at -17, half way to red at -3.
    const Colour a = meter_zone_colour(STYLE, -17);
    EXPECT_NEAR(a.r, STYLE.green_colour.r + (STYLE.amber_colour.r - STYLE.green_colour.r) / 12.0f, 1e-6);
    const Colour r = meter_zone_colour(STYLE, -3);
    EXPECT_NEAR(r.g, (STYLE.amber_colour.g + STYLE.red_colour.g) / 2.0f, 1e-6);
    EXPECT_EQ(meter_zone_colour(STYLE, -18), STYLE.green_colour);
    EXPECT_EQ(meter_zone_colour(STYLE, 0), STYLE.red_colour);
}

// A meter whose segments fall on whole pixels at scale 1: 27 segments of
// 4 pixels with 1-pixel gaps (134 high), two columns of 4 pixels.
struct MeterSheet {
    static constexpr Rect RECT{0, 0, 9, 134};
    common::Shared<MeterLevels> levels = common::Shared<MeterLevels>::make();
    Meter meter{levels, STYLE};
    Sheet sheet{9, 134};

    explicit MeterSheet(const MeterLevels& shown) {
        *levels.write() = shown;
        sheet.draw(meter, RECT);
    }
    // The centre pixel of segment i (0 at the bottom) of column k.
    Rgba8 segment(int k, int i) const { return sheet.at(2.0f + 5.0f * k, 132.0f - 5.0f * i); }
    bool lit(int k, int i) const {
        return probe::near(segment(k, i), meter_zone_colour(STYLE, -47.0 + 2 * i));
    }
};

Colour unlit_of(int i) {
    const Colour z = meter_zone_colour(STYLE, -47.0 + 2 * i);
    const Colour& b = STYLE.background;
    return Colour{b.r + (z.r - b.r) * 0.18f, b.g + (z.g - b.g) * 0.18f, b.b + (z.b - b.b) * 0.18f, 1};
}

TEST(MeterDraw, LevelLightsSegmentsAboveTheirLowerBound) {
    // Level exactly -20: segments up to j = -22 lit, the one from -20 not.
    // Peak exactly -10: the segment from -12 to -10 holds it.
    const MeterSheet m(MeterLevels{2, {-20, -INF}, {-10, 3.5f}});
    for (int i = 0; i < 27; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.lit(0, i), i <= 13 || i == 18);
        if (!m.lit(0, i)) {
            EXPECT_TRUE(probe::near(m.segment(0, i), unlit_of(i)));
        }
        // Column 1: no level, the peak at +3.5 lights the segment 2..4 dB only.
        EXPECT_EQ(m.lit(1, i), i == 25);
    }
    // Gaps between segments and between the columns stay clear.
    EXPECT_EQ(m.sheet.at(2, 129).a, 0);
    EXPECT_EQ(m.sheet.at(4, 132).a, 0);
}

TEST(MeterDraw, ChannelCountDecidesTheColumns) {
    // One channel: both columns show channel 0 (channel 1's values ignored).
    const MeterSheet one(MeterLevels{1, {-40, 0}, {-40, 0}});
    // None: everything unlit whatever the values.
    const MeterSheet none(MeterLevels{0, {0, 0}, {0, 0}});
    for (int i = 0; i < 27; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(one.lit(0, i), i <= 3);
        EXPECT_EQ(one.lit(1, i), i <= 3);
        EXPECT_TRUE(probe::near(none.segment(0, i), unlit_of(i)));
        EXPECT_TRUE(probe::near(none.segment(1, i), unlit_of(i)));
    }
}

TEST(MeterDraw, DefaultMeterAndBusyLevels) {
    Meter meter;
    EXPECT_FALSE(meter.draws_dimmed());
    EXPECT_EQ(*meter.levels().read(), MeterLevels{});
    Sheet sheet(9, 134);
    sheet.draw(meter, MeterSheet::RECT);
    EXPECT_TRUE(probe::near(sheet.at(2, 132), unlit_of(0)));
    // Drawing while the editor shell writes the levels is a broken invariant.
    const auto writing = meter.levels().write();
    EXPECT_THROW(sheet.draw(meter, MeterSheet::RECT), common::Broken);
}

}  // namespace
