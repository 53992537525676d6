/*
 * Lays out and paints the pieces dialogs share, and builds a yes-or-no dialog from them. Confirm
 * wraps its message once, on construction, and sizes itself to the lines, so drawing only places
 * them. One function works out the button rectangles from the dialog's rectangle for painting, hit
 * testing, the cursor and redraw areas, which keeps these in agreement. Pointer moves update the
 * hovered index that the next draw reads, and a press or Enter becomes a Reply.
 */
#include "toolkit/dialog.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "core/canvas.hpp"
#include "core/path.hpp"
#include "core/widget.hpp"
#include "toolkit/theme.hpp"

namespace loomwright::dialog {

void outline_in(core::PixmapMut pixmap, const core::Rect& rect, const core::Colour& colour,
                const core::Transform& transform, float width) {
    const float half = width / 2.0f;
    // A stroke straddles its path, half its width on each side, so the path is pulled in by that
    // half: for a 72 by 22 rect and width 1 it is 71 by 21, offset by 0.5.
    const auto shape = core::rounded_rect(
        core::Rect{rect.x + half, rect.y + half, rect.w - width, rect.h - width}, theme::RADIUS);
    if (!shape) return;
    core::Stroke stroke;
    stroke.width = width;
    core::stroke_path(pixmap, *shape, core::Paint::solid(colour), stroke, transform);
}

void fill_rounded(core::PixmapMut pixmap, const core::Rect& rect, const core::Colour& colour,
                  const core::Transform& transform) {
    if (const auto shape = core::rounded_rect(rect, theme::RADIUS)) {
        core::fill_path(pixmap, *shape, core::Paint::solid(colour), transform);
    }
}

namespace {

// One axis of centred_over; a NaN position lands on the margin.
float centred(float start, float extent, float size, float bounds) {
    // The upper limit is raised to 2 when the box does not fit, so the clamp's range never
    // inverts: size 120 in bounds 100 gives −22, raised to 2, and the box starts at 2.
    const float hi = std::max(bounds - 2.0f - size, 2.0f);
    return std::round(common::clamp_nan_lo(start + extent / 2.0f - size / 2.0f, 2.0f, hi));
}

}  // namespace

core::Rect centred_over(const core::Rect& anchor, float width, float height, float bounds_w, float bounds_h) {
    return core::Rect{centred(anchor.x, anchor.w, width, bounds_w),
                      centred(anchor.y, anchor.h, height, bounds_h), width, height};
}

void dots(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform, float cx,
          float cy) {
    core::PathBuilder b;
    for (const float dx : {-4.0f, 0.0f, 4.0f}) b.push_circle(cx + dx, cy, 1.2f);
    if (const auto path = b.finish()) core::fill_path(pixmap, *path, core::Paint::solid(colour), transform);
}

void label(const tooltip::Lettering& lettering, core::PixmapMut pixmap, std::string_view text,
           const core::Rect& rect, float x, const core::Colour& colour, const core::Transform& transform) {
    const loomwright_text::LineMetrics m = lettering.metrics();
    const float baseline = rect.y + rect.h / 2.0f + (m.ascent + m.descent) / 2.0f;
    lettering.draw(pixmap, text, colour, transform, x, baseline, rect);
}

// Fills `line` word by word and pushes it only when the next word does not fit; the last one is
// pushed after the loop. The tail of a cut word stays open for the words after it: if four
// characters fit, "abcdefghi j" gives "abcd", "efgh" and "i j".
std::vector<std::string> wrap(const tooltip::Lettering& lettering, std::string_view text, float width) {
    const auto fits = [&](std::string_view s) { return lettering.width(s, 1.0f) <= width; };
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::string line;
    bool started = false;  // `line` holds a word (an empty one between two blanks, too)
    for (std::size_t at = 0;;) {
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        std::string_view word = text.substr(at, blank - at);
        // The joined line is measured whole, since kerning can make its width differ from the sum
        // of its parts.
        if (started && fits(line + ' ' + std::string(word))) {
            line += ' ';
            line += word;
        } else {
            if (started) lines.push_back(std::exchange(line, {}));
            // A word too wide for a line of its own is cut, at least one character a line.
            while (!fits(word) && common::utf8::next_boundary(word, 0) < word.size()) {
                // The cut starts past the first character whether or not that fits, so each pass
                // shortens `word` and the loop ends.
                std::size_t cut = common::utf8::next_boundary(word, 0);
                while (cut < word.size()) {
                    const std::size_t next = common::utf8::next_boundary(word, cut);
                    if (!fits(word.substr(0, next))) break;
                    cut = next;
                }
                lines.emplace_back(word.substr(0, cut));
                word.remove_prefix(cut);
            }
            line = std::string(word);
            started = true;
        }
        if (blank == text.size()) break;
        at = blank + 1;
    }
    lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> wrap_at_most(const tooltip::Lettering& lettering, std::string_view text, float width,
                                      std::size_t most) {
    most = std::max<std::size_t>(most, 1);
    // Three lines of width 200 give a limit of 300 bytes; a negative width counts as 0.
    const std::size_t budget = common::utf8::prefix_length(
        text, common::saturating_cast<std::size_t>(static_cast<float>(most) * std::max(width, 0.0f) / 2));
    std::vector<std::string> lines = wrap(lettering, text.substr(0, budget), width);
    // Both tests are needed: few enough lines may still come from a text the budget cut short.
    if (lines.size() <= most && budget == text.size()) return lines;
    lines.resize(most);
    constexpr std::string_view MORE = "\u2026";
    std::string& last = lines.back();
    // Whole characters are dropped until the rest fits together with the ellipsis. Where even the
    // ellipsis alone is too wide, the line empties and gets it anyway.
    while (!last.empty() && lettering.width(last + std::string(MORE), 1.0f) > width) {
        last.resize(common::utf8::prev_boundary(last, last.size()));
    }
    last += MORE;
    return lines;
}

void button(const tooltip::Lettering& lettering, core::PixmapMut pixmap, std::string_view text,
            const core::Rect& rect, bool hovered, bool primary, const core::Transform& transform) {
    const Theme colours = theme::CURRENT;
    const float scale = theme::scale_of(transform);
    if (primary) fill_rounded(pixmap, rect, colours.accent, transform);
    if (hovered) fill_rounded(pixmap, rect, colours.hover, transform);
    outline_in(pixmap, rect, colours.border, transform, 1.0f / scale);
    // Measured at the transform's scale, where wrap uses scale 1, so that the centring matches the
    // width as drawn. A label 30 wide on a 72 wide button at x = 100 starts at 121.
    const float w = lettering.width(text, scale);
    label(lettering, pixmap, text, rect, rect.x + rect.w / 2.0f - w / 2.0f, colours.text, transform);
}

std::array<core::Rect, 2> buttons(const core::Rect& dialog) noexcept {
    // 32 is the button's height of 22 and a margin of 10; below, 82 is 72 + 10 and 160 is 72 + 6 +
    // 72 + 10. A change to BUTTON_W or BUTTON_H must change these numbers too.
    const float y = dialog.y + dialog.h - 32;
    return {core::Rect{dialog.x + dialog.w - 160, y, BUTTON_W, BUTTON_H},
            core::Rect{dialog.x + dialog.w - 82, y, BUTTON_W, BUTTON_H}};
}

std::optional<std::size_t> button_at(const core::Rect& dialog, float px, float py) noexcept {
    const auto row = buttons(dialog);
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i].contains(px, py)) return i;
    }
    return std::nullopt;
}

