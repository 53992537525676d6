/*
 * Holds the bindings that queue requests for pages and presets, a wrapper that adds a tooltip to
 * another binding, and the binding of display controls. The tab and preset bindings store their
 * control's id in attach and queue nothing until it is set. Handlers only hand the request to
 * Edit; no page or preset changes here.
 */
#include "model/binding_request.hpp"

#include <algorithm>

namespace loomwright_model {

using core::ControlEvent;
using core::KindTag;

using binding::wrong_kind;

// ---- TabButton ----------------------------------------------------------------

void TabButton::on_event(const ControlEvent& event, Edit& edit) {
    // The page switches on the press, with any button.
    if (control && event.as<ControlEvent::Press>()) edit.request(Request::show_page(*control));
}

core::ControlState TabButton::display(const Model& model) const {
    core::ControlState s;
    // Without a parameter the tab stays at 0. With one, it is lit from 0.5 upwards.
    s.value = param && model.value(*param) >= 0.5f ? 1.0f : 0.0f;
    return s;
}

// The parameter is only read, for display; a press requests the page and does not write to it.
std::vector<std::uint32_t> TabButton::params() const {
    if (param) return {*param};
    return {};
}

common::Status TabButton::attach(const core::Control& c, std::span<const ParamSpec>, const core::Layout&) {
    if (c.kind.tag != KindTag::Tab) {
        return wrong_kind("is a {} but is bound with TabButton, which drives tabs. Use the {}'s own binding",
                          c);
    }
    control = c.id;
    return {};
}

// ---- PresetButton -------------------------------------------------------------

void PresetButton::on_event(const ControlEvent& event, Edit& edit) {
    if (const auto* press = event.as<ControlEvent::Press>()) {
        // Each end zone is a quarter of the width but at most 16: a width of 200 gives 16 at
        // either end, a width of 40 gives 10 and leaves 20 in the middle.
        const float w = std::min(0.25f * rect.w, 16.0f);
        const float x = press->pos.x;
        // -1 is the left end, 1 the right end and 0 the middle. With x 0 and width 200, positions
        // below 16 are left and those from 184 are right.
        zone = x < rect.x + w ? -1 : (x >= rect.x + rect.w - w ? 1 : 0);
    } else if (control && event.as<ControlEvent::Click>()) {
        // The click acts on the zone found at the press, not on where the pointer is released. The
        // ends step backwards or forwards, the middle opens the browser.
        if (zone != 0) {
            edit.request(Request::step_preset(zone > 0, *control));
        } else {
            edit.request(Request::browse_presets(*control));
        }
    }
}

core::ControlState PresetButton::display(const Model&) const { return {}; }

common::Status PresetButton::attach(const core::Control& c, std::span<const ParamSpec>, const core::Layout&) {
    if (auto ok = binding::control_is("PresetButton", c, KindTag::Preset); !ok) return ok;
    control = c.id;
    rect = c.rect;
    return {};
}

// ---- PresetCommand ------------------------------------------------------------

std::string_view action_text(PresetAction action) noexcept {
    // With no default case, a compiler can warn of an action that lacks a text. A value outside
    // the enumeration falls through to an empty text.
    switch (action) {
        case PresetAction::Save: return "Save preset";
        case PresetAction::SaveAs: return "Save preset as\xE2\x80\xA6";  // ellipsis
        case PresetAction::Init: return "Init: every control to its default";
        case PresetAction::Random: return "Random: a new sound from scratch";
        case PresetAction::Previous: return "Previous preset";
        case PresetAction::Next: return "Next preset";
        case PresetAction::Browse: return "Browse presets";
    }
    return {};
}

void PresetCommand::on_event(const ControlEvent& event, Edit& edit) {
    // Commands act on the click, so a press alone does nothing.
    if (!control || !event.as<ControlEvent::Click>()) return;
    switch (action) {
        case PresetAction::Save: edit.request(Request::save_preset()); break;
        case PresetAction::SaveAs: edit.request(Request::save_preset_as()); break;
        case PresetAction::Init: edit.request(Request::init_preset()); break;
        case PresetAction::Random: edit.request(Request::random_preset()); break;
        case PresetAction::Previous: edit.request(Request::step_preset(false)); break;
        case PresetAction::Next: edit.request(Request::step_preset(true)); break;
        // The one command here that passes the control's id along; the steps above go without it,
        // unlike those of PresetButton.
        case PresetAction::Browse: edit.request(Request::browse_presets(*control)); break;
    }
}

core::ControlState PresetCommand::display(const Model&) const { return {}; }

std::optional<std::string> PresetCommand::describe(const Model&) const {
    return std::string(action_text(action));
}

common::Status PresetCommand::attach(const core::Control& c, std::span<const ParamSpec>,
                                     const core::Layout&) {
    if (auto ok = binding::control_is("PresetCommand", c, KindTag::Action); !ok) return ok;
    control = c.id;
    return {};
}

// ---- Described ----------------------------------------------------------------

Described::Described(DescribeFn describe_fn, std::unique_ptr<Binding> inner)
    : describe_fn(std::move(describe_fn)), inner(std::move(inner)) {
    // The constructor's parameter has the same name as the member and is null after the move, so
    // the test needs this-> to look at the stored binding. Refusing null here lets the other
    // methods use inner without a check.
    if (!this->inner) throw common::Broken("Described needs a binding to wrap");
}

void Described::on_event(const ControlEvent& event, Edit& edit) { inner->on_event(event, edit); }

core::ControlState Described::display(const Model&) const { return {}; }

std::optional<std::string> Described::describe(const Model& model) const {
    // The wrapper's own text wins. With no function set, or when it returns nothing, the inner
    // binding's tooltip is used; an empty string still counts as text.
    if (describe_fn) {
        if (auto text = describe_fn(model)) return text;
    }
    return inner->describe(model);
}

common::Status Described::attach(const core::Control& c, std::span<const ParamSpec> table,
                                 const core::Layout& layout) {
    // The inner binding makes the checks and keeps what it takes from the control, so an error
    // speaks of that binding and not of the wrapper.
    return inner->attach(c, table, layout);
}

// ---- Unbound ------------------------------------------------------------------

core::ControlState Unbound::display(const Model&) const { return {}; }

common::Status Unbound::attach(const core::Control& c, std::span<const ParamSpec>, const core::Layout&) {
    // Anything but these three kinds is refused, so a knob or button left without a real binding
    // shows up when attached.
    const KindTag t = c.kind.tag;
    if (t == KindTag::Scope || t == KindTag::Meter || t == KindTag::Canvas) return {};
    return wrong_kind(
        "is a {} but is bound with Unbound, which binds only display controls (scope, meter, "
        "canvas). Use the {}'s own binding",
        c);
}

}  // namespace loomwright_model
