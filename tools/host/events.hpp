/*
 * Wraps two event queues in the C structs of function pointers through which a CLAP plug-in reads
 * and writes events. The caller fills an InputList and passes raw() from both lists to a process
 * call; the plug-in's calls then reach the static functions, which recover the C++ object from
 * ctx.
 */
#pragma once
// Event lists the test host hands to plug-ins.
#include <cstdint>
#include <cstring>
#include <vector>

#include "clap/abi/events.h"

namespace test_host {

// Gives records of different sizes one element type, so a vector can hold them. Each begins with
// the header, which can thus be read whichever member was written.
union AnyEvent {
    clap_event_header header;
    clap_event_note note;
    clap_event_param_value param;
    clap_event_midi midi;
    clap_event_param_gesture gesture;
};

class InputList {
public:
    InputList() = default;
    // raw_ stores the object's own address, so a copy would still lead to its source.
    InputList(const InputList&) = delete;
    InputList& operator=(const InputList&) = delete;
    // Events are kept in the order added and never sorted; CLAP expects them by ascending time, so
    // add them that way.
    void add_note(std::uint32_t time, std::uint16_t type, int key, double velocity, int channel = 0) {
        AnyEvent e{};
        e.note = {{sizeof(clap_event_note), time, CLAP_CORE_EVENT_SPACE_ID, type, 0},
                  -1,
                  0,
                  static_cast<std::int16_t>(channel),
                  static_cast<std::int16_t>(key),
                  velocity};
        events_.push_back(e);
    }
    void add_param(std::uint32_t time, clap_id id, double value) {
        AnyEvent e{};
        // The four -1 values are CLAP wildcards for note, port, channel and key.
        e.param = {
            {sizeof(clap_event_param_value), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0},
            id,
            nullptr,
            -1,
            -1,
            -1,
            -1,
            value};
        events_.push_back(e);
    }
    void add_midi(std::uint32_t time, const std::uint8_t (&data)[3]) {
        AnyEvent e{};
        e.midi = {{sizeof(clap_event_midi), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0},
                  0,
                  {data[0], data[1], data[2]}};
        events_.push_back(e);
    }
    const clap_input_events* raw() const noexcept { return &raw_; }

private:
    static std::uint32_t size(const clap_input_events* l) {
        return static_cast<std::uint32_t>(static_cast<const InputList*>(l->ctx)->events_.size());
    }
    static const clap_event_header* get(const clap_input_events* l, std::uint32_t i) {
        const auto& events = static_cast<const InputList*>(l->ctx)->events_;
        // The pointer is into the vector, so adding another event may invalidate it.
        return i < events.size() ? &events[i].header : nullptr;
    }
    std::vector<AnyEvent> events_;
    clap_input_events raw_{this, &size, &get};
};

// Keeps a copy of every event the plug-in sends (events larger than the
// records above are counted but not kept).
class OutputList {
public:
    OutputList() = default;
    OutputList(const OutputList&) = delete;
    OutputList& operator=(const OutputList&) = delete;
    std::vector<AnyEvent> events;
    std::size_t dropped = 0;
    const clap_output_events* raw() const noexcept { return &raw_; }

private:
    static bool push(const clap_output_events* l, const clap_event_header* e) {
        auto& self = *static_cast<OutputList*>(l->ctx);
        // The size is checked before the copy, which would otherwise overrun the union.
        if (!e || e->size > sizeof(AnyEvent)) {
            ++self.dropped;
            return false;
        }
        AnyEvent copy{};
        std::memcpy(&copy, e, e->size);
        self.events.push_back(copy);
        return true;
    }
    clap_output_events raw_{this, &push};
};

}  // namespace test_host
