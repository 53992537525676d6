#pragma once
// One row of a plug-in's static parameter table.
//
// Values are plain everywhere (the parameter's own unit and range); the
// normalised position 0..1 exists only between controls and this table, and
// the row's taper maps between the two. Rows are written as constexpr data:
//
//   inline constexpr std::string_view WAVES[] = {"Sine", "Saw", "Square"};
//   inline constexpr ParamSpec PARAMS[] = {
//       ParamSpec::continuous("Cutoff", 20, 18000, 1000).skew(1000).unit("Hz").id(0),
//       ParamSpec::stepped("Wave", WAVES, 0).id(1),
//       ParamSpec::toggle("Sync", 0).id(2),
//   };
//   static_assert(loomwright_model::table_sound(PARAMS));
//
// A table is checked once, by table_sound at compile time or check_table when
// an instance is made; the operations of a row never check it again, so they
// never fail and may run on the audio thread (all but format are noexcept and
// allocate nothing).
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace loomwright_model {

// The identifier that means "none": a row without a stable identifier.
inline constexpr std::uint32_t NO_ID = 0xFFFF'FFFFu;

enum class ParamKind : std::uint8_t { Continuous, Stepped, Toggle };

enum class Taper : std::uint32_t {
    Linear = 0,
    // Maps as Linear; controls draw the value arc from the middle of the travel.
    Bipolar = 1,
    // Logarithmic around `centre`, placed at mid travel.
    Skew = 2,
    // Symmetric about 0: `centre` sits a quarter of travel above the middle.
    BipolarSkew = 3,
};

// Plain value to displayed number and back; both or neither.
struct Display {
    float (*to_display)(float);
    float (*from_display)(float);
};

class ParamSpec {
    // A copy with one field changed. It stands before the builders that use
    // it: clang evaluates a member template in a constant expression only
    // when its definition precedes the member that calls it.
    template <class T, class V>
    constexpr ParamSpec with(T ParamSpec::*field, V value) const noexcept {
        ParamSpec copy = *this;
        copy.*field = value;
        return copy;
    }

public:
    // ---- table rows, one constructor per kind --------------------------------

    // A continuous row: linear taper, no unit, two decimals, automatable, no id.
    static constexpr ParamSpec continuous(std::string_view name, float min, float max,
                                          float default_value) noexcept {
        return ParamSpec(ParamKind::Continuous, name, min, max, default_value, 2);
    }

    // A choice with one label per whole-number position 0 to n - 1.
    static constexpr ParamSpec stepped(std::string_view name, std::span<const std::string_view> labels,
                                       float default_value) noexcept {
        ParamSpec s(ParamKind::Stepped, name, 0.0f,
                    labels.empty() ? 0.0f : static_cast<float>(labels.size() - 1), default_value, 0);
        s.labels_ = labels;
        return s;
    }

    // A whole-number row without labels (a count), from min to max.
    static constexpr ParamSpec stepped(std::string_view name, float min, float max,
                                       float default_value) noexcept {
        return ParamSpec(ParamKind::Stepped, name, min, max, default_value, 0);
    }

    // A switch between 0 ("Off") and 1 ("On").
    static constexpr ParamSpec toggle(std::string_view name, float default_value) noexcept {
        return ParamSpec(ParamKind::Toggle, name, 0.0f, 1.0f, default_value, 0);
    }

    // A switch with its own texts for positions 0 and 1.
    static constexpr ParamSpec toggle(std::string_view name, std::string_view off, std::string_view on,
                                      float default_value) noexcept {
        ParamSpec s = toggle(name, default_value);
        s.toggle_labels_ = {off, on};
        return s;
    }

    // ---- builders: each returns a copy with one field changed ----------------

    constexpr ParamSpec id(std::uint32_t id) const noexcept { return with(&ParamSpec::id_, id); }
    constexpr ParamSpec unit(std::string_view unit) const noexcept { return with(&ParamSpec::unit_, unit); }
    constexpr ParamSpec precision(std::uint8_t decimals) const noexcept {
        return with(&ParamSpec::precision_, decimals);
    }
    constexpr ParamSpec automatable(bool on) const noexcept { return with(&ParamSpec::automatable_, on); }
    constexpr ParamSpec range(float min, float max) const noexcept {
        return with(&ParamSpec::min_, min).with(&ParamSpec::max_, max);
    }
    constexpr ParamSpec bipolar() const noexcept { return with(&ParamSpec::taper_, Taper::Bipolar); }
    constexpr ParamSpec skew(float centre) const noexcept {
        return with(&ParamSpec::taper_, Taper::Skew).with(&ParamSpec::centre_, centre);
    }
    constexpr ParamSpec bipolar_skew(float centre) const noexcept {
        return with(&ParamSpec::taper_, Taper::BipolarSkew).with(&ParamSpec::centre_, centre);
    }
    constexpr ParamSpec display(float (*to_display)(float), float (*from_display)(float)) const noexcept {
        return with(&ParamSpec::display_, std::optional<Display>(Display{to_display, from_display}));
    }

    // ---- fields ----------------------------------------------------------------

    constexpr ParamKind kind() const noexcept { return kind_; }
    // Stepped: its labels (possibly none). Toggle: its two texts. Continuous: none.
    constexpr std::span<const std::string_view> labels() const noexcept {
        if (kind_ == ParamKind::Toggle) return toggle_labels_;
        if (kind_ == ParamKind::Stepped) return labels_;
        return {};
    }
    constexpr Taper taper() const noexcept { return taper_; }
    constexpr float centre() const noexcept { return centre_; }
    constexpr std::string_view name() const noexcept { return name_; }
    constexpr std::string_view unit() const noexcept { return unit_; }
    constexpr const std::optional<Display>& display() const noexcept { return display_; }
    constexpr float min() const noexcept { return min_; }
    constexpr float max() const noexcept { return max_; }
    constexpr float default_value() const noexcept { return default_; }
    constexpr std::uint32_t id() const noexcept { return id_; }
    constexpr bool automatable() const noexcept { return automatable_; }
    constexpr std::uint8_t precision() const noexcept { return precision_; }

    // Stepped and toggle values are whole numbers.
    constexpr bool is_whole() const noexcept { return kind_ != ParamKind::Continuous; }

    // ---- operations --------------------------------------------------------------

    // The value limited to min..max, rounded (halves away from zero) for stepped
    // and toggle rows. A value that is not a number stays not a number.
    float clamp(float value) const noexcept;

    // Plain value to a position 0..1 along the taper; 0 when max does not exceed min.
    float normalize(float value) const noexcept;

    // Position (limited to 0..1) to a plain value, clamped and rounded.
    float denormalize(float position) const noexcept;

    // Display text: a label, or the number with `precision` decimals and the unit.
    std::string format(float value) const;

    // The plain value a text means (a label in any ASCII case, or a number with
    // anything after it ignored), clamped; none when it means nothing.
    std::optional<float> parse(std::string_view text) const noexcept;

    // Why this row cannot be used, or empty when it is sound: its bounds must be
    // finite with min <= max, its default a finite number, a skew taper's centre
    // must place a finite curve over the whole range, a display pair must be
    // complete and a toggle's range must be 0..1.
    constexpr std::string_view fault() const noexcept;

private:
    constexpr ParamSpec(ParamKind kind, std::string_view name, float min, float max, float default_value,
                        std::uint8_t precision) noexcept
        : kind_(kind), name_(name), min_(min), max_(max), default_(default_value), precision_(precision) {}

    ParamKind kind_;
    std::span<const std::string_view> labels_{};
    std::array<std::string_view, 2> toggle_labels_{"Off", "On"};
    Taper taper_ = Taper::Linear;
    float centre_ = 0.0f;
    std::string_view name_;
    std::string_view unit_{};
    std::optional<Display> display_{};
    float min_;
    float max_;
    float default_;
    std::uint32_t id_ = NO_ID;
    bool automatable_ = true;
    std::uint8_t precision_;
};

namespace detail {

constexpr bool finite(float x) noexcept {
    return x >= -std::numeric_limits<float>::max() && x <= std::numeric_limits<float>::max();
}

// Whether a Skew row falls back on its exponential form (the two-halves form
// needs 0 < min < centre < max).
constexpr bool skew_is_exponential(float lo, float c, float hi) noexcept {
    return !(0.0f < lo && lo < c && c < hi);
}

// Whether a BipolarSkew row uses its curve (else it maps linearly).
constexpr bool bipolar_skew_curves(float c, float hi) noexcept { return 0.0f < c && c < hi / 2.0f; }

}  // namespace detail

constexpr std::string_view ParamSpec::fault() const noexcept {
    if (!detail::finite(min_) || !detail::finite(max_)) return "has a bound that is not a finite number";
    if (min_ > max_) return "has a minimum above its maximum";
    if (!detail::finite(default_)) return "has a default that is not a finite number";
    if (kind_ == ParamKind::Toggle && (min_ != 0.0f || max_ != 1.0f))
        return "is a toggle whose range is not 0 to 1";
    if (display_ && (display_->to_display == nullptr || display_->from_display == nullptr))
        return "has only one of its two display functions";
    if (taper_ == Taper::Skew || taper_ == Taper::BipolarSkew) {
        if (!detail::finite(centre_)) return "has a skew centre that is not a finite number";
        const bool curved = taper_ == Taper::Skew ? detail::skew_is_exponential(min_, centre_, max_)
                                                  : detail::bipolar_skew_curves(centre_, max_);
        if (curved) {
            // The curve (e^(2 ln(r) t) - 1) k passes through 0, the centre and the
            // maximum; it needs r > 0 and r != 1 (a centre of half the maximum
            // divides by zero), and log(p / k + 1) must exist over the range.
            if (centre_ == 0.0f) return "has a skew centre of 0, which the taper cannot place";
            const float r = max_ / centre_ - 1.0f;
            if (!detail::finite(r) || !(r > 0.0f) || r == 1.0f)
                return "has a skew centre that the taper cannot place between 0 and its maximum "
                       "(it must lie strictly between them and differ from half the maximum)";
            const float k = centre_ / (r - 1.0f);
            if (!detail::finite(k)) return "has a skew centre too close to half its maximum";
            // The curve runs from 0 at position 0 to the maximum at 1, so a
            // minimum below 0 lies off it: the lowest part of the range could
            // never be reached (log(p / k + 1) is not even defined there for
            // every centre). BipolarSkew mirrors the curve for negative values.
            if (taper_ == Taper::Skew && min_ < 0.0f)
                return "has a skew centre whose curve does not reach its minimum";
        }
    }
    return {};
}

// Whether every row of a table is sound; for static_assert on constexpr tables.
constexpr bool table_sound(std::span<const ParamSpec> table) noexcept {
    for (const ParamSpec& row : table)
        if (!row.fault().empty()) return false;
    return true;
}

// The first unsound row as 'param {} ("{}") {}' (index, name, fault), or success.
common::Status check_table(std::span<const ParamSpec> table);

}  // namespace loomwright_model
