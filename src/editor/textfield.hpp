#pragma once
// The toolkit's single-line text entry.
//
// A TextField is a panel opened on its own (the preset browser's rename
// fields) or embedded in another panel (the save-as dialog's name, the
// browser's search field), which forwards input and polls to it. It keeps at
// most 64 characters with a caret and a selection, scrolls sideways to keep
// the caret in sight, and hands its text to the submit callback on Enter.
//
// Positions are characters (Unicode scalar values), never bytes; the text is
// UTF-8 and always well-formed (ill-formed bytes of a given text become
// U+FFFD). Two optional host services of the editor state extend it: the
// preset session's PromptHost, to which the field hands its editing (the
// host asks the user and answers later), and the state's Clipboard, which
// ctrl + V or primary + V pastes from. Without them the field edits locally
// and the paste key does nothing.
//
// It lives with the editor state because it reads those two services from
// it. Main thread only.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/geom.hpp"
#include "core/input.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/prompt.hpp"
#include "toolkit/tooltip.hpp"

namespace loomwright_editor {

namespace core = loomwright_core;
namespace toolkit = loomwright;

class TextField : public toolkit::Panel {
public:
    // Called with a copy of the text on Enter and when a prompt answers with
    // a text; its reply is passed on. May be called any number of times.
    using OnSubmit = std::function<toolkit::Reply(std::string text, EditorState& state)>;

    // The most characters an edit leaves.
    static constexpr std::size_t MAX = 64;
    // What a field is labelled for a prompt host until its owner says otherwise.
    static constexpr std::string_view DEFAULT_LABEL = "Name";

    // A field holding `text` (kept as given, even beyond 64 characters,
    // until an edit), all of it selected (anchor 0, caret at the end), label
    // "Name", no prompt, scroll 0, measured at scale 1 until first drawn,
    // with the thread's shared lettering.
    TextField(core::Rect rect, std::string text, OnSubmit on_submit);
    TextField(core::Rect rect, std::string text, OnSubmit on_submit, toolkit::tooltip::Lettering lettering);

    const std::string& text() const noexcept { return text_; }
    // The text shown by a prompt host; the field never draws it.
    const std::string& label() const noexcept { return label_; }
    void set_label(std::string label) { label_ = std::move(label); }
    // Owners that lay the field out move it.
    void set_rect(const core::Rect& rect) noexcept { rect_ = rect; }
    // The caret and the other end of the selection, in characters.
    std::size_t caret() const noexcept { return cursor_; }
    std::size_t anchor() const noexcept { return anchor_; }
    // The selection's ends, lower first; empty when equal.
    std::pair<std::size_t, std::size_t> selection() const noexcept;
    // Horizontal scroll in logical units, at least 0.
    float scroll() const noexcept { return scroll_; }
    // The scale the field last measured at.
    float scale() const noexcept { return scale_; }
    bool dragging() const noexcept { return dragging_; }
    // Asked a prompt host once: from then on typed text goes to the host.
    bool prompted() const noexcept { return prompted_; }
    // A prompt is out and not answered yet.
    bool awaiting_answer() const noexcept { return prompt_.has_value(); }

    // The first 64 characters of `text`; all selected, scroll 0.
    void set_text(std::string_view text);
    // The number of characters of a text.
    static std::size_t len(std::string_view text) noexcept;
    // Where the caret stands before character i (after the last when i is
    // larger), in logical units from the text's start, at size 11 and the
    // field's scale: the width of the first i characters for text drawn in
    // stored order; in a line with text read right to left, the place the
    // line draws that boundary at (Text::carets). Positions stay logical:
    // the arrows, Backspace and the selection count characters in stored
    // order.
    float x_of(std::size_t i) const;
    // The width of the whole text.
    float text_width() const;
    // The character boundary nearest to logical x of the pointer: the i
    // minimising |x_of(i) − (x − (rect.x + 6) + scroll)|, the lowest on a tie.
    std::size_t nearest(float x) const;
    // Removes a non-empty selection, caret and anchor to its start; whether
    // anything went.
    bool delete_selection();
    // Types one character at the caret over the selection. Control
    // characters (below 32, 127 to 159) are ignored, and so is any character
    // while the text is full and nothing is selected.
    void insert(char32_t c);
    // Replaces the selection by `text` trimmed of Unicode white space at both
    // ends, control characters as blanks, as far as 64 characters allow; the
    // caret is then kept in view.
    void paste(std::string_view text);
    // Scrolls so the caret shows, and no further than the text's end allows.
    void keep_in_view();

    // With a prompt host in the preset session: the field becomes prompted
    // and, unless a prompt is out, asks the host for its text (label, current
    // text); true. Without one: false, nothing changes.
    bool ask(EditorState& state);
    // For containers polling their field: none without a prompt out, else
    // the prompt's answer; an answer other than pending drops the prompt.
    std::optional<toolkit::PromptAnswer> take_answer();

    // ---- Panel ---------------------------------------------------------------
    core::Rect rect() const override { return rect_; }
    // Background (Theme::fill), the selection (Theme::accent: one stretch,
    // or one for each direction it crosses), the text and a
    // caret one physical pixel wide on a pixel edge (Theme::text), clipped to
    // 5 units inside the left and right edges, the outline (Theme::border)
    // last. A new scale re-measures and keeps the caret in view first.
    void draw(core::PixmapMut& pixmap, const core::Transform& transform) const override;
    // The text cursor anywhere.
    core::Cursor cursor(float x, float y) const override;
    toolkit::Reply input(const core::RawEvent& event, EditorState& state) override;
    // Typed text and keys until a prompt host is asked; from then on the
    // keyboard stays with the host's prompt.
    bool takes_keys() const override { return !prompted_; }
    bool takes_text() const override { return !prompted_; }
    // Asks the prompt host (again, once an answer did not close the field)
    // and takes its answer: a cancel closes the field, a text is set and
    // submitted, the submit's Close, Open or Replace passed on, anything
    // else answered Handled.
    toolkit::Reply poll(EditorState& state) override;

private:
    std::size_t count() const noexcept { return chars_; }
    std::size_t offset(std::size_t index) const noexcept;
    void edited();
    void move_to(std::size_t index, bool extend) noexcept;
    void erase(std::size_t from, std::size_t to);
    // The caret of every boundary and the text's width at the current
    // scale, measured once per text and scale.
    const std::vector<float>& carets() const;
    void rescale(float scale) const;
    void follow_caret() const;
    toolkit::Reply key(const core::RawKind::Key& key, EditorState& state);
    toolkit::Reply submit(EditorState& state);

    std::string text_;
    std::string label_;
    toolkit::tooltip::Lettering lettering_;
    OnSubmit on_submit_;
    core::Rect rect_;
    std::size_t cursor_ = 0;
    std::size_t anchor_ = 0;
    std::size_t chars_ = 0;
    std::optional<toolkit::Prompt> prompt_;
    // Drawing at a new scale re-measures and re-scrolls, under the shared
    // borrow a draw runs in.
    mutable float scroll_ = 0;
    mutable float scale_ = 1;
    mutable std::vector<float> carets_;
    mutable float width_ = 0;
    mutable bool widths_valid_ = false;
    mutable std::vector<std::pair<float, float>> spans_;  // the selection's, reused by every draw
    bool dragging_ = false;
    bool prompted_ = false;
};

}  // namespace loomwright_editor
