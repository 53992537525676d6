/*
 * Checks how a recognizer turns raw pointer, key, drop and time input into events addressed to
 * controls. One table holds scripted steps with the exact events they must give; run() feeds the
 * steps to a recognizer and gathers the output, and ScriptedSequences compares the two in order.
 * Two further tests call the recognizer directly, for the limit of the click count and for its
 * state queries. Step order matters because state carries over between calls. PrintTo sits in the
 * namespace of ControlEvent because googletest finds it by argument-dependent lookup.
 */
#include "core/gesture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace loomwright_core {

// Readable failures for the event tables.
void PrintTo(const ControlEvent& e, std::ostream* os) {
    const auto mods = [](const Modifiers& m) {
        std::string s;
        if (m.shift) s += "S";
        if (m.alt) s += "A";
        if (m.ctrl) s += "C";
        if (m.primary) s += "P";
        return s;
    };
    // The stream keeps its default six significant digits, so kJust shows as 13.0078 although it
    // is 13.0078125.
    const auto pt = [](Point p) {
        std::ostringstream o;
        o << "(" << p.x << "," << p.y << ")";
        return o.str();
    };
    // Each branch compiles only for the alternative it names, so it can use fields the others
    // lack. The last else has no type test and serves Key: a new alternative with other fields
    // needs a branch above it, or the build breaks.
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Only the number of dropped files is printed. Press and Release likewise print the
            // button kind without its code, so Button::other(3) and Button::other(4) read the same
            // in a message although they compare unequal.
            if constexpr (std::is_same_v<T, ControlEvent::Drop>)
                *os << "Drop[" << v.payload.files.size() << "]";
            else if constexpr (std::is_same_v<T, ControlEvent::Press>)
                *os << "Press" << mods(v.mods) << pt(v.pos) << int(v.button.kind);
            else if constexpr (std::is_same_v<T, ControlEvent::Release>)
                *os << "Release" << mods(v.mods) << pt(v.pos) << int(v.button.kind);
            else if constexpr (std::is_same_v<T, ControlEvent::Click>)
                *os << "Click" << mods(v.mods) << int(v.count);
            else if constexpr (std::is_same_v<T, ControlEvent::DragStart>)
                *os << "DragStart" << mods(v.mods) << pt(v.pos);
            else if constexpr (std::is_same_v<T, ControlEvent::Drag>)
                *os << "Drag" << mods(v.mods) << pt(v.delta) << pt(v.pos);
            else if constexpr (std::is_same_v<T, ControlEvent::DragEnd>)
                *os << "DragEnd" << mods(v.mods) << (v.over ? to_string(*v.over) : "none");
            else if constexpr (std::is_same_v<T, ControlEvent::Scroll>)
                *os << "Scroll" << mods(v.mods) << pt(v.delta);
            else if constexpr (std::is_same_v<T, ControlEvent::Enter>)
                *os << "Enter";
            else if constexpr (std::is_same_v<T, ControlEvent::Hover>)
                *os << "Hover" << pt(v.pos);
            else if constexpr (std::is_same_v<T, ControlEvent::Leave>)
                *os << "Leave";
            else if constexpr (std::is_same_v<T, ControlEvent::Dwell>)
                *os << "Dwell";
            else
                *os << "Key" << int(v.key.kind) << ":" << std::uint32_t(v.key.ch) << mods(v.mods)
                    << v.pressed;
        },
        e.v);
}

}  // namespace loomwright_core

