/*
 * Draws the toolkit's lists, fields and dialogs by building the real widgets and feeding many of
 * them made-up pointer, scroll and key events, so that their own input code brings them into the
 * state to be shown. draw_panels makes one Editor, a working editor state over a single drop-down,
 * and hands it to four sample functions in turn. The widgets take that state with their input and
 * live only until their sample returns. Input has to come before the draw call, which shows the
 * widget as it stands at that moment.
 */
#include "panels.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/channels.hpp"
#include "common/error.hpp"
#include "core/input.hpp"
#include "core/layout.hpp"
#include "editor/dropdown.hpp"
#include "editor/save_as.hpp"
#include "editor/state.hpp"
#include "editor/textfield.hpp"
#include "model/binding.hpp"
#include "model/param.hpp"
#include "toolkit/dialog.hpp"
#include "toolkit/list.hpp"
#include "toolkit/theme.hpp"

namespace toolkit_sample {

namespace core = loomwright_core;
namespace toolkit = loomwright;
namespace ed = loomwright_editor;
namespace model = loomwright_model;

namespace {

// The names serve the parameter, the step count in WaveBox and the drop-down fields.
// dropdown_sample also writes in 5 steps and points at row 3, so a change to this list has to be
// carried over there.
constexpr std::string_view WAVES[] = {"Sine", "Triangle", "Saw", "Square", "Noise"};
constexpr model::ParamSpec PARAMS[] = {model::ParamSpec::stepped("Wave", WAVES, 2.0f).id(0)};

// The drop-down whose menu is shown open.
const core::Control CONTROLS[] = {
    {core::Rect{310, 120, 90, 20}, "wave", nullptr, core::KindTag::Dropdown, core::ControlId(0), {}},
};
const core::Layout LAYOUT{CONTROLS, {}, core::Size{PANELS_WIDTH, PANELS_HEIGHT}};

// Shows the wave parameter; the sample never sends it control events.
class WaveBox : public model::Binding {
public:
    void on_event(const core::ControlEvent&, model::Edit&) override {}
    core::ControlState display(const model::Model& model) const override {
        core::ControlState s;
        // A control's value is the normalized one, not the step number the parameter holds, so it
        // is converted here.
        s.value = model.params()[0].normalize(model.value(0));
        s.steps = static_cast<std::uint16_t>(std::size(WAVES));
        return s;
    }
    std::vector<std::uint32_t> params() const override { return {0}; }
};

// An editor state over the one drop-down, for the panels' input.
struct Editor {
    // `ends` has to be built before `state`, because link() takes the interface's end out of it.
    // Members are built in the order they are declared, so swapping the two declarations would
    // have link() read a pair that does not exist yet.
    Editor() : ends(make_ends()), state(LAYOUT, PARAMS, bindings(), link()) {}

    // The bridge starts from one value per parameter, here the single default of PARAMS.
    static std::pair<loomwright_bridge::UiLink, loomwright_bridge::EngineEnd> make_ends() {
        const std::vector<float> defaults{PARAMS[0].default_value()};
        return loomwright_bridge::native::bridge_with_frame(defaults, 64, 0);
    }
    static std::vector<std::unique_ptr<model::Binding>> bindings() {
        // Filled with push_back because an initializer list copies its elements, and a unique_ptr
        // cannot be copied.
        std::vector<std::unique_ptr<model::Binding>> b;
        b.push_back(std::make_unique<WaveBox>());
        return b;
    }
    // Moves the link out of `ends`, so it can be called only once. The engine's end stays in the
    // pair and lives as long as the Editor.
    std::unique_ptr<loomwright_bridge::EngineLink> link() {
        return std::make_unique<loomwright_bridge::UiLink>(std::move(ends.first));
    }

