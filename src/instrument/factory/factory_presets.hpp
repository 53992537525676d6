#pragma once
// The instrument's 34 factory presets.
//
// Each row is (category, name, text), the text a whole preset in the
// single-preset format with every one of the 238 parameters written out. The
// texts are not written by hand: they are made from the recipes in
// factory_data.cpp (each preset as the settings that differ from Init) on
// first use, kept in static storage for the life of the process and never
// changed afterwards.
//
// The order is the browsing order: categories alphabetically, names
// alphabetically within each category.
#include <cstddef>
#include <span>

#include "model/preset.hpp"

namespace quorlander {

inline constexpr std::size_t FACTORY_PRESET_COUNT = 34;

// The rows, built once (thread-safe) on the first call. A recipe that names
// an unknown parameter or label, sets a value out of range, sets a parameter
// twice or draws a curve that does not fit its oscillator throws
// common::Broken; the tests build every recipe, so a release never does.
std::span<const loomwright_model::FactoryPreset, FACTORY_PRESET_COUNT> factory_presets();

// `FACTORY_PRESETS` reads as the list itself; it builds the rows on first use,
// so it may be read from anywhere, static initialisers included.
struct FactoryPresetList {
    using value_type = loomwright_model::FactoryPreset;

    std::span<const value_type> rows() const { return factory_presets(); }
    operator std::span<const value_type>() const { return rows(); }
    const value_type* begin() const { return factory_presets().data(); }
    const value_type* end() const { return begin() + FACTORY_PRESET_COUNT; }
    static constexpr std::size_t size() { return FACTORY_PRESET_COUNT; }
    const value_type& operator[](std::size_t i) const { return factory_presets()[i]; }
};

inline constexpr FactoryPresetList FACTORY_PRESETS{};

}  // namespace quorlander
