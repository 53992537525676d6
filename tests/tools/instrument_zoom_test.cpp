// The instrument's whole frame at every zoom step, at host scales 1 and 2
// (physical scales 0.75 to 4), pinned by hashes of its pixels: decoded art
// shared between editors, page crops and frames reused across scale changes
// draw exactly what a fresh editor at that scale draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/compositor.hpp"
#include "core/decoded.hpp"
#include "core/pixmap.hpp"
#include "editor/view_fixture.hpp"

namespace {

namespace core = loomwright_core;

// The badge as the plug-in shows it, with a fixed build stamp.
constexpr const char* BADGE = "v0.1.7 1a2b3c4 12:34";

// FNV-1a over the frame's pixel words, row by row.
std::uint64_t frame_hash(core::PixmapRef f) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint32_t y = 0; y < f.height; ++y) {
        const std::uint32_t* row = f.row(y);
        for (std::uint32_t x = 0; x < f.width; ++x) {
            h = (h ^ row[x]) * 0x100000001b3ull;
        }
    }
    return h;
}

struct Expected {
    float scale;  // zoom times host scale
    std::uint32_t width, height;
    std::uint64_t hash;
};

// Recorded from the editor before decoded images were shared between
// editors and crops and frames reused.
constexpr Expected FRAMES[] = {
    {0.75f, 840, 428, 0xc3513d830a44faaf},  {1.0f, 1120, 570, 0x542e20c908f21069},
    {1.25f, 1400, 713, 0x71ea7d2b25c06aa2}, {1.5f, 1680, 855, 0x4031d15d4493f49b},
    {2.0f, 2240, 1140, 0xbdd0c1a489bcb846}, {2.5f, 2800, 1425, 0x6f359c50d51a13b7},
    {3.0f, 3360, 1710, 0x43f1fad7ee58246f}, {4.0f, 4480, 2280, 0x19b67ee309683b0c},
};

// With the delay page of "fx" and the second oscillator's page shown.
constexpr Expected PAGED[] = {
    {0.75f, 840, 428, 0xc44bc571a930da9d},  {1.0f, 1120, 570, 0x0584785f864120e1},
    {1.25f, 1400, 713, 0xcc85dc207940509e}, {2.0f, 2240, 1140, 0xc024e86ae722defb},
    {3.0f, 3360, 1710, 0x7eaf255c4c529f1b},
};

template <std::size_t N>
const Expected& expected(const Expected (&table)[N], float scale) {
    for (const Expected& e : table)
        if (e.scale == scale) return e;
    throw std::runtime_error("no frame recorded at scale " + std::to_string(scale));
}

struct Editor : view_test::ViewRig {
    explicit Editor(float scale) : ViewRig(offscreen::Options{true, scale}) { view().set_badge(BADGE); }
    // A new scale, the whole frame rendered at it, and ticks until its
    // images are exact.
    std::uint64_t at(float scale) {
        if (scale != view().compositor().scale()) run("scale " + std::to_string(scale));
        run("settle @" + std::to_string(clock));
        clock += 100000;
        return frame_hash(session->frame());
    }
    void run(const std::string& line) { ViewRig::run(line); }
    double clock = 10000;  // after the clicks of any test
};

template <std::size_t N = std::size(FRAMES)>
void expect_frame(Editor& editor, float scale, const Expected (&table)[N] = FRAMES) {
    const Expected& e = expected(table, scale);
    const std::uint64_t got = editor.at(scale);
    const core::PixmapRef f = editor.session->frame();
    EXPECT_EQ(f.width, e.width) << "scale " << scale;
    EXPECT_EQ(f.height, e.height) << "scale " << scale;
    EXPECT_EQ(got, e.hash) << "scale " << scale << ": 0x" << std::hex << got;
}

// A fresh editor at each scale: the five zoom steps at host scale 1, and at
// host scale 2 (1.5 and 2 again, 2.5, 3 and 4).
TEST(InstrumentZoom, EveryZoomStepAtHostScales1And2DrawsTheRecordedFrame) {
    for (const Expected& e : FRAMES) {
        Editor editor(e.scale);
        expect_frame(editor, e.scale);
    }
}

