#pragma once
// Raw input for the panel tests, and a small faceplate with drop-down
// controls over choice parameters (five, three and fourteen labels, a toggle
// without texts of its own, a continuous row).
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/input.hpp"
#include "core/layout.hpp"
#include "editor_fixture.hpp"
#include "model/binding.hpp"
#include "model/param.hpp"
#include "toolkit/panel.hpp"

namespace panel_test {

using namespace editor_test;
namespace model = loomwright_model;

// ---- raw input -------------------------------------------------------------------

namespace raw {

inline core::RawEvent down(float x, float y, core::Modifiers mods = {}) {
    return {core::RawKind::Down{mods, {x, y}, core::Button::left()}};
}
inline core::RawEvent up(float x, float y) { return {core::RawKind::Up{{}, {x, y}, core::Button::left()}}; }
inline core::RawEvent move(float x, float y) { return {core::RawKind::Move{{}, {x, y}}}; }
inline core::RawEvent wheel(float x, float y, float dy) {
    return {core::RawKind::Scroll{{}, {x, y}, {0, dy}}};
}
inline core::RawEvent key(core::Key k, core::Modifiers mods = {}, bool pressed = true) {
    return {core::RawKind::Key{k, mods, pressed}};
}
inline core::RawEvent named(core::Key::Kind k, core::Modifiers mods = {}) {
    return key(core::Key::named(k), mods);
}
inline core::RawEvent ch(char32_t c, core::Modifiers mods = {}) { return key(core::Key::character(c), mods); }

inline constexpr core::Modifiers SHIFT{true, false, false, false};
inline constexpr core::Modifiers ALT{false, true, false, false};
inline constexpr core::Modifiers CTRL_ONLY{false, false, true, false};
// What the X11 window layer reports for the control key: ctrl and primary.
inline constexpr core::Modifiers CTRL{false, false, true, true};

}  // namespace raw

// ---- a faceplate of drop-downs ---------------------------------------------------

inline constexpr std::string_view SHAPES[] = {"Sine", "Triangle", "Saw", "Square", "Noise"};
inline constexpr std::string_view MODES[] = {"Poly", "Mono", "Legato"};
inline constexpr std::string_view DIVISIONS[] = {"1/1",  "1/2",  "1/2.", "1/4",   "1/4.",  "1/4T", "1/8",
                                                 "1/8.", "1/8T", "1/16", "1/16.", "1/16T", "1/32", "1/64"};

inline constexpr ParamSpec CHOICES[] = {
    ParamSpec::stepped("Shape", SHAPES, 1.0f).id(0),        ParamSpec::stepped("Mode", MODES, 0.0f).id(1),
    ParamSpec::stepped("Division", DIVISIONS, 7.0f).id(2),  ParamSpec::toggle("Sync", 1.0f).id(3),
    ParamSpec::continuous("Drive", 0.0f, 1.0f, 0.5f).id(4),
};
inline constexpr std::uint32_t SHAPE = 0, MODE = 1, DIVISION = 2, SYNC_ON = 3, DRIVE = 4;

// A drop-down's binding: it drives one parameter and asks for its menu.
class Choice : public model::Binding {
public:
    explicit Choice(std::uint32_t param) : param_(param) {}
    void on_event(const core::ControlEvent& event, model::Edit& edit) override {
        if (event.as<core::ControlEvent::Press>() != nullptr) {
            edit.request(model::Request::menu(core::ControlId(0), param_));
        }
    }
    core::ControlState display(const model::Model& model) const override {
        core::ControlState s;
        const ParamSpec& row = model.params()[param_];
        s.value = row.normalize(model.value(param_));
        s.steps = static_cast<std::uint16_t>(row.labels().size());
        return s;
    }
    std::vector<std::uint32_t> params() const override { return {param_}; }

private:
    std::uint32_t param_;
};

// Controls, by ControlId: the shape drop-down near the bottom (the menu
// opens above it), the mode drop-down at the top, the division drop-down,
// the sync toggle's drop-down, one over a continuous row, a scope.
inline constexpr std::uint16_t SHAPE_BOX = 0, MODE_BOX = 1, DIVISION_BOX = 2, SYNC_BOX = 3, DRIVE_BOX = 4,
                               PLAIN = 5;

// clang-format off
inline const core::Control DROPDOWNS[] = {
    {core::Rect{100, 500, 80, 20}, "shape", nullptr, core::KindTag::Dropdown, core::ControlId(SHAPE_BOX), {}},
    {core::Rect{100, 40, 80, 20}, "mode", nullptr, core::KindTag::Dropdown, core::ControlId(MODE_BOX), {}},
    {core::Rect{300, 100, 60, 20}, "division", nullptr, core::KindTag::Dropdown, core::ControlId(DIVISION_BOX),
     {}},
    {core::Rect{1080, 100, 36, 20}, "sync", nullptr, core::KindTag::Dropdown, core::ControlId(SYNC_BOX), {}},
    {core::Rect{400, 100, 60, 20}, "drive", nullptr, core::KindTag::Dropdown, core::ControlId(DRIVE_BOX), {}},
    {core::Rect{600, 0, 100, 60}, "scope", nullptr, core::KindTag::Scope, core::ControlId(PLAIN), {}},
};
// clang-format on

inline const core::Layout DROPDOWN_LAYOUT{DROPDOWNS, {}, core::Size{1120, 570}};

inline std::vector<std::unique_ptr<model::Binding>> choice_bindings() {
    std::vector<std::unique_ptr<model::Binding>> b;
    for (const std::uint32_t p : {SHAPE, MODE, DIVISION, SYNC_ON, DRIVE})
        b.push_back(std::make_unique<Choice>(p));
    b.push_back(std::make_unique<model::Unbound>());
    return b;
}

struct ChoiceRig : Rig {
    ChoiceRig() : Rig(DROPDOWN_LAYOUT, CHOICES, choice_bindings()) {}
};

// ---- replies -----------------------------------------------------------------------

inline Reply::Kind kind_of(const Reply& r) { return r.kind(); }

inline std::vector<core::Rect> rects_of(const Reply& r) {
    if (const auto* redraw = r.as<Reply::Redraw>()) return redraw->rects;
    return {};
}

}  // namespace panel_test
