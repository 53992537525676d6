#pragma once
// The binding layer's instance record: one C plug-in record per instance
// whose callbacks check the lifecycle, call the instance's parts and keep
// every failure on this side of the C boundary.
//
// Lifecycle: created (after the factory made it) -> initialising (during
// init) -> ready, or failed (only destroy remains). A ready instance is
// inactive until activate succeeds and active until deactivate. A call that
// arrives in the wrong state is refused: the parts are not called, the host
// gets false, null or the error status, and its log gets a line that says
// why. A failure that escapes a part is caught and logged the same way; on
// the main thread it also goes to standard error after the plug-in id.
// Error texts that a part returns (a failed init, activate, process, save or
// load) go to the host's log as they are.
#include "clap/abi/clap.h"
#include "clap/parts.hpp"

namespace loomwright_clap {

// A new instance record in the created state, or null for a missing or
// incompatible host. The descriptor must outlive the instance.
const clap_plugin* create_instance(const Plugin& plugin, const clap_plugin_descriptor* descriptor,
                                   const clap_host* host) noexcept;

}  // namespace loomwright_clap
