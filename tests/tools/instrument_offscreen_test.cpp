// The instrument's whole editor through the offscreen tool's session: the
// frame at scale 2 with a note sounding in the engine, and a curve handle
// dragged with the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bridge/event.hpp"
#include "common/numeric.hpp"
#include "core/pixmap.hpp"
#include "editor/view_fixture.hpp"
#include "engine/params.hpp"
#include "instrument/curve/curve_geometry.hpp"
#include "instrument/faceplate/faceplate.hpp"

namespace {

namespace core = loomwright_core;
namespace engine = quorlander_engine;
namespace fp = quorlander::faceplate;
using loomwright_bridge::EngineEvent;

constexpr core::Rgba8 LIVE{111, 224, 196, 255};

// The instrument's editor in the offscreen session, at a scale.
struct Instrument : view_test::ViewRig {
    explicit Instrument(float scale) : ViewRig(offscreen::Options{true, scale}) {}
    std::vector<float> values() {
        return with_state([](loomwright_editor::EditorState& s) { return s.current_values(); });
    }
    // The pixels of a logical rectangle at the session's scale.
    template <class Probe>
    bool any_in(const core::Rect& r, float scale, Probe probe) const {
        const core::PixmapRef f = session->frame();
        const core::PixelRect p = r.to_physical(scale);
        for (std::int32_t y = p.y; y < p.y + p.h; ++y)
            for (std::int32_t x = p.x; x < p.x + p.w; ++x)
                if (probe(f.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)))) return true;
        return false;
    }
};

TEST(InstrumentOffscreen, TheWholeFrameAtScale2WithANotePlaying) {
    Instrument ins(2);
    ins.run({"tick @0", "render"});
    ASSERT_EQ(ins.session->frame().width, 2240u);
    ASSERT_EQ(ins.session->frame().height, 1140u);
    const core::Rect scope = fp::CONTROLS[fp::id::scope.value].rect;
    const core::Rect plot = quorlander::editor::plot_of(fp::CONTROLS[fp::id::editor.value].rect);
    const auto trace = [](core::Rgba8 p) { return p == LIVE; };
    // The live curve at 0.95 over the glass, within a rounding step.
    const auto live = [](core::Rgba8 p) {
        const auto near = [](int a, int b) { return a >= b - 14 && a <= b; };
        return near(p.r, LIVE.r) && near(p.g, LIVE.g) && near(p.b, LIVE.b);
    };
    // Before any sound: no live curve in the plot.
    EXPECT_FALSE(ins.any_in(plot, 2, live));

    ins.run({"note 57 0.8", "audio 600", "tick @600", "audio 40", "tick @640", "render"});
    EXPECT_TRUE(ins.any_in(scope, 2, trace));
    EXPECT_TRUE(ins.any_in(plot, 2, live));
    // Nowhere beyond the scope and the curve editor does the trace colour appear.
    const core::Rect keys{16, 40, 760, 48};
    EXPECT_FALSE(ins.any_in(keys, 2, trace));
}

// Dragging a handle sends one gesture per parameter it moves, the values on
// the way and the ends; the drag is one undo step, and the handle is drawn
// where it went, in curve A's colour.
TEST(InstrumentOffscreen, AHandleDragIsOneGesture) {
    Instrument ins(1);
    ins.run({"tick @0", "render"});
    (void)ins.session->recording().take_new();

    const std::vector<float> before = ins.values();
    const auto blocks = quorlander::editor::closed_blocks(before);
    const auto& curve = blocks[0].curve(engine::CurveSlot::A);
    const auto handles = quorlander::editor::handles(curve, blocks[0].points);
    ASSERT_GE(handles.size(), 3u);
    const core::Rect plot = quorlander::editor::plot_of(fp::CONTROLS[fp::id::editor.value].rect);
    const auto at = [&](float u, float v) {
        return core::Point{plot.x + u * plot.w, plot.y + (1 - v) * 0.5f * plot.h};
    };
    const core::Point from = at(handles[1].first, handles[1].second);
    const auto pos = [](core::Point p) {
        char text[48];
        std::snprintf(text, sizeof text, "%g %g", static_cast<double>(p.x), static_cast<double>(p.y));
        return std::string(text);
    };
    const core::Point to{from.x + 30, from.y - 20};
    ins.run({"down " + pos(from) + " @10", "move " + pos({from.x + 10, from.y - 7}) + " @20",
             "move " + pos(to) + " @30", "up " + pos(to) + " @40", "tick @50", "render"});

    const std::vector<EngineEvent> events = ins.session->recording().take_new();
    const std::uint32_t height =
        engine::Param::Lane(0, engine::CurveSlot::A, engine::LaneField::PointY, 1).index();
    std::vector<std::uint32_t> moved{height};
    for (std::uint8_t k = 0; k <= quorlander::editor::interior(blocks[0].points); ++k)
        moved.push_back(
            engine::Param::Lane(0, engine::CurveSlot::A, engine::LaneField::SegWeight, k).index());
    std::vector<std::uint32_t> begun, ended, set;
    for (const EngineEvent& e : events) {
        if (const auto* b = std::get_if<EngineEvent::GestureBegin>(&e.event)) begun.push_back(b->index);
        if (const auto* x = std::get_if<EngineEvent::GestureEnd>(&e.event)) ended.push_back(x->index);
        if (const auto* p = std::get_if<EngineEvent::Param>(&e.event)) set.push_back(p->index);
    }
    EXPECT_EQ(begun, moved);
    std::sort(ended.begin(), ended.end());
    std::vector<std::uint32_t> sorted = moved;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(ended, sorted);
    EXPECT_NE(std::find(set.begin(), set.end(), height), set.end());
    // Every event lies between the first begin and the last end.
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<EngineEvent::GestureBegin>(events.front().event));
    EXPECT_TRUE(std::holds_alternative<EngineEvent::GestureEnd>(events.back().event));

    // The height followed the pointer: 20 units up is 20 / 88 of a half plot.
    const std::vector<float> after = ins.values();
    EXPECT_NEAR(after[height], before[height] + 20.0f / 88.0f, 1e-4f);
    const core::Point drawn =
        at(quorlander::editor::handles(
               quorlander::editor::closed_blocks(after)[0].curve(engine::CurveSlot::A), blocks[0].points)[1]
               .first,
           after[height]);
    const core::Rgba8 handle = ins.session->frame().pixel(common::saturating_cast<std::uint32_t>(drawn.x),
                                                          common::saturating_cast<std::uint32_t>(drawn.y));
    EXPECT_EQ(handle, (core::Rgba8{232, 220, 192, 255}));

    ins.run({"undo", "tick @60"});
    EXPECT_EQ(ins.values(), before);
    ins.run({"undo", "tick @70"});
    EXPECT_EQ(ins.values(), before);  // the drag was the only step
}

}  // namespace
