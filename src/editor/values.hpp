#pragma once
// The parameter side of the editor state: the parameter model with one
// binding per control, the controls that drive each parameter, and the
// editor's end of the engine link.
//
// Every change of the model is logged. The log has two readers: the engine
// side here (flush sends what is new over the link) and the open view (its
// read position is kept here so that compacting can respect it). Without a
// view its position follows the log's end, so nothing is kept for a view
// that does not exist.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/channels.hpp"
#include "common/error.hpp"
#include "core/layout.hpp"
#include "model/binding.hpp"
#include "model/controller.hpp"
#include "model/model.hpp"
#include "model/param.hpp"

namespace loomwright_editor {

namespace core = loomwright_core;
namespace model = loomwright_model;
namespace bridge = loomwright_bridge;

class Values {
public:
    // What one flush sent over the link.
    struct Flushed {
        bool any = false;    // some editor or replay event
        bool value = false;  // a parameter value among them
    };

    // Checks the description and builds the parameter side, one binding per
    // control in ControlId order. Wiring errors are answered as messages
    // (see EditorState::create).
    static common::Result<Values> create(const core::Layout& layout, std::span<const model::ParamSpec> params,
                                         std::vector<std::unique_ptr<model::Binding>> bindings,
                                         std::unique_ptr<bridge::EngineLink> link);

    model::Model& model() noexcept { return model_; }
    const model::Model& model() const noexcept { return model_; }
    model::Controller& controller() noexcept { return controller_; }
    const model::Controller& controller() const noexcept { return controller_; }
    const core::Layout& layout() const noexcept { return *layout_; }
    std::span<const model::ParamSpec> params() const noexcept { return model_.params(); }
    bridge::EngineLink& link() noexcept { return *link_; }
    // The controls whose bindings drive parameter `index`, in layout order;
    // empty for an index outside the table.
    std::span<const core::ControlId> controls_of(std::uint32_t index) const noexcept;
    std::uint64_t engine_cursor() const noexcept { return engine_cursor_; }

    // ---- the view's place in the log -----------------------------------------

    void open_view();
    void close_view() noexcept { view_open_ = false; }
    bool has_view() const noexcept { return view_open_; }
    std::uint64_t& view_cursor() noexcept { return view_cursor_; }
    // Drops what both readers have passed.
    void compact_log();

    // ---- the path to the engine ------------------------------------------------

    void send(const bridge::EngineEvent& event) { link_->send(event); }
    // Sends the log's new editor and replay events over the link (host
    // events came from there), then compacts the log.
    Flushed flush();
    // The host's changed values into the model; how many were taken.
    std::size_t take_host();
    // The model's whole value set into the engine in one piece.
    void load_all() { link_->load(model_.values()); }
    // One editor gesture that sets parameter `index` to `value`.
    void gesture(std::uint32_t index, float value);

    // Every parameter's default, in index order.
    std::vector<float> defaults() const;
    // The tooltip text of a control: its binding's text; for the preset
    // control `preset_comment` (none when empty); else the first driven
    // parameter's "{name}  {value}".
    std::optional<std::string> describe(core::ControlId control,
                                        const std::optional<std::string>& preset_comment) const;

private:
    Values(const core::Layout& layout, std::span<const model::ParamSpec> params,
           std::vector<std::unique_ptr<model::Binding>> bindings, std::unique_ptr<bridge::EngineLink> link,
           std::vector<std::vector<core::ControlId>> controls_of);

    model::Model model_;
    model::Controller controller_;
    std::vector<std::vector<core::ControlId>> controls_of_;
    const core::Layout* layout_;
    std::unique_ptr<bridge::EngineLink> link_;
    std::uint64_t engine_cursor_ = 0;
    std::uint64_t view_cursor_ = 0;
    bool view_open_ = false;
};

namespace editor {

// The identification text of a control in wiring messages: "radio.{group}.
// {position}" for radio controls, "{kind}.{name}" for the others.
std::string svg_id(const core::Control& control);
// 'control "{id}" {text}': a wiring message about one control.
std::string wiring_message(const core::Control& control, std::string_view text);

}  // namespace editor

}  // namespace loomwright_editor