namespace {

using namespace loomwright_core;
using E = ControlEvent;

// Control 0 and 1 are side by side; 2 is a scope; 3 and 4 share a rect on
// pages 0 and 1 of group 0.
constexpr std::array<PageGroup, 1> kGroups{{{"fx", {}, {200, 0, 50, 50}}}};
// The steps aim at these rects: (10,10) hits A, (110,10) hits B, (70,10) falls in the gap between
// them, (10,120) lies on the scope and (500,500) on nothing. Moving a rect means checking those
// points again.
constexpr std::array<Control, 5> kControls{{
    {{0, 0, 50, 50}, "a", nullptr, KindTag::Knob, ControlId(0), std::nullopt},
    {{100, 0, 50, 50}, "b", nullptr, KindTag::Knob, ControlId(1), std::nullopt},
    {{0, 100, 100, 50}, "scope", nullptr, KindTag::Scope, ControlId(2), std::nullopt},
    {{200, 0, 50, 50}, "page0", nullptr, KindTag::Toggle, ControlId(3), PageRef{0, 0}},
    {{200, 0, 50, 50}, "page1", nullptr, KindTag::Toggle, ControlId(4), PageRef{0, 1}},
}};
constexpr Layout kLayout{kControls, kGroups, {1120, 570}};

constexpr ControlId A{0};
constexpr ControlId B{1};
constexpr Modifiers kNone{};
// Lets a case show which raw event a result took its modifiers from. With shift on the press and
// none on the release, Press carries kShift while Release and Click carry kNone.
constexpr Modifiers kShift{true, false, false, false};

// Time passing without input, on the same clock as the raw events. A dwell falls due 500 after the
// last move: moved at 2100, a Tick at 2600 is already enough.
struct Tick {
    double now;
};
// Goes to g.cancel() and not through handle. A drag then gets a DragEnd over nothing, while a
// plain press ends silently and its later release gives no Click.
struct Cancel {};
// Entry 0 is the page shown in group 0, so Pages{{1}} hides control 3 and shows control 4.
struct Pages {
    std::vector<std::uint16_t> pages;
};
using Step = std::variant<RawEvent, Tick, Cancel, Pages>;

Step down(float x, float y, double t, Button b = Button::left(), Modifiers m = kNone) {
    return RawEvent{RawKind::Down{m, {x, y}, b}, t};
}
Step up(float x, float y, double t, Button b = Button::left(), Modifiers m = kNone) {
    return RawEvent{RawKind::Up{m, {x, y}, b}, t};
}
Step move(float x, float y, double t, Modifiers m = kNone) { return RawEvent{RawKind::Move{m, {x, y}}, t}; }
// The time is 0 unless given, even after later steps; the expected Scroll holds no time.
Step scroll(float x, float y, float dy, double t = 0) {
    return RawEvent{RawKind::Scroll{kNone, {x, y}, {0, dy}}, t};
}
Step key(char32_t c, bool pressed = true) {
    return RawEvent{RawKind::Key{Key::character(c), kNone, pressed}, 0};
}
// Outside a press this gives Leave to the hovered control and stops its dwell. While a button is
// held it is expected to change nothing.
Step leave(double t = 0) { return RawEvent{RawKind::Leave{}, t}; }
// Ends a drag with a DragEnd over nothing and a plain press without any event. Key focus goes too,
// so the U'k' after it reaches no control.
Step focus_lost() { return RawEvent{RawKind::FocusLost{}, 0}; }

struct Out {
    ControlId id;
    ControlEvent event;
};

// Expected must list all the events of the steps in order; one too many fails the case just as a
// missing one does.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Out> expected;
};

// The handle, tick and cancel calls share one output list that is not cleared between steps, so
// the result is the whole sequence of the case. set_shown_pages gets no list and cannot add
// events, which is why a page change gives no Leave.
ControlEvents run(GestureRecognizer& g, const std::vector<Step>& steps) {
    ControlEvents out;
    for (const Step& s : steps) {
        // The last branch takes whatever is left to be Pages. A new Step alternative needs its own
        // branch, since std::get would throw std::bad_variant_access for it.
        if (const auto* e = std::get_if<RawEvent>(&s))
            g.handle(kLayout, *e, out);
        else if (const auto* t = std::get_if<Tick>(&s))
            g.tick(t->now, out);
        else if (std::holds_alternative<Cancel>(s))
            g.cancel(out);
        else
            g.set_shown_pages(kLayout, std::get<Pages>(s).pages);
    }
    return out;
}

// The arguments are the click interval, the dwell time and the drag threshold. A press at 410
// after a release at 10 is 400 later and still makes click 2; one at 901 after a release at 500 is
// 401 later and starts again at 1. Changing a value here means reworking times and positions in
// the table.
GestureRecognizer editor_recognizer() { return GestureRecognizer(400, 500, 3); }

// Just past the drag threshold from a press at x 10: a move to 13 is exactly 3 away and starts no
// drag, while this one is 3.0078125 away and does. An exact value lets the expected delta kJust -
// 10 compare equal without a tolerance.
const float kJust = 13.0078125f;  // 10 + 3 + 1/128, exact in binary

