/*
 * Turns UTF-8 bytes into code points and back, and builds validation and lower-casing on that
 * pair. decode moves the caller's position past what it read, so the loops in valid_utf8 and lower
 * end when it reaches the text's size. Both tell a failed decode from a genuine U+FFFD by the
 * distance moved: one byte for a failure, three for the encoded character. lower maps decoded code
 * points through a sorted table of runs and encodes them again.
 */
#include "toolkit/unicode.hpp"

#include <algorithm>

namespace loomwright::unicode {

// pos must be below s.size(), since the first byte is read unchecked.
char32_t decode(std::string_view s, std::size_t& pos) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    // C0, C1, F5 and above, and lone continuation bytes match no range and leave len at 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; c = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; c = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; c = b0 & 0x07; min = 0x10000; }
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // min catches overlong forms that the lead byte lets through: E0 80 80 gives 0, below 0x800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return c;
}

bool valid_utf8(std::string_view s) noexcept {
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t at = pos;
        if (decode(s, pos) == 0xFFFD && pos - at == 1 &&
            static_cast<unsigned char>(s[at]) >= 0x80)
            return false;
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

namespace {

// The runs must be sorted by first, because only the last run starting at or below c is tried. In
// a run with first 0x100 and stride 2, 0x102 is mapped and 0x101 is not.
char32_t lower_one(char32_t c) noexcept {
    using detail::LOWER_RUNS;
    const auto* end = LOWER_RUNS + detail::LOWER_RUN_COUNT;
    const auto* it = std::upper_bound(LOWER_RUNS, end, static_cast<std::uint32_t>(c),
                                      [](std::uint32_t v, const detail::LowerRun& r) { return v < r.first; });
    if (it == LOWER_RUNS) return c;
    --it;
    if (c > it->last || (c - it->first) % it->stride != 0) return c;
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + it->delta);
}

}  // namespace

std::string lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t at = pos;
        const char32_t c = decode(s, pos);
        if (c == 0xFFFD && pos - at == 1 && static_cast<unsigned char>(s[at]) >= 0x80) {
            out.push_back(s[at]);  // a stray byte stays as it is
        } else if (c == 0x130) {
            // One code point becomes two here, which lower_one's single delta cannot express.
            out.append("i\xCC\x87");
        } else {
            append_utf8(out, lower_one(c));
        }
    }
    return out;
}

}  // namespace loomwright::unicode
