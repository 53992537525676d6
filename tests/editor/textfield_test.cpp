/*
 * Drives a text field with raw input events and direct calls, then checks its text, caret, anchor,
 * scroll offset and painted pixels. FieldRig owns the field together with the editor state passed
 * along with its events, and collects what the field submits. Tests place FakeClipboard or
 * FakeHost in that state to supply pasted text or answers to a prompt. Positions count characters,
 * not bytes. A new field starts with its whole text selected, so a test that needs a bare caret
 * first collapses the selection, as to_end does.
 */
#include "editor/textfield.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "panel_fixture.hpp"
#include "toolkit/pixels.hpp"
#include "toolkit/theme.hpp"

namespace {

using namespace panel_test;
using toolkit_test::Canvas;
using K = core::Key::Kind;

// The drawing tests take their expected colours from this default theme, so they hold only while
// the field paints with the same values.
const Theme THEME;

// n counts pieces, not characters or bytes: repeat("ab", 40) is 80 characters, and repeat("ü", 70)
// is 70 characters in 140 bytes.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// A field with its submits recorded.
struct FieldRig {
    // The callback captures this, so a rig must stay where it was built: a copied or moved field
    // would still report to the old rig. With the default rect the text begins at x = 16, six
    // units inside the left edge.
    explicit FieldRig(std::string text = "", core::Rect rect = {10, 10, 120, 20})
        : field(rect, std::move(text), [this](std::string submitted, EditorState&) {
              submits.push_back(std::move(submitted));
              return answer == Reply::Kind::Close ? Reply::close() : Reply::handled();
          }) {}

    // Passes the rig's own state, so a clipboard or prompt host put into rig.state takes effect
    // from the next event.
    Reply send(const core::RawEvent& e) { return field.input(e, rig.state); }
    // Collapses the selection to the end, as a user pressing End does.
    void to_end() { send(raw::named(K::End)); }

    Rig rig;
    std::vector<std::string> submits;
    // Read at the time of each submit, so a test can change the outcome between two submits. Any
    // value but Close gives a handled reply.
    Reply::Kind answer = Reply::Kind::Handled;
    // Declared last: it is built after, and destroyed before, the members its callback uses.
    TextField field;
};

// Separates a clipboard without text (nullopt) from one that holds an empty string. Reading does
// not use the text up.
class FakeClipboard : public Clipboard {
public:
    explicit FakeClipboard(std::optional<std::string> held) : held_(std::move(held)) {}
    std::optional<std::string> text() override { return held_; }

private:
    std::optional<std::string> held_;
};

// Plays the host's side of a prompt: ask hands out a Prompt that shares its slot with this object,
// and reply later writes the answer there. A new ask replaces slot and alive, so both refer to the
// latest question.
class FakeHost : public PromptHost {
public:
    Prompt ask(std::string_view label, std::string_view current) override {
        asked.emplace_back(label, current);
        slot = Prompt::make_slot();
        // The local pointer ends with the call, which leaves the returned Prompt as the only
        // owner. The weak pointer therefore expires exactly when the prompt lets the object go.
        auto keep = std::make_shared<int>(0);
        alive = keep;
        return Prompt(slot, keep);
    }
    // Call it only after ask has made the slot. The write handle is a temporary that ends with
    // this statement; if it were kept, the slot would count as busy and the field's next look at
    // it would throw.
    void reply(PromptAnswer answer) { *slot.write() = std::move(answer); }

