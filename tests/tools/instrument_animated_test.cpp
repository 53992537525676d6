// The instrument's whole editor while the display animates: telemetry as
// the audio thread publishes it while a note sounds (a display frame that
// moves, with unison spread, a voice that ends, the scope ring, the output
// peaks, the morph positions and gain reduction), tick after tick at zoom
// 0.75 (where the controls lie off whole pixels), 1, 1.5 and 2, with each
// processor form.
//   - Every frame, whole, hashes as the editor first drew it.
//   - Each tick damages exactly the controls whose display moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bridge/frame.hpp"
#include "core/pixmap.hpp"
#include "editor/view_fixture.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "support/forms.hpp"

namespace {

namespace core = loomwright_core;
namespace fp = quorlander::faceplate;
namespace fr = loomwright_bridge::frame;

// Ticks of animation alone, then ticks with the pointer over the curve
// editor and a press on "B" (the edited curve changes, so the static
// layers are drawn anew and the next ticks draw over the new picture).
constexpr int ANIMATED = 12;
constexpr int TICKS = 17;

// The display frame at step k: a voice (none from step 9 to 11) playing a
// curve that drifts and steepens, with spread on oscillator 1 only.
std::vector<float> display_frame(int k) {
    std::vector<float> f(fr::FRAME_LEN, 0.0f);
    const float t = static_cast<float>(k);
    f[fr::FRAME_VOICE] = k < 9 || k >= 12 ? 1.0f : 0.0f;
    f[fr::FRAME_NOTE] = 57;
    for (std::size_t o = 0; o < 2; ++o) {
        const std::size_t b = fr::osc_block(o);
        f[b + fr::FRAME_MORPH] = 0.2f + 0.05f * t;
        f[b + fr::FRAME_SEGMENTS] = 4;
        for (std::size_t s = 0; s < 4; ++s) f[b + fr::FRAME_STARTS + s] = 0.25f * static_cast<float>(s);
        for (std::size_t s = 0; s < 5; ++s)
            f[b + fr::FRAME_HEIGHTS + s] = std::sin(0.9f * static_cast<float>(s) + 0.2f * t);
        for (std::size_t i = 0; i < fr::CURVE_SAMPLES; ++i) {
            const float u = static_cast<float>(i) / 256.0f;
            const float p = 2 * std::numbers::pi_v<float> * u + 0.13f * t;
            // A jump at a third of the period, and tops beyond the plot.
            const float v = 0.9f * std::sin(p) + 0.3f * std::sin(3 * p) + (u > 0.33f ? 0.35f : 0.0f);
            f[b + fr::FRAME_CURVE + i] = v;
            f[b + fr::FRAME_LOWER + i] = v - 0.12f;
            f[b + fr::FRAME_UPPER + i] = v + 0.1f;
        }
        f[b + fr::FRAME_SPREAD] = o == 0 ? 1.0f : 0.0f;
    }
    return f;
}

struct Animated : view_test::ViewRig {
    explicit Animated(float zoom) : ViewRig(offscreen::Options{true, zoom}), zoom(zoom) {}

    // What the audio thread publishes for step k: 16 ms of a tone into the
    // scope ring and the peaks, the engine values, the display frame (the
    // same from step 9 to 11).
    void publish(int k) {
        loomwright_bridge::TelemetryTap& tap = session->recording().tap;
        std::vector<float> left(768), right(768);
        for (std::size_t i = 0; i < left.size(); ++i) {
            const float p =
                2 * std::numbers::pi_v<float> * 311.0f * static_cast<float>(768 * k + i) / 48000.0f;
            left[i] = 0.5f * std::sin(p) + 0.25f * std::sin(2 * p);
            right[i] = 0.8f * left[i];
        }
        const std::span<float> channels[] = {left, right};
        tap.write_scope(channels);
        const int step = k >= ANIMATED ? k : std::min(k, 9);
        tap.value(fr::VALUE_MORPH1, 0.2f + 0.05f * static_cast<float>(step));
        tap.value(fr::VALUE_MORPH2, 0.6f);
        tap.value(fr::VALUE_GAIN_REDUCTION, k < 3 ? -2.0f : 0.0f);
        tap.frame(display_frame(step));
    }

