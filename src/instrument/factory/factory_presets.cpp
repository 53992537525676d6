/*
 * Turns each recipe into the full text of a preset and holds the results for the life of the
 * process. The first call to factory_presets constructs Built, which fetches the recipes and runs
 * each through preset_text. There values_of lays the recipe's settings over the table defaults and
 * checks them, and text_of writes the values out. A recipe that fails a check throws, so no
 * partial list is returned.
 */
#include "instrument/factory/factory_presets.hpp"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "instrument/factory/factory_recipe.hpp"
#include "instrument/params.hpp"
#include "model/decimal.hpp"

namespace quorlander {
namespace {

using factory::Recipe;
using factory::Set;
using loomwright_model::FactoryPreset;
using loomwright_model::ParamSpec;

constexpr std::string_view AUTHOR = "Orvane Labs";

// Because this never returns, index_named and value_of can end in a call to it without a return
// value.
[[noreturn]] void broken(const Recipe& r, const std::string& what) {
    throw common::Broken("factory preset \"" + std::string(r.name) + "\": " + what);
}

// The match is exact. The result indexes both PARAMS and the values array, which share one order.
std::size_t index_named(const Recipe& r, std::string_view name) {
    for (std::size_t i = 0; i < PARAMS.size(); ++i)
        if (PARAMS[i].name() == name) return i;
    broken(r, "no parameter named \"" + std::string(name) + "\"");
}

// A label becomes its position in the row's labels: "+7" on a Semi row gives 19, since "-12" is 0
// and "0" is 12.
float value_of(const Recipe& r, const ParamSpec& row, const Set& set) {
    if (!set.label.empty()) {
        const auto labels = row.labels();
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == set.label) return static_cast<float>(i);
        broken(r, set.name + " has no label \"" + set.label + "\"");
    }
    const float v = set.value;
    // Written as a negated test so that NaN, which fails both comparisons, is rejected too.
    if (!(v >= row.min() && v <= row.max()))
        broken(r, set.name + " = " + loomwright_model::decimal::shortest(v) + " is out of range");
    if (row.is_whole() && v != std::floor(v))
        broken(r, set.name + " takes whole numbers, not " + loomwright_model::decimal::shortest(v));
    return v == 0.0f ? 0.0f : v;  // never a negative zero
}

std::array<float, PARAM_COUNT> values_of(const Recipe& r) {
    std::array<float, PARAM_COUNT> values{};
    // Shared by all groups, so a repeat in a later group is caught even when the value is the
    // same.
    std::array<bool, PARAM_COUNT> set_already{};
    for (std::size_t i = 0; i < PARAM_COUNT; ++i) values[i] = PARAMS[i].default_value();
    for (const factory::Group& group : r.groups) {
        for (const Set& set : group.sets) {
            const std::size_t i = index_named(r, set.name);
            if (set_already[i]) broken(r, set.name + " is set twice");
            set_already[i] = true;
            values[i] = value_of(r, PARAMS[i], set);
        }
    }
    // A drawn curve must fit its oscillator: as many segments as Points + 1,
    // and, while the oscillator is closed, an End that equals its Start.
    for (const factory::Group& group : r.groups) {
        // This second pass needs the final values, as Points or Closed may come from a later group
        // or stay at the default. Osc 1 defaults to 3 points, so its curve must draw 4 segments.
        if (group.curve.empty()) continue;
        const std::string osc = group.curve.substr(0, 5);  // "Osc n"
        const float points = values[index_named(r, osc + " Points")];
        if (static_cast<float>(group.segments) != points + 1.0f)
            broken(r, group.curve + " draws " + std::to_string(group.segments) + " segments for " +
                          loomwright_model::decimal::shortest(points) + " points");
        if (values[index_named(r, osc + " Closed")] >= 0.5f && group.end != group.start)
            broken(r, group.curve + " ends away from its start on a closed oscillator");
    }
    return values;
}

std::string text_of(const Recipe& r, const std::array<float, PARAM_COUNT>& values) {
    std::string text = "# loomwright preset\nformat = 1\n";
    text += "name = " + std::string(r.name) + "\n";
    text += "category = " + std::string(r.category) + "\n";
    text += "author = " + std::string(AUTHOR) + "\n";
    text += "comment = " + std::string(r.comment) + "\n";
    // Unchanged parameters are written as well. Index 2 gives a line starting "p2 = " and ending
    // "# Amp Sustain".
    for (std::size_t i = 0; i < PARAM_COUNT; ++i) {
        text += 'p';
        text += std::to_string(PARAMS[i].id());
        text += " = ";
        text += loomwright_model::decimal::shortest(values[i]);
        text += "  # ";
        text += PARAMS[i].name();
        text += '\n';
    }
    return text;
}

struct Built {
    std::vector<Recipe> recipes;
    std::vector<std::string> texts;  // filled once, never resized afterwards
    std::array<FactoryPreset, FACTORY_PRESET_COUNT> rows{};

    Built() : recipes(factory::recipes()) {
        // Checked before rows is filled, because that loop runs to the fixed count and indexes
        // recipes and texts with it.
        if (recipes.size() != FACTORY_PRESET_COUNT)
            throw common::Broken("the factory has " + std::to_string(recipes.size()) + " recipes, not " +
                                 std::to_string(FACTORY_PRESET_COUNT));
        texts.reserve(recipes.size());
        for (const Recipe& r : recipes) texts.push_back(factory::preset_text(r));
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = FactoryPreset{recipes[i].category, recipes[i].name, texts[i]};
    }
};

}  // namespace

std::string factory::preset_text(const Recipe& recipe) { return text_of(recipe, values_of(recipe)); }

std::span<const FactoryPreset, FACTORY_PRESET_COUNT> factory_presets() {
    // If construction throws, the static stays uninitialised and the next call tries again.
    static const Built built;
    return built.rows;
}

}  // namespace quorlander
