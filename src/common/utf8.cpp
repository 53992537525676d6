/*
 * Reads, repairs and rewrites UTF-8 text on top of one scanner, scan, which judges the sequence at
 * a byte offset. sequence_length reduces its answer to a length or 0, and decoding, counting,
 * boundary steps, trimming and lower-casing build on that. An ill-formed byte is stepped over
 * singly, so the loops make progress on broken input; decode_lossy instead uses scan's partial
 * length to replace a broken sequence as one unit. Nothing here keeps state between calls, and the
 * trim functions return views into the caller's text.
 */
#include "common/utf8.hpp"

#include <algorithm>

namespace common::utf8 {
namespace {

constexpr std::uint8_t byte_at(std::string_view s, std::size_t i) noexcept {
    return static_cast<std::uint8_t>(s[i]);
}

// How many bytes of the sequence at `at` look right before it breaks (or its
// whole length when it does not break); `whole` tells which.
std::size_t scan(std::string_view s, std::size_t at, bool& whole) noexcept {
    whole = false;
    if (at >= s.size()) return 0;
    const std::uint8_t lead = byte_at(s, at);
    if (lead < 0x80) {
        whole = true;
        return 1;
    }
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte leads start at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;  // no overlong forms
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        // A smaller second byte would encode a value that fits in three bytes: F0 8F BF BF would
        // be U+FFFF.
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        // A stray continuation byte or an impossible lead.
        return 0;
    }
    // On a break the result counts the good continuation bytes without the lead, so the broken
    // part is one byte longer. E2 82 41 breaks at k = 2 and gives 1; decode_lossy then skips two
    // bytes and keeps the 41.
    for (std::size_t k = 1; k <= need; ++k) {
        if (at + k >= s.size()) return k - 1;
        const std::uint8_t c = byte_at(s, at + k);
        const std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (c < l || c > h) return k - 1;
    }
    whole = true;
    return need + 1;
}

// Finds the last run that starts at or before c, which needs LOWER_RUNS sorted by `first`. A
// character past that run's end, or between its strides, maps to itself.
char32_t lower_one(char32_t c) noexcept {
    using detail::LOWER_RUNS;
    const auto* end = LOWER_RUNS + detail::LOWER_RUN_COUNT;
    const auto* it = std::upper_bound(LOWER_RUNS, end, static_cast<std::uint32_t>(c),
                                      [](std::uint32_t v, const detail::LowerRun& r) { return v < r.first; });
    if (it == LOWER_RUNS) return c;
    --it;
    if (c > it->last || (c - it->first) % it->stride != 0) return c;
    // Signed 64-bit arithmetic, since delta may be negative.
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + it->delta);
}

}  // namespace

std::size_t sequence_length(std::string_view text, std::size_t at) noexcept {
    bool whole = false;
    const std::size_t n = scan(text, at, whole);
    return whole ? n : 0;
}

char32_t decode(std::string_view text, std::size_t& pos) noexcept {
    const std::size_t n = sequence_length(text, pos);
    // At or past the end this branch still moves pos, so callers test the bound first.
    if (n == 0) {
        ++pos;
        return REPLACEMENT;
    }
    const std::uint8_t lead = byte_at(text, pos);
    // The lead gives the top bits and each further byte adds six: E2 82 AC goes 0x2, 0x82, 0x20AC.
    char32_t c = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (byte_at(text, pos + k) & 0x3F);
    pos += n;
    return c;
}

