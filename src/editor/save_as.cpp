/*
 * Runs a small dialog that takes a name and a folder and hands both to a callback, which answers
 * with a reply or with an error text to show. The Save button, Enter and an answered host prompt
 * all end in save(), the one place that calls the callback. The folder list is a separate panel:
 * its pick writes to a cell shared with the dialog, and update() compares that cell with the
 * folder last shown to repaint the picker. Rectangles are worked out from rect_ on demand, except
 * that the name field holds its own and must be told when rect_ changes.
 */
#include "editor/save_as.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/canvas.hpp"
#include "core/path.hpp"
#include "toolkit/dialog.hpp"
#include "toolkit/theme.hpp"

namespace loomwright_editor {

using toolkit::List;
using toolkit::PromptAnswer;
using toolkit::Reply;
using toolkit::Theme;
namespace dialog = toolkit::dialog;
namespace theme = toolkit::theme;
namespace tooltip = toolkit::tooltip;

namespace {

// Rows of the folder list in sight at once; more scroll.
constexpr std::size_t PICKER_ROWS = 8;

// The 62 units on the left hold the row's label. In a dialog 280 wide the box is 208 wide and ends
// 10 units short of the right edge.
core::Rect field_row(const core::Rect& dialog, float dy) noexcept {
    return core::Rect{dialog.x + 62, dialog.y + dy, dialog.w - 72, 20};
}

}  // namespace

core::Rect SaveAs::place(const core::Rect& anchor, core::Size bounds) noexcept {
    return dialog::centred_over(anchor, WIDTH, HEIGHT, bounds.w, bounds.h);
}

// Members are initialised in the order the class declares them, so folder_ takes its value from
// `folder` before folder_shown_ moves it away. Both start equal, so the first update() has nothing
// to repaint.
SaveAs::SaveAs(core::Rect rect, std::string default_name, std::optional<std::string> folder,
               std::vector<std::string> folders, float bounds_w, float bounds_h, OnSave on_save)
    // The dialog handles Enter itself: the field's own submit does nothing.
    : name_(field_row(rect, 10), std::move(default_name),
            [](std::string, EditorState&) { return Reply::ignored(); }),
      folders_(std::move(folders)),
      folder_(FolderCell::make_named("the chosen folder is busy", folder)),
      folder_shown_(std::move(folder)),
      on_save_(std::move(on_save)),
      lettering_(tooltip::Lettering::shared()),
      rect_(rect),
      opened_(rect),
      bounds_{bounds_w, bounds_h} {
    name_.set_label(std::string(LABEL));
}

// Presses are tested against this rectangle, so its offset of 10 must match the one given to name_
// in the constructor and in fit_error().
core::Rect SaveAs::name_rect() const noexcept { return field_row(rect_, 10); }

core::Rect SaveAs::picker_rect() const noexcept { return field_row(rect_, 38); }

// Ends 36 units above the dialog's bottom edge, clear of the buttons. A dialog 130 high leaves 32
// units, enough for two lines of 15.
core::Rect SaveAs::error_area() const noexcept {
    return core::Rect{rect_.x + 10, rect_.y + 62, rect_.w - 20, rect_.h - 98};
}

std::optional<std::string> SaveAs::folder() const { return *folder_.read(); }

Reply SaveAs::save(EditorState& state) {
    // Calling an empty std::function would throw.
    if (!on_save_) return Reply::ignored();
    common::Result<Reply> saved = on_save_(name_.text(), folder(), state);
    if (saved) return std::move(*saved);
    error_ = std::move(saved.error());
    // Wrapped before fit_error(), which sizes the dialog by the number of lines.
    error_lines_ = dialog::wrap(lettering_, *error_, rect_.w - 20);
    fit_error();
    return Reply::handled();
}

// Works from opened_, not rect_, so repeated errors don't add up and a shorter one shrinks the
// dialog again. Opened 130 high, it has room for floor(32 / 15) = 2 lines; four lines make it 130
// + 2 * 15 = 160. Opened at y = 60 in a window 200 high, it would end at 220, past 198, so it
// moves up to y = 38.
void SaveAs::fit_error() {
    const float room = std::max(std::floor((opened_.h - 98) / ERROR_LINE_H), 1.0f);
    const float lines = static_cast<float>(error_lines_.size());
    const float h = opened_.h + std::max(lines - room, 0.0f) * ERROR_LINE_H;
    // Downwards while the window has room (2 units from its bottom), then
    // upwards, but not above y = 2 (nor below where it opened).
    float y = opened_.y;
    if (y + h > bounds_.h - 2) y = std::max(bounds_.h - 2 - h, std::min(opened_.y, 2.0f));
    const core::Rect fitted{opened_.x, y, opened_.w, h};
    // With the size unchanged the buttons are where they were, so the hover stays.
    if (fitted == rect_) return;
    // The buttons moved from under the pointer; the next move finds them again.
    rect_ = fitted;
    hovered_.reset();
    name_.set_rect(field_row(rect_, 10));
}

std::unique_ptr<List> SaveAs::folder_list() const {
    std::vector<std::string> rows;
    rows.reserve(folders_.size() + 1);
    rows.emplace_back(TOP_LEVEL);
    rows.insert(rows.end(), folders_.begin(), folders_.end());

    const float height = static_cast<float>(std::min(rows.size(), PICKER_ROWS)) * List::ROW_H + 6;
    const core::Rect box = picker_rect();
    float top = box.y + box.h + 1;
    // No room below: the list goes above the box with the same gap of 1 unit.
    if (top + height > bounds_.h - 2) top = std::max(box.y - 1 - height, 2.0f);

    // The pick owns copies of the names and a handle to the chosen folder,
    // which the dialog shows at its next draw.
    auto pick = [cell = folder_, names = folders_](std::size_t row, EditorState&) {
        auto chosen = cell.write();
        // Row 0 is the top level, so row 3 is names[2]. A row past the end also falls back to the
        // top level instead of reading outside the vector.
        if (row == 0 || row > names.size()) {
            *chosen = std::nullopt;
        } else {
            *chosen = names[row - 1];
        }
        return Reply::close();
    };
    auto list =
        std::make_unique<List>(core::Rect{box.x, top, box.w, height}, std::move(rows), std::move(pick));

    // Row 0 stays selected for the top level, and also when the chosen folder is not among those
    // offered; the choice itself changes only with a pick.
    std::size_t row = 0;
    if (const std::optional<std::string> chosen = folder()) {
        const auto at = std::find(folders_.begin(), folders_.end(), *chosen);
        if (at != folders_.end()) row = 1 + static_cast<std::size_t>(at - folders_.begin());
    }
    list->select(row);
    return list;
}

void SaveAs::draw(core::PixmapMut& pixmap, const core::Transform& transform) const {
    const Theme colours = theme::CURRENT;
    const float x = rect_.x, y = rect_.y;
    dialog::frame(pixmap, rect_, transform);

    dialog::label(lettering_, pixmap, "Name", core::Rect{x + 10, y + 10, 52, 20}, x + 10, colours.dim_text,
                  transform);
    name_.draw(pixmap, transform);

    dialog::label(lettering_, pixmap, "Folder", core::Rect{x + 10, y + 38, 52, 20}, x + 10, colours.dim_text,
                  transform);
    const core::Rect box = picker_rect();
    // Dividing by the scale keeps the outline one pixel thick: at scale 2 it is 0.5 units wide.
    dialog::outline_in(pixmap, box, colours.border, transform, 1.0f / theme::scale_of(transform));
    // A local copy, because the label below takes a string_view into it.
    const std::optional<std::string> chosen = folder();
    // The name stops short of the chevron.
    dialog::label(lettering_, pixmap, chosen ? std::string_view(*chosen) : TOP_LEVEL,
                  core::Rect{box.x, box.y, box.w - 16, box.h}, x + 68, colours.text, transform);
    // The chevron spans 13 to 7 units from the box's right edge, inside the 16 units kept free of
    // the name.
    const float rx = box.x + box.w - 10;
    const float cy = box.y + 10;
    core::PathBuilder chevron;
    chevron.move_to(rx - 3, cy - 1.5f);
    chevron.line_to(rx, cy + 1.5f);
    chevron.line_to(rx + 3, cy - 1.5f);
    if (const auto path = chevron.finish()) {
        core::Stroke stroke;
        stroke.width = 1.2f;
        stroke.cap = core::LineCap::Round;
        core::stroke_path(pixmap, *path, core::Paint::solid(colours.dim_text), stroke, transform);
    }

    // The error's lines, centred in their area as a block.
    const core::Rect area = error_area();
    const float block = static_cast<float>(error_lines_.size()) * ERROR_LINE_H;
    // One line in an area 32 high starts (32 - 15) / 2 = 8.5 units down. A block taller than the
    // area starts at its top, so the first lines are the ones that show.
    float line_y = area.y + std::max(area.h - block, 0.0f) / 2;
    for (const std::string& line : error_lines_) {
        if (line_y + ERROR_LINE_H > area.y + area.h + 0.5f) break;  // a window too small for the whole error
        dialog::label(lettering_, pixmap, line, core::Rect{area.x, line_y, area.w, ERROR_LINE_H}, area.x,
                      colours.text, transform);
        line_y += ERROR_LINE_H;
    }
    dialog::draw_buttons(lettering_, pixmap, rect_, "Save", hovered_, transform);
}

core::Cursor SaveAs::cursor(float x, float y) const { return dialog::cursor(rect_, x, y); }

std::optional<core::Rect> SaveAs::opaque() const { return dialog::opaque(rect_); }

Reply SaveAs::press(const core::RawEvent& event, const core::RawKind::Down& down, EditorState& state) {
    const float px = down.pos.x, py = down.pos.y;
    if (name_rect().contains(px, py)) {
        // While a host prompt edits the name, a press asks the host again instead of placing the
        // caret.
        if (name_.prompted()) {
            name_.ask(state);
            return Reply::handled();
        }
        return name_.input(event, state);
    }
    if (picker_rect().contains(px, py)) return Reply::open(folder_list());
    const auto b = dialog::button_at(rect_, px, py);
    if (b == dialog::CANCEL) return Reply::close();
    if (b == dialog::PRIMARY) return save(state);
    // Clicks inside the dialog never reach the faceplate.
    return Reply::handled();
}

Reply SaveAs::input(const core::RawEvent& event, EditorState& state) {
    const auto& v = event.kind.v;
    if (const auto* down = std::get_if<core::RawKind::Down>(&v)) return press(event, *down, state);
    if (const auto* mv = std::get_if<core::RawKind::Move>(&v)) {
        // The field first, so a drag in it selects.
        Reply field = name_.input(event, state);
        Reply buttons = dialog::hover(hovered_, rect_, mv->pos.x, mv->pos.y);
        return std::move(buttons).and_(std::move(field));
    }
    // Passed on wherever the pointer is, so that a drag that began in the field can end outside
    // it.
    if (std::holds_alternative<core::RawKind::Up>(v)) return name_.input(event, state);
    if (const auto* k = std::get_if<core::RawKind::Key>(&v)) {
        // Only the press saves; the release of Enter goes on to the field, so one keystroke
        // doesn't save twice.
        if (k->pressed && k->key.kind == core::Key::Kind::Enter) return save(state);
        return name_.input(event, state);
    }
    return Reply::ignored();
}

toolkit::Refresh SaveAs::update(const EditorState&) {
    std::optional<std::string> chosen = folder();
    if (chosen == folder_shown_) return toolkit::Refresh::nothing();
    // Remembered here so that each change is reported once.
    folder_shown_ = std::move(chosen);
    return toolkit::Refresh::rects({picker_rect()});
}

Reply SaveAs::poll(EditorState& state) {
    if (!asked_) {
        // asked_ is set only once the field accepts the request, so a refused one is tried again
        // at the next poll.
        if (!name_.ask(state)) return Reply::ignored();
        asked_ = true;
    }
    std::optional<PromptAnswer> answer = name_.take_answer();
    if (!answer || answer->is_pending()) return Reply::ignored();
    // A cancel leaves the dialog as it is; it does not ask again by itself.
    if (answer->kind == PromptAnswer::Kind::Cancelled) return Reply::ignored();
    // The text goes in first because save() reads the name from the field. If saving fails, the
    // answered name stays there beside the error.
    name_.set_text(answer->text);
    return save(state);
}

}  // namespace loomwright_editor
