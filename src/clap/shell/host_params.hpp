#pragma once
// The host's "clap.params" requests: rescan the values; ask for a flush.
// Nothing when the host lacks the extension.
#include "clap/host.hpp"

namespace loomwright_clap::shell {

void rescan_values(const Host& host) noexcept;
void request_flush(const Host& host) noexcept;

}  // namespace loomwright_clap::shell
