// Input translation: window pixels to logical units, the remembered pointer
// position of buttons and wheel steps, wheel units, drops, keys and modifiers.
#include <gtest/gtest.h>

#include "host-native/translate.hpp"

namespace hn = loomwright_host_native;
namespace core = loomwright_core;
using E = hn::WindowEvent;

namespace {

// Unwraps a translation result as the alternative T. The checks are EXPECT ones because ASSERT
// cannot be used in a function that returns a value. An empty result or another alternative fails
// the test and yields a default T, so the caller can go on comparing fields without dereferencing
// null.
template <class T>
T as(const std::optional<core::RawKind>& raw) {
    EXPECT_TRUE(raw.has_value());
    const T* t = raw ? std::get_if<T>(&raw->v) : nullptr;
    EXPECT_NE(t, nullptr);
    return t ? *t : T{};
}

const hn::MouseButton LEFT{hn::MouseButton::Kind::Left, 1};

}  // namespace

TEST(Translator, MovesAreDividedByTheScaleAndRemembered) {
    // The first scale divides positions: 250 / 2.5 = 100 and 100 / 2.5 = 40. The button events
    // below carry no position, so theirs can only come from the remembered move.
    hn::Translator t(2.5, 2.0);  // zoom 1.25 at window scale 2
    const auto move = as<core::RawKind::Move>(t.translate(E::PointerMoved{250, 100, {}}));
    EXPECT_EQ(move.pos, (core::Point{100, 40}));
    EXPECT_EQ(as<core::RawKind::Down>(t.translate(E::ButtonPressed{LEFT, {}})).pos, (core::Point{100, 40}));
    EXPECT_EQ(as<core::RawKind::Up>(t.translate(E::ButtonReleased{LEFT, {}})).pos, (core::Point{100, 40}));
}

TEST(Translator, APressBeforeAnyMoveOrAfterAScaleChangeIsAtMinusOne) {
    hn::Translator t(1.0, 1.0);
    EXPECT_EQ(as<core::RawKind::Down>(t.translate(E::ButtonPressed{LEFT, {}})).pos, (core::Point{-1, -1}));
    t.translate(E::PointerMoved{10, 10, {}});
    // New scales discard the remembered position instead of rescaling it: (10, 10) would otherwise
    // come out as (8, 8). Until the next move, buttons and wheel steps report (-1, -1), just as
    // before the first move.
    t.set_scales(1.25, 1.0);
    EXPECT_EQ(as<core::RawKind::Down>(t.translate(E::ButtonPressed{LEFT, {}})).pos, (core::Point{-1, -1}));
    EXPECT_EQ(as<core::RawKind::Scroll>(t.translate(E::WheelScrolled{{0, 1}, {}})).pos,
              (core::Point{-1, -1}));
}

TEST(Translator, WheelPixelsBecomeLinesByTheWindowScaleAlone) {
    hn::Translator t(2.5, 2.0);
    // 32 pixels at window scale 2 are 16 logical pixels, which make one line. Dividing by the
    // first scale, 2.5, would give 0.8 of a line, so zoom must stay out of it. Deltas already in
    // lines pass unscaled, with their sign.
    const auto pixels =
        as<core::RawKind::Scroll>(t.translate(E::WheelScrolled{{0, 32, hn::ScrollDelta::Unit::Pixels}, {}}));
    EXPECT_EQ(pixels.delta, (core::Point{0, 1}));
    const auto lines = as<core::RawKind::Scroll>(t.translate(E::WheelScrolled{{-1, 3}, {}}));
    EXPECT_EQ(lines.delta, (core::Point{-1, 3}));
}

