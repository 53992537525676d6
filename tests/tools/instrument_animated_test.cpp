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
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bridge/frame.hpp"
#include "core/pixmap.hpp"
#include "editor/view_fixture.hpp"
#include "engine/params.hpp"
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
                    // is damaged. The curve editor is damaged in the parts its
                    // live layers moved through (whole where its controls lie
                    // off whole pixels), the morph display in the parts its
                    // live disc moved through (whole at the first step, where
                    // the discs leave the start beside the "A").
                    Rects moved;
                    const auto add = [](Rects& to, const core::PixelRect& r) {
                        to.insert({r.x, r.y, r.w, r.h});
                    };
                    if (k == 0) add(moved, morphs);
                    if (k % 2 == 1) add(moved, scope);
                    Rects may = moved;
                    add(may, output);
                    add(may, reduction);
                    for (const auto& r : moved)
                        EXPECT_TRUE(damaged.contains(r)) << std::get<0>(r) << ", " << std::get<1>(r);
                    std::int64_t in_editor = 0;
                    std::int64_t in_morphs = 0;
                    for (const auto& [x, y, w, h] : damaged) {
                        if (editor.contains(core::PixelRect{x, y, w, h})) {
                            in_editor += std::int64_t{w} * h;
                            continue;
                        }
                        if (morphs.contains(core::PixelRect{x, y, w, h})) {
                            in_morphs += std::int64_t{w} * h;
                            continue;
                        }
                        EXPECT_TRUE(may.contains({x, y, w, h})) << x << ", " << y;
                    }
                    if (k <= 9) {
                        EXPECT_GT(in_editor, 0);
                        EXPECT_GT(in_morphs, 0);
                    } else {
                        EXPECT_EQ(in_editor, 0);
                        EXPECT_EQ(in_morphs, 0);
                    }
                    if (recorded.zoom != 0.75f && k >= 1 && k <= 9) {
                        EXPECT_LT(in_editor, std::int64_t{editor.w} * editor.h);
                    }
                    if (k >= 1 && k <= 9) {
                        EXPECT_LT(in_morphs, std::int64_t{morphs.w} * morphs.h);
                    }
                }
                a.run("render");
                frames = frames * 31 + a.frame_hash();
            }
            EXPECT_EQ(frames, recorded.frames);
        }
}

// A display frame of oscillator 1's live curve alone: the curve
// v(u) = level + swing * sin(2 pi u + phase), the handles on it, spread
// around it when asked, and a voice sounding or not; and one sample of
// the curve moved to `spike_to` when `spike` is not 0.
struct Moving {
    float level = 0;
    float swing = 0;
    float phase = 0;
    bool voice = true;
    bool spread = false;
    float morph = 0.3f;
    std::size_t spike = 0;
    float spike_to = 0;
};

std::vector<float> moving_frame(const Moving& m) {
    std::vector<float> f(fr::FRAME_LEN, 0.0f);
    f[fr::FRAME_VOICE] = m.voice ? 1.0f : 0.0f;
    f[fr::FRAME_NOTE] = 57;
    const std::size_t b = fr::osc_block(0);
    const auto v = [&](float u) {
        return m.level + m.swing * std::sin(2 * std::numbers::pi_v<float> * u + m.phase);
    };
    f[b + fr::FRAME_MORPH] = m.morph;
    f[b + fr::FRAME_SEGMENTS] = 2;
    for (std::size_t s = 0; s < 2; ++s) f[b + fr::FRAME_STARTS + s] = 0.5f * static_cast<float>(s);
    for (std::size_t s = 0; s < 3; ++s) f[b + fr::FRAME_HEIGHTS + s] = v(0.5f * static_cast<float>(s));
    for (std::size_t i = 0; i < fr::CURVE_SAMPLES; ++i) {
        const float u = static_cast<float>(i) / 256.0f;
        f[b + fr::FRAME_CURVE + i] = v(u);
        f[b + fr::FRAME_LOWER + i] = v(u) - 0.15f;
        f[b + fr::FRAME_UPPER + i] = v(u) + 0.1f;
    }
    if (m.spike > 0) f[b + fr::FRAME_CURVE + m.spike] = m.spike_to;
    f[b + fr::FRAME_SPREAD] = m.spread ? 1.0f : 0.0f;
    return f;
}

