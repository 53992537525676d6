#pragma once
// What every harness shares: a promise that does not hold stops the run with
// its text, so that libFuzzer keeps the input that broke it.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/preset.hpp"

namespace fuzz {

[[noreturn]] inline void broken(std::string_view what) {
    std::fprintf(stderr, "broken promise: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void require(bool holds, std::string_view what) {
    if (!holds) broken(what);
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Value texts carry a number's bits but not a NaN's payload.
inline bool same_value(float a, float b) {
    if (std::isnan(a)) return std::isnan(b);
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// What writing a preset keeps of one of its optional texts.
inline std::optional<std::string> written_form(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string line = loomwright_model::preset::one_line(*text);
    if (line.empty()) return std::nullopt;
    return line;
}

// Whether `again`, read back from the text of `first`, holds the same preset:
// the name and texts as writing reduces them, the same identifiers in the
// same order with the same values.
inline bool same_preset(const loomwright_model::Preset& first, const loomwright_model::Preset& again) {
    if (again.name != loomwright_model::preset::one_line(first.name)) return false;
    if (again.product != written_form(first.product) || again.version != written_form(first.version) ||
        again.category != written_form(first.category) || again.author != written_form(first.author) ||
        again.comment != written_form(first.comment))
        return false;
    if (again.values.size() != first.values.size()) return false;
    for (std::size_t i = 0; i < first.values.size(); ++i) {
        if (again.values[i].id != first.values[i].id) return false;
        if (!same_value(again.values[i].value, first.values[i].value)) return false;
    }
    return true;
}

// Every value a table row can hold: finite, within the row's range, whole
// for choices and toggles.
inline bool holdable(const loomwright_model::ParamSpec& row, float value) {
    if (!std::isfinite(value) || value < row.min() || value > row.max()) return false;
    return !row.is_whole() || value == std::round(value);
}

}  // namespace fuzz
