// Value texts under fuzzing: what a host or the editor's text field passes to
// ParamSpec::parse. The first byte picks a row (the instrument's table, then
// a few rows with the features it does not use: display pairs, own toggle
// texts, counts, the exponential and bipolar skews), the rest is the text.
//
// A text that parses must give a value the row can hold. Formatting that
// value and parsing the result must give it back: exactly for choices,
// toggles and counts; for continuous rows at the shown precision (within half
// a step of the last shown digit), with the formatted text a fixed point.
// The value's position along the taper must lie within 0..1 and lead back to
// a value the row can hold.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/utf8.hpp"
#include "instrument/params.hpp"
#include "model/param.hpp"
#include "promise.hpp"

namespace {

using loomwright_model::ParamSpec;
using namespace std::string_view_literals;

float to_db(float gain) { return 20.0f * std::log10(gain); }
float from_db(float db) { return std::pow(10.0f, db / 20.0f); }
float to_percent(float share) { return share * 100.0f; }
float from_percent(float percent) { return percent / 100.0f; }

constexpr std::array RANGES{"Low"sv, "Mid"sv, "High"sv, "\u00DCber"sv};

constexpr std::array<ParamSpec, 8> EXTRA{
    // "-inf dB" reads as the smallest gain.
    ParamSpec::continuous("Gain", 0.001f, 2.0f, 1.0f).display(to_db, from_db).unit("dB").precision(1),
    ParamSpec::continuous("Mix", 0.0f, 1.0f, 0.5f).display(to_percent, from_percent).unit("%").precision(0),
    ParamSpec::toggle("Clock", "Free", "Synced", 0.0f),
    ParamSpec::stepped("Voices", 1.0f, 16.0f, 8.0f),
    ParamSpec::continuous("Cutoff", 0.0f, 20000.0f, 500.0f).skew(1000.0f).unit("Hz").precision(0),
    ParamSpec::continuous("Balance", -1.0f, 1.0f, 0.0f).bipolar_skew(0.25f).precision(3),
    ParamSpec::continuous("Angle", 0.0f, 360.0f, 90.0f).unit("\u00B0").precision(0),
    ParamSpec::stepped("Range", RANGES, 1.0f),
};
static_assert(loomwright_model::table_sound(EXTRA));

const ParamSpec& row_for(std::uint8_t pick) {
    const std::size_t n = quorlander::PARAMS.size() + EXTRA.size();
    const std::size_t i = pick % n;
    return i < quorlander::PARAMS.size() ? quorlander::PARAMS[i] : EXTRA[i - quorlander::PARAMS.size()];
}

// The number a continuous row shows for a value.
double shown(const ParamSpec& row, float value) {
    return row.display() ? row.display()->to_display(row.clamp(value)) : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ParamSpec& row = row_for(data[0]);
    const auto parsed = row.parse(fuzz::text_of(data + 1, size - 1));
    if (!parsed) return 0;
    const float value = *parsed;
    fuzz::require(fuzz::holdable(row, value), "a parsed value is one its row can hold");

    const std::string text = row.format(value);
    fuzz::require(common::utf8::is_valid(text), "a formatted value is UTF-8");
    const auto again = row.parse(text);
    if (!again) fuzz::broken("a formatted value parses: \"" + text + "\"");
    if (row.is_whole()) {
        fuzz::require(*again == value, "a choice, toggle or count reads back exactly");
    } else {
        fuzz::require(row.format(*again) == text, "a formatted value reads back to the same text");
        const double step = std::pow(10.0, -static_cast<double>(row.precision()));
        const double a = shown(row, value), b = shown(row, *again);
        const double slack = 1e-6 * std::max(1.0, std::fabs(a));
        fuzz::require(std::fabs(a - b) <= step / 2 + slack,
                      "a formatted value reads back within half a step");
    }

    const float position = row.normalize(value);
    fuzz::require(position >= 0.0f && position <= 1.0f, "a value's position lies within 0..1");
    fuzz::require(fuzz::holdable(row, row.denormalize(position)),
                  "a position leads back to a value the row holds");
    return 0;
}
