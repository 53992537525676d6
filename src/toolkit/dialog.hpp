#pragma once
// Drawing helpers shared by the dialogs, the list, the text field and the
// preset browser, the dialogs' common button row, and Confirm, the yes-or-no
// dialog. Rectangles are logical; `transform` maps them to the pixmap, and
// its pixel scale is the physical scale (one physical pixel is 1 / scale
// units). Colours come from the caller or from theme::CURRENT.
// Editor thread only.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geom.hpp"
#include "core/input.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/tooltip.hpp"

namespace loomwright {

namespace dialog {

// The size of a dialog button.
inline constexpr float BUTTON_W = 72;
inline constexpr float BUTTON_H = 22;

// Strokes a rounded rectangle (radius 3) whose stroke of `width` lies wholly
// inside `rect`: the rect shrunk by width / 2 on every side, butt caps,
// miter joins, limit 4. With width 1 / scale it covers the outermost ring of
// physical pixels of a pixel-aligned rect.
void outline_in(core::PixmapMut pixmap, const core::Rect& rect, const core::Colour& colour,
                const core::Transform& transform, float width);

// Fills `rect` as a rounded rectangle of radius 3.
void fill_rounded(core::PixmapMut pixmap, const core::Rect& rect, const core::Colour& colour,
                  const core::Transform& transform);

// A rectangle of `width` by `height` centred over `anchor`, kept 2 units
// inside a window of `bounds_w` by `bounds_h` where it fits and at 2 where
// it does not; x and y rounded to whole units (halves away from zero).
core::Rect centred_over(const core::Rect& anchor, float width, float height, float bounds_w, float bounds_h);

// The three-dot glyph of a menu button: circles of radius 1.2 at cx − 4, cx
// and cx + 4 on the line cy.
void dots(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform, float cx,
          float cy);

// One line of `text` at size 11 starting at x, centred vertically in `rect`
// (baseline at rect.y + rect.h / 2 + (ascent + descent) / 2) and clipped to it.
void label(const tooltip::Lettering& lettering, core::PixmapMut pixmap, std::string_view text,
           const core::Rect& rect, float x, const core::Colour& colour, const core::Transform& transform);

// `text` broken into lines no wider than `width` at size 11 (measured at
// scale 1), for messages that must show whole: as many blank-separated words
// as fit on each line (the blank where a line ends is dropped); a word wider
// than a line alone is cut after its last character that fits, at least one
// a line. Put together again, with a blank wherever a line ended at one,
// the lines give back the text. Empty for an empty text.
std::vector<std::string> wrap(const tooltip::Lettering& lettering, std::string_view text, float width);
// `text` wrapped as wrap wraps it, into at most `most` lines (one at
// least); a text that needs more ends its last line with "…", cut where
// that fits. Only the part that could show is measured (a line holds at
// most a byte for every 2 units of its width: the narrowest glyph at size
// 11, "-", is 2.4 wide), so a message quoting a megabyte costs no more than
// the lines it fills.
std::vector<std::string> wrap_at_most(const tooltip::Lettering& lettering, std::string_view text, float width,
                                      std::size_t most);

// A dialog button: Theme::accent when primary, the Theme::hover wash over
// it when hovered, the outline in Theme::border (outline_in, 1 / scale),
// and the label centred in Theme::text.
void button(const tooltip::Lettering& lettering, core::PixmapMut pixmap, std::string_view text,
            const core::Rect& rect, bool hovered, bool primary, const core::Transform& transform);

// ---- the button row of a dialog ---------------------------------------------------

// Two buttons of 72 by 22 at the bottom right of a dialog, 10 units from
// its right and bottom edges and 6 apart: index 0 is Cancel at
// (x + w − 160, y + h − 32), index 1 the primary button at (x + w − 82, y + h − 32).
inline constexpr std::size_t CANCEL = 0;
inline constexpr std::size_t PRIMARY = 1;
std::array<core::Rect, 2> buttons(const core::Rect& dialog) noexcept;
// The button under a logical point, if any.
std::optional<std::size_t> button_at(const core::Rect& dialog, float px, float py) noexcept;

// The pointer moved to (px, py): `hovered` becomes the button under it.
// When that changed, Reply::Redraw with the rectangles of the button left
// and the button entered; otherwise Reply::Ignored.
Reply hover(std::optional<std::size_t>& hovered, const core::Rect& dialog, float px, float py);

// The hand over a button, else the arrow.
core::Cursor cursor(const core::Rect& dialog, float px, float py) noexcept;

// Inside the outline and its corners: (x + 3, y + 3, w − 6, h − 6) when
// the rectangle is larger than 6 each way.
std::optional<core::Rect> opaque(const core::Rect& dialog) noexcept;

// The whole rect filled in Theme::fill and outlined in Theme::border
// (1 / scale wide, inside it): the background of every dialog.
void frame(core::PixmapMut pixmap, const core::Rect& dialog, const core::Transform& transform);

// "Cancel" and the primary button `primary_label`, each hovered when it is
// the hovered index.
void draw_buttons(const tooltip::Lettering& lettering, core::PixmapMut pixmap, const core::Rect& dialog,
                  std::string_view primary_label, std::optional<std::size_t> hovered,
                  const core::Transform& transform);

}  // namespace dialog

// A yes-or-no question: a message, a Cancel button that closes the dialog
// and a primary button whose label and action the caller gives. Enter
// confirms; Escape is the editor view's (it closes any panel).
class Confirm : public Panel {
public:
    // Called on the confirm button and on Enter; may be called more than once.
    using OnConfirm = std::function<Reply(EditorState& state)>;

    // From one line's top to the next one's, for a message of several.
    static constexpr float LINE_H = 15;

    // A dialog with nothing hovered, with the thread's shared lettering. A
    // message wider than the rect's width less 20 is wrapped (dialog::wrap)
    // and the dialog grows by LINE_H for each line past the first, evenly
    // above and below the rect it was given (its top not above y = 2), so
    // that the whole message shows above the buttons.
    Confirm(core::Rect rect, std::string message, std::string confirm_label, OnConfirm on_confirm);

    std::optional<std::size_t> hovered() const noexcept { return hovered_; }
    const std::string& message() const noexcept { return message_; }
    // The message's lines as drawn (one for a message that fits).
    const std::vector<std::string>& lines() const noexcept { return lines_; }

    core::Rect rect() const override { return rect_; }
    // The frame, the message's line i in Theme::text from x + 10 clipped to
    // (x + 10, y + 10 + i × LINE_H, w − 20, 18), the buttons.
    void draw(core::PixmapMut& pixmap, const core::Transform& transform) const override;
    core::Cursor cursor(float x, float y) const override;
    // A press on Cancel closes; on the confirm button it answers the
    // action's reply; anywhere else it is swallowed (Reply::Handled).
    Reply input(const core::RawEvent& event, EditorState& state) override;
    std::optional<core::Rect> opaque() const override;

private:
    Reply confirm(EditorState& state);

    std::optional<std::size_t> hovered_;
    std::string message_;
    std::string confirm_label_;
    OnConfirm on_confirm_;
    tooltip::Lettering lettering_;
    std::vector<std::string> lines_;
    core::Rect rect_;
};

}  // namespace loomwright
