/*
 * Passes a repeating timer from handle to handle so that one holder removes it: a moved-from
 * handle keeps id 0, and stopping does nothing once the window is gone.
 */
#include "host-native/shell.hpp"

namespace loomwright_host_native {

TimerHandle::TimerHandle(TimerHandle&& o) noexcept
    : window_(std::move(o.window_)), id_(std::exchange(o.id_, 0)) {}

TimerHandle& TimerHandle::operator=(TimerHandle&& o) noexcept {
    if (this != &o) {
        stop();
        window_ = std::move(o.window_);
        id_ = std::exchange(o.id_, 0);
    }
    return *this;
}

TimerHandle::~TimerHandle() { stop(); }

void TimerHandle::stop() noexcept {
    if (id_ == 0) return;
    if (const auto window = window_.lock()) window->remove_timer(id_);
    id_ = 0;
}

}  // namespace loomwright_host_native