// On release the order is Release, then Click or DragEnd, then the Leave and Enter that bring
// hover up to date; no Hover follows until the next move. The pressed control gets the Release
// wherever the pointer ends up, but only for the button that was pressed. A right button gives
// neither drag nor click. The first Drag delta runs from the press point and later ones from the
// last position: a press at (10,10) and moves to (40,10) and (110,10) give 30 and then 70.
std::vector<Case> cases() {
    // A click on another control, or a drag in between, puts the click count back to 1. Focus is
    // separate from hover: a press sets it, it outlives Leave, and it is lost by a press off every
    // control, by focus_lost() or by a page change that hides the control. Going back to the old
    // page does not restore it. Scroll goes by position alone, even during a drag, and like a drop
    // gives nothing over the scope.
    return {
        {"click on the hovered control",
         {move(10, 10, 0), down(10, 10, 100, Button::left(), kShift), up(11, 10, 150)},
         {{A, E::Enter{}},
          {A, E::Hover{{10, 10}}},
          {A, E::Press{kShift, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {11, 10}, Button::left()}},
          {A, E::Click{kNone, 1}}}},
        {"release moves the hover step after the click",
         {down(10, 10, 0), up(10, 10, 10)},
         {{A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 1}},
          {A, E::Enter{}}}},
        {"double click within the interval, measured from press to last release",
         {down(10, 10, 0), up(10, 10, 10), down(10, 10, 410), up(10, 10, 500), down(10, 10, 901),
          up(10, 10, 950)},
         {{A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 1}},
          {A, E::Enter{}},
          {A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 2}},
          {A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 1}}}},
        {"a click elsewhere restarts the count",
         {down(10, 10, 0), up(10, 10, 10), down(110, 10, 20), up(110, 10, 30), down(10, 10, 40),
          up(10, 10, 50)},
         {{A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 1}},
          {A, E::Enter{}},
          {B, E::Press{kNone, {110, 10}, Button::left()}},
          {B, E::Release{kNone, {110, 10}, Button::left()}},
          {B, E::Click{kNone, 1}},
          {A, E::Leave{}},
          {B, E::Enter{}},
          {A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 1}},
          {B, E::Leave{}},
          {A, E::Enter{}}}},
        {"drag beyond the threshold, never a click",
         {down(10, 10, 0), move(13, 10, 1), move(kJust, 10, 2, kShift), move(kJust, 20, 3), up(kJust, 20, 4)},
         {{A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::DragStart{kShift, {10, 10}}},
          {A, E::Drag{kShift, {kJust - 10, 0}, {kJust, 10}}},
          {A, E::Drag{kNone, {0, 10}, {kJust, 20}}},
          {A, E::Release{kNone, {kJust, 20}, Button::left()}},
          {A, E::DragEnd{A, kNone}},
          {A, E::Enter{}}}},
        {"drag released over another control or nothing",
         {down(10, 10, 0), move(40, 10, 1), move(110, 10, 2), up(110, 10, 3), down(10, 10, 4),
          move(60, 60, 5), up(60, 60, 6)},
         {{A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::DragStart{kNone, {10, 10}}},
          {A, E::Drag{kNone, {30, 0}, {40, 10}}},
          {A, E::Drag{kNone, {70, 0}, {110, 10}}},
          {A, E::Release{kNone, {110, 10}, Button::left()}},
          {A, E::DragEnd{B, kNone}},
          {B, E::Enter{}},
          {A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::DragStart{kNone, {10, 10}}},
          {A, E::Drag{kNone, {50, 50}, {60, 60}}},
          {A, E::Release{kNone, {60, 60}, Button::left()}},
          {A, E::DragEnd{std::nullopt, kNone}},
          {B, E::Leave{}}}},
        {"a drag clears the click chain",
         {down(10, 10, 0), up(10, 10, 10), down(10, 10, 20), move(30, 10, 30), up(30, 10, 40),
          down(10, 10, 50), up(10, 10, 60)},
         {{A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 1}},
          {A, E::Enter{}},
          {A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::DragStart{kNone, {10, 10}}},
          {A, E::Drag{kNone, {20, 0}, {30, 10}}},
          {A, E::Release{kNone, {30, 10}, Button::left()}},
          {A, E::DragEnd{A, kNone}},
          {A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 1}}}},
        {"right button: press and release only",
         {move(10, 10, 0), down(10, 10, 1, Button::right()), move(40, 40, 2), move(110, 10, 3),
          up(110, 10, 4, Button::left()), up(110, 10, 5, Button::right())},
         {{A, E::Enter{}},
          {A, E::Hover{{10, 10}}},
          {A, E::Press{kNone, {10, 10}, Button::right()}},
          {A, E::Release{kNone, {110, 10}, Button::right()}},
          {A, E::Leave{}},
          {B, E::Enter{}}}},
        {"other buttons must match by code",
         {down(10, 10, 0, Button::other(3)), up(10, 10, 1, Button::other(4)),
          up(10, 10, 2, Button::other(3))},
         {{A, E::Press{kNone, {10, 10}, Button::other(3)}},
          {A, E::Release{kNone, {10, 10}, Button::other(3)}},
          {A, E::Enter{}}}},
        {"press off every control or on a display does nothing and clears focus",
         {down(10, 10, 0), up(10, 10, 1), down(500, 500, 2), up(10, 120, 3), key(U'x'), down(10, 120, 4),
          up(10, 120, 5), key(U'y')},
         {{A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 1}},
          {A, E::Enter{}},
          {A, E::Leave{}}}},
        {"a second button while the first is held changes nothing",
         {down(10, 10, 0), down(10, 10, 1, Button::right()), up(10, 10, 2, Button::right()), up(10, 10, 3)},
         {{A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 1}},
          {A, E::Enter{}}}},
        {"keys go to the last pressed control, even after leaving it",
         {key(U'q'), down(10, 10, 0), up(10, 10, 1), move(110, 10, 2), leave(3), key(U'x'), key(U'x', false)},
         {{A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 1}},
          {A, E::Enter{}},
          {A, E::Leave{}},
          {B, E::Enter{}},
          {B, E::Hover{{110, 10}}},
          {B, E::Leave{}},
          {A, E::Key{Key::character(U'x'), kNone, true}},
          {A, E::Key{Key::character(U'x'), kNone, false}}}},
        {"scroll goes to the control under the pointer, whatever the state",
         {down(10, 10, 0), move(30, 10, 1), scroll(110, 10, 1.5f), scroll(500, 500, 1), scroll(10, 120, 1)},
         {{A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::DragStart{kNone, {10, 10}}},
          {A, E::Drag{kNone, {20, 0}, {30, 10}}},
          {B, E::Scroll{kNone, {0, 1.5f}}}}},
        {"losing focus ends a drag; the release after it is ignored",
         {down(10, 10, 0), move(30, 10, 1, kShift), focus_lost(), up(30, 10, 2), key(U'k')},
         {{A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::DragStart{kShift, {10, 10}}},
          {A, E::Drag{kShift, {20, 0}, {30, 10}}},
          {A, E::DragEnd{std::nullopt, kNone}}}},
        {"losing focus during a plain press gives nothing",
         {down(10, 10, 0), focus_lost(), up(10, 10, 2), move(11, 10, 3)},
         {{A, E::Press{kNone, {10, 10}, Button::left()}}, {A, E::Enter{}}, {A, E::Hover{{11, 10}}}}},
        {"cancel ends a drag, and a press without release or click",
         {down(10, 10, 0), move(30, 10, 1), Cancel{}, up(30, 10, 2), down(10, 10, 3), Cancel{},
          up(10, 10, 4)},
         {{A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::DragStart{kNone, {10, 10}}},
          {A, E::Drag{kNone, {20, 0}, {30, 10}}},
          {A, E::DragEnd{std::nullopt, kNone}},
          {A, E::Press{kNone, {10, 10}, Button::left()}}}},
        {"hover moves between controls",
         {move(10, 10, 0), move(20, 10, 1), move(110, 10, 2), move(70, 10, 3), leave(4)},
         {{A, E::Enter{}},
          {A, E::Hover{{10, 10}}},
          {A, E::Hover{{20, 10}}},
          {A, E::Leave{}},
          {B, E::Enter{}},
          {B, E::Hover{{110, 10}}},
          {B, E::Leave{}}}},
        {"dwell once per rest, after the last move",
         {move(10, 10, 0), Tick{499}, Tick{500}, Tick{1000}, move(11, 10, 600), Tick{1099}, Tick{1100}},
         {{A, E::Enter{}},
          {A, E::Hover{{10, 10}}},
          {A, E::Dwell{}},
          {A, E::Hover{{11, 10}}},
          {A, E::Dwell{}}}},
        {"no dwell while a button is held nor after a click until the next move",
         {move(10, 10, 0), down(10, 10, 100), Tick{1000}, up(10, 10, 1100), Tick{2000}, move(10, 11, 2100),
          Tick{2600}},
         {{A, E::Enter{}},
          {A, E::Hover{{10, 10}}},
          {A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 1}},
          {A, E::Hover{{10, 11}}},
          {A, E::Dwell{}}}},
        {"leave stops the dwell; leave during a press does nothing",
         {move(10, 10, 0), leave(100), Tick{600}, move(10, 10, 700), down(10, 10, 710), leave(720),
          up(10, 10, 730)},
         {{A, E::Enter{}},
          {A, E::Hover{{10, 10}}},
          {A, E::Leave{}},
          {A, E::Enter{}},
          {A, E::Hover{{10, 10}}},
          {A, E::Press{kNone, {10, 10}, Button::left()}},
          {A, E::Release{kNone, {10, 10}, Button::left()}},
          {A, E::Click{kNone, 1}}}},
        {"showing another page forgets hover without a Leave",
         {move(210, 10, 0), Pages{{1}}, Tick{1000}, move(211, 10, 1), key(U'z')},
         {{ControlId(3), E::Enter{}},
          {ControlId(3), E::Hover{{210, 10}}},
          {ControlId(4), E::Enter{}},
          {ControlId(4), E::Hover{{211, 10}}}}},
        {"showing another page forgets focus on a hidden control",
         {down(210, 10, 0), up(210, 10, 1), Pages{{1}}, key(U'z'), Pages{{0}}, key(U'z')},
         {{ControlId(3), E::Press{kNone, {210, 10}, Button::left()}},
          {ControlId(3), E::Release{kNone, {210, 10}, Button::left()}},
          {ControlId(3), E::Click{kNone, 1}},
          {ControlId(3), E::Enter{}}}},
        {"drops reach the control under the drop only",
         {RawEvent{RawKind::Drop{DropPayload{{"a.presetbank"}}, {110, 10}}, 0},
          RawEvent{RawKind::Drop{DropPayload{{"b.presetbank"}}, {500, 500}}, 0},
          RawEvent{RawKind::Drop{DropPayload{{"c.presetbank"}}, {10, 120}}, 0}},
         {{B, E::Drop{DropPayload{{"a.presetbank"}}}}}},
    };
}

