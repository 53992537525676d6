/*
 * Turns parameter changes and gestures into CLAP events and pushes them to the host's output list,
 * skipping an index outside the table. Each event is built on the stack and offered once, with no
 * retry.
 */
#include "clap/shell/host_out.hpp"

namespace loomwright_clap {

void HostOut::param_value(std::uint32_t index, float value) noexcept {
    if (index >= table_.size()) return;
    // No cookie, and -1 for note, port, channel and key: the value addresses the whole parameter,
    // not single notes.
    const clap_event_param_value event{
        {sizeof(clap_event_param_value), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0},
        table_[index].id(),
        nullptr,
        -1,
        -1,
        -1,
        -1,
        static_cast<double>(value)};
    out_.try_push(event.header);
}

void HostOut::gesture_begin(std::uint32_t index) noexcept { gesture(CLAP_EVENT_PARAM_GESTURE_BEGIN, index); }

void HostOut::gesture_end(std::uint32_t index) noexcept { gesture(CLAP_EVENT_PARAM_GESTURE_END, index); }

void HostOut::gesture(std::uint16_t type, std::uint32_t index) noexcept {
    if (index >= table_.size()) return;
    const clap_event_param_gesture event{
        {sizeof(clap_event_param_gesture), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0}, table_[index].id()};
    out_.try_push(event.header);
}

}  // namespace loomwright_clap
