#pragma once
// Presets and their text form.
//
// A preset is a named set of plain values by stable parameter identifier,
// with a few descriptive texts. User preset files, the sections of preset
// libraries and the factory presets all hold the same UTF-8 text:
//
//   # loomwright preset
//   format = 1
//   product = Quorlander
//   version = 0.1.7
//   name = Glass Pad
//   category = Pad
//   p0 = 0.35  # Volume
//   p12 = 2  # Wave: Square
//
// Keys are lower case; "#" starts a comment except inside the text fields,
// which run to the end of their line.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "model/param.hpp"

namespace loomwright_model {

struct PresetValue {
    std::uint32_t id;  // the row's stable identifier
    float value;       // a plain value, as written
};

struct Preset {
    std::string name;
    std::vector<PresetValue> values;  // in text order; one id may appear more than once
    std::optional<std::string> product;
    std::optional<std::string> version;
    std::optional<std::string> category;
    std::optional<std::string> author;
    std::optional<std::string> comment;

    // The text form, each line ended by LF. Values are written in the shortest
    // form that reads back to the same float, followed by the row's name (and
    // for choices and toggles the label) as a comment.
    std::string to_text(std::span<const ParamSpec> table) const;

    // Reads the text form, its lines ended by LF, CR LF or a CR alone; the
    // error names the first line that fails.
    static common::Result<Preset> parse(std::string_view text);

    // One clamped plain value per row, in table order: the first value written
    // for the row's id, or the row's default when there is none or it is not a
    // number. Ids that match no row are ignored.
    std::vector<float> values_for(std::span<const ParamSpec> table) const;

    // The current values (one per row, in table order) under a name, with no
    // other texts. `values` must hold one value per row (else common::Broken).
    static Preset capture(std::string name, std::span<const ParamSpec> table, std::span<const float> values);
};

// A compiled-in preset.
struct FactoryPreset {
    std::string_view category;
    std::string_view name;
    std::string_view text;
};

// The running plug-in's product name and version.
struct AppVersion {
    std::string product;
    std::string version;

    // Whether a preset of this product (when it names one) and version (none
    // counts as "0.1.0") may be loaded: the same product in any ASCII case and
    // the same major and minor version.
    common::Status accepts(const std::optional<std::string>& product,
                           const std::optional<std::string>& version) const;
};

namespace preset {

// The text split at every CR and LF, each piece trimmed, empty pieces dropped,
// the rest joined by single blanks.
std::string one_line(std::string_view text);

// The first two numbers of a "major.minor.patch" version (pieces split at ".",
// "-" and "+"; the first three must be decimal digits); none otherwise.
std::optional<std::pair<std::uint64_t, std::uint64_t>> major_minor(std::string_view text);

}  // namespace preset

}  // namespace loomwright_model
