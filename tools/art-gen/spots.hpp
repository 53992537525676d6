#pragma once
// The layout as the art generator reads it: every control's rectangle, name,
// kind and page, and every page group's region, copied out of
// faceplate::CONTROLS and faceplate::PAGES while compiling.
//
// The generator runs before the images exist, so it must not reach the
// layout's image tables (their bytes are the generator's own output); the
// copies hold plain values only.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "instrument/faceplate/faceplate.hpp"

namespace art_gen {

namespace core = loomwright_core;
namespace fp = quorlander::faceplate;

struct Spot {
    core::Rect rect{};
    std::string_view name{};
    core::KindTag kind = core::KindTag::Knob;
    std::uint16_t number = 0;  // a tab's page, a radio key's position
    std::string_view group{};  // a tab's page group, a radio key's group
    std::optional<core::PageRef> shown_on{};
};

inline constexpr std::array<Spot, fp::CONTROL_COUNT> SPOTS = [] {
    std::array<Spot, fp::CONTROL_COUNT> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const core::Control& c = fp::CONTROLS[i];
        out[i] = Spot{c.rect, c.name, c.kind.tag, c.kind.number, c.kind.text, c.shown_on};
    }
    return out;
}();

// A key skin's controls are those of its frames' size: every key skin of the
// layout has a size of its own (its name says it), and a control's frames
// have its rectangle's size.
constexpr bool sized(const Spot& s, float w, float h) { return s.rect.w == w && s.rect.h == h; }

// Whether the keys of a size are page tabs.
constexpr bool tab_size(float w, float h) {
    for (const Spot& s : SPOTS)
        if (s.kind == core::KindTag::Tab && sized(s, w, h)) return true;
    return false;
}

// Whether the tabs of a size stand in a column, one above the other (a column
// marks the shown page at the tabs' left ends, a row along their bottom edges).
constexpr bool tabs_in_column(float w, float h) {
    const Spot* first = nullptr;
    for (const Spot& s : SPOTS) {
        if (s.kind != core::KindTag::Tab || !sized(s, w, h)) continue;
        if (!first)
            first = &s;
        else
            return s.rect.x == first->rect.x;
    }
    return false;
}

struct Region {
    std::string_view group{};
    core::Rect rect{};
    std::size_t pages = 0;
};

inline constexpr std::array<Region, fp::PAGES.size()> REGIONS = [] {
    std::array<Region, fp::PAGES.size()> out{};
    for (std::size_t g = 0; g < out.size(); ++g)
        out[g] = Region{fp::PAGES[g].name, fp::PAGES[g].region, fp::PAGES[g].pages.size()};
    return out;
}();

}  // namespace art_gen
