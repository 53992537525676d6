/*
 * Pins down the small value types of the input side: how key names become keys, when two keys or
 * two buttons are equal, and which cursor each kind of control gets by default.
 */
#include "core/input.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

using namespace loomwright_core;

TEST(Key, FromName) {
    using K = Key::Kind;
    // Modifier and lock names give no key at all. A name holding one UTF-8 character becomes a
    // character key: the bytes c3 a9 decode to (3 << 6) + 0x29 = 0xe9. Other names give Other, and
    // case counts, so "enter" is not Enter.
    const std::array<std::pair<const char*, std::optional<Key>>, 26> cases{{
        {"Enter", Key::named(K::Enter)},
        {"Escape", Key::named(K::Escape)},
        {"Backspace", Key::named(K::Backspace)},
        {"Delete", Key::named(K::Delete)},
        {"Tab", Key::named(K::Tab)},
        {"ArrowUp", Key::named(K::ArrowUp)},
        {"ArrowDown", Key::named(K::ArrowDown)},
        {"ArrowLeft", Key::named(K::ArrowLeft)},
        {"ArrowRight", Key::named(K::ArrowRight)},
        {"Home", Key::named(K::Home)},
        {"End", Key::named(K::End)},
        {"PageUp", Key::named(K::PageUp)},
        {"PageDown", Key::named(K::PageDown)},
        {"Fn", std::nullopt},
        {"Alt", std::nullopt},
        {"Meta", std::nullopt},
        {"Shift", std::nullopt},
        {"Control", std::nullopt},
        {"AltGraph", std::nullopt},
        {"CapsLock", std::nullopt},
        {"a", Key::character(U'a')},
        {"\xc3\xa9", Key::character(U'\u00e9')},      // é
        {"\xe2\x82\xac", Key::character(U'\u20ac')},  // €
        {"F5", Key::named(K::Other)},
        {"", Key::named(K::Other)},
        {"enter", Key::named(K::Other)},
    }};
    for (const auto& [name, expected] : cases) EXPECT_EQ(Key::from_name(name), expected) << name;
    EXPECT_EQ(Key::from_name(" "), Key::character(U' '));
    EXPECT_EQ(Key::from_name("ab"), Key::named(K::Other));
    EXPECT_EQ(Key::from_name("\xc3"), Key::named(K::Other));  // a broken sequence
}

TEST(Key, EqualityLooksAtTheCharacterOnlyForCharKeys) {
    EXPECT_NE(Key::character(U'a'), Key::character(U'b'));
    // The stray U'x' must not matter, because Enter is not a character key.
    EXPECT_EQ(Key::named(Key::Kind::Enter), (Key{Key::Kind::Enter, U'x'}));
}

TEST(Button, OtherButtonsCompareByCode) {
    EXPECT_EQ(Button::other(3), Button::other(3));
    EXPECT_NE(Button::other(3), Button::other(4));
    EXPECT_NE(Button::left(), Button::right());
    // The code 9 is ignored, since a code counts only for other buttons.
    EXPECT_EQ(Button::middle(), (Button{Button::Kind::Middle, 9}));
}

TEST(Cursor, KindDefaults) {
    EXPECT_EQ(default_cursor(KindTag::Knob), Cursor::ResizeVertical);
    EXPECT_EQ(default_cursor(KindTag::Fader), Cursor::ResizeVertical);
    EXPECT_EQ(default_cursor(KindTag::Selector), Cursor::ResizeVertical);
    EXPECT_EQ(default_cursor(KindTag::Scope), Cursor::Default);
    EXPECT_EQ(default_cursor(KindTag::Meter), Cursor::Default);
    EXPECT_EQ(default_cursor(KindTag::Canvas), Cursor::Default);
    // Typed as ControlKind and not KindTag because radio and tab carry an index and a name as
    // well.
    for (const ControlKind k :
         {ControlKind(KindTag::Toggle), ControlKind(KindTag::Button), ControlKind(KindTag::Dropdown),
          ControlKind(KindTag::Preset), ControlKind(KindTag::Action), ControlKind::radio(0, "g"),
          ControlKind::tab(0, "fx")}) {
        EXPECT_EQ(default_cursor(k), Cursor::Hand) << k.name();
    }
    // Pins the numeric value, so a cursor inserted before Text fails here.
    EXPECT_EQ(static_cast<int>(Cursor::Text), 7);
}

}  // namespace