TEST(Translator, ButtonsMapToTheEditorsButtons) {
    hn::Translator t(1.0, 1.0);
    using K = hn::MouseButton::Kind;
    // Back and Forward are renumbered, 8 to 3 and 9 to 4, while a button of kind Other keeps its
    // own number, here 12.
    const struct {
        hn::MouseButton in;
        core::Button out;
    } cases[] = {
        {{K::Left, 1}, core::Button::left()},      {{K::Right, 3}, core::Button::right()},
        {{K::Middle, 2}, core::Button::middle()},  {{K::Back, 8}, core::Button::other(3)},
        {{K::Forward, 9}, core::Button::other(4)}, {{K::Other, 12}, core::Button::other(12)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(as<core::RawKind::Down>(t.translate(E::ButtonPressed{c.in, {}})).button, c.out);
}

TEST(Translator, DropsKeepEveryPathInOrderAndLeaveTheLastPosition) {
    hn::Translator t(2.0, 1.0);
    // Leaves (10, 10) as the remembered position, different from the drop's, so that a drop
    // overwriting it would show.
    t.translate(E::PointerMoved{20, 20, {}});
    // A blank and the UTF-8 bytes of a non-ASCII letter must come through unchanged.
    const std::vector<std::filesystem::path> files = {"/a/one.preset", "/b/t\xc3\xa9st two.presetbank"};
    const auto drop = as<core::RawKind::Drop>(t.translate(E::DragDropped{300, 100, files}));
    EXPECT_EQ(drop.payload.files, files);
    // The drop carries its own position, scaled like a move: 300 / 2 = 150 and 100 / 2 = 50.
    EXPECT_EQ(drop.pos, (core::Point{150, 50}));
    EXPECT_EQ(t.last(), (core::Point{10, 10}));
    // A drop without a file list gives no event at all, not one with an empty payload.
    EXPECT_FALSE(t.translate(E::DragDropped{300, 100, std::nullopt}));
}

TEST(Translator, EventsTheEditorDoesNotUseGiveNothing) {
    hn::Translator t(1.0, 1.0);
    EXPECT_FALSE(t.translate(E::PointerEntered{}));
    EXPECT_FALSE(t.translate(E::DragEntered{1, 1}));
    EXPECT_FALSE(t.translate(E::DragMoved{1, 1}));
    EXPECT_FALSE(t.translate(E::DragLeft{}));
    EXPECT_FALSE(t.translate(E::FocusGained{}));
    // Leaving and losing focus do reach the editor, unlike their counterparts above.
    EXPECT_TRUE(std::holds_alternative<core::RawKind::Leave>(t.translate(E::PointerLeft{})->v));
    EXPECT_TRUE(std::holds_alternative<core::RawKind::FocusLost>(t.translate(E::FocusLost{})->v));
}

TEST(Translator, KeysGoThroughTheirNames) {
    hn::Translator t(1.0, 1.0);
    // A modifier pressed alone is no key event; the editor learns of modifiers from the mods of
    // other events.
    EXPECT_FALSE(t.translate(E::KeyInput{"Shift", false, {}, true}));
    const auto release = as<core::RawKind::Key>(t.translate(E::KeyInput{"a", true, {}, false}));
    EXPECT_EQ(release.key, core::Key::character(U'a'));
    EXPECT_FALSE(release.pressed);
    // A named key without a counterpart in the editor still arrives, as Other, instead of being
    // dropped.
    EXPECT_EQ(as<core::RawKind::Key>(t.translate(E::KeyInput{"F5", false, {}, true})).key,
              core::Key::named(core::Key::Kind::Other));
    EXPECT_EQ(as<core::RawKind::Key>(t.translate(E::KeyInput{"ArrowUp", false, {}, true})).key,
              core::Key::named(core::Key::Kind::ArrowUp));
}

TEST(Translator, ControlGivesCtrlAndPrimaryWhileMetaAndLocksGiveNothing) {
    hn::Translator t(1.0, 1.0);
    hn::Mods control;
    control.control = true;
    // One held key sets two flags, the last two of the four; the first two belong to Shift and
    // Alt.
    EXPECT_EQ(as<core::RawKind::Move>(t.translate(E::PointerMoved{1, 1, control})).mods,
              (core::Modifiers{false, false, true, true}));
    hn::Mods others;
    others.meta = true;
    others.caps_lock = true;
    others.num_lock = true;
    // Equality with the default Modifiers shows that none of the three leaves a trace.
    EXPECT_EQ(as<core::RawKind::Move>(t.translate(E::PointerMoved{1, 1, others})).mods, core::Modifiers{});
    hn::Mods shift_alt;
    shift_alt.shift = true;
    shift_alt.alt = true;
    EXPECT_EQ(as<core::RawKind::Move>(t.translate(E::PointerMoved{1, 1, shift_alt})).mods,
              (core::Modifiers{true, true, false, false}));
}