Reply hover(std::optional<std::size_t>& hovered, const core::Rect& dialog, float px, float py) {
    const auto now = button_at(dialog, px, py);
    if (now == hovered) return Reply::ignored();
    const auto before = std::exchange(hovered, now);
    const auto row = buttons(dialog);
    std::vector<core::Rect> rects;
    // The two differ here, so at least one is set: moving off a button gives one rectangle,
    // crossing from one button to the other gives two.
    for (const auto& b : {before, now}) {
        if (b) rects.push_back(row[*b]);
    }
    return Reply::redraw(std::move(rects));
}

core::Cursor cursor(const core::Rect& dialog, float px, float py) noexcept {
    return button_at(dialog, px, py) ? core::Cursor::Hand : core::Cursor::Default;
}

std::optional<core::Rect> opaque(const core::Rect& dialog) noexcept {
    if (dialog.w > 6 && dialog.h > 6)
        return core::Rect{dialog.x + 3, dialog.y + 3, dialog.w - 6, dialog.h - 6};
    return std::nullopt;
}

void frame(core::PixmapMut pixmap, const core::Rect& dialog, const core::Transform& transform) {
    const Theme colours = theme::CURRENT;
    fill_rounded(pixmap, dialog, colours.fill, transform);
    outline_in(pixmap, dialog, colours.border, transform, 1.0f / theme::scale_of(transform));
}

