/*
 * Edits one line of text through keys, paste, pointer or a host's prompt, and draws it. Text edits
 * end in one routine that recounts characters, pulls caret and anchor into range and marks the
 * measured caret positions stale; they are measured again when next asked for. Pointer hits,
 * scrolling and drawing read those same positions, so they agree on where each boundary lies. The
 * host path works by repeated polling: one poll asks, later ones look for the answer, and a text
 * answer goes through the same submit step as Enter.
 */
#include "editor/textfield.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "core/canvas.hpp"
#include "editor/state.hpp"
#include "toolkit/dialog.hpp"
#include "toolkit/theme.hpp"

namespace loomwright_editor {

namespace utf8 = common::utf8;
using toolkit::PromptAnswer;
using toolkit::PromptHost;
using toolkit::Reply;
using toolkit::Theme;
namespace dialog = toolkit::dialog;
namespace theme = toolkit::theme;
namespace tooltip = toolkit::tooltip;

namespace {

// The text as well-formed UTF-8 (it usually is already).
std::string well_formed(std::string text) {
    // Ill-formed bytes are replaced here, before text is stored, because the counting and offset
    // code works on whole characters.
    if (utf8::is_valid(text)) return text;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return utf8::decode_lossy(std::span<const std::uint8_t>(bytes, text.size()));
}

// Covers 0 to 31 and 127 to 159, so tab (9) and newline (10) count, while a space (32) does not.
bool is_control(char32_t c) noexcept { return c < 32 || (c >= 127 && c < 160); }

// Close, Open and Replace end a field's turn; a poll passes them on.
bool ends_turn(const Reply& reply) noexcept {
    const Reply::Kind k = reply.kind();
    return k == Reply::Kind::Close || k == Reply::Kind::Open || k == Reply::Kind::Replace;
}

}  // namespace

TextField::TextField(core::Rect rect, std::string text, OnSubmit on_submit)
    : TextField(rect, std::move(text), std::move(on_submit), tooltip::Lettering::shared()) {}

TextField::TextField(core::Rect rect, std::string text, OnSubmit on_submit, tooltip::Lettering lettering)
    : text_(well_formed(std::move(text))),
      label_(DEFAULT_LABEL),
      lettering_(std::move(lettering)),
      on_submit_(std::move(on_submit)),
      rect_(rect) {
    chars_ = utf8::count(text_);
    // With anchor_ left at 0, this selects the whole text, so the first typed character replaces
    // it.
    cursor_ = chars_;
}

// A selection made leftwards has its anchor above the caret: anchor 7 and caret 3 give {3, 7}.
std::pair<std::size_t, std::size_t> TextField::selection() const noexcept {
    return {std::min(anchor_, cursor_), std::max(anchor_, cursor_)};
}

std::size_t TextField::len(std::string_view text) noexcept { return utf8::count(text); }

// Bridges character positions and the byte positions std::string needs: in "aéb", index 2 is byte
// 3 because é takes two bytes.
std::size_t TextField::offset(std::size_t index) const noexcept { return utf8::offset_of(text_, index); }

// Must follow each change to text_. Without it chars_ would hold the old count and carets() would
// return positions for the old text.
void TextField::edited() {
    chars_ = utf8::count(text_);
    cursor_ = std::min(cursor_, chars_);
    anchor_ = std::min(anchor_, chars_);
    widths_valid_ = false;
}

void TextField::set_text(std::string_view text) {
    const std::string repaired = well_formed(std::string(text));
    // The repair comes before the cut, so the limit counts the characters that are really stored.
    text_.assign(repaired, 0, utf8::offset_of(repaired, MAX));
    edited();
    // Set after edited(), which has just recounted chars_ for the new text.
    cursor_ = chars_;
    anchor_ = 0;
    scroll_ = 0;
}

// Fills the cache on demand. Both measurements are taken together and share one validity flag, so
// they describe the same text and scale. The width is kept apart from the last caret, which need
// not be the right end when text runs right to left.
const std::vector<float>& TextField::carets() const {
    if (widths_valid_) return carets_;
    lettering_.with_cache([&](loomwright_text::Text& cache) {
        cache.carets(*lettering_.face, text_, tooltip::TEXT_SIZE, scale_, carets_);
        width_ = cache.width(*lettering_.face, text_, tooltip::TEXT_SIZE, scale_);
    });
    widths_valid_ = true;
    return carets_;
}

float TextField::x_of(std::size_t i) const {
    const std::vector<float>& w = carets();
    // Relies on at least one boundary being present, even for empty text; otherwise size() - 1
    // would wrap around.
    return w[std::min(i, w.size() - 1)];
}

float TextField::text_width() const {
    (void)carets();
    return width_;
}

// Undoes the 6-unit inset and the scroll: with rect_.x 10, scroll 20 and pointer 46, the target is
// 46 - 16 + 20 = 50. Every boundary is checked because positions need not rise with the index in
// right-to-left text. With boundaries at 44 and 56, the strict comparison keeps the lower index.
std::size_t TextField::nearest(float x) const {
    const std::vector<float>& w = carets();
    const float target = x - (rect_.x + 6) + scroll_;
    std::size_t best = 0;
    float best_distance = std::fabs(w[0] - target);
    for (std::size_t i = 1; i < w.size(); ++i) {
        const float d = std::fabs(w[i] - target);
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// Moves the scroll as little as needed. In a field 112 wide, 100 units are visible, so a caret at
// 130 moves scroll 0 to 30. If deleting then leaves text and caret at 110, the caret is still in
// range, but the final clamp lowers the scroll to 10.
void TextField::follow_caret() const {
    const float visible = rect_.w - 12;
    const float cx = x_of(cursor_);
    if (scroll_ > cx) {
        scroll_ = cx;
    } else if (cx > scroll_ + visible) {
        scroll_ = cx - visible;
    }
    // No empty space at the right while the text is longer than the field.
    scroll_ = std::max(std::min(scroll_, std::max(text_width() - visible, 0.0f)), 0.0f);
}

void TextField::keep_in_view() { follow_caret(); }

void TextField::rescale(float scale) const {
    // Written as a negation so that a NaN scale also returns here and keeps the last usable
    // measurements.
    if (!(std::fabs(scale - scale_) > std::numeric_limits<float>::epsilon())) return;
    scale_ = scale;
    widths_valid_ = false;
    follow_caret();
}

void TextField::erase(std::size_t from, std::size_t to) {
    const std::size_t a = offset(from);
    // Both offsets are taken while the text is still whole; the second would be wrong once bytes
    // had gone.
    text_.erase(a, offset(to) - a);
    cursor_ = anchor_ = from;
    edited();
}

bool TextField::delete_selection() {
    const auto [lo, hi] = selection();
    if (lo == hi) return false;
    erase(lo, hi);
    return true;
}

void TextField::insert(char32_t c) {
    if (is_control(c)) return;
    // A selection lets typing go on in a full text, since its removal makes room.
    if (anchor_ == cursor_ && count() >= MAX) return;
    delete_selection();
    std::string bytes;
    utf8::append(bytes, c);
    // The offset is looked up after the selection has gone, as that moves the caret and shortens
    // the text.
    text_.insert(offset(cursor_), bytes);
    edited();
    cursor_ = anchor_ = cursor_ + 1;
}

void TextField::paste(std::string_view text) {
    delete_selection();
    const std::string_view trimmed = utf8::trim(text);
    std::string bytes;
    std::size_t added = 0;
    // count() stays at the value left by the deletion until edited() runs, so added tracks the new
    // characters. With 50 left, at most 14 are taken. A blank-only paste still removes the
    // selection.
    for (std::size_t at = 0; at < trimmed.size() && count() + added < MAX; ++added) {
        const char32_t c = utf8::decode(trimmed, at);
        utf8::append(bytes, is_control(c) ? U' ' : c);
    }
    text_.insert(offset(cursor_), bytes);
    edited();
    cursor_ = anchor_ = cursor_ + added;
    follow_caret();
}

void TextField::move_to(std::size_t index, bool extend) noexcept {
    cursor_ = std::min(index, chars_);
    // Leaving the anchor in place is what grows or shrinks a selection; otherwise it collapses
    // onto the caret.
    if (!extend) anchor_ = cursor_;
}

bool TextField::ask(EditorState& state) {
    const std::shared_ptr<PromptHost>& host = state.preset_state.prompt;
    if (!host) return false;
    prompted_ = true;
    // Polls repeat, so a prompt already out is kept rather than asked again.
    if (!prompt_) prompt_ = host->ask(label_, text_);
    return true;
}

std::optional<PromptAnswer> TextField::take_answer() {
    if (!prompt_) return std::nullopt;
    PromptAnswer answer = prompt_->answer();
    // Dropping the finished prompt lets the next ask() open a new one; a pending one must stay to
    // be read later.
    if (!answer.is_pending()) prompt_.reset();
    return answer;
}

Reply TextField::submit(EditorState& state) {
    if (!on_submit_) return Reply::ignored();
    return on_submit_(text_, state);
}

Reply TextField::poll(EditorState& state) {
    if (!ask(state)) return Reply::ignored();
    std::optional<PromptAnswer> answer = take_answer();
    if (!answer || answer->is_pending()) return Reply::ignored();
    if (answer->kind == PromptAnswer::Kind::Cancelled) return Reply::close();
    set_text(answer->text);
    Reply reply = submit(state);
    // Other replies become Handled and leave the field open, so the next poll asks again with the
    // text just set.
    if (ends_turn(reply)) return reply;
    return Reply::handled();
}

void TextField::draw(core::PixmapMut& pixmap, const core::Transform& transform) const {
    const float s = theme::scale_of(transform);
    // Comes before the text's start is worked out below, because a new scale can change scroll_.
    rescale(s);
    const Theme colours = theme::CURRENT;
    // The whole rectangle is filled, so the translucent outline blends over
    // the fill on the outermost ring of pixels, never over what lies below.
    dialog::fill_rounded(pixmap, rect_, colours.fill, transform);
    const theme::Outline outline(rect_, transform);

    const loomwright_text::LineMetrics m = lettering_.metrics();
    const float line_h = m.ascent - m.descent;
    const float top = rect_.y + rect_.h / 2 - line_h / 2;
    const float tx = rect_.x + 6 - scroll_;
    const float left = rect_.x + 5;
    const float right = rect_.x + rect_.w - 5;

    const auto [lo, hi] = selection();
    if (lo != hi) {
        lettering_.with_cache([&](loomwright_text::Text& cache) {
            cache.spans(*lettering_.face, text_, tooltip::TEXT_SIZE, scale_, lo, hi, spans_);
        });
        for (const auto& [from, to] : spans_) {
            const float x0 = std::max(left, tx + from);
            const float x1 = std::min(right, tx + to);
            if (x1 > x0) {
                core::fill_rect(pixmap, core::Rect{x0, top, x1 - x0, line_h},
                                core::Paint::solid(colours.accent), transform);
            }
        }
    }
    lettering_.draw(pixmap, text_, colours.text, transform, tx, top + m.ascent,
                    core::Rect{left, rect_.y, right - left, rect_.h});
    // The caret sits on a physical pixel's edge and is one pixel wide.
    const float caret = std::round((tx + x_of(cursor_)) * s) / s;
    if (left <= caret && caret <= right) {
        core::fill_rect(pixmap, core::Rect{caret, top, 1 / s, line_h}, core::Paint::solid(colours.text),
                        transform);
    }
    outline.stroke(pixmap, colours.border);
}

core::Cursor TextField::cursor(float, float) const { return core::Cursor::Text; }

Reply TextField::input(const core::RawEvent& event, EditorState& state) {
    const auto& v = event.kind.v;
    if (const auto* down = std::get_if<core::RawKind::Down>(&v)) {
        // The owner routes presses here; the field does not test the point.
        move_to(nearest(down->pos.x), down->mods.shift);
        dragging_ = true;
        return Reply::handled();
    }
    if (const auto* mv = std::get_if<core::RawKind::Move>(&v)) {
        if (!dragging_) return Reply::ignored();
        // Dragging past an edge picks a boundary out of sight, and follow_caret() then scrolls
        // towards it.
        move_to(nearest(mv->pos.x), true);
        follow_caret();
        return Reply::redraw({rect_});
    }
    if (std::holds_alternative<core::RawKind::Up>(v)) {
        dragging_ = false;
        return Reply::ignored();
    }
    if (const auto* k = std::get_if<core::RawKind::Key>(&v)) return key(*k, state);
    return Reply::ignored();
}

Reply TextField::key(const core::RawKind::Key& k, EditorState& state) {
    if (!k.pressed) return Reply::ignored();
    using K = core::Key::Kind;
    const core::Modifiers& mods = k.mods;
    const bool command = mods.ctrl || mods.primary;
    const auto [lo, hi] = selection();
    switch (k.key.kind) {
        case K::Char: {
            const char32_t c = k.key.ch;
            // Select all needs primary; ctrl alone with A falls to the command branch and is
            // ignored.
            if ((c == U'a' || c == U'A') && mods.primary) {
                anchor_ = 0;
                cursor_ = count();
            } else if ((c == U'v' || c == U'V') && command) {
                std::optional<std::string> pasted;
                if (state.clipboard) pasted = state.clipboard->text();
                // Returns before paste(), so an empty clipboard leaves the selection intact.
                if (!pasted || pasted->empty()) return Reply::ignored();
                paste(*pasted);
            } else if (command) {
                return Reply::ignored();
            } else {
                insert(c);
            }
            break;
        }
        case K::Enter: return submit(state);
        case K::Backspace:
            // The selection goes first, and a neighbouring character is erased only if there was
            // none. The test against 0 keeps the unsigned subtraction from wrapping.
            if (!delete_selection() && cursor_ > 0) erase(cursor_ - 1, cursor_);
            break;
        case K::Delete:
            if (!delete_selection() && cursor_ < count()) erase(cursor_, cursor_ + 1);
            break;
        case K::Home:
        case K::ArrowUp: move_to(0, mods.shift); break;
        case K::End:
        case K::ArrowDown: move_to(count(), mods.shift); break;
        case K::ArrowLeft:
            if (mods.shift || lo == hi) {
                move_to(cursor_ > 0 ? cursor_ - 1 : 0, mods.shift);
            } else {
                // Without shift an arrow collapses a selection to its near end: with 3 to 7
                // selected, left goes to 3 and right to 7.
                move_to(lo, false);
            }
            break;
        case K::ArrowRight:
            if (mods.shift || lo == hi) {
                // Needs no test at the end of the text, since move_to() limits the index.
                move_to(cursor_ + 1, mods.shift);
            } else {
                move_to(hi, false);
            }
            break;
        default: return Reply::ignored();
    }
    // Cases that break out of the switch meet here, so one call keeps the caret in sight after
    // edits and moves alike.
    follow_caret();
    return Reply::handled();
}

}  // namespace loomwright_editor
