/*
 * Gives the defaults for a service without sharing or special drops: payloads are declined and
 * share fails.
 */
#include "presets/preset_io.hpp"

namespace loomwright_presets {

bool PresetIo::import_dropped(const loomwright_core::DropPayload&) { return false; }

bool PresetIo::can_share() const { return false; }

common::Status PresetIo::share(std::string_view) { return common::fail("sharing isn't available here"); }

}  // namespace loomwright_presets
