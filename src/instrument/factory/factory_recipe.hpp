#pragma once
// The form in which the factory presets are written: each preset as the
// settings that differ from Init, by parameter name, in small groups with a
// note each. factory_presets.cpp turns the recipes into preset texts.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quorlander::factory {

// One parameter by its name in the parameter table: a plain value, or a label
// of a stepped or toggle row ("Solo", "On", "+7", "1/8.").
struct Set {
    std::string name;
    float value = 0.0f;
    std::string label;  // when not empty, the value is this label's position

    Set(std::string_view name, float value) : name(name), value(value) {}
    Set(std::string_view name, std::string_view label) : name(name), label(label) {}
};

// A group of settings. A group made by `curve` also remembers what the curve
// needs of its oscillator, so the generator can check that the oscillator's
// Points and Closed agree with the drawing.
struct Group {
    std::vector<Set> sets;
    std::string curve;         // "Osc n A" or "Osc n B" for a drawn curve, else empty
    std::size_t segments = 0;  // segments drawn
    float start = 0.0f;        // Start and End heights drawn
    float end = 0.0f;

    Group() = default;
    Group(std::initializer_list<Set> sets) : sets(sets) {}
};

struct Recipe {
    std::string_view category;
    std::string_view name;
    std::string_view comment;
    std::vector<Group> groups;
};

// The 34 recipes in browsing order.
std::vector<Recipe> recipes();

// The whole preset text of one recipe: Init's values with the recipe's
// settings applied, every parameter on its own line. Throws common::Broken
// for a recipe that names an unknown parameter or label, sets a value out of
// range (or a fraction on a stepped or toggle row), sets a parameter twice or
// draws a curve that does not fit its oscillator's Points and Closed.
std::string preset_text(const Recipe& recipe);

}  // namespace quorlander::factory
