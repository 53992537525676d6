/*
 * Shows the telemetry copy through the core scope and meter. Each widget shares a buffer with its
 * drawing object from construction on; update refills that buffer when the counter in the editor
 * state differs from the one remembered, and draw works from the buffer without looking at the
 * live copy.
 */
#include "editor/live_widgets.hpp"

#include "editor/state.hpp"

namespace loomwright_editor {

LiveScope::LiveScope(const live::Live& live)
    : samples_(core::telemetry::Samples::make()),
      scope_(samples_, live.scope_style, live.scope_centre_line) {}

bool LiveScope::update(const EditorState& state) {
    const std::uint64_t count = state.live.window_count;
    // seen_ starts without a value, so the first call copies even while the counter is still 0.
    if (seen_ == count) return false;
    seen_ = count;
    samples_.write()->assign(state.live.window.begin(), state.live.window.end());
    return true;
}

void LiveScope::draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
                     const core::ControlState& state) const {
    scope_.draw(pixmap, rect, transform, state);
}

LiveMeter::LiveMeter(core::ControlId control, const live::Live& live)
    : levels_(common::Shared<core::MeterLevels>::make()),
      meter_(levels_, live.meter_style),
      control_(control) {}

bool LiveMeter::update(const EditorState& state) {
    const live::MeterSlot* slot = state.live.slot_of(control_);
    // The null test must come first, since the counter is read through the slot.
    if (slot == nullptr || seen_ == slot->count) return false;
    seen_ = slot->count;
    *levels_.write() = slot->levels;
    return true;
}

void LiveMeter::draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
                     const core::ControlState& state) const {
    meter_.draw(pixmap, rect, transform, state);
}

}  // namespace loomwright_editor
