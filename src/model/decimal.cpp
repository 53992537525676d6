#include "model/decimal.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <system_error>

namespace loomwright_model::decimal {
namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

std::size_t digits_at(std::string_view text, std::size_t from) noexcept {
    std::size_t i = from;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i - from;
}

// The power of ten of the leading non-zero digit of a decimal (for 120 it is
// 2, for 0.05 it is -2). Only called for texts that hold a non-zero digit.
long long leading_order(std::string_view text) noexcept {
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::size_t i = e + 1;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        for (; i < text.size(); ++i) {
            // Saturate far beyond any float exponent; only the sign matters then.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    const std::size_t point = mantissa.find('.');
    const long long whole_digits =
        static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
    long long seen = 0;  // digits before the leading non-zero one
    for (char c : mantissa) {
        if (c == '.') continue;
        if (c != '0') break;
        ++seen;
    }
    return whole_digits - 1 - seen + exponent;
}

}  // namespace

Nearest nearest_float(std::string_view text) noexcept {
    float value = 0.0f;
    const auto [ptr, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    (void)ptr;
    if (ec == std::errc{}) return {value, false};
    // Out of range: either too large for a float or smaller than half the
    // smallest subnormal, which rounds to zero.
    if (leading_order(text) >= 0) return {std::numeric_limits<float>::infinity(), true};
    return {0.0f, false};
}

std::size_t digit_run(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && (is_digit(text[i]) || text[i] == '.')) ++i;
    return i;
}

bool is_mantissa(std::string_view text) noexcept {
    std::size_t digits = 0, points = 0;
    for (char c : text) {
        if (is_digit(c))
            ++digits;
        else if (c == '.')
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

bool is_unsigned_decimal(std::string_view text) noexcept {
    const std::size_t e = text.find_first_of("eE");
    if (!is_mantissa(text.substr(0, e))) return false;
    if (e == std::string_view::npos) return true;
    std::size_t i = e + 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t n = digits_at(text, i);
    return n > 0 && i + n == text.size();
}

std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || digits_at(text, 0) != text.size()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string shortest(float value) {
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    const std::size_t e = sci.find('e');
    if (e == std::string_view::npos) return std::string(sci);  // inf, -inf, nan
    std::string out;
    std::string_view mantissa = sci.substr(0, e);
    if (mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
    // The digits stand for d.ddd × 10^exponent.
    if (exponent >= 0) {
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out.append(digits, 0, whole);
            out += '.';
            out.append(digits, whole);
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

std::string fixed(float value, unsigned precision) {
    // 39 whole digits of the largest float, a sign, a point and up to 255 decimals.
    std::array<char, 320> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                                 static_cast<int>(precision));
    std::string text(buf.data(), r.ptr);
    // A value that rounds to zero shows as zero, without a sign: "-0.0 dB"
    // would read back as 0 dB and then show as "0.0 dB".
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

}  // namespace loomwright_model::decimal