// A scale that resamples (or a file not decoded yet in the process) is
// first drawn from stand-ins at once; the ticks then make them exact, each
// until the tick's budget of the work clock is spent and one slice at
// least, drawing nothing, until the images are exact; the tick after the
// one that finds nothing left does no slice and damages the whole frame,
// which is drawn again: the recorded one. On a work clock on which every
// slice takes 30 ms (a machine far slower than any), a tick does one
// slice; at 5 ms three, at 3 ms four, the slice that reaches the budget
// the last.
TEST(InstrumentZoom, StandInsAreMadeExactWithinEachTicksBudget) {
    for (const double slice_ms : {30.0, 5.0, 3.0}) {
        Editor editor(1.0f);
        expect_frame(editor, 1.0f);
        const core::Compositor& compositor = editor.view().compositor();
        editor.with_state([&](loomwright_editor::EditorState& state) {
            state.work_clock = [&compositor, slice_ms] {
                return slice_ms * static_cast<double>(compositor.slices_done());
            };
        });
        const auto per_tick = static_cast<std::uint64_t>(
            std::max(1.0, std::ceil(loomwright_editor::view::TICK_WORK_MS / slice_ms)));
        for (const float s : {1.25f, 4.0f, 0.75f, 2.5f}) {
            SCOPED_TRACE(s);
            SCOPED_TRACE(slice_ms);
            const Expected& e = expected(FRAMES, s);
            editor.run("scale " + std::to_string(s));
            editor.run("render");
            EXPECT_NE(frame_hash(editor.session->frame()), e.hash) << "the first frame is exact";
            int ticks = 0;
            bool ran_out = false;  // a tick found nothing left before its budget was spent
            std::uint64_t slices = compositor.slices_done();
            while (compositor.refining()) {
                ASSERT_LT(++ticks, 5000);
                editor.run("tick @" + std::to_string(editor.clock));
                editor.clock += 16;
                const std::uint64_t done = compositor.slices_done() - slices;
                slices = compositor.slices_done();
                const bool last = !compositor.refining();
                if (last) {
                    EXPECT_EQ(done, 0u);
                } else {
                    EXPECT_FALSE(ran_out) << "tick " << ticks;
                    EXPECT_GE(done, 1u);
                    EXPECT_LE(done, per_tick);
                    ran_out = done < per_tick;
                }
                // Nothing is drawn (the frame stays the stand-ins') until the last.
                EXPECT_EQ(compositor.has_damage(), last) << "tick " << ticks;
                editor.run("render");
            }
            EXPECT_EQ(frame_hash(editor.session->frame()), e.hash);
            // The faceplate alone takes this many bands.
            EXPECT_GE(static_cast<std::int64_t>(ticks * per_tick),
                      std::int64_t{e.width} * e.height / core::BAND_PIXELS);
        }
    }
}

// One editor through every scale, up and down, with a second editor open
// beside it: whatever the first kept from an earlier scale or shares with
// the second changes no pixel.
TEST(InstrumentZoom, ScaleChangesAndASecondEditorDrawTheSameFrames) {
    Editor first(1.0f);
    expect_frame(first, 1.0f);
    for (const float s : {2.0f, 0.75f, 1.25f, 4.0f, 1.5f, 2.5f, 1.0f, 3.0f, 2.0f, 0.75f}) {
        expect_frame(first, s);
        Editor second(s);
        expect_frame(second, s);
    }
}

// The art is decoded once in the process: a second editor, at a scale the
// first has shown, and also with other pages shown, decodes no file.
TEST(InstrumentZoom, ASecondEditorDecodesNoArt) {
    for (const float s : {1.0f, 2.0f, 2.5f}) {
        Editor first(s);
        (void)first.at(s);
        const std::uint64_t decodes = loomwright_core::decoded::decodes();
        Editor second(s);
        expect_frame(second, s);
        EXPECT_EQ(loomwright_core::decoded::decodes(), decodes) << "scale " << s;
    }
}

// An editor keeps what its shown scale shows, not the files it was made
// from: at a scale that resamples every image (2.5), once exact, it holds
// no decoded file at all, and a second editor at that scale still decodes
// nothing (the images themselves are shared).
TEST(InstrumentZoom, AnEditorHoldsWhatItShowsNotTheFilesItWasMadeFrom) {
    const std::size_t before = loomwright_core::decoded::held_bytes();
    Editor first(2.5f);
    expect_frame(first, 2.5f);
    EXPECT_EQ(loomwright_core::decoded::held_bytes(), before);
    const std::uint64_t decodes = loomwright_core::decoded::decodes();
    Editor second(2.5f);
    expect_frame(second, 2.5f);
    EXPECT_EQ(loomwright_core::decoded::decodes(), decodes);
}

// Other pages: their crops are cut at each new scale from their own layers.
TEST(InstrumentZoom, OtherPagesAtEveryScaleDrawTheRecordedFrames) {
    Editor editor(1.0f);
    editor.run("click fx_2 @0");
    editor.run("click osc_1 @400");
    editor.run("leave @800");
    editor.run("tick @1600");
    for (const float s : {1.0f, 2.0f, 0.75f, 3.0f, 1.25f, 1.0f}) expect_frame(editor, s, PAGED);
    for (const Expected& e : PAGED) {
        Editor fresh(e.scale);
        fresh.run("click fx_2 @0");
        fresh.run("click osc_1 @400");
        fresh.run("leave @800");
        fresh.run("tick @1600");
        expect_frame(fresh, e.scale, PAGED);
    }
}

}  // namespace
