/*
 * Plain functions over numbers and text that keep no state between calls, so they can run without
 * a display connection. The window code calls choose_visual once while it creates its window. For
 * keys, core_keysym reduces a key's list and modifier state to one keysym, keysym_text turns a
 * keysym into UTF-8, and key_value takes such a pair and names the key. file_paths and bands each
 * cut one input into an ordered list, and both return an empty list when there is nothing to use.
 */
#include "host-native/x11_util.hpp"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "common/strings.hpp"
#include "common/utf8.hpp"

namespace loomwright_host_native::x11 {

namespace {

constexpr std::uint8_t TRUE_COLOR = 4;

// The masks describe a pixel as a 0xRRGGBB word. The depth is tested too, because a visual of
// another depth can carry the same masks, and the window is created with depth 24.
bool fits(const VisualInfo& v) noexcept {
    return v.visual_class == TRUE_COLOR && v.depth == 24 && v.red_mask == 0xFF0000u &&
           v.green_mask == 0xFF00u && v.blue_mask == 0xFFu;
}

struct Named {
    std::uint32_t keysym;
    const char* value;
};

// clang-format off
constexpr Named NAMED[] = {
    {XKB_KEY_Return, "Enter"},        {XKB_KEY_KP_Enter, "Enter"},         {XKB_KEY_ISO_Enter, "Enter"},
    {XKB_KEY_Escape, "Escape"},       {XKB_KEY_BackSpace, "Backspace"},    {XKB_KEY_Delete, "Delete"},
    {XKB_KEY_KP_Delete, "Delete"},    {XKB_KEY_Tab, "Tab"},                {XKB_KEY_ISO_Left_Tab, "Tab"},
    {XKB_KEY_KP_Tab, "Tab"},          {XKB_KEY_Up, "ArrowUp"},             {XKB_KEY_KP_Up, "ArrowUp"},
    {XKB_KEY_Down, "ArrowDown"},      {XKB_KEY_KP_Down, "ArrowDown"},      {XKB_KEY_Left, "ArrowLeft"},
    {XKB_KEY_KP_Left, "ArrowLeft"},   {XKB_KEY_Right, "ArrowRight"},       {XKB_KEY_KP_Right, "ArrowRight"},
    {XKB_KEY_Home, "Home"},           {XKB_KEY_KP_Home, "Home"},           {XKB_KEY_End, "End"},
    {XKB_KEY_KP_End, "End"},          {XKB_KEY_Prior, "PageUp"},           {XKB_KEY_KP_Prior, "PageUp"},
    {XKB_KEY_Next, "PageDown"},       {XKB_KEY_KP_Next, "PageDown"},       {XKB_KEY_Insert, "Insert"},
    {XKB_KEY_KP_Insert, "Insert"},    {XKB_KEY_Shift_L, "Shift"},          {XKB_KEY_Shift_R, "Shift"},
    {XKB_KEY_Control_L, "Control"},   {XKB_KEY_Control_R, "Control"},      {XKB_KEY_Alt_L, "Alt"},
    {XKB_KEY_Alt_R, "Alt"},           {XKB_KEY_Meta_L, "Meta"},            {XKB_KEY_Meta_R, "Meta"},
    {XKB_KEY_Super_L, "Meta"},        {XKB_KEY_Super_R, "Meta"},           {XKB_KEY_Hyper_L, "Hyper"},
    {XKB_KEY_Hyper_R, "Hyper"},       {XKB_KEY_ISO_Level3_Shift, "AltGraph"}, {XKB_KEY_Mode_switch, "AltGraph"},
    {XKB_KEY_Caps_Lock, "CapsLock"},  {XKB_KEY_Num_Lock, "NumLock"},       {XKB_KEY_Scroll_Lock, "ScrollLock"},
    {XKB_KEY_Menu, "ContextMenu"},    {XKB_KEY_Print, "PrintScreen"},      {XKB_KEY_Pause, "Pause"},
};
// clang-format on

int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns each %XY with two hex digits into one byte, so "a%20b" becomes "a b". A percent sign
// without two hex digits after it stays as it is, as in "100%". Decoded bytes are not looked at
// again: "%2541" gives "%41".
std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: for "%41" at i = 0 the test is 2 < 3, while "%4"
        // fails it and is copied literally.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// The path of one "file:" URI, or empty for any other line.
std::string path_of(std::string_view uri) {
    constexpr std::string_view SCHEME = "file:";
    if (uri.size() < SCHEME.size()) return {};
    for (std::size_t i = 0; i < SCHEME.size(); ++i)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(uri[i]))) != SCHEME[i]) return {};
    std::string_view rest = uri.substr(SCHEME.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return {};
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return {};
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) return {};
    // Decoding comes last, so an encoded slash cannot be taken for the one that ends the host.
    return percent_decoded(rest);
}

}  // namespace

common::Result<VisualChoice> choose_visual(std::uint32_t parent_visual, std::span<const VisualInfo> visuals) {
    // The whole list is searched for the parent's visual first, so that it wins even when another
    // fitting visual is listed before it.
    for (const VisualInfo& v : visuals)
        if (v.id == parent_visual && fits(v)) return VisualChoice{v.id, false};
    for (const VisualInfo& v : visuals)
        if (fits(v)) return VisualChoice{v.id, true};
    return common::fail(
        "the X server offers no 24-bit TrueColor visual with red, green and blue in 0xff0000, 0xff00 and 0xff");
}

