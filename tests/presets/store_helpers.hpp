#pragma once
// Small helpers shared by the preset store tests.
#include <string>

#include "common/error.hpp"
#include "presets/store.hpp"

namespace store_helpers {

inline loomwright_presets::PresetPath top(std::string name) {
    return loomwright_presets::PresetPath(std::nullopt, std::move(name));
}
inline loomwright_presets::PresetPath in(std::string folder, std::string name) {
    return loomwright_presets::PresetPath(std::move(folder), std::move(name));
}
// The error text of a status, or "(ok)".
inline std::string error_of(const common::Status& s) { return s ? std::string("(ok)") : s.error(); }

}  // namespace store_helpers
