/*
 * Turns numbers and ranges into the text of a refusal. Both refusal builders put their numbers
 * through number_text, which chooses the notation by magnitude; the bounds of a rate range first
 * pass through bound_text, which trims them to one decimal.
 */
#include "clap/shell/refusals.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace loomwright_clap::shell {

namespace {

std::string chars(double value, std::chars_format format) {
    std::array<char, 400> buf{};  // the longest fixed form of a double below 10^15 fits
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, format);
    return std::string(buf.data(), r.ptr);
}

// A bound to one decimal, rounded toward the inside of its range.
std::string bound_text(double bound, bool lowest) {
    // The lower bound rounds up and the upper one down: a lowest rate of 88.81 becomes 888.1, then
    // 889, and shows as 88.9, a rate still inside the range. Rounding to nearest would give 88.8,
    // which lies below it.
    const double tenths = lowest ? std::ceil(bound * 10.0) : std::floor(bound * 10.0);
    return number_text(tenths / 10.0);
}

}  // namespace

std::string number_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "infinity" : "-infinity";
    const double magnitude = std::fabs(value);
    // Zero needs its own test, as it lies below the millionth that starts the fixed range and
    // would otherwise get an exponent.
    if (magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e15))
        return chars(value, std::chars_format::fixed);
    return chars(value, std::chars_format::scientific);
}

std::string rate_refusal(double rate, loomwright_bridge::SampleRates rates) {
    // NaN and the infinities stand without a unit.
    const std::string given = std::isfinite(rate) ? number_text(rate) + " Hz" : number_text(rate);
    std::string range = "any positive, finite rate";
    if (rates.lowest != loomwright_bridge::ANY_RATE.lowest ||
        rates.highest != loomwright_bridge::ANY_RATE.highest)
        range = bound_text(rates.lowest, true) + " Hz to " + bound_text(rates.highest, false) + " Hz";
    return "unsupported sample rate " + given + " (the engine runs at " + range + ")";
}

std::string scale_refusal(double scale, double lowest, double highest) {
    return "gui.set_scale refused: the scale must be from " + number_text(lowest) + " to " +
           number_text(highest) + ", not " + number_text(scale);
}

}  // namespace loomwright_clap::shell
