// The preset browser as a panel: where everything sits, how it is drawn,
// and what each pointer and key event does (hover feedback, the footer
// buttons, context menus, dragging a user preset onto a folder).
#include <algorithm>
#include <cmath>
#include <utility>

#include "common/numeric.hpp"
#include "editor/browser/browser.hpp"
#include "editor/state.hpp"
#include "toolkit/theme.hpp"

namespace loomwright_editor {

using toolkit::List;
using toolkit::Reply;
using toolkit::Theme;
namespace dialog = toolkit::dialog;
namespace theme = toolkit::theme;

namespace {

constexpr std::string_view SEARCH_PLACEHOLDER = "Search";
// The outline of the folder a dragged preset would go to.
const core::Colour DROP_TARGET = core::Colour::rgba8(0xE2, 0x26, 0x2E, 0xFF);
// A press becomes a drag once the pointer is further than this from it.
constexpr float DRAG_DISTANCE = 4;

// The order matters: footer_labels() and footer_action() pick these labels by index, so a change
// here has to be made in both.
constexpr std::string_view FILE_BUTTONS[] = {"Export", "Import", "Share"};
constexpr std::string_view PRESET_BUTTONS[] = {"Random", "Init", "Save", "Save As\u2026"};

// Widens by `by` on all four sides: growing 10, 10, 50, 20 by 2 gives 8, 8, 54, 24.
core::Rect grown(const core::Rect& r, float by) noexcept {
    return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}

// The part of `r` between the top and bottom of `band`; none when empty.
std::optional<core::Rect> cut(const core::Rect& r, const core::Rect& band) noexcept {
    // A row from 95 to 115 in a band from 100 to 300 is cut to 100 to 115, a height of 15. Only
    // the vertical extent is cut, as rows already share the width of their band.
    const float y0 = std::max(r.y, band.y);
    const float y1 = std::min(r.y + r.h, band.y + band.h);
    // Written as a negation so that a coordinate that is not a number also gives none.
    if (!(y1 > y0)) return std::nullopt;
    return core::Rect{r.x, y0, r.w, y1 - y0};
}

// A repaint of several parts names each rectangle once.
Reply distinct(Reply reply) {
    // Other kinds of reply pass through unchanged. The first of equal rectangles is kept, in its
    // order; the search is linear, which suits the handful of rectangles one event produces.
    if (auto* redraw = reply.as<Reply::Redraw>()) {
        std::vector<core::Rect> unique;
        for (const core::Rect& r : redraw->rects) {
            if (std::find(unique.begin(), unique.end(), r) == unique.end()) unique.push_back(r);
        }
        redraw->rects = std::move(unique);
    }
    return reply;
}

Reply redraw_or_ignored(std::vector<core::Rect> rects) {
    // Nothing to repaint must not become an empty redraw, so that a pointer move that changes
    // nothing causes no drawing.
    if (rects.empty()) return Reply::ignored();
    return Reply::redraw(std::move(rects));
}

}  // namespace

// ---- geometry -----------------------------------------------------------------------------

core::Rect PresetBrowser::visible_rows(const List& list) noexcept {
    // The frame takes 1 at the sides and 3 at the top and bottom. row_rect() and row_under() use
    // the same offsets, and all three have to change together or clicks would land on the wrong
    // rows.
    const core::Rect r = list.rect();
    return core::Rect{r.x + 1, r.y + 3, r.w - 2, r.h - 6};
}

// Where a row lies with scrolling taken into account, which may be partly or wholly outside the
// list. Use visible_part() for anything that must stay inside it, such as a repaint.
core::Rect PresetBrowser::row_rect(const List& list, std::size_t row) noexcept {
    const core::Rect r = list.rect();
    return core::Rect{r.x + 1, r.y + 3 + List::ROW_H * static_cast<float>(row) - list.scroll, r.w - 2,
                      List::ROW_H};
}

std::optional<std::size_t> PresetBrowser::row_under(const List& list, std::size_t count, float px,
                                                    float py) noexcept {
    // Tested first because a row scrolled under the frame, or past it, still has a rectangle but
    // must not be hit.
    if (!visible_rows(list).contains(px, py)) return std::nullopt;
    // The inverse of row_rect(): one and a half row heights below the first row, with no scroll,
    // gives 1.5 and so row 1; scrolled down by one row height, the same point gives row 2.
    const float f = std::floor((py - (list.rect().y + 3) + list.scroll) / List::ROW_H);
    if (!(f >= 0)) return std::nullopt;
    const auto row = common::saturating_cast<std::size_t>(f);
    // The space below the last row of a short list belongs to no row.
    if (row >= count) return std::nullopt;
    return row;
}

std::optional<core::Rect> PresetBrowser::visible_part(const List& list, std::size_t row) noexcept {
    return cut(row_rect(list, row), visible_rows(list));
}

std::optional<std::size_t> PresetBrowser::place_under(float px, float py) const noexcept {
    return row_under(places_, rows_.size(), px, py);
}

std::optional<std::size_t> PresetBrowser::entry_under(float px, float py) const noexcept {
    return row_under(presets_, entries_.size(), px, py);
}

// Also answers for a row that is out of range, which a hovered row can be after the entries have
// been rebuilt.
bool PresetBrowser::is_user_entry(std::size_t row) const noexcept {
    return row < entries_.size() && entries_[row].is_user();
}

bool PresetBrowser::is_named_folder(std::size_t row) const noexcept {
    return row < rows_.size() && rows_[row].is_named_folder();
}

core::Rect PresetBrowser::close_square() const noexcept {
    // The area that takes the press, 4 larger on each side than the 18 by 18 cross that draw()
    // places in its middle.
    return core::Rect{rect_.x + rect_.w - 27, rect_.y + 1, 26, 26};
}

core::Rect PresetBrowser::confirm_rect() const noexcept {
    return dialog::centred_over(rect_, 260, 74, bounds_.w, bounds_.h);
}

core::Rect PresetBrowser::folder_row_rect(std::size_t row) const noexcept { return row_rect(places_, row); }

std::optional<core::Rect> PresetBrowser::opaque() const {
    // Stays 3 inside the edge, clear of the rounded corners that draw() leaves unfilled. A panel
    // of 6 or less either way has no such inner part.
    if (rect_.w > 6 && rect_.h > 6) return core::Rect{rect_.x + 3, rect_.y + 3, rect_.w - 6, rect_.h - 6};
    return std::nullopt;
}

// ---- the footer ---------------------------------------------------------------------------

std::vector<std::string_view> PresetBrowser::footer_labels() const {
    std::vector<std::string_view> labels;
    // Which buttons exist depends on the file services: four without them, six with them, seven
    // when sharing is possible. A button's index therefore shifts, which is why footer_action()
    // goes by label and not by index.
    if (io_) {
        labels.push_back(FILE_BUTTONS[0]);
        labels.push_back(FILE_BUTTONS[1]);
        if (io_->can_share()) labels.push_back(FILE_BUTTONS[2]);
    }
    labels.insert(labels.end(), std::begin(PRESET_BUTTONS), std::end(PRESET_BUTTONS));
    return labels;
}

float PresetBrowser::label_width(std::string_view text, float scale) const {
    return lettering_.width(text, scale);
}

const std::vector<float>& PresetBrowser::natural_widths(std::span<const std::string_view> labels) const {
    // The widths are measured again only when the set of labels changes. The reference returned
    // points into this cache, so it holds until a call with other labels.
    if (!std::equal(labels.begin(), labels.end(), widths_.labels.begin(), widths_.labels.end())) {
        widths_.labels.assign(labels.begin(), labels.end());
        widths_.natural.clear();
        // Measured at scale 1 with 16 added for padding, so the layout of the buttons does not
        // depend on the drawing scale.
        for (const std::string_view l : labels) widths_.natural.push_back(label_width(l, 1) + 16);
        // The drawn widths belong to the old labels; emptying them makes draw_footer() measure
        // again.
        widths_.scale = 0;
        widths_.drawn.clear();
    }
    return widths_.natural;
}

core::Rect PresetBrowser::footer_button(std::size_t i) const {
    const std::vector<std::string_view> labels = footer_labels();
    const std::vector<float>& natural = natural_widths(labels);
    // A wrong index here is a programming error and not something input can cause, so it throws
    // and is not clamped.
    if (i >= natural.size())
        throw common::Broken("footer button " + std::to_string(i) + " of " + std::to_string(natural.size()));
    float total = 0;
    for (const float n : natural) total += n + 4;
    // The buttons shrink together when the panel is too narrow, and never grow. If the widths and
    // gaps add up to 400 in a panel 306 wide, the factor is 300 / 400 = 0.75.
    const float s = std::min((rect_.w - 6) / total, 1.0f);
    float tail = 0;
    for (std::size_t j = i; j < natural.size(); ++j) tail += natural[j] + 4;
    // Laid out from the right edge. With widths 60, 50 and 40 in a panel 306 wide, the last has a
    // tail of 44 and starts at 306 - 1 - 44 = 261, the middle one has 98 and starts at 207. The
    // left is rounded and the width floored, to whole units.
    return core::Rect{std::round(rect_.x + rect_.w - 1 - s * tail), rect_.y + rect_.h - 25,
                      std::floor(s * natural[i]), 20};
}

core::Rect PresetBrowser::status_rect() const {
    const float left = rect_.x + 1;
    // The status line takes what the footer leaves, ending 4 before the first button, so it
    // narrows when more buttons are shown.
    return core::Rect{left, rect_.y + rect_.h - 29, footer_button(0).x - 4 - left, 28};
}

core::Rect PresetBrowser::export_menu_rect() const {
    const float height = browser::menu_height(2);
    const std::vector<std::string_view> labels = footer_labels();
    const auto at = std::find(labels.begin(), labels.end(), FILE_BUTTONS[0]);
    // The menu sits with its bottom on the top of the Export button. Without that button it goes
    // to the left end instead, just above the footer.
    if (at == labels.end()) {
        return browser::menu_rect(rect_.x + 1, rect_.y + rect_.h - 29 - height, height, bounds_);
    }
    const core::Rect b = footer_button(static_cast<std::size_t>(at - labels.begin()));
    // The height is taken off here so that the menu opens upwards; menu_rect() itself would open
    // it downwards from the point.
    return browser::menu_rect(b.x, b.y - height, height, bounds_);
}

// ---- drag geometry --------------------------------------------------------------------------

std::optional<std::pair<std::size_t, std::optional<std::string>>> PresetBrowser::drop_target(
    const Drag& drag) const {
    // The entries may have been rebuilt since the drag began, so its row is checked before it is
    // used as an index.
    if (drag.row >= entries_.size()) return std::nullopt;
    const auto row = place_under(drag.at.x, drag.at.y);
    if (!row) return std::nullopt;
    const PlaceRow& target = rows_[*row];
    // Headings, the row that makes a new folder and factory places take no presets.
    if (target.kind != PlaceRow::Kind::Place || target.place.is_factory()) return std::nullopt;
    // Dropping a preset where it already is does nothing, so that folder is not outlined either.
    if (target.place == entries_[drag.row].place) return std::nullopt;
    // Two levels of optional: no pair means there is no target, while a pair whose folder has no
    // value means the top level.
    return std::pair{*row, target.place.folder};
}

std::optional<core::Rect> PresetBrowser::ghost_rect(const Drag& drag, float scale) const {
    if (drag.row >= entries_.size()) return std::nullopt;
    // The 12 is a margin of 6 on each side of the name; draw_drag() starts the text at that 6.
    const float w = label_width(entries_[drag.row].name, scale) + 12;
    // Hangs 10 to the right of the pointer but stops 1 before the panel's right edge. With a panel
    // from 0 to 400 and a ghost 100 wide, a pointer at 350 gives 299 and not 360.
    const float left = std::min(drag.at.x + 10, rect_.x + rect_.w - 1 - w);
    // The lower limit allows for the ghost's height of 18 and leaves 1 at the bottom of the panel.
    const float top = common::clamp_nan_lo(drag.at.y - 9, rect_.y + 1, rect_.y + rect_.h - 19);
    return core::Rect{left, top, w, 18};
}

std::vector<core::Rect> PresetBrowser::drag_rects(const Drag& drag) const {
    // What one state of a drag covers on the screen. pointer_move() asks for it before and after a
    // move, so the old outline and ghost are erased as well as the new ones drawn.
    std::vector<core::Rect> out;
    if (const auto target = drop_target(drag)) out.push_back(grown(folder_row_rect(target->first), 2));
    if (const auto ghost = ghost_rect(drag, 1)) out.push_back(grown(*ghost, 2));
    return out;
}

// ---- drawing ----------------------------------------------------------------------------------

void PresetBrowser::draw_text(core::PixmapMut pixmap, std::string_view text, const core::Rect& rect,
                              const core::Colour& colour, float x, const core::Transform& transform) const {
    dialog::label(lettering_, pixmap, text, rect, x, colour, transform);
}

void PresetBrowser::draw_dots(core::PixmapMut pixmap, const List& list, std::size_t row,
                              const core::Colour& colour, const core::Transform& transform) const {
    const core::Rect r = row_rect(list, row);
    // 19 from the right is the middle of the band, 30 to 8 from the right, in which press_down()
    // takes a press as one on the dots; move them together.
    dialog::dots(pixmap, colour, transform, r.x + r.w - 19, r.y + 9);
}

void PresetBrowser::draw_footer(core::PixmapMut pixmap, const core::Transform& transform) const {
    const Theme colours = theme::CURRENT;
    const float scale = theme::scale_of(transform);
    const std::vector<std::string_view> labels = footer_labels();
    // Called for its effect: if the labels have changed it empties the drawn widths, which the
    // next test relies on.
    natural_widths(labels);
    // Text is measured again only when the scale or the labels change, not on each repaint. These
    // widths serve just to centre the labels; the buttons keep the size footer_button() gives
    // them.
    if (!common::same_bits(widths_.scale, scale) || widths_.drawn.size() != labels.size()) {
        widths_.scale = scale;
        widths_.drawn.clear();
        for (const std::string_view l : labels) widths_.drawn.push_back(label_width(l, scale));
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const core::Rect b = footer_button(i);
        if (hovered_button_ == i) dialog::fill_rounded(pixmap, b, colours.hover, transform);
        // Dividing by the scale keeps the line one pixel thick at any zoom.
        dialog::outline_in(pixmap, b, colours.border, transform, 1.0f / scale);
        draw_text(pixmap, labels[i], b, colours.text, b.x + b.w / 2 - widths_.drawn[i] / 2, transform);
    }
}

void PresetBrowser::draw_drag(core::PixmapMut pixmap, const Drag& drag,
                              const core::Transform& transform) const {
    const Theme colours = theme::CURRENT;
    const float scale = theme::scale_of(transform);
    // The outline uses the same test as drop(), so a folder that is marked is one the preset would
    // be moved to on release.
    if (const auto target = drop_target(drag)) {
        dialog::outline_in(pixmap, folder_row_rect(target->first), DROP_TARGET, transform, 2);
    }
    if (const auto ghost = ghost_rect(drag, scale)) {
        dialog::fill_rounded(pixmap, *ghost, colours.fill, transform);
        dialog::outline_in(pixmap, *ghost, colours.border, transform, 1.0f / scale);
        draw_text(pixmap, entries_[drag.row].name, *ghost, colours.text, ghost->x + 6, transform);
    }
}

void PresetBrowser::draw(core::PixmapMut& pixmap, const core::Transform& transform) const {
    const Theme colours = theme::CURRENT;
    const float scale = theme::scale_of(transform);
    // The order below is the stacking order: the fill first, dots over the lists, the status
    // bubble over the footer, then the dragged ghost, and the border last so that nothing covers
    // it.
    dialog::fill_rounded(pixmap, rect_, colours.fill, transform);

    search_.draw(pixmap, transform);
    if (search_.text().empty()) {
        const core::Rect field = search_.rect();
        draw_text(pixmap, SEARCH_PLACEHOLDER, field, colours.dim_text, field.x + 8, transform);
    }
    theme::draw_close(pixmap, core::Rect{rect_.x + rect_.w - 23, rect_.y + 5, 18, 18}, close_hovered_,
                      transform);

    places_.draw(pixmap, transform);
    presets_.draw(pixmap, transform);

    // The dots give way during a drag; pointer_move() repaints the hovered rows when one starts,
    // so they disappear at once. They show only on rows that have a menu.
    if (!drag_) {
        if (hovered_entry_ && is_user_entry(*hovered_entry_)) {
            draw_dots(pixmap, presets_, *hovered_entry_, colours.text, transform);
        }
        if (hovered_place_ && is_named_folder(*hovered_place_)) {
            draw_dots(pixmap, places_, *hovered_place_, colours.text, transform);
        }
    }

    if (const std::optional<std::string> status = status_line()) {
        draw_text(pixmap, *status, status_rect(), colours.text, rect_.x + 7, transform);
    }
    draw_footer(pixmap, transform);
    if (const toolkit::tooltip::Bubble* bubble = status_bubble()) bubble->draw(pixmap, transform);

    if (drag_) draw_drag(pixmap, *drag_, transform);
    dialog::outline_in(pixmap, rect_, colours.border, transform, 1.0f / scale);
}

core::Cursor PresetBrowser::cursor(float x, float y) const {
    if (place_under(x, y) || entry_under(x, y)) return core::Cursor::Hand;
    return core::Cursor::Default;
}

// ---- input --------------------------------------------------------------------------------------

Reply PresetBrowser::input(const core::RawEvent& event, EditorState& state) {
    const auto& v = event.kind.v;
    // A press or a key puts the status bubble away (a press on it does
    // nothing else), or a failure with it once it has been read; the
    // pointer over the status line brings a bubble put away back.
    const auto and_hidden = [&](Reply reply, const std::optional<core::Rect>& hidden) -> Reply {
        if (!hidden) return reply;
        return std::move(reply).and_(Reply::redraw({*hidden}));
    };
    const auto and_repaint = [&](Reply reply, std::vector<core::Rect> repaint) -> Reply {
        if (repaint.empty()) return reply;
        return std::move(reply).and_(Reply::redraw(std::move(repaint)));
    };
    if (const auto* down = std::get_if<core::RawKind::Down>(&v)) {
        std::optional<core::Rect> bubble;
        // Settled before the press is acted on, since a footer button may put a new message in the
        // status line, which this press should leave standing.
        std::vector<core::Rect> repaint = press_on_status(event.time, bubble);
        if (bubble && bubble->contains(down->pos.x, down->pos.y)) {
            return repaint.empty() ? Reply::ignored() : Reply::redraw(std::move(repaint));
        }
        // The repaint for the bubble is joined to the reply of the press, so neither is lost.
        return and_repaint(press_down(event, *down, state), std::move(repaint));
    }
    if (std::holds_alternative<core::RawKind::Up>(v)) return release(event, state);
    if (const auto* mv = std::get_if<core::RawKind::Move>(&v)) {
        std::optional<core::Rect> shown;
        if (dismissed_ && !drag_ && status_rect().contains(mv->pos.x, mv->pos.y)) {
            dismissed_.reset();
            shown = status_bubble_rect();
        }
        return and_hidden(pointer_move(event, *mv, state), shown);
    }
    if (std::holds_alternative<core::RawKind::Scroll>(v)) return forward(event, state);
    if (const auto* k = std::get_if<core::RawKind::Key>(&v)) {
        std::optional<core::Rect> bubble;
        std::vector<core::Rect> repaint;
        // Letting a key go does not count; otherwise the key that caused a message would also put
        // it away when released.
        if (k->pressed) repaint = press_on_status(event.time, bubble);
        return and_repaint(key(event, *k, state), std::move(repaint));
    }
    // Leave, focus lost and drops: the hover highlights and a drag stay.
    return Reply::ignored();
}

Reply PresetBrowser::press_down(const core::RawEvent& event, const core::RawKind::Down& down,
                                EditorState& state) {
    const float px = down.pos.x, py = down.pos.y;
    // The fixed parts are tested before the lists, and whatever takes the press here ends it, so
    // the lists never see it.
    if (close_square().contains(px, py)) return Reply::close();
    if (search_.rect().contains(px, py)) return search_.input(event, state);
    const std::vector<std::string_view> labels = footer_labels();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (footer_button(i).contains(px, py)) return footer_action(labels[i], state);
    }

