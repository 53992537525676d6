#pragma once
// Driving the instrument's engine as the plug-in shell does: a schedule of
// note and parameter events at sample times, the blocks cut at every event
// time, rendered in blocks of a chosen length.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "bridge/note.hpp"
#include "engine/quorlander_engine.hpp"

namespace engine_test {

using loomwright_bridge::NoteEvent;
using quorlander_engine::QuorlanderEngine;

struct SetParam {
    std::uint32_t index;
    float value;
};
struct BeginLoad {};

struct Scheduled {
    std::size_t at;  // sample time
    std::variant<NoteEvent, SetParam, BeginLoad> what;
};

inline NoteEvent on(std::uint8_t key, float velocity) {
    return NoteEvent{NoteEvent::NoteOn{0, key, velocity}};
}
inline NoteEvent off(std::uint8_t key) { return NoteEvent{NoteEvent::NoteOff{0, key, 0.0f}}; }

inline void apply(QuorlanderEngine& e, const Scheduled& s) {
    if (const auto* n = std::get_if<NoteEvent>(&s.what)) e.note(*n);
    if (const auto* p = std::get_if<SetParam>(&s.what)) e.set_param(p->index, p->value);
    if (std::holds_alternative<BeginLoad>(s.what)) e.begin_load();
}

// Renders `total` samples of left and right into `left` and `right` in
// blocks of `block` samples, with the events (sorted by time) applied at
// their times. The buffers are the caller's, so that nothing here allocates.
inline void play(QuorlanderEngine& e, std::span<const Scheduled> events, std::size_t block,
                 std::span<float> left, std::span<float> right) {
    const std::size_t total = std::min(left.size(), right.size());
    std::size_t next = 0;
    for (std::size_t start = 0; start < total; start += block) {
        const std::size_t end = std::min(start + block, total);
        std::size_t at = start;
        while (at < end) {
            while (next < events.size() && events[next].at <= at) apply(e, events[next++]);
            std::size_t stop = end;
            if (next < events.size()) stop = std::min(stop, std::max(events[next].at, at + 1));
            const std::array<std::span<float>, 2> ch{left.subspan(at, stop - at),
                                                     right.subspan(at, stop - at)};
            e.process(ch);
            at = stop;
        }
    }
}

struct Rendered {
    std::vector<float> left, right;
};

inline Rendered play(QuorlanderEngine& e, std::span<const Scheduled> events, std::size_t block,
                     std::size_t total) {
    Rendered out{std::vector<float>(total), std::vector<float>(total)};
    play(e, events, block, out.left, out.right);
    return out;
}

// A fresh engine as activation leaves it: every default value set, then reset.
inline QuorlanderEngine activated(float rate) {
    QuorlanderEngine e(rate);
    for (std::uint32_t i = 0; i < quorlander_engine::PARAM_COUNT; ++i) {
        e.set_param(i, quorlander_engine::params::defaults()[i]);
    }
    e.reset();
    return e;
}

}  // namespace engine_test