// The steps of a movement: the live curve of each, and a zoom to step to
// before it (0: none).
struct Step {
    Moving live;
    float zoom = 0;
};
struct Movement {
    const char* name;
    std::vector<Step> steps;
};

TEST(InstrumentAnimated, APartDrawnWhereTheTraceMovedIsTheWholeEditorDrawn) {
    const std::vector<Movement> movements = {
        // The first frame of all is each one's first step.
        {"flat to full swing and beyond the plot",
         {{{0, 0}}, {{0, 0.02f}}, {{0, 0.4f}}, {{0, 1.0f}}, {{0, 1.6f}}, {{0, 0}}}},
        {"a wave running along, with spread",
         {{{0.1f, 0.8f, 0, true, true}},
          {{0.1f, 0.8f, 0.3f, true, true}},
          {{0.1f, 0.8f, 0.9f, true, true}},
          {{0.1f, 0.8f, 2.5f, true, false}},
          {{0.1f, 0.8f, 2.6f, true, true}}}},
        {"leaving the plot at the top and the bottom, then entering",
         {{{0.2f, 0.3f}}, {{1.5f, 0.3f}}, {{3.0f, 0.3f}}, {{-3.0f, 0.3f}}, {{-0.3f, 0.3f}}}},
        {"the voice ending and coming back, the morph marker moving",
         {{{0, 0.6f, 0, true, false, 0.1f}},
          {{0, 0.6f, 0.2f, false, false, 0.5f}},
          {{0, 0.5f, 0.4f, false, false, 0.9f}},
          {{0, 0.7f, 0.4f, true, false, 0.2f}}}},
        // A glow reaches past the band its sample lies in, farther above
        // and below the nearer the sample is to the band's edge: single
        // samples leaping up and down a few samples from one.
        {"a single sample leaping beside a band's edge",
         {{{0, 0.1f}},
          {{0, 0.1f, 0, true, false, 0.3f, 30, 0.9f}},
          {{0, 0.1f, 0, true, false, 0.3f, 34, -0.9f}},
          {{0, 0.1f, 0, true, false, 0.3f, 61, 1.1f}},
          {{0, 0.1f, 0, true, false, 0.3f, 67, -1.1f}},
          {{0, 0.1f}}}},
        {"a zoom step in between",
         {{{0, 0.5f}},
          {{0, 0.6f, 0.5f}},
          {{0, 0.6f, 0.9f}, 2.0f},
          {{0, 0.9f, 1.4f}},
          {{0, 0.2f, 1.5f}, 1.0f},
          {{0.3f, 0.2f, 1.6f}}}},
    };
    // At zoom 2 also with a tooltip standing over a knob elsewhere (the
    // pointer resting there): the parts are drawn apart under it too.
    struct Run {
        float zoom;
        bool tooltip;
    };
    for (const common::Form form : test_support::available_forms())
        for (const Run run : {Run{1.0f, false}, Run{1.5f, false}, Run{2.0f, false}, Run{2.0f, true}})
            for (const Movement& movement : movements) {
                const float zoom = run.zoom;
                const test_support::PinnedForm pinned(form);
                SCOPED_TRACE(test_support::form_name(form));
                SCOPED_TRACE(zoom);
                SCOPED_TRACE(run.tooltip ? "a tooltip over a knob" : "no tooltip");
                SCOPED_TRACE(movement.name);
                // The same steps in two editors: one draws the parts it
                // damages, the other the whole curve editor every time.
                Animated parts(zoom);
                Animated whole(zoom);
                double now = 0;
                std::int64_t drawn_apart = 0;
                for (Animated* a : {&parts, &whole}) {
                    a->run({"tick @0", "render"});
                    while (a->compositor().refining()) a->run({"tick @0", "render"});
                    if (run.tooltip) {
                        a->run({"move lfo_1_rate @8", "tick @600", "render"});
                        ASSERT_TRUE(a->compositor().has_top());
                    }
                }
                if (run.tooltip) now = 600;
                for (std::size_t k = 0; k < movement.steps.size(); ++k) {
                    SCOPED_TRACE(k);
                    const Step& step = movement.steps[k];
                    now += 16;
                    for (Animated* a : {&parts, &whole}) {
                        if (step.zoom > 0) a->view().set_scale(step.zoom);
                        a->session->recording().tap.frame(moving_frame(step.live));
                        a->with_state([&](loomwright_editor::EditorState& s) { a->view().tick(s, now); });
                    }
                    const core::PixelRect editor =
                        fp::CONTROLS[fp::id::editor.value].rect.to_physical(parts.compositor().scale());
                    for (const core::PixelRect& r : parts.compositor().damage_list())
                        if (editor.contains(r) && !(r == editor)) drawn_apart += 1;
                    whole.view().damage_control(fp::id::editor);
                    parts.run("render");
                    whole.run("render");
                    const core::PixmapRef p = parts.session->frame();
                    const core::PixmapRef w = whole.session->frame();
                    ASSERT_EQ(p.width, w.width);
                    ASSERT_EQ(p.height, w.height);
                    std::int64_t differ = 0;
                    for (std::uint32_t y = 0; y < p.height; ++y)
                        for (std::uint32_t x = 0; x < p.width; ++x) differ += p.row(y)[x] != w.row(y)[x];
                    EXPECT_EQ(differ, 0);
                }
                // The parts were drawn apart, not the whole editor.
                EXPECT_GT(drawn_apart, 0);
            }
}

