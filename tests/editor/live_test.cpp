// The editor's telemetry copy: captures, windows, engine values, frames,
// meter ballistics per slot and source, level matching, and the two live
// widgets.
#include "editor/live_widgets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "view_fixture.hpp"

namespace {

using namespace view_test;
namespace bt = loomwright_bridge::telemetry;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A Live over the sample layout with the two ends of its telemetry words.
struct Words {
    // The tap is the audio side's writing end and the reader the editor's. Nothing written through
    // `tap()` reaches `live` until `copy()` is called.
    std::pair<loomwright_bridge::TelemetryTap, loomwright_bridge::TelemetryReader> ends =
        bt::telemetry_with_frame(8);
    live::Live live{sample::layout()};

    loomwright_bridge::TelemetryTap& tap() { return ends.first; }
    void copy(double now) { live.copy(ends.second, now); }
    // Writes the same 440 Hz sine at 48 kHz to both channels. The default 800 samples last 16.7
    // ms, about one 16 ms step of the tests. An amplitude of 0 still writes a block, so the ring
    // moves even in silence.
    void block(float amplitude, std::size_t samples = 800) {
        std::vector<float> left(samples), right(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            left[i] = right[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f *
                                                      static_cast<float>(phase + i) / 48000.0f);
        }
        // Carried over to the next block so that the sine runs on without a jump at the seam.
        phase += samples;
        const std::span<float> channels[] = {left, right};
        tap().write_scope(channels);
    }
    // Counted in samples, not as an angle.
    std::size_t phase = 0;
};

// Dereferences without a check, so the layout must contain METER_OUT: `slot_of` returns null for a
// control that has no slot.
const live::MeterSlot& out_slot(const live::Live& l) {
    return *l.slot_of(core::ControlId(sample::METER_OUT));
}

TEST(LiveCopy, MakesOneSlotPerMeterControlInLayoutOrder) {
    Words w;
    ASSERT_EQ(w.live.meters.size(), 2u);
    EXPECT_EQ(w.live.meters[0].control, core::ControlId(sample::METER_OUT));
    EXPECT_EQ(w.live.meters[1].control, core::ControlId(sample::METER_COMP));
    EXPECT_EQ(w.live.slot_of(core::ControlId(sample::SCOPE)), nullptr);
    EXPECT_TRUE(w.live.window.empty());
    EXPECT_EQ(w.live.scope.size(), live::SCOPE_SAMPLES);
}

TEST(LiveCopy, AFullScaleSineReadsZeroDecibelsAndSilenceFallsOnTime) {
    Words w;
    double now = 0;
    for (int i = 0; i < 30; ++i, now += 16) {
        w.block(1.0f);
        w.copy(now);
    }
    // The loop leaves `now` one step past the last block: 30 steps end at 480, and the last sound
    // was copied at 464.
    const double last_sound = now - 16;
    const live::MeterSlot& slot = out_slot(w.live);
    EXPECT_EQ(slot.levels.channels, 2u);
    EXPECT_NEAR(slot.levels.level[0], 0.0f, 0.5f);
    EXPECT_NEAR(slot.levels.peak[1], 0.0f, 0.5f);

    // Each holds the first moment its reading is minus infinity. Time advances in 16 ms steps, so
    // a fall due at 2042 ms is first seen at 2048 and one due at 3542 at 3552. The tolerance of 17
    // ms allows for one such step.
    std::optional<double> level_gone, peak_gone;
    for (; now < last_sound + 5000; now += 16) {
        w.block(0.0f);
        w.copy(now);
        if (!level_gone && std::isinf(slot.levels.level[0])) level_gone = now - last_sound;
        if (!peak_gone && std::isinf(slot.levels.peak[0])) peak_gone = now - last_sound;
    }
    ASSERT_TRUE(level_gone && peak_gone);
    // 49 dB at 24 dB a second, then the same after a hold of 1.5 s.
    EXPECT_NEAR(*level_gone, 2042, 17);
    EXPECT_NEAR(*peak_gone, 3542, 17);
}

// The two counters answer different questions: whether the ring moved since the last copy, and
// whether the captured samples differ from the window already held. Two silent blocks therefore
// make two captures but one window, the first having replaced an empty one.
TEST(LiveCopy, CapturesOnlyAMovedRingAndCountsAWindowOnlyWhenItChanged) {
    Words w;
    w.copy(0);
    EXPECT_EQ(w.live.capture_count, 0u) << "nothing written yet";
    EXPECT_FALSE(w.live.last_capture);
    w.block(0.0f);
    w.copy(16);
    w.block(0.0f);
    w.copy(32);
    EXPECT_EQ(w.live.capture_count, 2u);
    EXPECT_EQ(w.live.window_count, 1u) << "the same silent window twice";
    EXPECT_EQ(w.live.window.size(), live::WINDOW);
    // No block was written before this copy, so the capture time stays at 32 instead of moving to
    // 48.
    w.copy(48);
    EXPECT_EQ(w.live.capture_count, 2u);
    EXPECT_EQ(w.live.last_capture, 32.0);
    w.block(0.5f);
    w.copy(64);
    EXPECT_EQ(w.live.window_count, 2u);
}

TEST(LiveCopy, EngineValuesCountOnlyABitChangeAndFramesCountEachOne) {
    Words w;
    w.copy(0);
    EXPECT_EQ(w.live.values_count, 0u);
    w.tap().value(6, 0.25f);
    w.copy(16);
    w.copy(32);
    EXPECT_EQ(w.live.values_count, 1u);
    EXPECT_EQ(w.live.engine_values[6], 0.25f);
    // The two zeros compare equal as floats, so only a comparison of bits can move the count here.
    w.tap().value(0, -0.0f);
    w.copy(48);
    EXPECT_EQ(w.live.values_count, 2u) << "-0 differs from 0 in its bits";

    const float frame[] = {1, 2, 3};
    w.tap().frame(frame);
    w.copy(64);
    // With no new frame since the last copy, the count stays at 1 and the frame is kept.
    w.copy(80);
    EXPECT_EQ(w.live.frame_count, 1u);
    EXPECT_EQ(w.live.frame, (std::vector<float>{1, 2, 3}));
}

TEST(LiveMeters, SourcesPickTheirPeaks) {
    ViewRig rig;
    rig.settle();
    rig.with_state([](EditorState& s) {
        EXPECT_EQ(s.live.slot_of(core::ControlId(sample::METER_COMP))->source, MeterSource::engine(0));
        // Index 7 has no engine meter behind it. The full-scale sine run below would read near 0
        // dB if this slot still followed the output, so its silence shows that the new source took
        // effect.
        s.set_meter_source(core::ControlId(sample::METER_OUT), MeterSource::engine(7));
    });
    rig.run({"meter 0 0.5 0.25", "sine 1", "tick @16"});
    rig.with_state([](EditorState& s) {
        const live::MeterSlot& comp = *s.live.slot_of(core::ControlId(sample::METER_COMP));
        // A peak of 0.5 is about -6.02 dB and one of 0.25 about -12.04 dB.
        EXPECT_NEAR(comp.levels.level[0], 20 * std::log10(0.5f), 0.01f);
        EXPECT_NEAR(comp.levels.level[1], 20 * std::log10(0.25f), 0.01f);
        const live::MeterSlot& out = *s.live.slot_of(core::ControlId(sample::METER_OUT));
        EXPECT_EQ(out.levels.channels, 2u) << "an engine meter beyond 3 shows two silent channels";
        EXPECT_TRUE(std::isinf(out.levels.level[0]) && out.levels.level[0] < 0);
    });
    rig.with_state([](EditorState& s) {
        try {
            s.set_meter_source(core::ControlId(sample::KNOB_CUTOFF), MeterSource::output());
            ADD_FAILURE() << "a knob is no meter";
        } catch (const common::Broken& e) {
            EXPECT_STREQ(e.what(), "control ControlId(0) is not a meter");
        }
        // A new source starts the ballistics afresh but keeps what is shown.
        const live::MeterSlot& comp = *s.live.slot_of(core::ControlId(sample::METER_COMP));
        // Copied by value: `comp` refers to the live slot, so a reference would compare the slot
        // with itself after the change.
        const core::MeterLevels shown = comp.levels;
        const std::uint64_t count = comp.count;
        s.set_meter_source(core::ControlId(sample::METER_COMP), MeterSource::output());
        EXPECT_EQ(comp.levels, shown);
        EXPECT_EQ(comp.count, count);
        EXPECT_FALSE(comp.ballistics.last);
        EXPECT_EQ(comp.ballistics.channels, 0u);
    });
}

// The gain is scaled so that the louder channel meets the target. From a gain of 1, -6 dB is
// 0.50119, and divided by a peak of 0.5 that gives 1.00237. Each refused case must leave the gain
// at 1.
TEST(LiveMeters, LevelMatching) {
    ViewRig rig;
    rig.settle();
    struct Case {
        std::uint32_t meter;
        float left, right;
        std::uint32_t param;
        float target;
        bool changes;
    };
    const Case cases[] = {
        {0, 0.5f, 0.25f, sample::GAIN, -6.0f, true},    // 10^(-6/20) / 0.5
        {0, NaN, 0.5f, sample::GAIN, -6.0f, true},      // a NaN channel gives way
        {0, 0.001f, 0.0f, sample::GAIN, -6.0f, false},  // too quiet
        {4, 0.5f, 0.5f, sample::GAIN, -6.0f, false},    // no such engine meter
        {0, 0.5f, 0.5f, 99, -6.0f, false},              // no such parameter
        {0, 0.5f, 0.5f, sample::GAIN, NaN, false},      // no level to match
    };
    for (const Case& c : cases) {
        rig.with_state([&](EditorState& s) {
            // Puts the gain back to 1 before each case, since a match scales the present value and
            // would otherwise build on the one before.
            s.model().edit(loomwright_model::Origin::Host).set(sample::GAIN, 1.0f);
            // Sets the peaks directly instead of going through telemetry. Meter 4 has no entry to
            // write, but `match_level` is still called with it and must refuse it.
            if (c.meter < 4) s.live.engine_peaks[c.meter] = {c.left, c.right};
            EXPECT_EQ(s.match_level(c.meter, c.param, c.target), c.changes) << c.meter << " " << c.left;
            EXPECT_NEAR(s.model().value(sample::GAIN), c.changes ? 1.00237f : 1.0f, 1e-4f);
        });
    }
    rig.with_state([](EditorState& s) {
        EXPECT_TRUE(s.undo());
        EXPECT_EQ(s.model().value(sample::GAIN), 1.0f) << "one match is one undo step";
    });
}

// `update` tells whether the widget needs repainting. It is true the first time even with no
// samples, then only after a new window.
TEST(LiveWidgets, TheScopeCopiesEachNewWindowOnce) {
    ViewRig rig;
    auto view_scope = [&](EditorState& s) { return std::make_unique<LiveScope>(s.live); };
    rig.with_state([&](EditorState& s) {
        auto scope = view_scope(s);
        EXPECT_TRUE(scope->update(s)) << "the first update always repaints";
        EXPECT_TRUE(scope->samples().read()->empty());
        EXPECT_FALSE(scope->update(s));
        s.live.window.assign(live::WINDOW, 0.25f);
        // Raised by hand along with the samples, as a copy does when the window changes.
        ++s.live.window_count;
        EXPECT_TRUE(scope->update(s));
        EXPECT_EQ(*scope->samples().read(), s.live.window);
    });
}

TEST(LiveWidgets, TheMeterCopiesItsSlotWhenItsCountMoves) {
    ViewRig rig;
    rig.with_state([&](EditorState& s) {
        LiveMeter meter(core::ControlId(sample::METER_OUT), s.live);
        LiveMeter stray(core::ControlId(sample::KNOB_CUTOFF), s.live);
        // Without a slot even the first update asks for no repaint, unlike the real meter below.
        EXPECT_FALSE(stray.update(s)) << "a control without a slot";
        EXPECT_TRUE(meter.update(s));
        EXPECT_FALSE(meter.update(s));
        live::MeterSlot& slot = *s.live.slot_of(core::ControlId(sample::METER_OUT));
        slot.levels.channels = 1;
        slot.levels.level[0] = -12;
        ++slot.count;
        EXPECT_TRUE(meter.update(s));
        EXPECT_EQ(*meter.levels().read(), slot.levels);
    });
    // In the view: a meter repaints when its level moves and not otherwise.
    rig.settle();
    rig.run({"sine 0.5", "tick @16"});
    // The compressor meter is absent because it follows engine meter 0, which this run leaves
    // alone; the sine reaches only the scope and the output meter.
    EXPECT_EQ(rig.damage(), (std::vector<core::PixelRect>{ViewRig::rect_of(sample::SCOPE),
                                                          ViewRig::rect_of(sample::METER_OUT)}));
}

}  // namespace
