#pragma once
// The parts of the X11 window shell that need no X server: the choice of
// the child's visual, key values, dropped file lists and the bands of a
// plain image upload.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "core/geom.hpp"

namespace loomwright_host_native::x11 {

namespace core = loomwright_core;

// A visual of the screen as the X server describes it.
struct VisualInfo {
    std::uint32_t id = 0;
    std::uint8_t visual_class = 0;  // XCB_VISUAL_CLASS_TRUE_COLOR is 4
    std::uint8_t depth = 0;
    std::uint32_t red_mask = 0;
    std::uint32_t green_mask = 0;
    std::uint32_t blue_mask = 0;
};

struct VisualChoice {
    std::uint32_t id = 0;
    bool own_colormap = false;  // the parent's colormap does not fit the visual
};

// The child's visual: 24-bit TrueColor with red, green and blue in the
// masks 0xff0000, 0xff00 and 0xff. The parent's visual when it is one,
// else the first such visual of the screen with a colormap of its own.
common::Result<VisualChoice> choose_visual(std::uint32_t parent_visual, std::span<const VisualInfo> visuals);

// A key as the window shell names it: a character key's text, or the W3C
// UI Events key value of any other key.
struct KeyValue {
    std::string value;
    bool character = false;
    friend bool operator==(const KeyValue&, const KeyValue&) = default;
};

// The key value of a keysym and the text it types (UTF-8, possibly empty).
// A dead key (dead_acute and the like) is "Dead".
KeyValue key_value(std::uint32_t keysym, std::string_view text);

// Without xkbcommon: the keysym a key gives under the core protocol's rules,
// from its keysyms as the server's core keyboard map lists them (group 1 is
// the first two) and the modifier state of its event. Shift chooses the
// second keysym; a key with a letter alone gives its lower and upper case;
// Caps Lock gives the upper case of a letter. NoSymbol (0) when it has none.
std::uint32_t core_keysym(std::span<const std::uint32_t> keysyms, std::uint16_t state) noexcept;
// The text a keysym types without xkbcommon: Latin-1 keysyms and Unicode
// keysyms (0x1000000 + code point) as UTF-8; empty for any other.
std::string keysym_text(std::uint32_t keysym);

// The local files of a text/uri-list ("file:" URIs with an empty or
// "localhost" host), percent-decoded, in order; other lines are skipped.
std::vector<std::filesystem::path> file_paths(std::string_view uri_list);

// A rectangle cut into pieces whose plain image upload (a 24-byte request
// header and 4 bytes per pixel) fits in `max_request_bytes`: whole rows
// where a row fits, else pieces of one row.
std::vector<core::PixelRect> bands(const core::PixelRect& rect, std::size_t max_request_bytes);

}  // namespace loomwright_host_native::x11
