#pragma once
// Views over the host's event lists, safe to use when the host passed none.
#include <cstdint>

#include "clap/abi/events.h"

namespace loomwright_clap {

class InputEvents {
public:
    explicit InputEvents(const clap_input_events* raw = nullptr) noexcept : raw_(raw) {}

    std::uint32_t size() const noexcept { return raw_ && raw_->size ? raw_->size(raw_) : 0; }
    // The event at `index`, or null when the host has none there.
    const clap_event_header* get(std::uint32_t index) const noexcept {
        return raw_ && raw_->get ? raw_->get(raw_, index) : nullptr;
    }
    const clap_input_events* raw() const noexcept { return raw_; }

private:
    const clap_input_events* raw_;
};

class OutputEvents {
public:
    explicit OutputEvents(const clap_output_events* raw = nullptr) noexcept : raw_(raw) {}

    // Hands one event to the host; false when it was not taken (or there is no list).
    bool try_push(const clap_event_header& event) const noexcept {
        return raw_ && raw_->try_push && raw_->try_push(raw_, &event);
    }
    const clap_output_events* raw() const noexcept { return raw_; }

private:
    const clap_output_events* raw_;
};

// The record behind a header when it is a core-space event of the given type, else null.
template <class Event>
const Event* core_event(const clap_event_header* header, std::uint16_t type) noexcept {
    if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != type) return nullptr;
    if (header->size < sizeof(Event)) return nullptr;
    return reinterpret_cast<const Event*>(header);
}

}  // namespace loomwright_clap