// The same steps in two editors: `parts` draws the parts its widgets
// name, `whole` has a control damaged whole at every step.
struct Twins {
    explicit Twins(float zoom) : parts(zoom), whole(zoom) {
        for (Animated* a : {&parts, &whole}) {
            a->run({"tick @0", "render"});
            while (a->compositor().refining()) a->run({"tick @0", "render"});
        }
    }

    // After a tick of both: the rectangles `parts` damages in the control
    // short of the whole of it.
    std::int64_t apart(core::ControlId control) {
        const core::PixelRect c = fp::CONTROLS[control.value].rect.to_physical(parts.compositor().scale());
        std::int64_t n = 0;
        for (const core::PixelRect& r : parts.compositor().damage_list()) n += c.contains(r) && !(r == c);
        return n;
    }

    // Both rendered, the control damaged whole in `whole` first: the
    // pixels in which their frames differ.
    std::int64_t render(core::ControlId control) {
        whole.view().damage_control(control);
        parts.run("render");
        whole.run("render");
        const core::PixmapRef p = parts.session->frame();
        const core::PixmapRef w = whole.session->frame();
        if (p.width != w.width || p.height != w.height) {
            ADD_FAILURE() << "the frames differ in size";
            return -1;
        }
        std::int64_t differ = 0;
        for (std::uint32_t y = 0; y < p.height; ++y)
            for (std::uint32_t x = 0; x < p.width; ++x) differ += p.row(y)[x] != w.row(y)[x];
        return differ;
    }

    Animated parts;
    Animated whole;
};

// The live morph positions of both oscillators at a step, and what
// happens before it: a zoom to step to (0: none), a click on a tab of the
// oscillator pages, a new value of the first oscillator's Morph knob.
struct MorphStep {
    float first;
    float second;
    float zoom = 0;
    const char* tab = nullptr;
    std::optional<float> knob = std::nullopt;
};
struct MorphMovement {
    const char* name;
    std::vector<MorphStep> steps;
};