TEST(GestureRecognizer, ScriptedSequences) {
    for (const Case& c : cases()) {
        // A new recognizer per case, since hover, focus and the click chain would otherwise carry
        // over.
        GestureRecognizer g = editor_recognizer();
        const ControlEvents got = run(g, c.steps);
        std::vector<std::pair<ControlId, ControlEvent>> want;
        for (const Out& o : c.expected) want.emplace_back(o.id, o.event);
        // EXPECT and not ASSERT, so a failing case leaves the rest to run.
        EXPECT_EQ(got, want) << c.name;
    }
}

// Each press comes 50 after the last release, well inside the interval of 400, so all 300 clicks
// form one chain. The count must hold at its top: an 8-bit count that wrapped would end at 300 -
// 256 = 44.
TEST(GestureRecognizer, ClickCountStopsAt255) {
    GestureRecognizer g = editor_recognizer();
    ControlEvents out;
    std::uint8_t last = 0;
    for (int i = 0; i < 300; ++i) {
        out.clear();
        g.handle(kLayout, std::get<RawEvent>(down(10, 10, i * 100.0)), out);
        g.handle(kLayout, std::get<RawEvent>(up(10, 10, i * 100.0 + 50)), out);
        for (const auto& [id, e] : out) {
            // A round without a Click leaves last as it was, so the check below would find i where
            // it wants i + 1.
            if (const auto* click = e.as<E::Click>()) last = click->count;
        }
        // The last round compared here is i = 254, where the count reaches 255. ASSERT ends the
        // test at the first wrong count.
        if (i < 255) {
            ASSERT_EQ(last, i + 1);
        }
    }
    EXPECT_EQ(last, 255);
}

TEST(GestureRecognizer, ReportsPressedHoveredAndFocused) {
    GestureRecognizer g = editor_recognizer();
    ControlEvents out;
    EXPECT_EQ(g.pressed(), std::nullopt);
    g.handle(kLayout, std::get<RawEvent>(move(10, 10, 0)), out);
    EXPECT_EQ(g.hovered(), A);
    g.handle(kLayout, std::get<RawEvent>(down(10, 10, 1)), out);
    EXPECT_EQ(g.pressed(), A);
    EXPECT_EQ(g.focused(), A);
    g.handle(kLayout, std::get<RawEvent>(move(40, 10, 2)), out);
    EXPECT_EQ(g.pressed(), A);
    EXPECT_EQ(g.hovered(), A);  // no hover changes while a button is held
    // The release lands on B. Hover catches up at once, without a further move, but focus stays
    // with the control that was pressed.
    g.handle(kLayout, std::get<RawEvent>(up(110, 10, 3)), out);
    EXPECT_EQ(g.pressed(), std::nullopt);
    EXPECT_EQ(g.hovered(), B);
    EXPECT_EQ(g.focused(), A);
}

}  // namespace
