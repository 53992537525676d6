/*
 * Lays out, paints and drives a scrolling list of rows. The geometry is not stored: geometry()
 * derives it afresh from the rectangle, the row count and the offset, so drawing, hit tests and
 * input agree even after an owner has changed any of them. Pointer input runs from press through
 * move to release, with pressed_ or thumb_drag_ carrying the gesture between the calls. Wheel,
 * paging and keys change scroll or selected directly, and a pick leaves through on_pick_.
 */
#include "toolkit/list.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/numeric.hpp"
#include "core/canvas.hpp"
#include "toolkit/dialog.hpp"
#include "toolkit/theme.hpp"

namespace loomwright {

namespace {

// floor(x) as a row count or index: NaN and negative values give 0.
std::size_t whole_rows(float x) noexcept { return common::saturating_cast<std::size_t>(std::floor(x)); }

}  // namespace

List::List(core::Rect rect, std::vector<std::string> rows_, OnPick on_pick)
    : rows(std::move(rows_)),
      lettering_(tooltip::Lettering::shared()),
      on_pick_(std::move(on_pick)),
      rect_(rect) {}

List::Geometry List::geometry() const noexcept {
    Geometry g;
    const core::Rect& r = rect_;
    const core::Rect a{r.x + 1, r.y + 3, r.w - 2, r.h - 6};
    g.rows_area = a;
    g.content = static_cast<float>(count()) * ROW_H;
    g.overflow = g.content - a.h;
    g.bar_x = r.x + r.w - 8;
    g.track = core::Rect{g.bar_x, r.y + 5, 5, a.h - 4};
    // The 8 units given up for the bar match the limit in row_at, so the painted band and the
    // clickable part of a row end at the same place.
    g.row_w = g.scrolls() ? a.w - 8 : a.w;
    if (g.scrolls()) {
        const float th = g.track.h;
        // The thumb is to the track as the rows area is to the content. With an area of 180, a
        // track of 176 and 20 rows (360), it is 88 long. Long lists keep a thumb of 16 to grab,
        // unless the track itself is shorter.
        const float len = std::min(th, std::max(a.h * th / g.content, 16.0f));
        // An owner may have set any offset: the thumb stays on its track.
        const float at = common::clamp_nan_lo(scroll, 0.0f, g.overflow);
        // Maps the offset range onto the track's free length: in that example offset 90 of 180
        // puts the thumb 44 below the track's top.
        g.thumb_top = std::round(g.track.y + (th - len) * at / g.overflow);
        g.thumb_bottom = std::round(g.thumb_top + len);
    }
    return g;
}

std::optional<std::size_t> List::row_at(float px, float py) const noexcept {
    const Geometry g = geometry();
    const core::Rect& a = g.rows_area;
    if (!a.contains(px, py)) return std::nullopt;
    if (g.scrolls() && px >= a.x + a.w - 8) return std::nullopt;
    const float f = std::floor((py - a.y + scroll) / ROW_H);
    // Written as a negated test so that an offset that is not a number also gives no row.
    if (!(f >= 0)) return std::nullopt;
    const std::size_t row = common::saturating_cast<std::size_t>(f);
    if (row >= count()) return std::nullopt;
    return row;
}

std::optional<core::Rect> List::band(const Geometry& g, std::size_t row, float width) const noexcept {
    const core::Rect& a = g.rows_area;
    // A row cut by the edge keeps its visible part: at offset 99 row 5 starts 9 above the area,
    // and its band is the remaining 9 units.
    const float top = a.y + static_cast<float>(row) * ROW_H - scroll;
    const float y0 = std::max(a.y, top);
    const float y1 = std::min(a.y + a.h, top + ROW_H);
    if (!(y1 > y0)) return std::nullopt;
    return core::Rect{a.x, y0, width, y1 - y0};
}

void List::select(std::size_t row) {
    if (row >= count()) return;
    selected = row;
    const Geometry g = geometry();
    // Row 10 in an area of 180 gives 180 - 81 = 99. Near the ends the row cannot be centred: row 3
    // would give -27 and becomes 0, and the last rows stop at the largest offset.
    const float middle = static_cast<float>(row) * ROW_H - (g.rows_area.h - ROW_H) / 2;
    scroll = std::min(g.max_scroll(), std::max(middle, 0.0f));
}

void List::fill(core::PixmapMut pixmap, const core::Rect& rect, const core::Colour& colour,
                const core::Transform& transform) {
    core::fill_rect(pixmap, rect, core::Paint::solid(colour), transform);
}

void List::draw(core::PixmapMut& pixmap, const core::Transform& transform) const {
    const Theme colours = theme::CURRENT;
    const Geometry g = geometry();
    const core::Rect& a = g.rows_area;
    // The whole rectangle is filled, so the translucent outline blends over
    // the fill on the outermost ring of pixels, never over what lies below.
    dialog::fill_rounded(pixmap, rect_, colours.fill, transform);
    const theme::Outline outline(rect_, transform);

    const loomwright_text::LineMetrics m = lettering_.metrics();
    const float baseline_offset = (ROW_H + m.ascent + m.descent) / 2;
    const core::Rect clip{a.x, a.y, g.row_w, a.h};
    const float bottom = a.y + a.h;
    // Only the rows in sight: the first one the offset reaches, then on
    // until a row starts below the rows area.
    for (std::size_t row = whole_rows(scroll / ROW_H); row < count(); ++row) {
        const float top = a.y + static_cast<float>(row) * ROW_H - scroll;
        // The negated test also ends the loop at once when the offset is not a number; a plain
        // "top >= bottom" would walk through all the rows.
        if (!(top < bottom)) break;
        const bool is_selected = selected == row;
        if (is_selected || hovered_ == row) {
            if (const auto b = band(g, row, g.row_w)) {
                // The selected colour wins when the row is hovered as well.
                fill(pixmap, *b, is_selected ? colours.accent : colours.hover, transform);
            }
        }
        // The clip cuts rows that are partly scrolled out and keeps long texts off the scroll bar.
        lettering_.draw(pixmap, rows[row], dimmed(row) ? colours.dim_text : colours.text, transform, a.x + 8,
                        top + baseline_offset, clip);
    }

    if (g.scrolls()) {
        fill(pixmap, g.track, colours.faint, transform);
        fill(pixmap, core::Rect{g.bar_x, g.thumb_top, 5, g.thumb_bottom - g.thumb_top}, colours.wash,
             transform);
    }
    outline.stroke(pixmap, colours.border);
}

core::Cursor List::cursor(float x, float y) const {
    return row_at(x, y) ? core::Cursor::Hand : core::Cursor::Default;
}

std::optional<core::Rect> List::opaque() const {
    if (rect_.w > 6 && rect_.h > 6) return core::Rect{rect_.x + 3, rect_.y + 3, rect_.w - 6, rect_.h - 6};
    return std::nullopt;
}

Reply List::input(const core::RawEvent& event, EditorState& state) {
    const auto& v = event.kind.v;
    if (const auto* down = std::get_if<core::RawKind::Down>(&v)) return press(*down);
    if (const auto* up = std::get_if<core::RawKind::Up>(&v)) return release(*up, state);
    if (const auto* mv = std::get_if<core::RawKind::Move>(&v)) return move(*mv);
    if (const auto* wheel = std::get_if<core::RawKind::Scroll>(&v)) {
        const float max = geometry().max_scroll();
        // A delta that is not a number leaves the offset where it is.
        const float to = common::clamp_nan_to(scroll - wheel->delta.y * ROW_H, 0.0f, max, scroll);
        // Already at the end it is turned towards, or with a delta that is not a number, the list
        // reports the wheel as ignored.
        if (common::same_bits(to, scroll)) return Reply::ignored();
        scroll = to;
        return Reply::handled();
    }
    if (const auto* k = std::get_if<core::RawKind::Key>(&v)) return key(*k, state);
    return Reply::ignored();
}

Reply List::press(const core::RawKind::Down& down) {
    const float px = down.pos.x, py = down.pos.y;
    const Geometry g = geometry();
    const core::Rect& a = g.rows_area;
    if (g.scrolls() && px >= g.bar_x && px < g.bar_x + 5 && g.thumb_top <= py && py < g.thumb_bottom) {
        // Keeps the starting point of the drag, so move() works from the total distance and
        // rounding of the thumb does not add up.
        thumb_drag_ = ThumbDrag{py, scroll};
        return Reply::handled();
    }
    // The bar's column with its one-unit gaps on either side, outside the
    // thumb: a page up or down. A page is at least one row, so a list only
    // one row high still pages.
    if (g.scrolls() && g.bar_x - 1 <= px && px < g.bar_x + 9 && a.y <= py && py < a.y + a.h) {
        // One row stays in sight as overlap: an area of 180 pages by 162, and from offset 90 of
        // 180 a page down stops at 180.
        const float page = std::max(a.h - ROW_H, ROW_H);
        const float to = py < g.thumb_top ? scroll - page : scroll + page;
        scroll = common::clamp_nan_lo(to, 0.0f, g.max_scroll());
        return Reply::handled();
    }
    if (const auto row = row_at(px, py)) {
        pressed_ = row;
        // The press already selects the row; the pick waits for the release.
        selected = row;
        return Reply::handled();
    }
    pressed_.reset();
    return Reply::ignored();
}

Reply List::release(const core::RawKind::Up& up, EditorState& state) {
    // Checked before the pick, so letting go of the thumb over a row never chooses it.
    if (thumb_drag_) {
        thumb_drag_.reset();
        return Reply::handled();
    }
    // The press is cleared before the callback runs, whatever the outcome, so one press gives at
    // most one pick. An empty callback is skipped, since calling it would throw.
    const auto was = std::exchange(pressed_, std::nullopt);
    if (was && on_pick_ && row_at(up.pos.x, up.pos.y) == was) return on_pick_(*was, state);
    return Reply::ignored();
}

Reply List::move(const core::RawKind::Move& mv) {
    const float px = mv.pos.x, py = mv.pos.y;
    if (thumb_drag_) {
        const Geometry g = geometry();
        if (g.scrolls()) {
            const float free = g.track.h - (g.thumb_bottom - g.thumb_top);
            const float max = g.max_scroll();
            // Pointer travel is scaled from the thumb's free length to the offset range: with 88
            // free and a range of 180, moving 22 down scrolls by 45. The lower bound of 1 avoids
            // dividing by zero when the thumb fills its track.
            const float to =
                thumb_drag_->scroll_at_grab + (py - thumb_drag_->grab_y) * max / std::max(free, 1.0f);
            scroll = common::clamp_nan_to(to, 0.0f, max, scroll);
            return Reply::handled();
        }
        // The owner changed the rows under the drag and they fit now: the
        // drag is over and the pointer hovers as usual.
        thumb_drag_.reset();
    }
    const auto now = row_at(px, py);
    if (now == hovered_) return Reply::ignored();
    const auto before = std::exchange(hovered_, now);
    const Geometry g = geometry();
    std::vector<core::Rect> rects;
    for (const auto& row : {before, now}) {
        if (!row) continue;
        // Only the row left and the row entered need repainting. Either may have no band, for
        // instance when the wheel has moved the old one out of sight.
        if (const auto b = band(g, *row, g.rows_area.w)) rects.push_back(*b);
    }
    if (rects.empty()) return Reply::ignored();
    return Reply::redraw(std::move(rects));
}

Reply List::key(const core::RawKind::Key& k, EditorState& state) {
    const std::size_t n = count();
    // The empty list has to leave here, or n - 1 below would wrap round.
    if (!k.pressed || n == 0) return Reply::ignored();
    using K = core::Key::Kind;
    const std::size_t last = n - 1;
    const Geometry g = geometry();
    // Without a selection every movement key selects row 0; a selection left
    // beyond rows an owner has shortened moves from the last row.
    const bool any = selected.has_value();
    const std::size_t at = any ? std::min(*selected, last) : 0;
    const std::size_t page = std::max<std::size_t>(whole_rows(g.rows_area.h / ROW_H), 1);
    switch (k.key.kind) {
        case K::Enter:
            // Tests the selection itself, not the clamped row: Enter on a selection beyond the
            // rows picks nothing.
            if (any && *selected < n && on_pick_) return on_pick_(*selected, state);
            return Reply::ignored();
        case K::ArrowUp: selected = at > 0 ? at - 1 : 0; break;
        case K::ArrowDown: selected = any ? std::min(at + 1, last) : 0; break;
        case K::Home: selected = 0; break;
        case K::End: selected = last; break;
        case K::PageUp: selected = at > page ? at - page : 0; break;
        // Limits the step, not the sum: from row 15 of 20 with a page of 10 it adds 4 and lands on
        // 19.
        case K::PageDown: selected = any ? at + std::min(page, last - at) : 0; break;
        default: return Reply::ignored();
    }
    keep_selected_in_view(g);
    return Reply::handled();
}

// Scrolls no further than needed: a row above the area is aligned with its top, one below with its
// bottom. From offset 0 in an area of 180, row 12 ends at 234 and gives 54.
void List::keep_selected_in_view(const Geometry& g) noexcept {
    if (!selected) return;
    const float top = static_cast<float>(*selected) * ROW_H;
    const float max = g.max_scroll();
    if (scroll > top) {
        scroll = std::min(top, max);
    } else if (top + ROW_H > scroll + g.rows_area.h) {
        scroll = std::min(std::max(top + ROW_H - g.rows_area.h, 0.0f), max);
    }
}

}  // namespace loomwright
