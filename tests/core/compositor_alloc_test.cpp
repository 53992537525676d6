// Frame after frame the compositor reuses its lists, buffers and page crops:
// an idle editor and the steady state of an animated one allocate nothing.
// The widgets here write pixels themselves, so every allocation counted
// would be the compositor's own.
#include <gtest/gtest.h>

#include "compositor_fixture.hpp"
#include "support/alloc_counter.hpp"

namespace {

using namespace loomwright_core;
using namespace compositor_fixture;

// An overlay that fills its pixel rectangle without the rasteriser.
class Block : public Overlay {
public:
    explicit Block(Rect rect) : rect_(rect) {}
    Rect rect() const override { return rect_; }
    void draw(PixmapMut& pixmap, const Transform& t) override {
        Ink(0xFF0000FFu, nullptr).draw(pixmap, rect_, t, ControlState{});
    }

private:
    Rect rect_;
};

// One animated frame: two meters and a scope (controls 0, 1, 4 here) move.
std::size_t animated_frame(Rig& rig, float phase) {
    for (ControlId id : {ControlId{0}, ControlId{1}, ControlId{4}}) rig.compositor.damage_control(id);
    rig.compositor.prepare();
    for (std::uint16_t i = 0; i < rig.states.size(); ++i) {
        if (rig.compositor.will_draw(ControlId{i})) rig.states[i].value = phase;
    }
    return rig.compositor.render(rig.frame.as_mut(), rig.face, rig.states).size();
}

TEST(CompositorAlloc, IdleAndAnimatedFramesAllocateNothing) {
    for (const float scale : {1.0f, 2.0f}) {
        Rig rig;
        rig.compositor.set_scale(scale);
        rig.render();
        // The first animated frames grow the scratch buffer to its largest need.
        for (int i = 0; i < 3; ++i) animated_frame(rig, 0.5f);

        alloc_counter::Scope idle;
        for (int i = 0; i < 100; ++i) {
            rig.compositor.prepare();
            EXPECT_TRUE(rig.compositor.render(rig.frame.as_mut(), rig.face, rig.states).empty());
        }
        EXPECT_EQ(idle.allocations(), 0u) << scale;

        alloc_counter::Scope animated;
        std::size_t rects = 0;
        for (int i = 0; i < 100; ++i) rects += animated_frame(rig, static_cast<float>(i) / 100);
        EXPECT_EQ(animated.allocations(), 0u) << scale;
        EXPECT_EQ(rects, 300u);
    }
}

TEST(CompositorAlloc, FoldsAndPageSwitchesReuseWhatTheyMade) {
    Rig rig;
    rig.compositor.push_overlay(std::make_unique<Block>(Rect{0, 0, 300, 200}));
    rig.render();
    // Both pages shown once: each crop is cut a single time.
    rig.compositor.show_page(0, 1);
    rig.render();
    rig.compositor.show_page(0, 0);
    rig.render();
    for (int i = 0; i < 3; ++i) animated_frame(rig, 0.5f);

    alloc_counter::Scope scope;
    std::size_t rects = 0;
    for (int i = 0; i < 100; ++i) {
        rig.compositor.show_page(0, static_cast<std::uint16_t>(i % 2));
        rects += animated_frame(rig, 0.25f);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    // Controls 0 and 1 lie under the overlay and fold into one rectangle;
    // the page region comes on top in every frame but the first, which
    // shows the page already shown.
    EXPECT_EQ(rects, 2u + 99u * 3);
}

}  // namespace
