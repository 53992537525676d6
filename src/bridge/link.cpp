/*
 * Sets up the link and drains it engineless.
 */
#include "bridge/link.hpp"

#include <utility>

namespace loomwright_bridge {

// end_ must be declared before gestures_, whose size reads it.
Link::Link(EngineEnd end) : end_(std::move(end)), gestures_(end_.count(), 0) {}

void Link::ui_to_host(HostEvents& host) noexcept {
    NoEngine none;
    drain(host, &none);
}

}  // namespace loomwright_bridge
