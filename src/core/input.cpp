/*
 * Maps window-layer key names to Key values and control kinds to pointer shapes. Both lookups
 * depend on their argument alone and keep no state. A key name is tried as a named key, then as a
 * modifier, then as a single character, and what is left becomes Other.
 */
#include "core/input.hpp"

#include "common/utf8.hpp"

#include <array>
#include <utility>

namespace loomwright_core {

namespace {

// The Unicode scalar value of `s` when it is exactly one well-formed UTF-8 character.
std::optional<char32_t> single_scalar(std::string_view s) {
    // The first character has to fill the whole string: "a" passes, while "F5" has a first
    // character of one byte but a size of two.
    if (s.empty() || common::utf8::sequence_length(s, 0) != s.size()) return std::nullopt;
    std::size_t pos = 0;
    return common::utf8::decode(s, pos);
}

}  // namespace

std::optional<Key> Key::from_name(std::string_view name) {
    using K = Key::Kind;
    static constexpr std::array<std::pair<std::string_view, K>, 13> named_keys{{
        {"Enter", K::Enter},
        {"Escape", K::Escape},
        {"Backspace", K::Backspace},
        {"Delete", K::Delete},
        {"Tab", K::Tab},
        {"ArrowUp", K::ArrowUp},
        {"ArrowDown", K::ArrowDown},
        {"ArrowLeft", K::ArrowLeft},
        {"ArrowRight", K::ArrowRight},
        {"Home", K::Home},
        {"End", K::End},
        {"PageUp", K::PageUp},
        {"PageDown", K::PageDown},
    }};
    static constexpr std::array<std::string_view, 7> modifier_keys{"Fn",      "Alt",      "Meta",    "Shift",
                                                                   "Control", "AltGraph", "CapsLock"};
    for (const auto& [n, k] : named_keys) {
        if (n == name) return Key::named(k);
    }
    // Has to come before the fallback below, which would otherwise report a modifier as an Other
    // key. None tells the caller that there is no key at all.
    for (const auto& n : modifier_keys) {
        if (n == name) return std::nullopt;
    }
    if (const auto c = single_scalar(name)) return Key::character(*c);
    return Key::named(K::Other);
}

Cursor default_cursor(const ControlKind& kind) noexcept {
    switch (kind.tag) {
        case KindTag::Knob:
        case KindTag::Fader:
        case KindTag::Selector: return Cursor::ResizeVertical;
        case KindTag::Scope:
        case KindTag::Meter:
        case KindTag::Canvas: return Cursor::Default;
        // A kind not listed above gets the hand, including one added later.
        default: return Cursor::Hand;
    }
}

}  // namespace loomwright_core
