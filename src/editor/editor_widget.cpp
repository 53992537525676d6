/*
 * Wraps an editor widget in a shared cell and lets the compositor paint it through Drawn, which
 * borrows the cell for the length of one call and forwards its arguments.
 */
#include "editor/editor_widget.hpp"

#include <string>
#include <utility>

#include "common/error.hpp"

namespace loomwright_editor::widget {

EditorWidgetCell share(std::unique_ptr<EditorWidget> widget) {
    if (!widget) throw common::Broken("an editor widget cell needs a widget");
    return EditorWidgetCell::make_named(std::string(WIDGET_BUSY), std::move(widget));
}

Drawn::Drawn(EditorWidgetCell cell) : cell_(std::move(cell)) {
    // The test reads the member, since the parameter has already been moved from.
    if (!cell_) throw common::Broken("a drawn editor widget needs a widget cell");
}

void Drawn::draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
                 const core::ControlState& state) {
    (*cell_.read())->draw(pixmap, rect, transform, state);
}

void Drawn::backdrop_changed() { (*cell_.read())->backdrop_changed(); }

// The answer is returned by value, so it outlasts the borrow, which ends with this statement.
std::optional<core::PixelRect> Drawn::covers(const core::Rect& rect, const core::Transform& transform) const {
    return (*cell_.read())->covers(rect, transform);
}

}  // namespace loomwright_editor::widget
