/*
 * Looks up the host's params extension on each call and also tests the function pointer, so a host
 * that leaves one null is simply not asked.
 */
#include "clap/shell/host_params.hpp"

namespace loomwright_clap::shell {

void rescan_values(const Host& host) noexcept {
    const auto* params = host.extension<clap_host_params>(CLAP_EXT_PARAMS);
    if (params && params->rescan) params->rescan(host.raw(), CLAP_PARAM_RESCAN_VALUES);
}

void request_flush(const Host& host) noexcept {
    const auto* params = host.extension<clap_host_params>(CLAP_EXT_PARAMS);
    if (params && params->request_flush) params->request_flush(host.raw());
}

}  // namespace loomwright_clap::shell
