/*
 * Builds the parameter side of the editor and carries changes between it and the engine link.
 * `create` checks everything a caller supplies and then hands it to the private constructor, so a
 * `Values` exists only with a link and one attached binding per control. Edits and host updates
 * change the model, whose log `flush` reads from the engine cursor onward, while a view reads the
 * same log through a cursor of its own. Compacting takes both positions, so neither reader may be
 * left behind or the log keeps growing. The layout is held by pointer and must outlive the object.
 */
#include "editor/values.hpp"

#include <limits>
#include <utility>

namespace loomwright_editor {

namespace {

using model::LogEvent;
using model::Origin;

}  // namespace

// The checks run in dependency order: the table before any index into it, the binding count before
// any id is used as a position. The bindings and the link are taken by value, so on a failure they
// are destroyed here and the caller gets only the message.
common::Result<Values> Values::create(const core::Layout& layout, std::span<const model::ParamSpec> params,
                                      std::vector<std::unique_ptr<model::Binding>> bindings,
                                      std::unique_ptr<bridge::EngineLink> link) {
    if (!link) return common::fail("the editor state needs an engine link");
    if (auto sound = model::check_table(params); !sound) return common::fail(sound.error());
    if (bindings.size() != layout.controls.size()) {
        return common::fail("one binding per control is required (" + std::to_string(bindings.size()) +
                            " bindings for " + std::to_string(layout.controls.size()) + " controls)");
    }
    // Each control's parameters are checked before its binding sees the control.
    for (const core::Control& control : layout.controls) {
        // Ids double as positions in `bindings`, so with 3 controls an id of 3 is refused even
        // though the counts match. A null entry gets the same message.
        if (control.id.value >= bindings.size() || !bindings[control.id.value]) {
            return common::fail(editor::wiring_message(control, "has no binding"));
        }
        model::Binding& binding = *bindings[control.id.value];
        for (std::uint32_t index : binding.params()) {
            if (auto spec = model::binding::spec_of(params, index); !spec) {
                return common::fail(editor::wiring_message(control, spec.error()));
            }
        }
        if (auto attached = binding.attach(control, params, layout); !attached) {
            return common::fail(editor::wiring_message(control, attached.error()));
        }
    }
    // 65535 groups pass and 65536 are refused, because a group's position is later narrowed to 16
    // bits when the view syncs its pages.
    if (layout.page_groups.size() > std::numeric_limits<std::uint16_t>::max()) {
        return common::fail("page groups fit u16");
    }

    // The reverse map is built once, after every index has passed `spec_of`, which is why the
    // indexing below has no check of its own. Walking the layout again gives each list layout
    // order.
    std::vector<std::vector<core::ControlId>> controls_of(params.size());
    for (const core::Control& control : layout.controls) {
        for (std::uint32_t index : bindings[control.id.value]->params()) {
            controls_of[index].push_back(control.id);
        }
    }
    return Values(layout, params, std::move(bindings), std::move(link), std::move(controls_of));
}

Values::Values(const core::Layout& layout, std::span<const model::ParamSpec> params,
               std::vector<std::unique_ptr<model::Binding>> bindings,
               std::unique_ptr<bridge::EngineLink> link,
               std::vector<std::vector<core::ControlId>> controls_of)
    : model_(params),
      controller_(std::move(bindings)),
      controls_of_(std::move(controls_of)),
      layout_(&layout),
      link_(std::move(link)) {
    // Both readers start at the end, so whatever the log holds at construction is neither sent to
    // the engine nor repainted.
    engine_cursor_ = model_.log().end();
    view_cursor_ = model_.log().end();
}

// The span points into the map built by `create`. A parameter that no control drives gives an
// empty span too.
std::span<const core::ControlId> Values::controls_of(std::uint32_t index) const noexcept {
    if (index >= controls_of_.size()) return {};
    return controls_of_[index];
}

// ---- the view's read position -----------------------------------------------

void Values::open_view() {
    view_open_ = true;
    view_cursor_ = model_.log().end();
    compact_log();
}

void Values::compact_log() {
    // Without a view nobody will read the events it has not seen (a new view
    // starts at the end), so its position follows the end and the log holds
    // only what the engine side has still to send.
    if (!view_open_) view_cursor_ = model_.log().end();
    model_.log().compact({engine_cursor_, view_cursor_});
}

// ---- the path to the engine -------------------------------------------------

Values::Flushed Values::flush() {
    Flushed sent;
    for (const LogEvent& event : model_.log().read(engine_cursor_)) {
        // Sending these back would echo the host's own change to it. They are still read, so the
        // cursor passes them, and a log of host events alone returns `any` as false.
        if (event.origin == Origin::Host) continue;
        sent.any = true;
        switch (event.kind) {
            case LogEvent::Set:
                send(bridge::EngineEvent{bridge::EngineEvent::Param{event.index, event.value}});
                sent.value = true;
                break;
            case LogEvent::Begin:
                send(bridge::EngineEvent{bridge::EngineEvent::GestureBegin{event.index}});
                break;
            case LogEvent::End:
                send(bridge::EngineEvent{bridge::EngineEvent::GestureEnd{event.index}});
                break;
        }
    }
    compact_log();
    return sent;
}

std::size_t Values::take_host() {
    // The updates are gathered first and applied after the poll has returned, so the controller
    // and model never run inside the link's callback. The count includes repeated updates of one
    // parameter.
    std::vector<std::pair<std::uint32_t, float>> taken;
    link_->poll_host([&](std::uint32_t index, float value) { taken.emplace_back(index, value); });
    for (const auto& [index, value] : taken) {
        controller_.handle_host(model_, model::HostUpdate::One{index, value});
    }
    return taken.size();
}

void Values::gesture(std::uint32_t index, float value) {
    model::Edit edit = model_.edit(model::Origin::Ui);
    // The order matters: the engine has to hear the gesture begin before the value and end after
    // it, and `flush` sends events in log order.
    edit.begin(index);
    edit.set(index, value);
    edit.end(index);
}

std::vector<float> Values::defaults() const {
    std::vector<float> out;
    out.reserve(params().size());
    for (const model::ParamSpec& row : params()) out.push_back(row.default_value());
    return out;
}

std::optional<std::string> Values::describe(core::ControlId control,
                                            const std::optional<std::string>& preset_comment) const {
    const model::Binding& binding = controller_.binding(control);
    if (auto text = binding.describe(model_)) return text;
    // A preset control stops here even without a comment, so it never falls through to the text of
    // a parameter.
    if (control.value < layout_->controls.size() &&
        layout_->controls[control.value].kind.tag == core::KindTag::Preset) {
        // An empty comment would show as an empty box.
        if (preset_comment && preset_comment->empty()) return std::nullopt;
        return preset_comment;
    }
    const auto driven = binding.params();
    if (driven.empty()) return std::nullopt;
    const model::ParamSpec& row = params()[driven.front()];
    std::string text(row.name());
    text += "  ";
    text += row.format(model_.value(driven.front()));
    return text;
}

// ---- the id text --------------------------------------------------------------

namespace editor {

std::string wiring_message(const core::Control& control, std::string_view text) {
    std::string out = "control \"";
    out += svg_id(control);
    out += "\" ";
    out += text;
    return out;
}

std::string svg_id(const core::Control& control) {
    // Radio controls are told apart by group and position rather than by name: text "wave" with
    // number 2 gives "radio.wave.2".
    if (control.kind.tag == core::KindTag::Radio) {
        return "radio." + std::string(control.kind.text) + "." + std::to_string(control.kind.number);
    }
    return std::string(control.kind.name()) + "." + std::string(control.name);
}

}  // namespace editor

}  // namespace loomwright_editor