    std::vector<std::pair<std::string, std::string>> asked;
    Prompt::Slot slot;
    std::weak_ptr<int> alive;  // the object the host attached to its prompt
};

// ---- text and limits -----------------------------------------------------------------

TEST(TextFieldText, StartsWithEverythingSelected) {
    FieldRig t("Warm Pad");
    EXPECT_EQ(t.field.text(), "Warm Pad");
    // "Warm Pad" has eight characters: the caret is at the end and the anchor at the start, so the
    // first character typed replaces the name.
    EXPECT_EQ(t.field.caret(), 8u);
    EXPECT_EQ(t.field.anchor(), 0u);
    EXPECT_EQ(t.field.label(), "Name");
    EXPECT_TRUE(t.field.takes_text());
    EXPECT_EQ(t.field.cursor(0, 0), core::Cursor::Text);
    EXPECT_EQ(t.field.opaque(), std::nullopt);
    EXPECT_FLOAT_EQ(t.field.scale(), 1);
}

TEST(TextFieldText, CountsCharactersNotBytes) {
    // Eight characters in 14 bytes: ü and ß take two bytes each, 日 and 本 three each.
    EXPECT_EQ(TextField::len("Grüße 日本"), 8u);
    EXPECT_EQ(TextField::len(""), 0u);
    FieldRig t;
    t.field.set_text(repeat("ü", 70));
    EXPECT_EQ(TextField::len(t.field.text()), 64u) << "cut at 64 characters";
    EXPECT_EQ(t.field.text().size(), 128u) << "on a character boundary";
    EXPECT_EQ(t.field.caret(), 64u);
    // set_text selects the new text whole, as construction does, and the caret counts the 64
    // characters that were kept, not the 70 given.
    EXPECT_EQ(t.field.anchor(), 0u);
    // Ill-formed bytes become U+FFFD, one character each.
    t.field.set_text(
        "a\xFF"
        "b");
    // The literals are split because a hex escape takes in every hex digit that follows, so the
    // letter b would become part of the number.
    EXPECT_EQ(t.field.text(),
              "a\xEF\xBF\xBD"
              "b");
}

// Whether a character fits is judged after the selection is taken away: with 64 of 64 used, a bare
// caret has no room, but with all 64 selected the one typed character fits. The refused key is
// still reported as handled.
TEST(TextFieldText, TheLimitHoldsForTypingButOverASelectionTheTextIsReplaced) {
    FieldRig t(repeat("日", 64));
    t.to_end();
    EXPECT_EQ(t.send(raw::ch(U'x')).kind(), Reply::Kind::Handled);
    EXPECT_EQ(t.field.text(), repeat("日", 64)) << "full: the character is refused";
    t.send(raw::ch(U'a', raw::CTRL));
    t.send(raw::ch(U'é'));
    EXPECT_EQ(t.field.text(), "é") << "typed over the whole selection";
    EXPECT_EQ(t.field.caret(), 1u);
    EXPECT_EQ(t.field.anchor(), 1u);
}

TEST(TextFieldText, ControlCharactersAreNotTyped) {
    FieldRig t;
    // These include the upper ends of the control ranges, 0x1F and 0x9F, and 0x7F alone. The
    // characters inserted below are the nearest neighbours that must pass, 0x7E and 0xA0.
    for (const char32_t c : {U'\x07', U'\x1F', U'\x7F', U'\x9F', U'\t', U'\n'}) t.field.insert(c);
    EXPECT_EQ(t.field.text(), "");
    t.field.insert(U'\u00A0');
    t.field.insert(U'~');
    EXPECT_EQ(t.field.text(), "\u00A0~") << "160 and 126 are characters";
}

// White space is dropped at both ends, including wide and no-break blanks, while a control
// character inside becomes a blank. The selection goes even when nothing is left to insert: blanks
// pasted over "old" leave an empty text.
TEST(TextFieldPaste, TrimsWhiteSpaceAndBlanksControlCharacters) {
    struct Case {
        const char* name;
        std::string before;
        std::string pasted;
        std::string after;
    };
    const Case cases[] = {
        {"outer blanks trimmed, the tab a blank", "", "\u00A0 foo\tbar \u3000", "foo bar"},
        {"over the selection", "old", "new", "new"},
        {"only blanks", "old", " \u2003\n", ""},
        {"a newline inside", "", "one\ntwo", "one two"},
        {"stops at 64 characters", "", repeat("ab", 40), repeat("ab", 32)},
        {"multi-byte up to the limit", "", repeat("ß", 70), repeat("ß", 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rig selects c.before whole, so the paste replaces it and leaves a collapsed caret
        // behind the inserted text.
        FieldRig t(c.before);
        t.field.paste(c.pasted);
        EXPECT_EQ(t.field.text(), c.after);
        EXPECT_EQ(t.field.caret(), TextField::len(c.after));
        EXPECT_EQ(t.field.anchor(), t.field.caret());
    }
    FieldRig t("Pad");
    t.to_end();
    t.send(raw::named(K::Home));
    t.field.paste(" Warm ");
    EXPECT_EQ(t.field.text(), "WarmPad") << "at the caret";
    EXPECT_EQ(t.field.caret(), 4u);
    // Only two places are left of 64, so a paste of six characters is cut to "ab" and not refused
    // as a whole.
    t.field.set_text(repeat("x", 62));
    t.to_end();
    t.field.paste("abcdef");
    EXPECT_EQ(t.field.text(), repeat("x", 62) + "ab");
}

// The key is ignored when there is nothing to read, and "old" stays selected through those
// attempts. That is why the last paste replaces it instead of adding to it.
TEST(TextFieldPaste, TheKeyReadsTheClipboard) {
    FieldRig t("old");
    EXPECT_EQ(t.send(raw::ch(U'v', raw::CTRL)).kind(), Reply::Kind::Ignored) << "no clipboard";
    t.rig.state.clipboard = std::make_shared<FakeClipboard>(std::nullopt);
    EXPECT_EQ(t.send(raw::ch(U'v', raw::CTRL)).kind(), Reply::Kind::Ignored) << "no text in it";
    t.rig.state.clipboard = std::make_shared<FakeClipboard>("");
    EXPECT_EQ(t.send(raw::ch(U'V', raw::CTRL)).kind(), Reply::Kind::Ignored) << "an empty text";
    EXPECT_EQ(t.field.text(), "old");
    t.rig.state.clipboard = std::make_shared<FakeClipboard>("\u00A0 foo\tbar \u3000");
    EXPECT_EQ(t.send(raw::ch(U'v', raw::CTRL_ONLY)).kind(), Reply::Kind::Handled) << "ctrl alone pastes too";
    EXPECT_EQ(t.field.text(), "foo bar");
}

// ---- keys ----------------------------------------------------------------------------

TEST(TextFieldKeys, CtrlASelectsAllAndAltATypes) {
    FieldRig t("Pad");
    t.to_end();
    EXPECT_EQ(t.send(raw::ch(U'a', raw::CTRL)).kind(), Reply::Kind::Handled);
    EXPECT_EQ(t.field.selection(), (std::pair<std::size_t, std::size_t>{0, 3}))
        << "ctrl and primary, as on X11";
    t.to_end();
    EXPECT_EQ(t.send(raw::ch(U'A', {true, false, true, true})).kind(), Reply::Kind::Handled);
    EXPECT_EQ(t.field.selection(), (std::pair<std::size_t, std::size_t>{0, 3})) << "with shift";
    t.to_end();
    // Select-all needs the primary modifier, while paste also accepts ctrl alone. An ignored
    // combination must not type its letter either, which the unchanged "Pad" shows.
    EXPECT_EQ(t.send(raw::ch(U'a', raw::CTRL_ONLY)).kind(), Reply::Kind::Ignored) << "ctrl without primary";
    EXPECT_EQ(t.send(raw::ch(U'z', raw::CTRL)).kind(), Reply::Kind::Ignored) << "another command key";
    EXPECT_EQ(t.field.text(), "Pad");
    EXPECT_EQ(t.send(raw::ch(U'a', raw::ALT)).kind(), Reply::Kind::Handled);
    EXPECT_EQ(t.field.text(), "Pada") << "Alt + A types the letter";
}

// The base text has five characters in eight bytes, so a step by bytes would split é or 日. For
// example, with the anchor at 4 and the caret at 2, Delete removes characters 2 and 3, "c日", and
// leaves "aée" with both positions at 2.
TEST(TextFieldKeys, EditAndMoveTheCaret) {
    struct Case {
        const char* name;
        std::size_t anchor, caret;  // before, in characters of "aéc日e"
        core::RawEvent key;
        std::string text;
        std::size_t anchor_after, caret_after;
    };
    const std::string base = "aéc日e";
    const Case cases[] = {
        {"backspace deletes the character before", 3, 3, raw::named(K::Backspace), "aé日e", 2, 2},
        {"backspace deletes a multi-byte character whole", 4, 4, raw::named(K::Backspace), "aéce", 3, 3},
        {"backspace at the start does nothing", 0, 0, raw::named(K::Backspace), base, 0, 0},
        {"backspace deletes the selection only", 1, 3, raw::named(K::Backspace), "a日e", 1, 1},
        {"delete deletes the character after", 1, 1, raw::named(K::Delete), "ac日e", 1, 1},
        {"delete at the end does nothing", 5, 5, raw::named(K::Delete), base, 5, 5},
        {"delete deletes the selection only", 4, 2, raw::named(K::Delete), "aée", 2, 2},
        {"home", 3, 3, raw::named(K::Home), base, 0, 0},
        {"arrow up is home", 3, 3, raw::named(K::ArrowUp), base, 0, 0},
        {"shift home extends", 3, 3, raw::named(K::Home, raw::SHIFT), base, 3, 0},
        {"end", 1, 1, raw::named(K::End), base, 5, 5},
        {"arrow down is end", 1, 1, raw::named(K::ArrowDown), base, 5, 5},
        {"shift end extends", 1, 1, raw::named(K::End, raw::SHIFT), base, 1, 5},
        {"left", 3, 3, raw::named(K::ArrowLeft), base, 2, 2},
        {"left at the start stays", 0, 0, raw::named(K::ArrowLeft), base, 0, 0},
        {"left collapses a selection to its start", 4, 1, raw::named(K::ArrowLeft), base, 1, 1},
        {"left collapses also when the caret is at the end", 1, 4, raw::named(K::ArrowLeft), base, 1, 1},
        {"shift left extends", 4, 3, raw::named(K::ArrowLeft, raw::SHIFT), base, 4, 2},
        {"right", 3, 3, raw::named(K::ArrowRight), base, 4, 4},
        {"right at the end stays", 5, 5, raw::named(K::ArrowRight), base, 5, 5},
        {"right collapses a selection to its end", 4, 1, raw::named(K::ArrowRight), base, 4, 4},
        {"shift right extends", 1, 3, raw::named(K::ArrowRight, raw::SHIFT), base, 1, 4},
        {"typing replaces the selection", 1, 4, raw::ch(U'Z'), "aZe", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldRig t(base);
        // Place the anchor with a movement, then the caret with shift.
        t.send(raw::named(K::Home));
        // For anchor 4 and caret 1, four plain steps set both to 4, then three shifted steps left
        // move only the caret.
        for (std::size_t i = 0; i < c.anchor; ++i) t.send(raw::named(K::ArrowRight));
        while (t.field.caret() > c.caret) t.send(raw::named(K::ArrowLeft, raw::SHIFT));
        while (t.field.caret() < c.caret) t.send(raw::named(K::ArrowRight, raw::SHIFT));
        // A failed set-up ends the whole test, not just this case, since the results after the key
        // would mean nothing.
        ASSERT_EQ(t.field.anchor(), c.anchor);
        ASSERT_EQ(t.field.caret(), c.caret);
        // Keys that change nothing are handled too, such as Backspace at the start or Right at the
        // end.
        EXPECT_EQ(t.send(c.key).kind(), Reply::Kind::Handled);
        EXPECT_EQ(t.field.text(), c.text);
        EXPECT_EQ(t.field.anchor(), c.anchor_after);
        EXPECT_EQ(t.field.caret(), c.caret_after);
    }
}

// Submitting neither clears the text nor replaces the selection, so a second Enter sends the same
// "Bass". The callback's reply becomes the reply to the key.
TEST(TextFieldKeys, EnterSubmitsACopyAndPassesTheReplyOn) {
    FieldRig t("Bass");
    EXPECT_EQ(t.send(raw::named(K::Enter)).kind(), Reply::Kind::Handled);
    t.answer = Reply::Kind::Close;
    EXPECT_EQ(t.send(raw::named(K::Enter)).kind(), Reply::Kind::Close);
    EXPECT_EQ(t.submits, (std::vector<std::string>{"Bass", "Bass"}));
    EXPECT_EQ(t.field.text(), "Bass");
}

TEST(TextFieldKeys, TheViewsKeysAndReleasesAreIgnored) {
    FieldRig t("Bass");
    for (const core::RawEvent& e :
         {raw::named(K::Escape), raw::named(K::Tab), raw::named(K::PageUp), raw::named(K::PageDown),
          raw::named(K::Other), raw::key(core::Key::character(U'x'), {}, false)}) {
        EXPECT_EQ(t.send(e).kind(), Reply::Kind::Ignored);
    }
    // The wheel event lies inside the field's rect and is ignored all the same.
    for (const core::RawEvent& e : {core::RawEvent{core::RawKind::Leave{}},
                                    core::RawEvent{core::RawKind::FocusLost{}}, raw::wheel(20, 20, 1)}) {
        EXPECT_EQ(t.send(e).kind(), Reply::Kind::Ignored);
    }
    // With everything selected, a release of x taken for a press would have turned "Bass" into
    // "x".
    EXPECT_EQ(t.field.text(), "Bass");
    EXPECT_EQ(t.field.selection(), (std::pair<std::size_t, std::size_t>{0, 4}));
}

// ---- pointer ---------------------------------------------------------------------------

TEST(TextFieldPointer, APressGoesToTheNearestBoundaryTiesGoingLow) {
    // At x = −6 the text starts at 0, so a pointer x is a text position.
    FieldRig t("WiW", {-6, 0, 200, 20});
    const float a = t.field.x_of(1), b = t.field.x_of(2);
    const float mid = (a + b) / 2;
    // The tie must be exact in floating point, or the next check would not test a tie at all. One
    // representable step to the right then has to give boundary 2.
    ASSERT_EQ(mid - a, b - mid);
    EXPECT_EQ(t.field.nearest(mid), 1u) << "a tie goes to the earlier boundary";
    EXPECT_EQ(t.field.nearest(std::nextafter(mid, b)), 2u);
    EXPECT_EQ(t.field.nearest(-50), 0u);
    EXPECT_EQ(t.field.nearest(500), 3u);
    // No boundary is nearest to NaN; the start of the text is the expected result, which is a
    // valid position.
    EXPECT_EQ(t.field.nearest(std::nanf("")), 0u);

    EXPECT_EQ(t.send(raw::down(mid, 10)).kind(), Reply::Kind::Handled);
    EXPECT_EQ(t.field.selection(), (std::pair<std::size_t, std::size_t>{1, 1}));
    // Ends the drag that the first press began, so that the second press stands alone.
    t.send(raw::up(mid, 10));
    // x = 500 is beyond the field's right edge at 194, yet the press still moves the caret, to the
    // last boundary.
    t.send(raw::down(500, 10, raw::SHIFT));
    EXPECT_EQ(t.field.anchor(), 1u) << "shift keeps the anchor";
    EXPECT_EQ(t.field.caret(), 3u);
}

TEST(TextFieldPointer, DraggingSelects) {
    FieldRig t("Warm Pad", {-6, 0, 200, 20});
    EXPECT_EQ(t.send(raw::move(30, 10)).kind(), Reply::Kind::Ignored) << "not dragging";
    t.send(raw::down(t.field.x_of(1), 10));
    EXPECT_TRUE(t.field.dragging());
    const Reply r = t.send(raw::move(t.field.x_of(4), 10));
    // The reply to a drag names the field's own rect and no other area.
    EXPECT_EQ(rects_of(r), std::vector<core::Rect>{t.field.rect()});
    EXPECT_EQ(t.field.selection(), (std::pair<std::size_t, std::size_t>{1, 4}));
    // The release ends the drag though its reply is Ignored, and it does not move the caret to x =
    // 0: the selection stays 1 to 4.
    EXPECT_EQ(t.send(raw::up(0, 0)).kind(), Reply::Kind::Ignored);
    EXPECT_FALSE(t.field.dragging());
    EXPECT_EQ(t.send(raw::move(0, 10)).kind(), Reply::Kind::Ignored);
    EXPECT_EQ(t.field.selection(), (std::pair<std::size_t, std::size_t>{1, 4}));
}

// ---- scrolling ---------------------------------------------------------------------------

TEST(TextFieldScroll, KeepsTheCaretInViewAndNoSpaceAtTheRight) {
    FieldRig t(repeat("M", 30), {0, 0, 60, 20});
    // The view is the field's width less six units on each side. Scrolling must keep the caret
    // within these 48 units.
    const float visible = 60 - 12;
    ASSERT_GT(t.field.x_of(30), visible);
    // A new text shows its beginning although its caret is at the end; moving the caret is what
    // starts the scrolling here.
    EXPECT_FLOAT_EQ(t.field.scroll(), 0);
    t.to_end();
    EXPECT_FLOAT_EQ(t.field.scroll(), t.field.x_of(30) - visible);
    t.send(raw::named(K::Home));
    EXPECT_FLOAT_EQ(t.field.scroll(), 0);
    t.send(raw::named(K::End));
    for (int i = 0; i < 30; ++i) {
        t.send(raw::named(K::Backspace));
        const std::size_t n = TextField::len(t.field.text());
        // As the text shrinks, the scroll falls with it so that no gap opens at the right, and it
        // stops at zero once the text fits.
        EXPECT_FLOAT_EQ(t.field.scroll(), std::max(t.field.x_of(n) - visible, 0.0f)) << n;
    }
    // The caret in the middle of a long text: scrolled just enough.
    t.field.set_text(repeat("M", 30));
    t.to_end();
    for (int i = 0; i < 3; ++i) t.send(raw::named(K::ArrowLeft));
    EXPECT_FLOAT_EQ(t.field.scroll(), t.field.x_of(30) - visible) << "the caret is still in view";
    // Three steps put the caret at 27, and twenty more put it at 7, which is left of the view. The
    // scroll then equals the caret's own position, the smallest change that shows it.
    for (int i = 0; i < 20; ++i) t.send(raw::named(K::ArrowLeft));
    EXPECT_FLOAT_EQ(t.field.scroll(), t.field.x_of(7)) << "scrolled to the caret at the left";
}

// ---- drawing -------------------------------------------------------------------------------

TEST(TextFieldDraw, StaysInsideAndRingsItselfWithTheBorder) {
    const core::Rect r{10, 10, 120, 20};
    FieldRig t("Warm Pad", r);
    Canvas c(140, 40, 1.5f);
    core::PixmapMut px = c.mut();
    t.field.draw(px, c.transform);
    // Comparing in physical pixels matters at a fractional scale: at 1.5 the left edge at 10 falls
    // on pixel 15.
    const core::PixelRect p = r.to_physical(1.5f);
    EXPECT_EQ(c.touched_outside(p), 0);
    // The border's colour is blended over the fill, since that is what a translucent ring shows on
    // screen.
    const core::Rgba8 ring = toolkit_test::over(THEME.border, THEME.fill);
    EXPECT_TRUE(toolkit_test::near(c.px(p.x + p.w - 10, p.y), ring)) << "top";
    EXPECT_TRUE(toolkit_test::near(c.px(p.x, p.y + p.h / 2), ring)) << "left";
    EXPECT_TRUE(toolkit_test::near(c.px(p.x + p.w - 1, p.y + p.h / 2), ring)) << "right";
    EXPECT_TRUE(toolkit_test::near(c.px(p.x + p.w, p.y + p.h / 2), Canvas::as8(toolkit_test::SENTINEL)));
}

TEST(TextFieldDraw, TheCaretIsOnePhysicalPixelOnAPixelEdge) {
    const core::Rect r{10, 10, 120, 20};
    // An empty text leaves no letters or selection next to the caret, so the columns on both sides
    // must show plain fill.
    FieldRig t("", r);
    // The same field is drawn at each scale in turn. The caret's column is 16, 24 and 32, and its
    // width stays one pixel instead of growing with the scale.
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        Canvas c(140, 40, scale);
        core::PixmapMut px = c.mut();
        t.field.draw(px, c.transform);
        // The text starts at x + 6 = 16: the caret's column.
        const auto col = common::round_to<std::int32_t>(16 * scale);
        const auto mid = common::round_to<std::int32_t>(20 * scale);
        EXPECT_TRUE(toolkit_test::near(c.px(col, mid), Canvas::as8(THEME.text)));
        EXPECT_TRUE(toolkit_test::near(c.px(col - 1, mid), Canvas::as8(THEME.fill)));
        EXPECT_TRUE(toolkit_test::near(c.px(col + 1, mid), Canvas::as8(THEME.fill)));
    }
}

TEST(TextFieldDraw, TheCaretFollowsLettersOfOtherScripts) {
    // Japanese and Hebrew come from other fonts (or the box): the caret at
    // the end stands beyond all their ink (right of Japanese, left of
    // Hebrew, which reads right to left), and the last character's ink lies
    // between it and the caret before that character: as measured is as
    // drawn.
    const struct {
        std::string_view name;
        bool rtl;
    } cases[] = {{"\u591C\u306E\u6D77", false}, {"\u05E9\u05DC\u05D5\u05DD", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const core::Rect r{10, 10, 120, 20};
        FieldRig t(std::string(k.name), r);
        t.to_end();
        const std::size_t n = TextField::len(k.name);
        Canvas c(140, 40, 2);
        core::PixmapMut px = c.mut();
        t.field.draw(px, c.transform);
        const core::Rgba8 fill = Canvas::as8(THEME.fill);
        // Turns a text position into a pixel column from the text's start at 16 and the scale of
        // 2. It leaves out the scroll, so the sample must fit the 108 units of view.
        const auto column = [&](float x) { return common::round_to<std::int32_t>((16 + x) * 2); };
        const std::int32_t caret = column(t.field.x_of(n));
        const std::int32_t before = column(t.field.x_of(n - 1));
        // In Hebrew the positions fall as the index rises, so code that uses x_of must not assume
        // that a later character lies further right.
        EXPECT_EQ(caret < before, k.rtl) << "the end of the text is on its reading direction's side";
        const std::int32_t mid = 40;  // the field's middle row at scale 2
        EXPECT_TRUE(toolkit_test::near(c.px(caret, mid), Canvas::as8(THEME.text))) << "the caret";
        int beyond = 0, inked_last = 0;
        // The scanned area stays inside the field's edges, at 20 to 260 across and 20 to 60 down,
        // so the border ring is not counted as ink.
        for (std::int32_t y = 24; y < 56; ++y) {
            for (std::int32_t x = 30; x < 250; ++x) {
                // The caret's own column is skipped because its colour is not letter ink. The
                // tolerance of 8 passes over pixels that barely differ from the fill.
                if (x == caret || toolkit_test::near(c.px(x, y), fill, 8)) continue;
                beyond += (k.rtl ? x < caret : x > caret) ? 1 : 0;
                inked_last += x >= std::min(caret, before) && x <= std::max(caret, before) ? 1 : 0;
            }
        }
        EXPECT_EQ(beyond, 0) << "no ink beyond the caret at the end";
        EXPECT_GT(inked_last, 10) << "the last character is inked between its two carets";
        EXPECT_GT(t.field.text_width(), static_cast<float>(n) * 3) << "the letters have widths";
        // The distance is absolute because in right-to-left text position 0 lies to the right of
        // position n. Three units per character rule out letters measured with no width.
        EXPECT_GT(std::abs(t.field.x_of(n) - t.field.x_of(0)), static_cast<float>(n) * 3);
    }
}

TEST(TextFieldDraw, TheSelectionIsWashedInTheAccent) {
    const core::Rect r{10, 10, 120, 20};
    FieldRig t("        ", r);  // blanks: no ink over the selection
    Canvas c(140, 40, 2);
    core::PixmapMut px = c.mut();
    t.field.draw(px, c.transform);
    const core::Rgba8 fill = Canvas::as8(THEME.fill);
    const float end = 16 + t.field.x_of(8);
    EXPECT_TRUE(toolkit_test::near(c.at(16 + 1, 20), toolkit_test::over(THEME.accent, fill)));
    EXPECT_TRUE(toolkit_test::near(c.at(end - 1, 20), toolkit_test::over(THEME.accent, fill)));
    // The caret stands at the end of the selection, so this sample sits two units past it to meet
    // neither caret nor wash.
    EXPECT_TRUE(toolkit_test::near(c.at(end + 2, 20), fill));
    EXPECT_TRUE(toolkit_test::near(c.at(16 + 1, 11.5f), fill)) << "only the line's height";
}

// Drawing is the step at which the field takes on the canvas scale. The text is measured anew for
// it, still in unscaled units, so the scroll worked out at scale 1 must be worked out again: the
// full width less 48.
TEST(TextFieldDraw, ANewScaleRemeasuresAndKeepsTheCaretInView) {
    FieldRig t(repeat("M", 30), {0, 0, 60, 20});
    t.to_end();
    Canvas c(60, 20, 2);
    core::PixmapMut px = c.mut();
    t.field.draw(px, c.transform);
    EXPECT_FLOAT_EQ(t.field.scale(), 2);
    EXPECT_FLOAT_EQ(t.field.x_of(30), tooltip::Lettering::shared().width(repeat("M", 30), 2));
    EXPECT_FLOAT_EQ(t.field.scroll(), t.field.x_of(30) - 48);
}

// ---- the prompt host -------------------------------------------------------------------------

TEST(PromptSlot, AnAnswerIsTakenOnceAndReleasesTheHostsObject) {
    Prompt::Slot slot = Prompt::make_slot();
    auto keep = std::make_shared<int>(0);
    std::weak_ptr<int> alive = keep;
    // Moving the pointer leaves the prompt as its only owner, so the weak pointer shows when the
    // prompt releases it.
    Prompt prompt(slot, std::move(keep));
    EXPECT_TRUE(prompt.answer().is_pending());
    EXPECT_FALSE(alive.expired()) << "kept while pending";
    *slot.write() = PromptAnswer::entered("Lead");
    EXPECT_EQ(prompt.answer(), PromptAnswer::entered("Lead"));
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(prompt.answer().is_pending()) << "taken out of the slot";
    // Naming the handle keeps the slot in use during the next line. Reading the answer then throws
    // instead of reporting it as pending.
    const auto held = slot.write();
    EXPECT_THROW(prompt.answer(), common::Broken) << "a busy slot";
}

TEST(TextFieldPrompt, WithoutAHostTheFieldEditsLocally) {
    FieldRig t("Bass");
    // ask returns false when the state has no host. Nothing is left waiting, so the field goes on
    // taking keys and text itself.
    EXPECT_FALSE(t.field.ask(t.rig.state));
    EXPECT_EQ(t.field.poll(t.rig.state).kind(), Reply::Kind::Ignored);
    EXPECT_FALSE(t.field.prompted());
    EXPECT_TRUE(t.field.takes_text());
    EXPECT_TRUE(t.field.takes_keys());
}

TEST(TextFieldPrompt, TheHostAsksAndItsTextIsSubmitted) {
    FieldRig t("Bass");
    auto host = std::make_shared<FakeHost>();
    t.rig.state.preset_state.prompt = host;
    t.field.set_label("Preset Name");
    // The first poll puts the question by itself, with no earlier call to ask. From then on the
    // field takes no keys or text, since the host is collecting them.
    EXPECT_EQ(t.field.poll(t.rig.state).kind(), Reply::Kind::Ignored) << "pending";
    EXPECT_TRUE(t.field.prompted());
    EXPECT_FALSE(t.field.takes_text());
    EXPECT_FALSE(t.field.takes_keys());
    EXPECT_EQ(host->asked, (std::vector<std::pair<std::string, std::string>>{{"Preset Name", "Bass"}}));
    EXPECT_EQ(t.field.poll(t.rig.state).kind(), Reply::Kind::Ignored);
    EXPECT_EQ(host->asked.size(), 1u) << "one question while it is pending";

    // A host's answer is held to the same limit as typed text: 70 characters come in and 64 are
    // submitted.
    host->reply(PromptAnswer::entered(repeat("é", 70)));
    EXPECT_EQ(t.field.poll(t.rig.state).kind(), Reply::Kind::Handled) << "the submit stayed open";
    EXPECT_EQ(t.submits, std::vector<std::string>{repeat("é", 64)});
    EXPECT_TRUE(host->alive.expired());
    EXPECT_FALSE(t.field.awaiting_answer());

    // Still open: the next poll asks again, now with the new text.
    EXPECT_EQ(t.field.poll(t.rig.state).kind(), Reply::Kind::Ignored);
    ASSERT_EQ(host->asked.size(), 2u);
    EXPECT_EQ(host->asked[1].second, repeat("é", 64));
    t.answer = Reply::Kind::Close;
    host->reply(PromptAnswer::entered("Lead"));
    // The reply is the submit callback's own, so the callback decides whether an answered prompt
    // closes the field.
    EXPECT_EQ(t.field.poll(t.rig.state).kind(), Reply::Kind::Close) << "passed on";
}

TEST(TextFieldPrompt, ACancelClosesTheField) {
    FieldRig t("Bass");
    auto host = std::make_shared<FakeHost>();
    t.rig.state.preset_state.prompt = host;
    t.field.poll(t.rig.state);
    host->reply(PromptAnswer::cancelled());
    // This Close comes from the field, not from the callback: a cancel never reaches submit, so
    // t.answer has no part in it.
    EXPECT_EQ(t.field.poll(t.rig.state).kind(), Reply::Kind::Close);
    EXPECT_TRUE(t.submits.empty());
    // Keys that still arrive edit the field.
    t.send(raw::ch(U'x'));
    // "Bass" was still selected whole from the start, so the one letter replaces it.
    EXPECT_EQ(t.field.text(), "x");
}

}  // namespace
