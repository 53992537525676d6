/*
 * Checks how a Panel behaves when its subclass overrides only what it must. Plain supplies those
 * functions and counts its own destruction; the test calls the rest through the Panel interface,
 * then looks for side effects on the editor.
 */
#include "toolkit/panel.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "editor_fixture.hpp"

namespace {

using namespace editor_test;

// A panel that gives only the four operations without a default.
class Plain : public Panel {
public:
    explicit Plain(int& dropped) : dropped_(dropped) {}
    ~Plain() override { ++dropped_; }
    core::Rect rect() const override { return {10, 10, 100, 50}; }
    void draw(core::PixmapMut&, const core::Transform&) const override {}
    core::Cursor cursor(float, float) const override { return core::Cursor::Hand; }
    Reply input(const core::RawEvent&, EditorState&) override { return Reply::handled(); }

private:
    // Belongs to the test and has to outlive the panel, since the destructor writes to it.
    int& dropped_;
};

TEST(PanelDefaults, APanelKeepingThemAsksForNothingAndTakesKeysButNoText) {
    // The drain discards whatever setting up the rig left behind, so the check at the end speaks
    // for the panel alone.
    Rig rig;
    (void)rig.drain();
    int dropped = 0;
    {
        std::unique_ptr<Panel> p = std::make_unique<Plain>(dropped);
        const Panel& shown = *p;
        EXPECT_EQ(shown.opaque(), std::nullopt);
        EXPECT_TRUE(shown.takes_keys()) << "Escape closes any panel on top";
        EXPECT_FALSE(shown.takes_text());
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_EQ(p->poll(rig.state).kind(), Reply::Kind::Ignored);
            EXPECT_EQ(p->update(rig.state).kind(), Refresh::Kind::Nothing);
        }
    }
    EXPECT_EQ(dropped, 1) << "a panel is dropped through the interface";
    EXPECT_TRUE(rig.drain().empty());
    EXPECT_EQ(rig.state.model().log().size(), 0u);
}

}  // namespace
