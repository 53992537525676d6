#pragma once
// Decimal text to and from 32-bit floats, independent of the C locale.
//
// Hosts may run with a locale whose decimal point is a comma; value texts and
// preset files always use ".". Conversions are correctly rounded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace loomwright_model::decimal {

// Nearest float to a decimal text. The text must already be known to be an
// unsigned decimal: digits with at most one point and at least one digit,
// then optionally "e" or "E", an optional sign and at least one digit.
// Values beyond the float range give infinity with `overflow` set; values too
// small for the smallest subnormal give zero.
struct Nearest {
    float value;
    bool overflow;
};
Nearest nearest_float(std::string_view unsigned_decimal) noexcept;

// Length of the run of digits and points that starts `text`.
std::size_t digit_run(std::string_view text) noexcept;

// Whether `text` is digits with at most one point and at least one digit.
bool is_mantissa(std::string_view text) noexcept;

// Whether `text` is a whole unsigned decimal in the syntax nearest_float
// takes: a mantissa, then optionally "e" or "E", an optional sign and digits.
bool is_unsigned_decimal(std::string_view text) noexcept;

// An optional "+" and decimal digits, as one unsigned 32-bit number; none on
// any other character, an empty digit run or overflow.
std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept;

// The shortest decimal that reads back to exactly `value`, in plain notation
// without exponent and without a trailing ".0" (1 is "1", 1e20 is
// "100000000000000000000"). Not-a-number is "nan", infinities "inf" and "-inf".
std::string shortest(float value);

// `value` with exactly `precision` digits after the point (no point for 0),
// rounded from its exact binary value with ties to even. A value that rounds
// to zero has no sign ("0.0", never "-0.0").
std::string fixed(float value, unsigned precision);

}  // namespace loomwright_model::decimal
