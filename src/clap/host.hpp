#pragma once
// The instance's handle on its host: extension look-ups and the host's log.
#include <atomic>

#include "clap/abi/clap.h"

namespace loomwright_clap {

class Host {
public:
    explicit Host(const clap_host* raw) noexcept : raw_(raw) {}
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const clap_host* raw() const noexcept { return raw_; }

    // The host's extension record with this id, or null when the host has none.
    template <class T>
    const T* extension(const char* id) const noexcept {
        if (!raw_ || !raw_->get_extension) return nullptr;
        return static_cast<const T*>(raw_->get_extension(raw_, id));
    }

    // Writes one message to the host's "clap.log"; nothing when the host has no log.
    // Safe on any thread: it neither allocates nor locks.
    void log(clap_log_severity severity, const char* message) const noexcept;

private:
    const clap_host* raw_;
    mutable std::atomic<const clap_host_log*> log_{nullptr};
    mutable std::atomic<bool> looked_up_{false};
};

}  // namespace loomwright_clap
