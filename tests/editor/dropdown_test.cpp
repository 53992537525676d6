/*
 * Checks a drop-down from three sides: the rectangle its menu gets beside a control, the list
 * built from a parameter's labels, and the closed field that shows the current label. Placement is
 * plain arithmetic, and the menu tests meet the same numbers again through a rig of controls and
 * parameters. Input goes straight to the menu, and its effect is read back from the model, the
 * engine events and the undo history. The field is drawn on a canvas and judged by sampled pixels.
 */
#include "editor/dropdown.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "panel_fixture.hpp"
#include "toolkit/pixels.hpp"
#include "toolkit/theme.hpp"

namespace {

using namespace panel_test;
using toolkit_test::Canvas;

const Theme THEME;

// A span has no equality operator, so the labels are copied into strings that can be compared.
std::vector<std::string> texts(std::span<const std::string_view> labels) {
    return {labels.begin(), labels.end()};
}

// ---- placement -------------------------------------------------------------------------

TEST(DropdownPlacement, OpensAboveAControlNearTheBottom) {
    // Below (100, 500, 80, 20) are 46 units, room for 2 rows; above 496.
    const core::Rect r = dropdown::placement({100, 500, 80, 20}, {1120, 570}, 5, 40);
    // Five rows need 5 × 18 + 6 = 96 units, and 2 stay free between menu and control, so the top
    // is 500 − 2 − 96 = 402.
    EXPECT_EQ(r, (core::Rect{100, 402, 80, 96}));
}

TEST(DropdownPlacement, RowsHeightWidthAndPosition) {
    const core::Size bounds{1120, 570};
    struct Case {
        const char* name;
        core::Rect control;
        std::size_t rows;
        float label_w;
        core::Rect want;
    };
    // A menu of n rows is 18n + 6 high, with n from 1 to 12: 3 rows give 60, and 14 are cut to 12
    // and give 222. Below, it starts 2 under the control, as in 40 + 20 + 2 = 62. The control at y
    // 60 that is 500 high leaves 60 − 4 = 56 above, so (56 − 6) / 18 gives 2 whole rows, 42 high,
    // from 60 − 2 − 42 = 16.
    const Case cases[] = {
        {"below, one row per label", {100, 40, 80, 20}, 3, 40, {100, 62, 80, 60}},
        {"at most 12 rows show", {100, 40, 80, 20}, 14, 40, {100, 62, 80, 222}},
        {"no labels: one row's height", {100, 40, 80, 20}, 0, 0, {100, 62, 80, 24}},
        {"as wide as the widest label plus 26", {100, 40, 40, 20}, 3, 60, {100, 62, 86, 60}},
        {"no labels: at least 26 wide", {100, 40, 10, 20}, 0, 0, {100, 62, 26, 24}},
        {"kept 2 inside the right edge", {1090, 40, 80, 20}, 3, 40, {1038, 62, 80, 60}},
        {"kept 2 inside the left edge", {-30, 40, 80, 20}, 3, 40, {2, 62, 80, 60}},
        {"never wider than the faceplate less 4", {100, 40, 80, 20}, 3, 2000, {2, 62, 1116, 60}},
        // Sb = 570 − 2 − 472 = 96: 5 rows fit below, at least min(12, 4).
        {"stays below when four rows fit", {100, 450, 80, 20}, 12, 40, {100, 472, 80, 96}},
        // Sb = 64: 3 rows, fewer than 4, and more room above.
        {"above when fewer than four fit", {100, 482, 80, 20}, 12, 40, {100, 258, 80, 222}},
        // Sb = 64: 3 rows fit and the menu only has 3, so it stays below.
        {"below when all rows fit", {100, 482, 80, 20}, 3, 40, {100, 504, 80, 60}},
        {"above as far as the room allows", {100, 60, 80, 500}, 12, 40, {100, 16, 80, 42}},
        {"at the very bottom it opens above", {100, 560, 80, 20}, 3, 40, {100, 498, 80, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dropdown::placement(c.control, bounds, c.rows, c.label_w), c.want);
    }
}

TEST(DropdownPlacement, ANaNControlGivesARectangleAndNoUndefinedCount) {
    // Converting a NaN to an integer is undefined in C++, so a row count must not be taken from it
    // directly. The size has to stay finite; the position is not checked.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const core::Rect r = dropdown::placement({nan, nan, 80, 20}, {1120, 570}, 5, 40);
    EXPECT_FLOAT_EQ(r.h, 24) << "one row";
    EXPECT_FLOAT_EQ(r.w, 80);
}

// ---- the menu ------------------------------------------------------------------------------

TEST(DropdownMenu, ListsTheLabelsOverTheControlAndSelectsTheValue) {
    ChoiceRig t;
    const std::unique_ptr<List> menu = dropdown::menu(t.state, core::ControlId(SHAPE_BOX), SHAPE, 1.5f);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->rows, texts(SHAPES));
    const core::Rect r = menu->rect();
    EXPECT_FLOAT_EQ(r.x, 100);
    EXPECT_FLOAT_EQ(r.y, 402);
    EXPECT_FLOAT_EQ(r.h, 96);
    const float widest = tooltip::Lettering::shared().width("Triangle", 1.5f);
    EXPECT_FLOAT_EQ(r.w, std::max(80.0f, widest + 26));
    EXPECT_EQ(menu->selected, 1u) << "the default Triangle";
    EXPECT_FLOAT_EQ(menu->scroll, 0);
}

TEST(DropdownMenu, PickingARowIsOneUndoableEditAndCloses) {
    ChoiceRig t;
    (void)t.drain();
    std::unique_ptr<List> menu = dropdown::menu(t.state, core::ControlId(SHAPE_BOX), SHAPE, 1.0f);
    ASSERT_NE(menu, nullptr);
    // Row 3 ("Square") of the menu at (100, 402, 80, 96): rows from y 405.
    const float y = 405 + 3 * 18 + 9;
    // At y = 405 + 54 + 9 = 468 the pointer is in the middle of row 3. The press is merely
    // Handled; it takes the release to close the menu.
    EXPECT_EQ(menu->input(raw::down(130, y), t.state).kind(), Reply::Kind::Handled);
    EXPECT_EQ(menu->input(raw::up(130, y), t.state).kind(), Reply::Kind::Close);
    EXPECT_EQ(t.state.model().value(SHAPE), 3.0f);
    // The queue was drained before the menu opened, so these are exactly the events of the pick:
    // one value, enclosed by a begin and an end for the same parameter.
    EXPECT_EQ(t.drain(), (std::vector<EngineEvent>{ev::begin(SHAPE), ev::param(SHAPE, 3), ev::end(SHAPE)}));
    EXPECT_TRUE(t.state.wants_flush);
    EXPECT_TRUE(t.state.preset_state.modified);

    EXPECT_TRUE(t.state.undo());
    EXPECT_EQ(t.state.model().value(SHAPE), 1.0f) << "one undo restores the old value";
    EXPECT_FALSE(t.state.undo()) << "the pick was one step";
}

TEST(DropdownMenu, TheKeyboardPicksToo) {
    ChoiceRig t;
    std::unique_ptr<List> menu = dropdown::menu(t.state, core::ControlId(MODE_BOX), MODE, 1.0f);
    menu->input(raw::named(core::Key::Kind::ArrowDown), t.state);
    EXPECT_EQ(menu->input(raw::named(core::Key::Kind::Enter), t.state).kind(), Reply::Kind::Close);
    EXPECT_EQ(t.state.model().value(MODE), 1.0f);
}

TEST(DropdownMenu, ManyLabelsScrollWithTheCurrentRowInTheMiddle) {
    ChoiceRig t;
    const std::unique_ptr<List> menu = dropdown::menu(t.state, core::ControlId(DIVISION_BOX), DIVISION, 1.0f);
    // 12 × 18 + 6 = 222 is the tallest menu, so further labels are reached by scrolling. The list
    // opens already scrolled to its current row, by 126 − 99 = 27.
    EXPECT_FLOAT_EQ(menu->rect().h, 12 * 18 + 6);
    EXPECT_TRUE(menu->geometry().scrolls());
    EXPECT_EQ(menu->selected, 7u);
    // Row 7's top is 126; in the middle of the 216 high rows area it sits 99
    // below the top.
    EXPECT_FLOAT_EQ(menu->scroll, 126 - 99);
}

TEST(DropdownMenu, AToggleWithoutTextsOffersOffAndOn) {
    ChoiceRig t;
    const std::unique_ptr<List> menu = dropdown::menu(t.state, core::ControlId(SYNC_BOX), SYNC_ON, 1.0f);
    EXPECT_EQ(menu->rows, (std::vector<std::string>{"Off", "On"}));
    EXPECT_EQ(menu->selected, 1u) << "a value of 1 selects On";
    EXPECT_FLOAT_EQ(menu->rect().x, 1120 - 2 - menu->rect().w) << "kept inside the right edge";
}

TEST(DropdownMenu, AContinuousRowGivesAnEmptyOneRowMenu) {
    ChoiceRig t;
    std::unique_ptr<List> menu = dropdown::menu(t.state, core::ControlId(DRIVE_BOX), DRIVE, 1.0f);
    EXPECT_TRUE(menu->rows.empty());
    EXPECT_FLOAT_EQ(menu->rect().h, 24);
    EXPECT_EQ(menu->selected, std::nullopt);
    EXPECT_EQ(menu->input(raw::down(420, 130), t.state).kind(), Reply::Kind::Ignored);
}

TEST(DropdownMenu, AMissingControlOrParameterGivesNoMenu) {
    ChoiceRig t;
    // menu() gives null when either id is unknown, so its caller has to check. A known parameter
    // without labels is a different case and still gets an empty menu.
    EXPECT_EQ(dropdown::menu(t.state, core::ControlId(99), SHAPE, 1.0f), nullptr);
    EXPECT_EQ(dropdown::menu(t.state, core::ControlId(SHAPE_BOX), 99, 1.0f), nullptr);
}

TEST(DropdownMenu, ACountWithoutLabelsListsNothing) {
    // A stepped range without texts is treated unlike a toggle, which is given Off and On: no
    // labels are made up for its values, and a selected row would point into an empty list.
    static constexpr ParamSpec SIGNED[] = {ParamSpec::stepped("Octave", -2.0f, 2.0f, -1.0f).id(0)};
    static const core::Control BOX[] = {
        {core::Rect{10, 10, 60, 20}, "octave", nullptr, core::KindTag::Dropdown, core::ControlId(0), {}}};
    static const core::Layout LAYOUT{BOX, {}, core::Size{400, 300}};
    std::vector<std::unique_ptr<model::Binding>> b;
    b.push_back(std::make_unique<Choice>(0));
    Rig rig(LAYOUT, SIGNED, std::move(b));
    // A count without labels: nothing to list, nothing selected.
    EXPECT_EQ(dropdown::menu(rig.state, core::ControlId(0), 0, 1.0f)->selected, std::nullopt);
}

// ---- the field -------------------------------------------------------------------------------

TEST(DropdownField, TakesTheLabelsOfItsBindingsFirstParameter) {
    ChoiceRig t;
    EXPECT_EQ(texts(DropDownField::for_control(t.state, core::ControlId(SHAPE_BOX))->labels()),
              texts(SHAPES));
    EXPECT_EQ(texts(DropDownField::for_control(t.state, core::ControlId(SYNC_BOX))->labels()),
              (std::vector<std::string>{"Off", "On"}));
    EXPECT_TRUE(DropDownField::for_control(t.state, core::ControlId(DRIVE_BOX))->labels().empty());
    // A control without parameters still gets a field, just one with no labels.
    EXPECT_TRUE(DropDownField::for_control(t.state, core::ControlId(PLAIN))->labels().empty())
        << "no parameters";
}

TEST(DropdownField, TheLitPlateBlendsTheHoverOverTheFillInIntegers) {
    Theme theme;
    theme.fill = core::Colour::rgba8(24, 24, 27, 200);
    theme.hover = core::Colour::rgba8(255, 255, 255, 18);
    // palette() takes no theme, so it is called inside theme::with, which puts the local theme in
    // force for the call. The blend changes the colour channels, while the alpha of 200 stays the
    // fill's own.
    const core::FieldPalette p = theme::with(theme, [] { return dropdown::palette(); });
    // (255 × 18 + 24 × 237 + 127) / 255 = 40; (255 × 18 + 27 × 237 + 127) / 255 = 43.
    EXPECT_EQ(p.plate_lit, core::Colour::rgba8(40, 40, 43, 200));
    EXPECT_EQ(p.plate, theme.fill);
    EXPECT_EQ(p.outline, theme.border);
    EXPECT_EQ(p.chevron, theme.text);
}

// The ink of the label: the brightest green channel left of the chevron.
int label_ink(const Canvas& c, const core::Rect& r) {
    // The scan keeps 2 units clear of the top and bottom edges and ends 18 from the right, 2 short
    // of the chevron's 16 unit square, so that neither outline nor chevron counts as ink.
    int best = 0;
    for (float y = r.y + 2; y < r.y + r.h - 2; y += 0.5f) {
        for (float x = r.x + 4; x < r.x + r.w - 18; x += 0.5f) best = std::max(best, int{c.at(x, y).g});
    }
    return best;
}

TEST(DropdownField, DrawsTheCurrentLabelOnThePlate) {
    const core::Rect r{10, 10, 100, 20};
    DropDownField field(SHAPES);
    const core::Rgba8 fill = Canvas::as8(THEME.fill);
    // label tells whether text must be visible. The value runs from 0 to 1 over steps − 1
    // intervals: 0.75 with 5 steps is label 0.75 × 4 = 3. A NaN value or a count of 0 must still
    // draw a label.
    struct Case {
        float value;
        std::uint16_t steps;
        bool label;
    };
    for (const Case k : {Case{0.75f, 5, true}, Case{std::numeric_limits<float>::quiet_NaN(), 5, true},
                         Case{1.0f, 9, false}, Case{0.5f, 0, true}}) {
        SCOPED_TRACE(k.value);
        Canvas c(120, 40, 1.5f);
        core::PixmapMut px = c.mut();
        core::ControlState s;
        s.value = k.value;
        s.steps = k.steps;
        field.draw(px, r, c.transform, s);
        EXPECT_EQ(c.touched_outside(r.to_physical(1.5f)), 0);
        EXPECT_EQ(label_ink(c, r) > fill.g + 60, k.label) << "steps 9 at 1 is label 8, beyond the five";
        EXPECT_TRUE(toolkit_test::near(c.at(r.x + r.w - 2, r.y + 3), fill)) << "the plate at rest";
    }
    // Hovered or pressed: the lit plate.
    Canvas c(120, 40, 1.5f);
    core::PixmapMut px = c.mut();
    core::ControlState s;
    s.pressed = true;
    field.draw(px, r, c.transform, s);
    const core::Colour lit = dropdown::palette().plate_lit;
    EXPECT_TRUE(toolkit_test::near(c.at(r.x + r.w - 2, r.y + 3), Canvas::as8(lit)));
}

TEST(DropdownField, TheLabelNeverRunsUnderTheChevron) {
    static constexpr std::string_view LONG[] = {"A label much longer than its field"};
    const core::Rect r{10, 10, 80, 20};
    DropDownField field(LONG);
    // Both canvases get the same field, one with a label too long for it and one without labels,
    // so a difference inside the chevron's square can come from the label alone.
    Canvas with(100, 40, 2), without(100, 40, 2);
    core::PixmapMut a = with.mut(), b = without.mut();
    field.draw(a, r, with.transform, core::ControlState{});
    DropDownField(std::span<const std::string_view>{}).draw(b, r, without.transform, core::ControlState{});
    // Compare column by column inside the chevron's square (the last 16 units).
    for (float x = r.x + r.w - 16; x < r.x + r.w; x += 0.5f) {
        for (float y = r.y; y < r.y + r.h; y += 0.5f) {
            ASSERT_EQ(with.at(x, y), without.at(x, y)) << x << ", " << y;
        }
    }
    // Without this check a field that drew no label at all would pass the comparison above.
    EXPECT_GT(label_ink(with, r), label_ink(without, r) + 60) << "the label is there";
}

}  // namespace