TEST(InstrumentAnimated, APartDrawnWhereTheLiveMorphMovedIsTheWholeDisplayDrawn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<MorphMovement> movements = {
        // The first frame of all is each one's first step.
        {"creeping, a 1/200 step at a time",
         {{0.3f, 0.6f}, {0.305f, 0.6f}, {0.31f, 0.605f}, {0.32f, 0.6f}, {0.325f, 0.595f}}},
        {"jumping across", {{0.1f, 0.9f}, {0.9f, 0.1f}, {0.5f, 0.5f}, {0.95f, 0.05f}, {0.1f, 0.9f}}},
        {"to 0 and 1 at the ends and beyond them",
         {{0.5f, 0.5f},
          {0.02f, 0.98f},
          {0, 1},
          {-0.3f, 1.4f},
          {-0.5f, 2},
          {nan, 1},
          {0.03f, 0.97f},
          {0.5f, 0.5f}}},
        // The discs' reach beside the "A" and the "B", where a part gives
        // way to the whole display.
        {"edging away from the letters",
         {{0.005f, 0.995f},
          {0.01f, 0.99f},
          {0.015f, 0.985f},
          {0.02f, 0.98f},
          {0.025f, 0.975f},
          {0.03f, 0.97f},
          {0.035f, 0.965f}}},
        {"the shown oscillator changing midway",
         {{0.3f, 0.6f},
          {0.35f, 0.62f},
          {0.4f, 0.64f, 0, "osc_1"},
          {0.45f, 0.66f},
          {0.5f, 0.68f, 0, "osc_0"},
          {0.55f, 0.7f}}},
        {"the Morph knob moving with it",
         {{0.3f, 0.6f}, {0.35f, 0.6f}, {0.4f, 0.6f, 0, nullptr, 0.8f}, {0.45f, 0.6f}}},
        {"a zoom step in between",
         {{0.3f, 0.6f}, {0.35f, 0.6f}, {0.4f, 0.65f, 2.0f}, {0.45f, 0.7f}, {0.5f, 0.7f, 1.0f}, {0.2f, 0.7f}}},
    };
    const std::uint32_t knob = quorlander_engine::Param::Morph(0).index();
    for (const common::Form form : test_support::available_forms())
        for (const float zoom : {1.0f, 1.5f, 2.0f})
            for (const MorphMovement& movement : movements) {
                const test_support::PinnedForm pinned(form);
                SCOPED_TRACE(test_support::form_name(form));
                SCOPED_TRACE(zoom);
                SCOPED_TRACE(movement.name);
                Twins twins(zoom);
                double now = 0;
                std::int64_t drawn_apart = 0;
                for (std::size_t k = 0; k < movement.steps.size(); ++k) {
                    SCOPED_TRACE(k);
                    const MorphStep& step = movement.steps[k];
                    now += 16;
                    for (Animated* a : {&twins.parts, &twins.whole}) {
                        if (step.zoom > 0) a->view().set_scale(step.zoom);
                        if (step.tab)
                            a->run(std::string("click ") + step.tab + " @" + std::to_string(now - 8));
                        if (step.knob)
                            a->run("host " + std::to_string(knob) + " " + std::to_string(*step.knob));
                        loomwright_bridge::TelemetryTap& tap = a->session->recording().tap;
                        tap.value(fr::VALUE_MORPH1, step.first);
                        tap.value(fr::VALUE_MORPH2, step.second);
                        a->with_state([&](loomwright_editor::EditorState& s) { a->view().tick(s, now); });
                        // After a zoom step or a page shown at a scale that resamples,
                        // the first frame is drawn, the images are made exact (at once:
                        // the rig's work clock stands still) and the whole frame
                        // damaged at the tick after; until then a part may show exact
                        // images beside the stand-ins drawn around it.
                        for (int more = 0; a->compositor().refining(); ++more) {
                            ASSERT_LT(more, 10);
                            a->run("render");
                            a->with_state([&](loomwright_editor::EditorState& s) { a->view().tick(s, now); });
                        }
                    }
                    drawn_apart += twins.apart(fp::id::morphs);
                    EXPECT_EQ(twins.render(fp::id::morphs), 0);
                }
                // The parts were drawn apart, not the whole display.
                EXPECT_GT(drawn_apart, 0);
            }
}

}  // namespace