    std::uint64_t frame_hash() const {
        std::uint64_t h = 0xCBF29CE484222325ull;
        const core::PixmapRef f = session->frame();
        for (std::uint32_t y = 0; y < f.height; ++y) {
            const std::uint32_t* row = f.row(y);
            for (std::uint32_t x = 0; x < f.width; ++x) {
                h ^= row[x];
                h *= 0x100000001B3ull;
            }
        }
        return h;
    }

    core::PixelRect pixels(core::ControlId id) const { return fp::CONTROLS[id.value].rect.to_physical(zoom); }

    float zoom;
};

using Rects = std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>>;

Rects rects(std::span<const core::PixelRect> list) {
    Rects out;
    for (const core::PixelRect& r : list) out.insert({r.x, r.y, r.w, r.h});
    return out;
}

// By zoom (0.75, 1, 1.5, 2): the hash of every frame after each tick's render, folded.
struct Recorded {
    float zoom;
    std::uint64_t frames;
};
constexpr Recorded RECORDED[] = {
    {0.75f, 0x57739ffa6611e5d6},
    {1.0f, 0x32813b656e2ba0db},
    {1.5f, 0xea813897134fa085},
    {2.0f, 0x50360740b7968576},
};

TEST(InstrumentAnimated, EveryFrameAsFirstDrawnAndOnlyWhatMovedDamaged) {
    for (const common::Form form : test_support::available_forms())
        for (const Recorded& recorded : RECORDED) {
            const test_support::PinnedForm pinned(form);
            SCOPED_TRACE(test_support::form_name(form));
            SCOPED_TRACE(recorded.zoom);
            Animated a(recorded.zoom);
            a.run({"tick @0", "render"});
            // The art of the zoom made exact first (a new scale shows stand-ins
            // until the ticks have refined them); the animation starts after.
            // The clock stands still meanwhile, so that the animation runs as from a first tick.
            while (a.compositor().refining()) a.run({"tick @0", "render"});
            double now = 0;
            const core::PixelRect editor = a.pixels(fp::id::editor);
            const core::PixelRect scope = a.pixels(fp::id::scope);
            const core::PixelRect morphs = a.pixels(fp::id::morphs);
            const core::PixelRect output = a.pixels(fp::id::output);
            const core::PixelRect reduction = a.pixels(fp::id::gain_reduction);

            std::uint64_t frames = 0;
            for (int k = 0; k < TICKS; ++k) {
                SCOPED_TRACE(k);
                a.publish(k);
                now += 16;
                const std::string at = " @" + std::to_string(now - 8);
                if (k == ANIMATED) a.run("move editor:-150,40" + at);
                if (k == ANIMATED + 2) a.run("click edit_b" + at);
                a.with_state([&](loomwright_editor::EditorState& s) { a.view().tick(s, now); });
                if (k < ANIMATED) {
                    const Rects damaged = rects(a.compositor().damage_list());
                    // Moved: the curve editor with the display frame (steady
                    // from step 9 on), the morph display with the morph
                    // positions (the same), the scope with each window it
                    // takes (at most every 30 ms: every other tick). The meters
                    // may move with the peaks and the reduction; nothing else
                    // is damaged.
                    Rects moved;
                    const auto add = [](Rects& to, const core::PixelRect& r) {
                        to.insert({r.x, r.y, r.w, r.h});
                    };
                    if (k <= 9) add(moved, editor);
                    if (k <= 9) add(moved, morphs);
                    if (k % 2 == 1) add(moved, scope);
                    Rects may = moved;
                    add(may, output);
                    add(may, reduction);
                    for (const auto& r : moved)
                        EXPECT_TRUE(damaged.contains(r)) << std::get<0>(r) << ", " << std::get<1>(r);
                    for (const auto& r : damaged)
                        EXPECT_TRUE(may.contains(r)) << std::get<0>(r) << ", " << std::get<1>(r);
                }
                a.run("render");
                frames = frames * 31 + a.frame_hash();
            }
            EXPECT_EQ(frames, recorded.frames);
        }
}

}  // namespace
