#pragma once
// The toolkit's scrolling list of one-line text rows.
//
// A List is a panel of its own (pop-up menus, the drop-down menu of a choice
// parameter, the save-as dialog's folder picker) and is embedded by the
// preset browser for its columns, which forwards input to it and sets its
// rectangle, rows and selection directly. A row is chosen with the pointer
// (press and release on the same row, even after leaving it in between) or
// the keyboard (arrows, Home, End, page keys, Enter); the choice goes to
// the pick callback, whose reply becomes the list's reply, so the callback
// decides whether the list closes.
//
// Geometry for the rectangle (x, y, w, h) and n rows of 18: the rows area
// is (x + 1, y + 3, w − 2, h − 6); rows overflowing it get a scroll bar in
// the column x + w − 8 .. x + w − 3, and the row bands then end one unit
// before it. Drawing touches only the visible rows, so it costs the same
// for 20 rows or 20,000. Main thread only.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/geom.hpp"
#include "core/input.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/tooltip.hpp"

namespace loomwright {

class List : public Panel {
public:
    // Called with the picked row and the editor state; may be called any
    // number of times.
    using OnPick = std::function<Reply(std::size_t row, EditorState& state)>;

    static constexpr float ROW_H = 18;

    // What the rectangle, the row count and the scroll offset give.
    struct Geometry {
        core::Rect rows_area;  // A: one unit of border, two of space above and below
        float content = 0;     // C = n × 18
        float overflow = 0;    // V = C − A.h; a scroll bar when positive
        float bar_x = 0;       // x + w − 8
        core::Rect track;      // (bar x, y + 5, 5, A.h − 4)
        float thumb_top = 0;   // whole units
        float thumb_bottom = 0;
        float row_w = 0;  // A.w, or A.w − 8 beside a scroll bar

        bool scrolls() const noexcept { return overflow > 0; }
        // max(V, 0): the largest scroll offset.
        float max_scroll() const noexcept { return overflow > 0 ? overflow : 0; }
    };

    // A list with no selection, hover, press, dimmed rows or thumb drag, at
    // scroll 0, with the thread's shared lettering.
    List(core::Rect rect, std::vector<std::string> rows, OnPick on_pick);

    // Selects `row` and scrolls it to the middle of the rows area; a row
    // beyond the rows changes nothing.
    void select(std::size_t row);

    // Owners move the list (the preset browser lays out its columns).
    void set_rect(const core::Rect& rect) noexcept { rect_ = rect; }
    std::optional<std::size_t> hovered() const noexcept { return hovered_; }
    std::optional<std::size_t> pressed() const noexcept { return pressed_; }
    bool dragging_thumb() const noexcept { return thumb_drag_.has_value(); }

    Geometry geometry() const noexcept;
    // The row under a logical point: inside the rows area, left of the
    // scroll bar's column when there is one, and an existing row.
    std::optional<std::size_t> row_at(float px, float py) const noexcept;

    // Fills a plain (square-cornered) rectangle: row bands, the scroll bar.
    static void fill(core::PixmapMut pixmap, const core::Rect& rect, const core::Colour& colour,
                     const core::Transform& transform);

    // ---- Panel ---------------------------------------------------------------
    core::Rect rect() const override { return rect_; }
    // Background (Theme::fill), the selected row's band (Theme::accent) or
    // the hovered row's (Theme::hover), the visible rows' texts (Theme::text,
    // Theme::dim_text for dimmed rows), the scroll bar (track Theme::faint,
    // thumb Theme::wash), the outline (Theme::border) last.
    void draw(core::PixmapMut& pixmap, const core::Transform& transform) const override;
    // The hand over a row, else the arrow.
    core::Cursor cursor(float x, float y) const override;
    Reply input(const core::RawEvent& event, EditorState& state) override;
    // Inside the outline and its corners: (x + 3, y + 3, w − 6, h − 6).
    std::optional<core::Rect> opaque() const override;

    // ---- what owners set and read directly --------------------------------------
    std::vector<std::string> rows;
    // One flag per row (may be shorter than the rows: missing ones are not dimmed).
    std::vector<bool> dim;
    // Drawn in Theme::accent; Enter picks it.
    std::optional<std::size_t> selected;
    // The vertical scroll offset in logical units, 0 at the top.
    float scroll = 0;

private:
    struct ThumbDrag {
        float grab_y;
        float scroll_at_grab;
    };

    std::size_t count() const noexcept { return rows.size(); }
    bool dimmed(std::size_t row) const noexcept { return row < dim.size() && dim[row]; }
    // The on-screen band of a row, clipped vertically to the rows area; none
    // when the row is out of sight.
    std::optional<core::Rect> band(const Geometry& g, std::size_t row, float width) const noexcept;
    Reply press(const core::RawKind::Down& down);
    Reply release(const core::RawKind::Up& up, EditorState& state);
    Reply move(const core::RawKind::Move& move);
    Reply key(const core::RawKind::Key& key, EditorState& state);
    void keep_selected_in_view(const Geometry& g) noexcept;

    tooltip::Lettering lettering_;
    OnPick on_pick_;
    core::Rect rect_;
    std::optional<std::size_t> hovered_;
    std::optional<std::size_t> pressed_;
    std::optional<ThumbDrag> thumb_drag_;
};

}  // namespace loomwright
