/*
 * Looks up the host's log extension on the first message and keeps the answer, a missing log
 * included, for later calls.
 */
#include "clap/host.hpp"

namespace loomwright_clap {

void Host::log(clap_log_severity severity, const char* message) const noexcept {
    if (!looked_up_.load(std::memory_order_acquire)) {
        log_.store(extension<clap_host_log>(CLAP_EXT_LOG), std::memory_order_relaxed);
        // The release order lets a thread that reads true also see the pointer stored above. Two
        // threads that arrive here together merely repeat the look-up.
        looked_up_.store(true, std::memory_order_release);
    }
    const clap_host_log* log = log_.load(std::memory_order_relaxed);
    if (log && log->log) log->log(raw_, severity, message);
}

}  // namespace loomwright_clap
