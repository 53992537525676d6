#include "model/param.hpp"

#include <cmath>
#include <string>

#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "model/decimal.hpp"

namespace loomwright_model {
namespace {

// Limited to lo..hi, keeping the value itself when it lies in range (so -0
// stays -0 where 0 is inside the range); NaN passes through.
float limit(float x, float lo, float hi) noexcept {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

// A position limited to 0..1; NaN (a curve outside its domain) becomes 0.
float limit_position(float t) noexcept { return common::clamp_nan_lo(t, 0.0f, 1.0f); }

// The constants of the exponential skew curve through 0, c and hi.
struct Curve {
    float r;
    float k;
    float log_r2;  // 2 ln r
};
Curve curve(float c, float hi) noexcept {
    const float r = hi / c - 1.0f;
    return {r, c / (r - 1.0f), 2.0f * ::logf(r)};
}

float curve_position(const Curve& k, float magnitude) noexcept {
    return limit_position(::logf(magnitude / k.k + 1.0f) / k.log_r2);
}

float curve_value(const Curve& k, float t) noexcept { return (::expf(k.log_r2 * t) - 1.0f) * k.k; }

}  // namespace

float ParamSpec::clamp(float value) const noexcept {
    const float p = limit(value, min_, max_);
    return is_whole() ? std::round(p) : p;
}

float ParamSpec::normalize(float value) const noexcept {
    const float lo = min_, hi = max_, c = centre_;
    if (!(hi - lo > 0.0f)) return 0.0f;
    if (std::isnan(value)) return 0.0f;  // a control never sees a NaN position
    const float p = clamp(value);
    switch (taper_) {
        case Taper::Skew:
            if (!detail::skew_is_exponential(lo, c, hi)) {
                if (p <= c) return (::logf(p / lo) * 0.5f) / ::logf(c / lo);
                return (::logf(p / c) * 0.5f) / ::logf(hi / c) + 0.5f;
            }
            return curve_position(curve(c, hi), p);
        case Taper::BipolarSkew:
            if (detail::bipolar_skew_curves(c, hi)) {
                const float m = curve_position(curve(c, hi), std::fabs(p));
                return p >= 0.0f ? 0.5f + m / 2.0f : 0.5f - m / 2.0f;
            }
            break;
        case Taper::Linear:
        case Taper::Bipolar: break;
    }
    return limit_position((p - lo) / (hi - lo));
}

float ParamSpec::denormalize(float position) const noexcept {
    const float lo = min_, hi = max_, c = centre_;
    // NaN stays NaN, as in clamp; callers that store values refuse it.
    if (std::isnan(position)) return position;
    const float t = limit(position, 0.0f, 1.0f);
    float raw = lo + (hi - lo) * t;
    switch (taper_) {
        case Taper::Skew:
            if (!detail::skew_is_exponential(lo, c, hi))
                raw = t <= 0.5f ? ::powf(c / lo, 2.0f * t) * lo : ::powf(hi / c, 2.0f * t - 1.0f) * c;
            else
                raw = curve_value(curve(c, hi), t);
            break;
        case Taper::BipolarSkew:
            if (detail::bipolar_skew_curves(c, hi)) {
                const float u = std::fabs(2.0f * t - 1.0f);
                float y = curve_value(curve(c, hi), u);
                y = std::isnan(y) ? hi : (y > hi ? hi : y);
                raw = t >= 0.5f ? y : -y;
            }
            break;
        case Taper::Linear:
        case Taper::Bipolar: break;
    }
    return clamp(raw);
}

std::string ParamSpec::format(float value) const {
    if (is_whole()) {
        const auto i = common::saturating_cast<std::uint32_t>(clamp(value));
        const auto names = labels();
        if (i < names.size()) return std::string(names[i]);
    }
    const float d = display_ ? display_->to_display(clamp(value)) : value;
    std::string text = decimal::fixed(d, precision_);
    if (!unit_.empty()) {
        text += ' ';
        text += unit_;
    }
    return text;
}

std::optional<float> ParamSpec::parse(std::string_view text) const noexcept {
    const std::string_view s = common::utf8::trim(text);
    if (kind_ == ParamKind::Toggle || (kind_ == ParamKind::Stepped && !labels_.empty())) {
        const auto names = labels();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (common::utf8::equal_ignoring_ascii_case(s, names[i])) return static_cast<float>(i);
    }

    // A number from the start: an optional sign, then digits and points; the
    // rest (a unit, "%", letters) is ignored.
    std::string_view rest = common::utf8::trim_start(text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    const std::string_view digits = rest.substr(0, decimal::digit_run(rest));
    rest.remove_prefix(digits.size());

    const decimal::Nearest number =
        decimal::is_mantissa(digits) ? decimal::nearest_float(digits) : decimal::Nearest{0.0f, true};
    float value = number.value;
    if (number.overflow) {
        // Not a number, or too large. Only a display pair can give meaning to
        // an infinity, written alone after an optional sign ("inf", "-Infinity").
        if (!display_ || !digits.empty() || !common::utf8::starts_with_ignoring_ascii_case(rest, "inf"))
            return std::nullopt;
        value = std::numeric_limits<float>::infinity();
    }
    if (negative) value = -value;

    if (kind_ == ParamKind::Continuous && display_) value = display_->from_display(value);
    if (!std::isfinite(value)) return std::nullopt;
    return clamp(value);
}

common::Status check_table(std::span<const ParamSpec> table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string_view fault = table[i].fault();
        if (!fault.empty()) {
            std::string message = "param " + std::to_string(i) + " (\"";
            message += table[i].name();
            message += "\") ";
            message += fault;
            return common::fail(std::move(message));
        }
    }
    return {};
}

}  // namespace loomwright_model