    const auto entry = entry_under(px, py);
    const auto place = place_under(px, py);
    // A right press opens a menu on user presets and named folders only. Elsewhere it is handled
    // without effect and is not passed on, so it neither selects a row nor starts a drag.
    if (down.button.kind == core::Button::Kind::Right) {
        if (entry) {
            if (is_user_entry(*entry)) return Reply::open(preset_menu(*entry, down.pos));
            return Reply::handled();
        }
        if (place && is_named_folder(*place)) return Reply::open(folder_menu(*place, down.pos));
        return Reply::handled();
    }

    const auto on_dots = [&](const List& list, std::size_t row) {
        const core::Rect r = row_rect(list, row);
        const float right = r.x + r.w;
        // For a row ending at 200 this is 170 up to but not including 192, wider than the dots so
        // they are easy to hit. Such a press opens the menu without selecting the row.
        return right - 30 <= px && px < right - 8;
    };
    if (entry && is_user_entry(*entry) && on_dots(presets_, *entry)) {
        return Reply::open(preset_menu(*entry, down.pos));
    }
    if (place && is_named_folder(*place) && on_dots(places_, *place)) {
        return Reply::open(folder_menu(*place, down.pos));
    }
    // Only user presets can be dragged. The press is just remembered here and still forwarded, so
    // it also works as an ordinary click; pointer_move() decides whether it becomes a drag.
    if (entry && is_user_entry(*entry)) {
        press_ = Press{*entry, down.pos};
    } else {
        press_.reset();
    }
    return forward(event, state);
}