bool is_valid(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = sequence_length(text, at);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

std::string shortened(std::string_view text) {
    // Counted no further than the bound: a name may be a megabyte long.
    if (offset_of(text, QUOTED_MOST) == text.size()) return std::string(text);
    constexpr std::string_view ELLIPSIS = "\u2026";
    // With QUOTED_MOST at 64, the tail gets 21 characters and the head 42, which leaves one for
    // the ellipsis.
    constexpr std::size_t TAIL = (QUOTED_MOST - 1) / 3;
    constexpr std::size_t HEAD = QUOTED_MOST - 1 - TAIL;
    const std::size_t head = offset_of(text, HEAD);
    std::size_t tail = text.size();
    for (std::size_t i = 0; i < TAIL; ++i) tail = prev_boundary(text, tail);
    // Keeps the two parts from overlapping, should the backward steps pass the end of the head.
    tail = std::max(tail, head);
    std::string out;
    out.reserve(head + ELLIPSIS.size() + (text.size() - tail));
    out.append(text.substr(0, head));
    out.append(ELLIPSIS);
    out.append(text.substr(tail));
    return out;
}

std::string curly_quoted(std::string_view text) { return "\u201C" + shortened(text) + "\u201D"; }

std::string straight_quoted(std::string_view text) { return '"' + shortened(text) + '"'; }

std::string decode_lossy(std::span<const std::uint8_t> bytes) {
    const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out;
    // Only a first estimate: one ill-formed byte grows to three bytes of U+FFFD.
    out.reserve(s.size());
    for (std::size_t at = 0; at < s.size();) {
        bool whole = false;
        const std::size_t n = scan(s, at, whole);
        if (whole) {
            out.append(s.substr(at, n));
            at += n;
        } else {
            out += "\xEF\xBF\xBD";
            at += n + 1;
        }
    }
    return out;
}

void append(std::string& out, char32_t c) {
    // Replaced before the length is chosen, so the branches below write only well-formed
    // sequences.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = REPLACEMENT;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9, for example, becomes C3 A9.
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

std::size_t next_boundary(std::string_view text, std::size_t pos) noexcept {
    if (pos >= text.size()) return text.size();
    const std::size_t n = sequence_length(text, pos);
    return pos + (n == 0 ? 1 : n);
}

std::size_t prev_boundary(std::string_view text, std::size_t pos) noexcept {
    if (pos == 0) return 0;
    pos = std::min(pos, text.size());
    // The sequence must be exactly k bytes long, or it would not end at pos. When no longer one
    // fits, the byte before pos is a character by itself, be it ASCII or ill-formed.
    for (std::size_t k = 2; k <= 4 && k <= pos; ++k)
        if (sequence_length(text, pos - k) == k) return pos - k;
    return pos - 1;
}

std::size_t count(std::string_view text) noexcept {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); at = next_boundary(text, at)) ++n;
    return n;
}

// Walks from the start, so the cost grows with index.
std::size_t offset_of(std::string_view text, std::size_t index) noexcept {
    std::size_t at = 0;
    for (; index > 0 && at < text.size(); --index) at = next_boundary(text, at);
    return at;
}

std::size_t prefix_length(std::string_view text, std::size_t limit) noexcept {
    if (text.size() <= limit) return text.size();
    // The text is longer than limit here, so the byte at the cut can be read. For 61 C3 A9 and
    // limit 2, that byte is A9 and the cut moves back to 1.
    std::size_t cut = limit;
    // A continuation byte (10xxxxxx) at the cut means the cut falls inside a character.
    while (cut > 0 && (byte_at(text, cut) & 0xC0) == 0x80) --cut;
    return cut;
}

std::size_t space_at_start(std::string_view text) noexcept {
    std::size_t pos = 0;
    // Covers empty text too, which ends the loop in trim_start.
    if (sequence_length(text, 0) == 0) return 0;
    return is_white_space(decode(text, pos)) ? pos : 0;
}

std::size_t space_at_end(std::string_view text) noexcept {
    // Every white-space character is one to three bytes long in UTF-8.
    for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
        std::size_t pos = text.size() - n;
        // The length must equal n so that the character reaches the end of the text. E3 80 80
        // (U+3000) fails at n = 1 and 2, where a continuation byte leads, and matches at 3.
        if (sequence_length(text, pos) == n && is_white_space(decode(text, pos))) return n;
    }
    return 0;
}

std::string_view trim_start(std::string_view text) noexcept {
    while (const std::size_t n = space_at_start(text)) text.remove_prefix(n);
    return text;
}

std::string_view trim_end(std::string_view text) noexcept {
    while (const std::size_t n = space_at_end(text)) text.remove_suffix(n);
    return text;
}

std::string_view trim(std::string_view text) noexcept { return trim_end(trim_start(text)); }

std::string lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        // Tested before decode, which would turn the byte into U+FFFD.
        if (sequence_length(text, pos) == 0) {
            out.push_back(text[pos++]);  // a stray byte stays as it is
            continue;
        }
        const char32_t c = decode(text, pos);
        // This mapping yields two characters, which lower_one cannot return.
        if (c == 0x130)
            out.append("i\xCC\x87");
        else
            append(out, lower_one(c));
    }
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace common::utf8
