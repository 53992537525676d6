#include "editor/state.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <variant>

#include "editor/import_job.hpp"

namespace loomwright_editor {

namespace {

using model::LogEvent;
using model::Origin;

constexpr std::string_view PAGE_PREFIX = "page.";

// A saved page number: decimal digits with at most one leading "+", up to 65535.
std::optional<std::uint16_t> parse_page(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

// ---- construction -------------------------------------------------------------

common::Result<EditorState> EditorState::create(const core::Layout& layout,
                                                std::span<const model::ParamSpec> params,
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
    if (layout.page_groups.size() > std::numeric_limits<std::uint16_t>::max()) {
        return common::fail("page groups fit u16");
    }

    std::vector<std::vector<core::ControlId>> controls_of(params.size());
    for (const core::Control& control : layout.controls) {
        for (std::uint32_t index : bindings[control.id.value]->params()) {
            controls_of[index].push_back(control.id);
        }
    }
    return EditorState(Unchecked{}, layout, params, std::move(bindings), std::move(link),
                       std::move(controls_of));
}

namespace {
EditorState or_broken(common::Result<EditorState> made) {
    if (!made) throw common::Broken(made.error());
    return std::move(*made);
}
}  // namespace

EditorState::EditorState(const core::Layout& layout, std::span<const model::ParamSpec> params,
                         std::vector<std::unique_ptr<model::Binding>> bindings,
                         std::unique_ptr<bridge::EngineLink> link)
    : EditorState(or_broken(create(layout, params, std::move(bindings), std::move(link)))) {}

EditorState::~EditorState() = default;
EditorState::EditorState(EditorState&&) noexcept = default;
EditorState& EditorState::operator=(EditorState&&) noexcept = default;

EditorState::EditorState(Unchecked, const core::Layout& layout,
                         std::span<const model::ParamSpec> params,
                         std::vector<std::unique_ptr<model::Binding>> bindings,
                         std::unique_ptr<bridge::EngineLink> link,
                         std::vector<std::vector<core::ControlId>> controls_of)
    : live(layout),
      model_(params),
      controller_(std::move(bindings)),
      controls_of_(std::move(controls_of)),
      pages_(layout.page_groups.size(), 0),
      layout_(&layout),
      link_(std::move(link)) {
    work_clock = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    engine_cursor_ = model_.log().end();
    view_cursor_ = model_.log().end();
    for (std::size_t group = 0; group < layout.page_groups.size(); ++group) {
        link_->send(bridge::EngineEvent{bridge::EngineEvent::PageShown{static_cast<std::uint16_t>(group), 0}});
    }
}

std::span<const core::ControlId> EditorState::controls_of(std::uint32_t index) const noexcept {
    if (index >= controls_of_.size()) return {};
    return controls_of_[index];
}

// ---- the view's read position -----------------------------------------------

void EditorState::open_view() {
    view_open_ = true;
    view_cursor_ = model_.log().end();
    compact_log();
}

void EditorState::close_view() { view_open_ = false; }

void EditorState::compact_log() {
    // Without a view nobody will read the events it has not seen (a new view
    // starts at the end), so its position follows the end and the log holds
    // only what the engine side has still to send.
    if (!view_open_) view_cursor_ = model_.log().end();
    model_.log().compact({engine_cursor_, view_cursor_});
}

// ---- factories ----------------------------------------------------------------

namespace {
template <class Factory>
void replace_entry(std::vector<std::pair<core::ControlId, Factory>>& list, core::ControlId control,
                   Factory factory) {
    std::erase_if(list, [&](const auto& entry) { return entry.first == control; });
    list.emplace_back(control, std::move(factory));
}
}  // namespace

void EditorState::set_widget(core::ControlId control, WidgetFactory factory) {
    replace_entry(widgets, control, std::move(factory));
}

void EditorState::set_panel(core::ControlId control, PanelFactory factory) {
    replace_entry(panels, control, std::move(factory));
}

// ---- values -------------------------------------------------------------------

void EditorState::send(const bridge::EngineEvent& event) { link_->send(event); }

void EditorState::flush_engine() {
    bool sent_value = false;
    for (const LogEvent& event : model_.log().read(engine_cursor_)) {
        if (event.origin == Origin::Host) continue;
        wants_flush = true;
        switch (event.kind) {
        case LogEvent::Set:
            send(bridge::EngineEvent{bridge::EngineEvent::Param{event.index, event.value}});
            sent_value = true;
            break;
        case LogEvent::Begin:
            send(bridge::EngineEvent{bridge::EngineEvent::GestureBegin{event.index}});
            break;
        case LogEvent::End:
            send(bridge::EngineEvent{bridge::EngineEvent::GestureEnd{event.index}});
            break;
        }
    }
    if (sent_value && !preset_state.loading) preset_state.modified = true;
    compact_log();
}

void EditorState::handle_host(const model::HostUpdate& update) {
    controller_.handle_host(model_, update);
    flush_engine();
    if (std::holds_alternative<model::HostUpdate::All>(update.update)) {
        link_->load(model_.values());
        wants_flush = true;
    }
}

std::size_t EditorState::pump() {
    std::vector<std::pair<std::uint32_t, float>> taken;
    link_->poll_host([&](std::uint32_t index, float value) { taken.emplace_back(index, value); });
    for (const auto& [index, value] : taken) {
        controller_.handle_host(model_, model::HostUpdate::One{index, value});
    }
    flush_engine();
    return taken.size();
}

bool EditorState::undo() {
    const bool replayed = model_.undo();
    flush_engine();
    return replayed;
}

bool EditorState::redo() {
    const bool replayed = model_.redo();
    flush_engine();
    return replayed;
}

std::vector<float> EditorState::current_values() const {
    const auto values = model_.values();
    return {values.begin(), values.end()};
}

std::vector<float> EditorState::defaults() const {
    std::vector<float> out;
    out.reserve(params().size());
    for (const model::ParamSpec& row : params()) out.push_back(row.default_value());
    return out;
}

std::optional<std::string> EditorState::describe(core::ControlId control) const {
    const model::Binding& binding = controller_.binding(control);
    if (auto text = binding.describe(model_)) return text;
    if (control.value < layout_->controls.size() &&
        layout_->controls[control.value].kind.tag == core::KindTag::Preset) {
        // An empty comment would show as an empty box.
        if (preset_state.comment && preset_state.comment->empty()) return std::nullopt;
        return preset_state.comment;
    }
    const auto driven = binding.params();
    if (driven.empty()) return std::nullopt;
    const model::ParamSpec& row = params()[driven.front()];
    std::string text(row.name());
    text += "  ";
    text += row.format(model_.value(driven.front()));
    return text;
}

// ---- pages and saved settings ---------------------------------------------------

void EditorState::show_page(std::uint16_t group, std::uint16_t page) {
    if (group >= layout_->page_groups.size() || group >= pages_.size()) {
        throw common::Broken("no page group " + std::to_string(group) + ": the layout has " +
                             std::to_string(layout_->page_groups.size()));
    }
    const core::PageGroup& pg = layout_->page_groups[group];
    if (page >= pg.pages.size()) {
        throw common::Broken("page group " + std::string(pg.name) + " has no page " + std::to_string(page));
    }
    if (pages_[group] == page) return;
    pages_[group] = page;
    pages_changed = true;
    send(bridge::EngineEvent{bridge::EngineEvent::PageShown{group, page}});
}

std::vector<UiPair> EditorState::ui_state() const {
    std::vector<UiPair> out;
    const std::size_t groups = std::min(layout_->page_groups.size(), pages_.size());
    for (std::size_t g = 0; g < groups; ++g) {
        out.emplace_back(std::string(PAGE_PREFIX) + std::string(layout_->page_groups[g].name),
                         std::to_string(pages_[g]));
    }
    const PresetSession& s = preset_state;
    if (s.name) out.emplace_back("preset.name", *s.name);
    if (s.comment) out.emplace_back("preset.comment", *s.comment);
    if (s.place) {
        out.emplace_back("preset.place", s.place->is_factory()
                                             ? "factory:" + std::string(s.place->category)
                                             : "user:" + s.place->folder.value_or(""));
    }
    if (s.modified) out.emplace_back("preset.modified", "1");
    return out;
}

void EditorState::restore_ui_state(std::span<const UiPair> pairs) {
    PresetSession& s = preset_state;
    s.name.reset();
    s.comment.reset();
    s.place.reset();
    s.modified = false;
    for (const auto& [key, value] : pairs) {
        if (key == "preset.name") {
            s.name = value;
        } else if (key == "preset.comment") {
            s.comment = value;
        } else if (key == "preset.place") {
            s.place.reset();
            const std::string_view v = value;
            if (v.starts_with("factory:")) {
                const std::string_view category = v.substr(8);
                if (s.presets) {
                    for (const model::FactoryPreset& row : s.presets->factory) {
                        if (row.category == category) {
                            s.place = Place::factory(row.category);
                            break;
                        }
                    }
                }
            } else if (v.starts_with("user:")) {
                const std::string_view folder = v.substr(5);
                s.place = Place::user(folder.empty() ? std::nullopt
                                                     : std::optional<std::string>(std::string(folder)));
            }
        } else if (key == "preset.modified") {
            s.modified = value == "1";
        } else if (std::string_view(key).starts_with(PAGE_PREFIX)) {
            const auto group = layout_->page_group(std::string_view(key).substr(PAGE_PREFIX.size()));
            const auto page = parse_page(value);
            if (group && page && *group < pages_.size() &&
                *page < layout_->page_groups[*group].pages.size()) {
                show_page(*group, *page);
            }
        }
    }
}

// ---- the cell and the id text -----------------------------------------------------

namespace editor {

Cell share(EditorState state) { return Cell::make_named(std::string(BUSY), std::move(state)); }

std::string wiring_message(const core::Control& control, std::string_view text) {
    std::string out = "control \"";
    out += svg_id(control);
    out += "\" ";
    out += text;
    return out;
}

std::string svg_id(const core::Control& control) {
    if (control.kind.tag == core::KindTag::Radio) {
        return "radio." + std::string(control.kind.text) + "." + std::to_string(control.kind.number);
    }
    return std::string(control.kind.name()) + "." + std::string(control.name);
}

}  // namespace editor

namespace preset_ui {

core::Rect browser_rect(core::Size faceplate) {
    // A NaN difference fails both comparisons and keeps the full size.
    const float room_w = faceplate.w - 16.0f;
    const float room_h = faceplate.h - 16.0f;
    const float w = room_w < 520.0f ? room_w : 520.0f;
    const float h = room_h < 320.0f ? room_h : 320.0f;
    return core::Rect{std::round((faceplate.w - w) * 0.5f), std::round((faceplate.h - h) * 0.5f), w, h};
}

}  // namespace preset_ui

}  // namespace loomwright_editor
