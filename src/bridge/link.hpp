#pragma once
// The consuming side of the editor's path to the engine and the host.
//
// The editor queues engine events on the bridge's ring and, for a whole
// value set, stores the values and raises the loaded flag. Each drain of the
// link applies what the editor queued to the engine (when there is one) and
// to the bridge's engine-side copy of the values, and turns the editor's
// parameter changes and gestures into host events. After the editor's queue
// overflowed or a whole value set was loaded it resends what is needed and
// ends every gesture still open.
//
// The link is drained once per audio block and once per active params flush
// on the audio thread, with the engine, and once per params flush on the main
// thread while the instance is inactive, without one. It belongs to one
// thread at a time and moves with its owner; a drain takes no lock,
// allocates nothing and throws nothing.
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "bridge/channels.hpp"
#include "bridge/engine.hpp"

namespace loomwright_bridge {

// Where the link's host events go. The plug-in shell adapts it to the host's
// output event list: a parameter-value event (time 0, the parameter's id,
// no note, port, channel or key, the value widened to f64) and gesture
// begin and end events. Indices are parameter table indices; the adapter
// maps them to the table's ids. A refused event is simply lost.
class HostEvents {
public:
    virtual ~HostEvents() = default;
    virtual void param_value(std::uint32_t index, float value) = 0;
    virtual void gesture_begin(std::uint32_t index) = 0;
    virtual void gesture_end(std::uint32_t index) = 0;
};

class Link {
public:
    // Takes over the audio end of the bridge; one closed gesture flag per parameter.
    explicit Link(EngineEnd end);

    Link(Link&&) noexcept = default;
    Link& operator=(Link&&) noexcept = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // One drain with the engine (audio thread).
    template <Engine E>
    void ui_to_host(HostEvents& host, E& engine) noexcept {
        drain(host, &engine);
    }
    // One drain without an engine (main thread, instance inactive): the
    // engine-side copy and the host see the same as with one.
    void ui_to_host(HostEvents& host) noexcept;

    EngineEnd& end() noexcept { return end_; }
    const EngineEnd& end() const noexcept { return end_; }

    // Whether the host has been told that a gesture on `index` began and not
    // yet that it ended; false outside the table.
    bool gesture_open(std::uint32_t index) const noexcept {
        return index < gestures_.size() && gestures_[index] != 0;
    }

private:
    // Stands in for the engine in a drain without one.
    struct NoEngine {
        void set_param(std::uint32_t, float) noexcept {}
        void begin_load() noexcept {}
    };

    template <class E>
    void drain(HostEvents& host, E* engine) noexcept;
    template <class E>
    void handle(HostEvents& host, E* engine, const EngineEvent& event) noexcept;
    template <class E>
    void param(HostEvents& host, E* engine, std::uint32_t index, float value) noexcept;

    EngineEnd end_;
    std::vector<std::uint8_t> gestures_;  // 1 while the host holds an open gesture
};

template <class E>
void Link::drain(HostEvents& host, E* engine) noexcept {
    const auto count = static_cast<std::uint32_t>(end_.count());

    // A loaded value set replaces whatever was queued before it; the host
    // rescans the values itself, so none go out here.
    const bool loaded = end_.take_loaded();
    if (loaded) {
        end_.discard();
        if (count != 0) engine->begin_load();
        for (std::uint32_t i = 0; i < count; ++i) {
            const float value = end_.ui_value(i);
            end_.set_engine_value(i, value);
            engine->set_param(i, value);
        }
    }

    // Lost events: resend every current editor value to the engine and the host.
    const bool overflowed = end_.take_overflow();
    if (overflowed) {
        end_.discard();
        for (std::uint32_t i = 0; i < count; ++i) param(host, engine, i, end_.ui_value(i));
    }

    while (const auto event = end_.pop()) handle(host, engine, *event);

    // A lost or superseded gesture end would leave the host's gesture open.
    if (loaded || overflowed) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (gestures_[i] == 0) continue;
            gestures_[i] = 0;
            host.gesture_end(i);
        }
    }
}

template <class E>
void Link::handle(HostEvents& host, E* engine, const EngineEvent& event) noexcept {
    // The editor end checks the indices it queues; one outside the table is
    // still skipped here rather than trusted.
    const std::size_t count = gestures_.size();
    if (const auto* p = std::get_if<EngineEvent::Param>(&event.event)) {
        if (p->index < count) param(host, engine, p->index, p->value);
    } else if (const auto* b = std::get_if<EngineEvent::GestureBegin>(&event.event)) {
        if (b->index < count && gestures_[b->index] == 0) {
            gestures_[b->index] = 1;
            host.gesture_begin(b->index);
        }
    } else if (const auto* e = std::get_if<EngineEvent::GestureEnd>(&event.event)) {
        if (e->index < count && gestures_[e->index] == 1) {
            gestures_[e->index] = 0;
            host.gesture_end(e->index);
        }
    } else if (std::holds_alternative<EngineEvent::BeginLoad>(event.event)) {
        engine->begin_load();
    }
    // PageShown: nothing for the engine or the host.
}

template <class E>
void Link::param(HostEvents& host, E* engine, std::uint32_t index, float value) noexcept {
    end_.set_engine_value(index, value);
    engine->set_param(index, value);
    host.param_value(index, value);
}

}  // namespace loomwright_bridge