Reply PresetBrowser::footer_action(std::string_view label, EditorState& state) {
    if (label == PRESET_BUTTONS[3]) return save_as(state);
    if (label == PRESET_BUTTONS[0]) {
        state.randomise_preset();
        // An empty message clears what an earlier action left in the status line.
        say(shared_, std::nullopt, FlashKind::Done);
        return Reply::handled();
    }
    if (label == PRESET_BUTTONS[1]) {
        state.init_preset();
        say(shared_, std::nullopt, FlashKind::Done);
        return Reply::handled();
    }
    if (label == PRESET_BUTTONS[2]) {
        const SaveOutcome saved = state.save_preset_in_place();
        switch (saved.kind) {
            case SaveOutcome::Kind::Saved:
                state.preset_state.flash_saved(state.preset_state.name.value_or(std::string()));
                break;
            // The preset has no place it can be saved to, so Save turns into Save As.
            case SaveOutcome::Kind::NeedsSaveAs: return save_as(state);
            case SaveOutcome::Kind::Failed: say(shared_, saved.error, FlashKind::Failed); break;
        }
        return Reply::handled();
    }
    if (label == FILE_BUTTONS[0]) return Reply::open(export_menu());
    if (label == FILE_BUTTONS[1]) {
        if (io_) io_->import_file();
        return Reply::handled();
    }
    if (label == FILE_BUTTONS[2]) {
        if (io_) {
            // Shares the text of the current state, edits included; the name, the first of the
            // pair, is not passed along.
            const common::Status shared = io_->share(state.current_preset_text().second);
            if (shared) {
                say(shared_, std::string(browser::LINK_COPIED), FlashKind::Done);
            } else {
                say(shared_, shared.error(), FlashKind::Failed);
            }
        }
        return Reply::handled();
    }
    return Reply::handled();
}