KeyValue key_value(std::uint32_t keysym, std::string_view text) {
    // The table comes before the text, so a named key keeps its name even when the layout also
    // gives it text.
    for (const Named& n : NAMED)
        if (n.keysym == keysym) return KeyValue{n.value, false};
    if (keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_greek) return KeyValue{"Dead", false};
    // The function keysyms are consecutive: XKB_KEY_F13 is 12 above XKB_KEY_F1 and gives "F13".
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35)
        return KeyValue{common::concat({"F", std::to_string(keysym - XKB_KEY_F1 + 1)}), false};
    // Text that starts with a control character (Ctrl+letter, Return, Tab) is not typed text.
    if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7F)
        return KeyValue{std::string(text), true};
    return KeyValue{"Unidentified", false};
}

namespace {

// The two cases of a Latin-1 letter keysym; {keysym, keysym} for any other.
std::pair<std::uint32_t, std::uint32_t> cases(std::uint32_t keysym) noexcept {
    if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) return {keysym, keysym - 0x20};
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z) return {keysym + 0x20, keysym};
    // Accented letters also lie 0x20 apart: 0xE9 pairs with 0xC9. The division sign (0xF7) and the
    // multiplication sign (0xD7) sit inside the two ranges without being letters, so each is left
    // out.
    if (keysym >= XKB_KEY_agrave && keysym <= XKB_KEY_thorn && keysym != XKB_KEY_division) {
        return {keysym, keysym - 0x20};
    }
    if (keysym >= XKB_KEY_Agrave && keysym <= XKB_KEY_THORN && keysym != XKB_KEY_multiply) {
        return {keysym + 0x20, keysym};
    }
    return {keysym, keysym};
}

}  // namespace

std::uint32_t core_keysym(std::span<const std::uint32_t> keysyms, std::uint16_t state) noexcept {
    std::uint32_t first = keysyms.empty() ? 0 : keysyms[0];
    std::uint32_t second = keysyms.size() > 1 ? keysyms[1] : 0;
    // A key that lists one keysym gets its pair from cases(): {a} becomes a and A, while {1} gives
    // 1 with and without Shift.
    if (second == 0) {
        const auto [lower, upper] = cases(first);
        first = lower;
        second = upper;
    }
    const bool shift = (state & 0x0001u) != 0;  // ShiftMask
    const bool caps = (state & 0x0002u) != 0;   // LockMask
    // Shift is tested before Caps Lock, so a key with {a, A} gives A when both are on. Caps Lock
    // alone leaves a digit key on its first keysym, since cases() returns a non-letter unchanged.
    if (shift) return second;
    if (caps) return cases(first).second;
    return first;
}

std::string keysym_text(std::uint32_t keysym) {
    char32_t c = 0;
    // Latin-1 keysyms equal their code points; the gap from 0x7F to 0x9F holds control characters.
    // Other characters carry an offset: 0x10020AC gives 0x20AC, the euro sign.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        c = keysym;
    } else if (keysym >= 0x1000100 && keysym <= 0x110FFFF) {
        c = keysym - 0x1000000;
    }
    std::string text;
    // Zero can stand for "no text" because neither range above produces it.
    if (c != 0) common::utf8::append(text, c);
    return text;
}

std::vector<std::filesystem::path> file_paths(std::string_view uri_list) {
    std::vector<std::filesystem::path> paths;
    while (!uri_list.empty()) {
        const std::size_t end = uri_list.find('\n');
        // Without a newline, end is npos and substr takes the rest, so a last line without an
        // ending still counts.
        std::string_view line = uri_list.substr(0, end);
        uri_list.remove_prefix(end == std::string_view::npos ? uri_list.size() : end + 1);
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t' || line.back() == '\0'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        std::string path = path_of(line);
        if (!path.empty()) paths.emplace_back(std::move(path));
    }
    return paths;
}

std::vector<core::PixelRect> bands(const core::PixelRect& rect, std::size_t max_request_bytes) {
    constexpr std::size_t HEADER = 24;
    std::vector<core::PixelRect> out;
    if (rect.w <= 0 || rect.h <= 0) return out;
    // For example, 4024 bytes leave room for (4024 - 24) / 4 = 1000 pixels.
    const std::size_t room = max_request_bytes > HEADER ? (max_request_bytes - HEADER) / 4 : 1;  // pixels
    const auto w = static_cast<std::size_t>(rect.w);
    if (w <= room) {
        // With room for 1000 pixels, a 100 by 50 rectangle goes out as five bands of 10 rows.
        // Since w <= room, the quotient is at least 1 and the loop advances; the minimum is taken
        // before the cast so that a large room still fits 32 bits.
        const auto rows =
            static_cast<std::int32_t>(std::min<std::size_t>(room / w, static_cast<std::size_t>(rect.h)));
        for (std::int32_t y = 0; y < rect.h; y += rows)
            out.push_back({rect.x, rect.y + y, rect.w, std::min(rows, rect.h - y)});
        return out;
    }
    // With room for 30 pixels, a row of 100 is cut into 30, 30, 30 and 10. A limit of 25 to 27
    // bytes makes room 0, and the lower bound of 1 keeps the loop moving.
    const auto cols = static_cast<std::int32_t>(std::max<std::size_t>(room, 1));
    for (std::int32_t y = 0; y < rect.h; ++y)
        for (std::int32_t x = 0; x < rect.w; x += cols)
            out.push_back({rect.x + x, rect.y + y, std::min(cols, rect.w - x), 1});
    return out;
}

}  // namespace loomwright_host_native::x11
