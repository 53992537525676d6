#pragma once
// Widgets that follow the editor state: scopes and meters over the live
// telemetry, the preset field, the instrument's displays.
//
// After every synchronisation the editor view calls update with the state;
// the widget copies what it shows and answers whether it must be repainted.
// The compositor then calls draw for the control's rectangle, with what it
// gives any core widget. The view keeps each one in a shared cell: update
// runs under an exclusive borrow, draw under a shared one (const), never
// both at once. widget::Drawn is the compositor's widget over such a cell.
// Main thread only.
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "common/shared.hpp"
#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "core/widget.hpp"

namespace loomwright_editor {

namespace core = loomwright_core;

class EditorState;

class EditorWidget {
public:
    virtual ~EditorWidget() = default;
    // Takes what the widget shows from the state; true when that changed
    // and the control must be repainted.
    virtual bool update(const EditorState& state) = 0;
    // Paints the control's logical rect through the transform to pixels
    // (whose pixel scale is the device scale) into the frame.
    virtual void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
                      const core::ControlState& state) const = 0;
    // After an update that answered true: the pixel rectangles (of the
    // control at `scale`, frame pixels) that the change can have touched,
    // when that is less than the whole control; empty for the whole of it.
    // Valid until the next update.
    virtual std::span<const core::PixelRect> changed_parts(const core::Rect& /*rect*/,
                                                           float /*scale*/) const {
        return {};
    }
    // core::Widget::backdrop_changed, handed on.
    virtual void backdrop_changed() const {}
    // As core::Widget::covers: the pixels the next draw paints over wholly
    // (none by default).
    virtual std::optional<core::PixelRect> covers(const core::Rect& /*rect*/,
                                                  const core::Transform& /*transform*/) const {
        return std::nullopt;
    }
};

// An editor widget in the cell that the view (for update) and the
// compositor's widget::Drawn (for draw) share.
using EditorWidgetCell = common::Shared<std::unique_ptr<EditorWidget>>;

namespace widget {

inline constexpr std::string_view WIDGET_BUSY = "widget is busy";

// A new cell holding `widget` (which must not be null: common::Broken).
EditorWidgetCell share(std::unique_ptr<EditorWidget> widget);

// The compositor's widget for a control drawn by an editor widget: draw
// borrows the cell shared and hands its arguments on (a widget being
// updated at that moment is a broken invariant, common::Broken with
// WIDGET_BUSY). The compositor dims a dimmed control itself.
class Drawn final : public core::Widget {
public:
    explicit Drawn(EditorWidgetCell cell);

    void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
              const core::ControlState& state) override;
    void backdrop_changed() override;
    // The editor widget's answer, under a shared borrow like draw.
    std::optional<core::PixelRect> covers(const core::Rect& rect,
                                          const core::Transform& transform) const override;

    const EditorWidgetCell& cell() const noexcept { return cell_; }

private:
    EditorWidgetCell cell_;
};

}  // namespace widget

}  // namespace loomwright_editor