Reply PresetBrowser::release(const core::RawEvent& event, EditorState& state) {
    press_.reset();
    if (drag_) {
        // The drag is taken out of the browser before it is acted on, so it is over whatever
        // drop() comes to, including a release over no folder.
        const Drag ended = *std::exchange(drag_, std::nullopt);
        return drop(ended, state);
    }
    // Both the field and the lists hear of a release wherever it happens, as either may have taken
    // the press that it ends.
    search_.input(event, state);
    return forward(event, state);
}

Reply PresetBrowser::drop(const Drag& drag, EditorState& state) {
    const auto target = drop_target(drag);
    if (!target) return Reply::handled();
    const Entry entry = entries_[drag.row];
    const std::optional<std::string>& folder = target->second;
    common::Status moved;
    {
        // The block lets go of the shared cell before say() below is handed the same cell.
        auto shared = shared_.write();
        moved = shared->store->move_to(entry.path(),
                                       folder ? std::optional<std::string_view>(*folder) : std::nullopt);
    }
    if (moved) {
        if (browser::is_current(state, entry.place, entry.name))
            state.preset_state.place = Place::user(folder);
        // The selection follows the preset to its new folder, as it does after the move menu.
        selected_ = Place::user(folder);
        say(shared_, std::nullopt, FlashKind::Done);
    } else {
        say(shared_, moved.error(), FlashKind::Failed);
    }
    // Done after a failure too, so the lists show what the store really holds.
    rebuild_from_store(state);
    return Reply::handled();
}

