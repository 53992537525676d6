// The instrument's widgets answer an editor tick without allocating: the
// curve editor's update with and without a new display frame, and an idle
// round of every display widget's update.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "instrument/curve/curve_editor.hpp"
#include "instrument/display_support.hpp"
#include "support/alloc_counter.hpp"
#include "ui/scope.hpp"

namespace {

using namespace display_test;

struct Tick : ::testing::Test, Instrument {};

TEST_F(Tick, CurveEditorUpdateAllocatesNothing) {
    auto made = widget(fp::id::editor);
    auto& editor = dynamic_cast<quorlander::CurveEditor&>(*made);
    const std::vector<float> a = frame_of(0.2f, true, true);
    const std::vector<float> b = frame_of(0.3f, true, true);
    frame(a, 0);
    ASSERT_TRUE(editor.update(state));  // the first update fills the caches
    alloc_counter::Scope scope;
    for (std::uint64_t count = 1; count < 50; ++count) {
        // The telemetry copy replaces the frame's values in place.
        std::copy((count % 2 ? b : a).begin(), (count % 2 ? b : a).end(), state.live.frame.begin());
        state.live.frame_count = count;
        EXPECT_TRUE(editor.update(state));
        EXPECT_FALSE(editor.update(state));
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST_F(Tick, AnIdleRoundOfTheDisplaysAllocatesNothing) {
    std::vector<std::unique_ptr<loomwright_editor::EditorWidget>> widgets;
    for (const auto& [control, factory] : state.widgets) widgets.push_back(factory(state));
    for (auto& w : widgets) w->update(state);
    alloc_counter::Scope scope;
    for (int tick = 0; tick < 20; ++tick) {
        state.now += 16;
        for (auto& w : widgets) EXPECT_FALSE(w->update(state));
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST_F(Tick, ScopeTakesWindowsWithoutAllocating) {
    orvane_ui::scope::Scope scope_widget;
    std::vector<float> capture(4096);
    ASSERT_TRUE(scope_widget.take(0, capture, 0));
    alloc_counter::Scope scope;
    for (std::uint64_t count = 1; count < 30; ++count) {
        for (std::size_t i = 0; i < capture.size(); ++i)
            capture[i] = static_cast<float>((i + count * 7) % 97) / 97.0f - 0.5f;
        EXPECT_TRUE(scope_widget.take(count, capture, 40.0 * static_cast<double>(count)));
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

}  // namespace