void draw_buttons(const tooltip::Lettering& lettering, core::PixmapMut pixmap, const core::Rect& dialog,
                  std::string_view primary_label, std::optional<std::size_t> hovered,
                  const core::Transform& transform) {
    const auto row = buttons(dialog);
    // An empty `hovered` equals neither index, so neither button gets the wash.
    button(lettering, pixmap, "Cancel", row[CANCEL], hovered == CANCEL, false, transform);
    button(lettering, pixmap, primary_label, row[PRIMARY], hovered == PRIMARY, true, transform);
}

}  // namespace loomwright::dialog

namespace loomwright {

// Members are initialised in the order the class declares them, so message_ and lettering_ must
// stay declared before lines_, which reads both. The wrap takes message_ because the parameter has
// been moved from by then.
Confirm::Confirm(core::Rect rect, std::string message, std::string confirm_label, OnConfirm on_confirm)
    : message_(std::move(message)),
      confirm_label_(std::move(confirm_label)),
      on_confirm_(std::move(on_confirm)),
      lettering_(tooltip::Lettering::shared()),
      lines_(dialog::wrap(lettering_, message_, rect.w - 20)),
      rect_(rect) {
    // An empty message wraps to no lines; one blank line keeps size() − 1 from wrapping round to a
    // huge number.
    if (lines_.empty()) lines_.emplace_back();
    const float extra = static_cast<float>(lines_.size() - 1) * LINE_H;
    // Three lines add 30: the top moves up by 15 and the height grows by 30. From y = 10 the top
    // stops at 2 instead of −5, and the remaining growth goes below.
    if (extra > 0)
        rect_ = core::Rect{rect.x, std::max(std::round(rect.y - extra / 2), 2.0f), rect.w, rect.h + extra};
}

void Confirm::draw(core::PixmapMut& pixmap, const core::Transform& transform) const {
    dialog::frame(pixmap, rect_, transform);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // The inset of 10 a side matches the width less 20 that the constructor wrapped to; a
        // narrower rectangle would clip full lines. Lines step by 15 but are 18 high, so
        // neighbouring clips overlap by 3.
        const core::Rect line{rect_.x + 10, rect_.y + 10 + static_cast<float>(i) * LINE_H, rect_.w - 20, 18};
        dialog::label(lettering_, pixmap, lines_[i], line, line.x, theme::CURRENT.text, transform);
    }
    dialog::draw_buttons(lettering_, pixmap, rect_, confirm_label_, hovered_, transform);
}

core::Cursor Confirm::cursor(float x, float y) const { return dialog::cursor(rect_, x, y); }

std::optional<core::Rect> Confirm::opaque() const { return dialog::opaque(rect_); }

Reply Confirm::confirm(EditorState& state) {
    // Calling an empty std::function would throw, so a dialog without an action answers Ignored.
    if (!on_confirm_) return Reply::ignored();
    return on_confirm_(state);
}

Reply Confirm::input(const core::RawEvent& event, EditorState& state) {
    const auto& v = event.kind.v;
    if (const auto* down = std::get_if<core::RawKind::Down>(&v)) {
        const auto b = dialog::button_at(rect_, down->pos.x, down->pos.y);
        if (b == dialog::CANCEL) return Reply::close();
        if (b == dialog::PRIMARY) return confirm(state);
        return Reply::handled();
    }
    if (const auto* mv = std::get_if<core::RawKind::Move>(&v)) {
        return dialog::hover(hovered_, rect_, mv->pos.x, mv->pos.y);
    }
    if (const auto* k = std::get_if<core::RawKind::Key>(&v)) {
        // Only the press confirms, so releasing Enter does not run the action a second time.
        if (k->pressed && k->key.kind == core::Key::Kind::Enter) return confirm(state);
    }
    return Reply::ignored();
}

}  // namespace loomwright