Reply PresetBrowser::pointer_move(const core::RawEvent& event, const core::RawKind::Move& mv,
                                  EditorState& state) {
    const float px = mv.pos.x, py = mv.pos.y;
    // The distance is measured from the press, so small shakes stay a click: from (100, 100), a
    // move to (103, 102) is 3.6 away and nothing happens, one to (103, 103) is 4.2 and starts the
    // drag. Once begun, it goes on even if the pointer comes back.
    if (press_ && (drag_ || std::hypot(px - press_->at.x, py - press_->at.y) > DRAG_DISTANCE)) {
        std::vector<core::Rect> rects;
        if (!drag_) {
            // The menu dots of the hovered rows go while the drag lasts.
            if (hovered_place_ && *hovered_place_ < rows_.size()) {
                if (const auto r = visible_part(places_, *hovered_place_)) rects.push_back(*r);
            }
            if (hovered_entry_ && *hovered_entry_ < entries_.size()) {
                if (const auto r = visible_part(presets_, *hovered_entry_)) rects.push_back(*r);
            }
        } else {
            // Taken before drag_ is replaced on the next step, for afterwards the old position is
            // gone and its ghost would stay on the screen.
            rects = drag_rects(*drag_);
        }
        drag_ = Drag{press_->row, mv.pos};
        for (const core::Rect& r : drag_rects(*drag_)) rects.push_back(r);
        // Over the same folder the old and new rectangles of the target are equal, so duplicates
        // are dropped. Returning here keeps the hover state unchanged and the lists out of it
        // while dragging.
        return distinct(redraw_or_ignored(std::move(rects)));
    }

    const bool close = close_square().contains(px, py);
    const auto place = place_under(px, py);
    const auto entry = entry_under(px, py);
    std::optional<std::size_t> button;
    const std::size_t buttons = footer_labels().size();
    for (std::size_t i = 0; i < buttons && !button; ++i) {
        if (footer_button(i).contains(px, py)) button = i;
    }

    std::vector<core::Rect> rects;
    // Each part of the panel is compared with its last hover state, and only what changed is
    // repainted, both the part left and the part entered.
    if (close != close_hovered_) rects.push_back(close_square());
    const auto rows_changed = [&rects](const List& list, std::size_t count, std::optional<std::size_t> before,
                                       std::optional<std::size_t> now) {
        if (before == now) return;
        for (const auto& row : {before, now}) {
            // The row hovered before may be past the end if the list has been rebuilt shorter
            // since.
            if (!row || *row >= count) continue;
            if (const auto r = visible_part(list, *row)) rects.push_back(*r);
        }
    };
    rows_changed(places_, rows_.size(), hovered_place_, place);
    rows_changed(presets_, entries_.size(), hovered_entry_, entry);
    if (button != hovered_button_) {
        for (const auto& b : {hovered_button_, button}) {
            // The earlier button is checked as well, because footer_button() throws for an index
            // the footer no longer has.
            if (b && *b < buttons) rects.push_back(footer_button(*b));
        }
    }
    close_hovered_ = close;
    hovered_place_ = place;
    hovered_entry_ = entry;
    hovered_button_ = button;

    // The field and both lists get the move too, for their own hover feedback, and the three
    // replies are merged into one.
    Reply own = redraw_or_ignored(std::move(rects));
    Reply field = search_.input(event, state);
    Reply lists = forward(event, state);
    return distinct(std::move(own).and_(std::move(field)).and_(std::move(lists)));
}

