/*
 * Writes and reads the state record, and moves whole records through host streams. Encoding
 * appends field after field and always produces the current version. Decoding goes by byte offsets
 * and settles magic, version and length in that order before it touches the parameter entries,
 * because the get helpers do not check bounds. The editor pairs have no fixed size, so decode_ui
 * walks them with its own running position and checks.
 */
#include "clap/state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "common/utf8.hpp"

namespace loomwright_clap::state {
namespace {

constexpr std::uint8_t MAGIC[4] = {'L', 'M', 'W', 'R'};
// A state that grows beyond this is not one this plug-in wrote.
constexpr std::size_t MAX_RECORD = std::size_t{256} << 20;

// Shifts put the low byte first whatever the machine's byte order: 0x1234 is stored as 34 12.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
    // The cut comes before the length is written: 65535 is the largest value the u16 can hold, and
    // a longer text would wrap its length and misplace all that follows.
    const std::size_t n = common::utf8::prefix_length(text, MAX_TEXT);
    put_u16(out, static_cast<std::uint16_t>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// The caller must have checked that both bytes lie inside the span; the same holds for the four
// bytes of get_u32.
std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at) {
    // Each byte is widened to unsigned before its shift, as a top byte of 0x80 or more would reach
    // the sign bit of an int.
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

std::unexpected<DecodeError> error(DecodeError::Kind kind, std::uint32_t version = 0) {
    return std::unexpected(DecodeError{kind, version});
}

}  // namespace

std::string DecodeError::message() const {
    switch (kind) {
        case BadMagic: return "not loomwright state (bad magic)";
        case TooNew:
            return "state version " + std::to_string(version) + " is newer than this build supports (" +
                   std::to_string(VERSION) + ")";
        case Truncated: return "state is truncated";
        case NoVersion: return "state version 0 is not a valid version";
    }
    return "state is invalid";
}

std::vector<std::uint8_t> encode(std::span<const std::uint32_t> ids, std::span<const float> values,
                                 float zoom, std::span<const Pair> pairs) {
    if (ids.size() != values.size()) throw common::Broken("state: one value per parameter is required");
    std::vector<std::uint8_t> out;
    // 16 covers magic, version, parameter count and zoom; each parameter adds 8, so three give 40
    // bytes. The pairs come on top and let the vector grow.
    out.reserve(16 + 8 * ids.size());
    for (const std::uint8_t c : MAGIC) out.push_back(c);
    put_u32(out, VERSION);
    put_u32(out, static_cast<std::uint32_t>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        put_u32(out, ids[i]);
        // The float's bits are stored unchanged, so a value reads back exactly.
        put_u32(out, std::bit_cast<std::uint32_t>(values[i]));
    }
    put_u32(out, std::bit_cast<std::uint32_t>(zoom));
    put_u32(out, static_cast<std::uint32_t>(pairs.size()));
    for (const Pair& pair : pairs) {
        put_text(out, pair.key);
        put_text(out, pair.value);
    }
    return out;
}

std::vector<std::uint8_t> encode(std::span<const loomwright_model::ParamSpec> table,
                                 std::span<const float> values, float zoom, std::span<const Pair> pairs) {
    std::vector<std::uint32_t> ids;
    ids.reserve(table.size());
    for (const auto& row : table) ids.push_back(row.id());
    return encode(ids, values, zoom, pairs);
}

std::expected<Decoded, DecodeError> decode(std::span<const std::uint8_t> bytes,
                                           const loomwright_model::ParamIds& ids, const ZoomSnap& snap) {
    return decode(
        bytes, [&ids](std::uint32_t id) { return ids.index(id); }, snap);
}

std::expected<std::vector<Pair>, DecodeError> decode_ui(std::span<const std::uint8_t> b, std::size_t offset) {
    // The offset is compared first, because the subtraction would wrap for one beyond the end.
    if (offset > b.size() || b.size() - offset < 4) return error(DecodeError::Truncated);
    const std::uint32_t count = get_u32(b, offset);
    std::size_t at = offset + 4;
    const auto text = [&](std::string& into) {
        // The position moves only after a check that the bytes are there, so it stays within the
        // span and this difference cannot wrap.
        if (b.size() - at < 2) return false;
        const std::size_t n = get_u16(b, at);
        at += 2;
        if (b.size() - at < n) return false;
        into = common::utf8::decode_lossy(b.subspan(at, n));
        at += n;
        return true;
    };
    // The count reserves nothing: the list grows only as pairs are actually read.
    std::vector<Pair> pairs;
    for (std::uint32_t k = 0; k < count; ++k) {
        Pair pair;
        // A count higher than the pairs present ends here, and the pairs read so far are
        // discarded. Bytes after the last counted pair are ignored.
        if (!text(pair.key) || !text(pair.value)) return error(DecodeError::Truncated);
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

std::expected<Decoded, DecodeError> decode(std::span<const std::uint8_t> b, const IdLookup& index_of,
                                           const ZoomSnap& snap) {
    // Input shorter than the magic counts as foreign, not as truncated; with the right magic, 4 to
    // 11 bytes are truncated.
    if (b.size() < 4 || !std::equal(std::begin(MAGIC), std::end(MAGIC), b.begin()))
        return error(DecodeError::BadMagic);
    if (b.size() < 12) return error(DecodeError::Truncated);
    const std::uint32_t version = get_u32(b, 4);
    // The version is judged before the count is read, since a newer layout may give the following
    // bytes another meaning.
    if (version > VERSION) return error(DecodeError::TooNew, version);
    if (version == 0) return error(DecodeError::NoVersion);
    const std::size_t z = version >= 2 ? 4 : 0;
    const std::size_t n = get_u32(b, 8);
    // Dividing the remaining bytes avoids multiplying an unchecked count, which could overflow. A
    // version 2 record with three parameters needs 40 bytes: with 39, 23 remain after header and
    // zoom, which hold only 2 entries, so it is refused.
    if (b.size() < 12 + z || (b.size() - 12 - z) / 8 < n) return error(DecodeError::Truncated);

    Decoded decoded;
    decoded.values.reserve(n);  // bounded by the record's length, checked above
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t id = get_u32(b, 12 + 8 * k);
        const float value = std::bit_cast<float>(get_u32(b, 16 + 8 * k));
        if (id == CLAP_INVALID_ID) continue;
        // Identifiers the lookup does not know are skipped, so a record with foreign parameters
        // still loads. The list may therefore be shorter than the count, and a repeated identifier
        // gives repeated entries.
        if (const auto index = index_of(id)) decoded.values.emplace_back(*index, value);
    }
    if (version >= 2) {
        const float zoom = std::bit_cast<float>(get_u32(b, 12 + 8 * n));
        // A zoom that is NaN or infinite leaves the field empty without failing the record; the
        // snap function expects a finite value.
        if (std::isfinite(zoom)) decoded.zoom = snap(zoom);
    }
    if (version >= 3) {
        auto pairs = decode_ui(b, 12 + 8 * n + 4);
        if (!pairs) return common::pass_on(pairs);
        decoded.pairs = std::move(*pairs);
    }
    return decoded;
}

common::Status write_all(const OutputStream& stream, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::int64_t n = stream.write(bytes);
        // Zero counts as failure too, since a stream that takes nothing would keep this loop
        // running forever.
        if (n <= 0) return common::fail("could not write state");
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

common::Result<std::vector<std::uint8_t>> read_all(const InputStream& stream) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        const std::int64_t n = stream.read(chunk);
        if (n < 0) return common::fail("could not read state");
        if (n == 0) return bytes;
        // The limit is tested before the chunk is added, so the buffer never exceeds it; a record
        // of exactly that size is still accepted.
        if (bytes.size() + static_cast<std::size_t>(n) > MAX_RECORD)
            return common::fail("could not read state");
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

}  // namespace loomwright_clap::state
