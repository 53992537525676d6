#include "core/input.hpp"

#include <array>
#include <utility>

namespace loomwright_core {

namespace {

// The Unicode scalar value of `s` when it is exactly one UTF-8 encoded character.
std::optional<char32_t> single_scalar(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t len = 0;
    char32_t c = 0;
    if (b0 < 0x80) {
        len = 1;
        c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
    } else {
        return std::nullopt;
    }
    if (s.size() != len) return std::nullopt;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    // Reject overlong forms, surrogates and values beyond Unicode.
    static constexpr std::array<char32_t, 5> min_for_len{0, 0, 0x80, 0x800, 0x10000};
    if (c < min_for_len[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return c;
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
    static constexpr std::array<std::string_view, 7> modifier_keys{
        "Fn", "Alt", "Meta", "Shift", "Control", "AltGraph", "CapsLock"};
    for (const auto& [n, k] : named_keys) {
        if (n == name) return Key::named(k);
    }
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
        default: return Cursor::Hand;
    }
}

}  // namespace loomwright_core