Reply PresetBrowser::key(const core::RawEvent& event, const core::RawKind::Key& k, EditorState& state) {
    if (!k.pressed) return Reply::ignored();
    using K = core::Key::Kind;
    switch (k.key.kind) {
        case K::Enter:
        case K::ArrowUp:
        case K::ArrowDown:
        case K::PageUp:
        case K::PageDown: {
            // These keys work the preset list even while text is being typed in the search field;
            // all others go to the field. A pick the list leaves in entry_pick_ is loaded at once.
            Reply reply = presets_.input(event, state);
            if (const auto picked = std::exchange(*entry_pick_.write(), std::nullopt))
                return load(*picked, state);
            return reply;
        }
        default: break;
    }
    Reply reply = search_.input(event, state);
    // Keys that leave the text as it was, such as moving the caret, do not rebuild the list.
    if (search_.text() == query_) return reply;
    query_ = search_.text();
    rebuild_presets(state);
    return Reply::handled();
}

Reply PresetBrowser::forward(const core::RawEvent& event, EditorState& state) {
    const auto& v = event.kind.v;
    // Presses and scrolls have a position and go only to the list beneath it. Moves and releases
    // leave `at` empty and go to both, so a list can end its hover or a scroll that began inside
    // it.
    std::optional<core::Point> at;
    if (const auto* down = std::get_if<core::RawKind::Down>(&v)) at = down->pos;
    if (const auto* wheel = std::get_if<core::RawKind::Scroll>(&v)) at = wheel->pos;
    const bool to_places = !at || places_.rect().contains(*at);
    const bool to_presets = !at || presets_.rect().contains(*at);
    Reply reply = Reply::ignored();
    if (to_places) reply = std::move(reply).and_(places_.input(event, state));
    if (to_presets) reply = std::move(reply).and_(presets_.input(event, state));

    // The lists do not call the browser; they leave the picked row in a cell. Taking it out
    // empties the cell, so one pick acts once and is not repeated by the next event.
    if (const auto picked = std::exchange(*place_pick_.write(), std::nullopt)) {
        if (*picked < rows_.size()) return pick_place(*picked, state);
    }
    if (const auto picked = std::exchange(*entry_pick_.write(), std::nullopt)) return load(*picked, state);
    return reply;
}

