#pragma once
// The widgets that show the editor's telemetry copy (editor/live.hpp) on
// scope and meter controls without a widget of their own.
//
// LiveScope       the core scope over the triggered window.
// LiveMeter       the core meter over one meter slot's levels.
#include <cstdint>
#include <optional>

#include "common/shared.hpp"
#include "core/meter.hpp"
#include "core/telemetry.hpp"
#include "editor/editor_widget.hpp"
#include "editor/live.hpp"

namespace loomwright_editor {

// The scope control's widget: the core scope over a copy of the triggered
// window, refreshed when the window changed.
class LiveScope final : public EditorWidget {
public:
    // With the scope style and centre line of `live` copied.
    explicit LiveScope(const live::Live& live);

    // True on the first call and whenever live.window_count moved since.
    bool update(const EditorState& state) override;
    void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
              const core::ControlState& state) const override;

    const core::telemetry::Samples& samples() const noexcept { return samples_; }

private:
    std::optional<std::uint64_t> seen_;
    core::telemetry::Samples samples_;
    mutable core::telemetry::Scope scope_;  // drawing it only reads what update wrote
};

// A meter control's widget: the core meter over a copy of its slot's levels.
class LiveMeter final : public EditorWidget {
public:
    // For `control`, with the meter style of `live` copied (a later change
    // of the style moves the ballistics at once, the drawing of later views).
    LiveMeter(core::ControlId control, const live::Live& live);

    // True when the control's slot count moved since the last copy; false
    // for a control without a slot.
    bool update(const EditorState& state) override;
    void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
              const core::ControlState& state) const override;

    const common::Shared<core::MeterLevels>& levels() const noexcept { return levels_; }

private:
    std::optional<std::uint64_t> seen_;
    common::Shared<core::MeterLevels> levels_;
    mutable core::Meter meter_;
    core::ControlId control_;
};

}  // namespace loomwright_editor