    std::pair<loomwright_bridge::UiLink, loomwright_bridge::EngineEnd> ends;
    ed::EditorState state;
};

// Pointer positions are in the logical units of the widgets' rectangles, with no scale applied.
core::RawEvent move(float x, float y) { return {core::RawKind::Move{{}, {x, y}}}; }
core::RawEvent key(core::Key::Kind k, bool shift = false) {
    return {core::RawKind::Key{core::Key::named(k), core::Modifiers{shift, false, false, false}, true}};
}

// Twenty rows of 18 units overflow a list 130 high, so there is something to scroll.
void list_sample(Editor& e, core::PixmapMut px, const core::Transform& t) {
    std::vector<std::string> rows{"Factory"};
    for (int i = 1; i <= 3; ++i) rows.push_back("Preset " + std::to_string(i));
    rows.emplace_back("User");
    for (int i = 1; i <= 15; ++i) rows.push_back("My sound with a long name " + std::to_string(i));
    toolkit::List list(core::Rect{10, 10, 150, 130}, std::move(rows), nullptr);
    // Dims rows 0 and 4, the "Factory" and "User" headings; the flags stop there, short of the 20
    // rows.
    list.dim = {true, false, false, false, true};
    list.selected = 2;
    // Half a row down: the rows are clipped at the top and bottom.
    list.input({core::RawKind::Scroll{{}, {50, 50}, {0, -0.5f}}}, e.state);
    // Aims at the middle of row 5, the first long name: 10 for the list's top, 3 of padding, five
    // rows of 18 and half a row. The scroll is subtracted, so this has to follow the scroll event.
    list.input(move(60, 13 + 5 * 18 - list.scroll + 9), e.state);
    list.draw(px, t);
}

void dropdown_sample(Editor& e, core::PixmapMut px, const core::Transform& t) {
    ed::DropDownField field(WAVES);
    core::ControlState idle;
    // Halfway through five steps is the middle one, "Saw"; the 0.25 below is "Triangle".
    idle.value = 0.5f;
    idle.steps = 5;
    field.draw(px, core::Rect{180, 10, 110, 20}, t, idle);
    core::ControlState hovered = idle;
    hovered.value = 0.25f;
    hovered.hovered = true;
    field.draw(px, core::Rect{180, 36, 110, 20}, t, hovered);
    // A field without any names, given the same state, shows what is drawn when there is nothing
    // to choose from.
    ed::DropDownField(std::span<const std::string_view>{}).draw(px, core::Rect{180, 62, 60, 20}, t, idle);

    // The control with its menu open below it, the pointer on "Square".
    field.draw(px, CONTROLS[0].rect, t,
               e.state.controller().binding(core::ControlId(0)).display(e.state.model()));
    const float scale = toolkit::theme::scale_of(t);
    std::unique_ptr<toolkit::List> menu = ed::dropdown::menu(e.state, core::ControlId(0), 0, scale);
    if (!menu) return;
    const core::Rect r = menu->rect();
    // Row 3 counted from 0, "Square": 3 of padding, three rows of 18 and half a row make 66 below
    // the menu's top.
    menu->input(move(r.x + 20, r.y + 3 + 3 * 18 + 9), e.state);
    menu->draw(px, t);
}

void field_sample(Editor& e, core::PixmapMut px, const core::Transform& t) {
    // The fields need a submit handler, but no key sent here submits, so it does nothing.
    const auto submit = [](std::string, ed::EditorState&) { return toolkit::Reply::ignored(); };
    ed::TextField part(core::Rect{430, 10, 170, 20}, "Warm Pad Lead", submit);
    // End fixes where the caret starts; four shifted steps left from there select "Lead".
    part.input(key(core::Key::Kind::End), e.state);
    for (int i = 0; i < 4; ++i) part.input(key(core::Key::Kind::ArrowLeft, true), e.state);
    part.draw(px, t);

    ed::TextField scrolled(core::Rect{430, 40, 120, 20}, "A preset name far too long for the field", submit);
    // Moves the caret to the far end of a text wider than the field, so the field has to show its
    // tail.
    scrolled.input(key(core::Key::Kind::End), e.state);
    scrolled.draw(px, t);

    ed::TextField empty(core::Rect{430, 70, 170, 20}, "", submit);
    empty.draw(px, t);

    ed::TextField all(core::Rect{430, 100, 170, 20}, "Grüße · Café ½", submit);
    all.draw(px, t);

    // Latin and Hebrew: "d שלו" selected, drawn in two stretches, the caret
    // after the ו (on its left).
    ed::TextField mixed(core::Rect{610, 10, 100, 20}, "Pad \u05E9\u05DC\u05D5\u05DD 2", submit);
    // Home and two steps put the caret after "Pa"; five shifted steps then take in the "d", the
    // space and three Hebrew letters.
    mixed.input(key(core::Key::Kind::Home), e.state);
    for (int i = 0; i < 2; ++i) mixed.input(key(core::Key::Kind::ArrowRight), e.state);
    for (int i = 0; i < 5; ++i) mixed.input(key(core::Key::Kind::ArrowRight, true), e.state);
    mixed.draw(px, t);
}

void dialog_sample(Editor& e, core::PixmapMut px, const core::Transform& t) {
    toolkit::Confirm confirm(core::Rect{10, 160, 260, 74}, "Delete \u201cWarm Pad\u201d?", "Delete",
                             [](ed::EditorState&) { return toolkit::Reply::close(); });
    // Asks the dialog's own layout where the button is, so the pointer still lands on it if the
    // layout changes.
    const core::Rect yes = toolkit::dialog::buttons(confirm.rect())[toolkit::dialog::PRIMARY];
    confirm.input(move(yes.x + 10, yes.y + 10), e.state);
    confirm.draw(px, t);

    // A message too long for one line wraps, and the dialog grows.
    toolkit::Confirm long_one(
        core::Rect{10, 255, 260, 74},
        "Delete \u201cSlow evolving pads with a long tail and a soft shimmering top end\u201d and "
        "its 12 presets?",
        "Delete", [](ed::EditorState&) { return toolkit::Reply::close(); });
    long_one.draw(px, t);

    ed::SaveAs save(
        core::Rect{430, 180, 280, 130}, "Warm Pad", std::string("Keys"), {"Bass", "Keys", "Pads"},
        PANELS_WIDTH, PANELS_HEIGHT,
        [](std::string, std::optional<std::string>, ed::EditorState&) -> common::Result<toolkit::Reply> {
            return common::fail(
                "Couldn't save: \u201cMy very long preset name.preset\u201d: Permission "
                "denied (os error 13)");
        });
    // Runs the callback above, which always fails, so that the dialog is drawn with its error
    // message. The message is long on purpose, to show how it is fitted in.
    save.save(e.state);
    const core::Rect cancel = toolkit::dialog::buttons(save.rect())[toolkit::dialog::CANCEL];
    save.input(move(cancel.x + 10, cancel.y + 10), e.state);
    save.draw(px, t);
}

}  // namespace

// The caller fills the background first; the samples draw only their own widgets, each in its own
// area.
void draw_panels(core::PixmapMut pixmap, const core::Transform& transform) {
    Editor editor;
    list_sample(editor, pixmap, transform);
    dropdown_sample(editor, pixmap, transform);
    field_sample(editor, pixmap, transform);
    dialog_sample(editor, pixmap, transform);
}

}  // namespace toolkit_sample
