#pragma once
// The instance's state record, little-endian throughout:
//   "LMWR", version u32 (3 written; 1 to 3 read), N u32, N x (id u32, value f32),
//   zoom f32 (versions 2 and 3), M u32 and M x (key, value) texts as
//   u16 length + UTF-8 bytes (version 3).
// Pure encode and decode, plus reading and writing whole records through host
// streams that may move only a few bytes per call.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "clap/parts.hpp"
#include "common/error.hpp"
#include "model/param.hpp"
#include "model/param_ids.hpp"

namespace loomwright_clap::state {

inline constexpr std::uint32_t VERSION = 3;
inline constexpr std::size_t MAX_TEXT = 65535;

struct Pair {
    std::string key;
    std::string value;
    bool operator==(const Pair&) const = default;
};

struct Decoded {
    std::vector<std::pair<std::uint32_t, float>> values;  // (parameter index, plain value), record order
    std::optional<float> zoom;                            // snapped to a zoom step
    std::vector<Pair> pairs;
};

struct DecodeError {
    enum Kind : std::uint8_t { BadMagic, TooNew, Truncated, NoVersion };
    Kind kind;
    std::uint32_t version = 0;  // the record's version, for TooNew
    std::string message() const;
    bool operator==(const DecodeError&) const = default;
};

// The parameter index of a host identifier, or none.
using IdLookup = std::function<std::optional<std::uint32_t>(std::uint32_t)>;
// Snaps a finite zoom to the editor's nearest zoom step.
using ZoomSnap = std::function<float(float)>;

// A version 3 record of every parameter (ids and values in index order), the
// zoom and the editor pairs; texts longer than 65535 bytes are cut on a
// character boundary.
std::vector<std::uint8_t> encode(std::span<const std::uint32_t> ids, std::span<const float> values,
                                 float zoom, std::span<const Pair> pairs);

// The same for a parameter table: its ids in index order.
std::vector<std::uint8_t> encode(std::span<const loomwright_model::ParamSpec> table,
                                 std::span<const float> values, float zoom, std::span<const Pair> pairs);

// Decodes a whole record; nothing is kept of a record that fails.
std::expected<Decoded, DecodeError> decode(std::span<const std::uint8_t> bytes, const IdLookup& index_of,
                                           const ZoomSnap& snap);

// The same, looking identifiers up in the instance's ids.
std::expected<Decoded, DecodeError> decode(std::span<const std::uint8_t> bytes,
                                           const loomwright_model::ParamIds& ids, const ZoomSnap& snap);

// The editor pairs starting with M at `offset`.
std::expected<std::vector<Pair>, DecodeError> decode_ui(std::span<const std::uint8_t> bytes,
                                                        std::size_t offset);

// Writes all bytes, however few the stream takes per call; "could not write state" on failure.
common::Status write_all(const OutputStream& stream, std::span<const std::uint8_t> bytes);
// Reads the stream to its end; "could not read state" on failure.
common::Result<std::vector<std::uint8_t>> read_all(const InputStream& stream);

}  // namespace loomwright_clap::state