// Acts on a click in the list of places, by kind of row. The caller has checked that `row` is in
// range.
Reply PresetBrowser::pick_place(std::size_t row, EditorState& state) {
    const PlaceRow picked = rows_[row];
    switch (picked.kind) {
        case PlaceRow::Kind::Heading:
            // The highlight goes back to the selected place.
            rebuild_places(state);
            return Reply::handled();
        case PlaceRow::Kind::Place:
            selected_ = picked.place;
            // A search left over from the last place would hide presets of the new one, so it is
            // cleared before the presets are listed.
            clear_search();
            rebuild_places(state);
            rebuild_presets(state);
            return Reply::handled();
        case PlaceRow::Kind::NewFolder: break;
    }
    common::Result<std::string> created = shared_.write()->store->create_folder();
    if (!created) {
        say(shared_, created.error(), FlashKind::Failed);
        // As for a heading, the highlight returns to the selected place, because no folder was
        // made for the clicked row to lead to.
        rebuild_places(state);
        return Reply::handled();
    }
    say(shared_, std::nullopt, FlashKind::Done);
    // Set before the rebuild, and the new row is looked up only after it, since the folder's
    // position is known only once the rows are made again.
    selected_ = Place::user(*created);
    clear_search();
    rebuild_from_store(state);
    const auto at =
        std::find_if(rows_.begin(), rows_.end(), [&](const PlaceRow& r) { return r.is_place(selected_); });
    const std::size_t new_row = at == rows_.end() ? 0 : static_cast<std::size_t>(at - rows_.begin());
    // The new folder opens straight into its rename field, with reselect on because it is the
    // selected place and has to stay so under the name the user types.
    return Reply::open(browser::folder_rename(shared_, folder_row_rect(new_row), std::move(*created), true));
}

}  // namespace loomwright_editor
