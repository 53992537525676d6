#pragma once
// The layout as the art generator reads it: every control's rectangle, name,
// kind, skin name and page, and every page group's region, copied out of
// layout::CONTROLS and layout::PAGES while compiling.
//
// The generator runs before the images exist, so it must not reach the
// layout's image tables (their bytes are the generator's own output); the
// copies hold plain values only.
#include <array>
#include <optional>
#include <string_view>

#include "instrument/faceplate.hpp"

namespace art_gen {

namespace core = loomwright_core;
namespace layout = quorlander::faceplate;

struct Spot {
    core::Rect rect{};
    std::string_view name{};
    core::KindTag kind = core::KindTag::Knob;
    std::string_view skin{};  // empty for none
    std::optional<core::PageRef> shown_on{};
};

inline constexpr std::array<Spot, layout::CONTROL_COUNT> SPOTS = [] {
    std::array<Spot, layout::CONTROL_COUNT> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const core::Control& c = layout::CONTROLS[i];
        out[i] = Spot{c.rect, c.name, c.kind.tag, c.skin ? c.skin->name : std::string_view{}, c.shown_on};
    }
    return out;
}();

// Whether the controls of a skin stand in a column, one above the other
// (tabs in a column mark the shown page at their left end, tabs in a row
// along their bottom edge).
constexpr bool in_column(std::string_view skin) {
    const Spot* first = nullptr;
    for (const Spot& s : SPOTS) {
        if (s.skin != skin) continue;
        if (!first) first = &s;
        else return s.rect.x == first->rect.x;
    }
    return false;
}

struct Region {
    std::string_view group{};
    core::Rect rect{};
    std::size_t pages = 0;
};

inline constexpr std::array<Region, layout::PAGES.size()> REGIONS = [] {
    std::array<Region, layout::PAGES.size()> out{};
    for (std::size_t g = 0; g < out.size(); ++g)
        out[g] = Region{layout::PAGES[g].name, layout::PAGES[g].region, layout::PAGES[g].pages.size()};
    return out;
}();

}  // namespace art_gen
