#include "clap/utf8.hpp"

namespace loomwright_clap::utf8 {
namespace {

// Length of the well-formed sequence that starts at `at`, or 0 when none does;
// `valid_prefix` receives how many bytes of a broken sequence looked right.
std::size_t sequence_length(std::span<const std::uint8_t> b, std::size_t at, std::size_t& valid_prefix) noexcept {
    const std::uint8_t lead = b[at];
    valid_prefix = 0;
    if (lead < 0x80) return 1;
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;  // no overlong forms
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (at + k >= b.size()) return 0;
        const std::uint8_t c = b[at + k];
        const std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (c < l || c > h) return 0;
        valid_prefix = k;
    }
    return need + 1;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool is_valid(std::string_view text) noexcept {
    const auto b = bytes_of(text);
    std::size_t prefix = 0;
    for (std::size_t at = 0; at < b.size();) {
        const std::size_t n = sequence_length(b, at, prefix);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

std::string decode_lossy(std::span<const std::uint8_t> b) {
    std::string out;
    out.reserve(b.size());
    std::size_t prefix = 0;
    for (std::size_t at = 0; at < b.size();) {
        const std::size_t n = sequence_length(b, at, prefix);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            at += prefix + 1;
        } else {
            out.append(reinterpret_cast<const char*>(b.data() + at), n);
            at += n;
        }
    }
    return out;
}

std::size_t prefix_length(std::string_view text, std::size_t limit) noexcept {
    if (text.size() <= limit) return text.size();
    std::size_t cut = limit;
    // A continuation byte (10xxxxxx) at the cut means the cut falls inside a character.
    while (cut > 0 && (static_cast<std::uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace loomwright_clap::utf8
