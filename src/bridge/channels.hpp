#pragma once
// The bridge between the editor (host main thread) and the audio side.
//
// Editor to audio: a single-producer single-consumer ring of EngineEvents,
// and for a whole value set the shared ui_values with the loaded flag. A
// full ring loses the event, counts it and raises the overflow flag; the
// audio side's next drain then restores every value from ui_values.
// Audio to editor: host_values with one dirty bit per parameter (64 to a
// word), and the telemetry words. Nothing here takes a lock; the editor end
// belongs to the main thread, the audio end to whichever thread holds it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "bridge/event.hpp"
#include "bridge/fn_ref.hpp"
#include "bridge/spsc_ring.hpp"
#include "bridge/telemetry.hpp"

namespace loomwright_bridge {

class UiLink;
class EngineEnd;

namespace native {

// The record both ends hold.
struct Shared {
    explicit Shared(std::span<const float> defaults);

    std::size_t count() const noexcept { return ui_values.size(); }

    std::vector<std::atomic<float>> ui_values;      // written only by the editor end
    std::vector<std::atomic<float>> host_values;    // written only by the audio end
    std::vector<std::atomic<std::uint64_t>> dirty;  // bit i % 64 of word i / 64: host value i is new
    std::atomic<std::uint64_t> dropped{0};          // editor events lost to a full ring
    std::atomic<bool> overflow{false};              // raised by the editor end when an event was lost
    std::atomic<bool> loaded{false};                // raised by the editor end after a whole value set
};

// Both ends over one new record: every value array starts as the defaults,
// no dirty bits, no drops, both flags clear, an empty ring of `capacity`
// events and telemetry words for frames of `frame` words (over MAX_FRAME
// is a wiring error, common::Broken).
std::pair<UiLink, EngineEnd> bridge_with_frame(std::span<const float> defaults, std::size_t capacity,
                                               std::size_t frame);

}  // namespace native

// The editor's only way to the audio side.
class EngineLink {
public:
    virtual ~EngineLink() = default;
    // Queues an event; a Param value is first stored in ui_values. When the
    // ring is full the event is lost: counted, and the overflow flag raised.
    virtual void send(const EngineEvent& event) = 0;
    // Hands each parameter whose host value is new (index order) to `take`
    // with its current host value; returns how many there were.
    virtual std::size_t poll_host(FnRef<void(std::uint32_t, float)> take) = 0;
    // Stores a whole value set (as many as there are parameters, from
    // index 0) and raises the loaded flag.
    virtual void load(std::span<const float> values) = 0;
    virtual TelemetryReader& telemetry() = 0;
};

// What activation asks of the audio end: the value to seed the engine with.
class EngineSide {
public:
    virtual ~EngineSide() = default;
    virtual float seed(std::uint32_t index) const = 0;
};

// The editor end.
class UiLink final : public EngineLink {
public:
    // Param, GestureBegin and GestureEnd events must name a parameter of the
    // table; any other index is a broken invariant (common::Broken).
    void send(const EngineEvent& event) override;
    std::size_t poll_host(FnRef<void(std::uint32_t, float)> take) override;
    void load(std::span<const float> values) override;
    TelemetryReader& telemetry() override { return reader_; }

    const native::Shared& shared() const noexcept { return *shared_; }

private:
    friend std::pair<UiLink, EngineEnd> native::bridge_with_frame(std::span<const float>, std::size_t,
                                                                  std::size_t);
    UiLink(TelemetryReader reader, std::shared_ptr<native::Shared> shared, spsc::Producer<EngineEvent> ring);

    TelemetryReader reader_;
    std::shared_ptr<native::Shared> shared_;
    spsc::Producer<EngineEvent> ring_;
};

// The audio end. The drain that consumes it (the link to the engine and the
// host) reads the flags, ui_values and the ring through it. Nothing here
// allocates, locks or throws after creation.
class EngineEnd final : public EngineSide {
public:
    // The loaded flag, taken (cleared); after true, ui_values hold the set.
    bool take_loaded() noexcept { return shared_->loaded.exchange(false, std::memory_order_acquire); }
    // The overflow flag, taken (cleared); after true, ui_values hold every editor value.
    bool take_overflow() noexcept { return shared_->overflow.exchange(false, std::memory_order_acquire); }
    // ui_values entry; current as of the last taken flag or popped event.
    float ui_value(std::uint32_t index) const noexcept {
        return shared_->ui_values[index].load(std::memory_order_relaxed);
    }

    std::optional<EngineEvent> pop() noexcept { return ring_.pop(); }
    // Drops every queued event; returns how many.
    std::size_t discard() noexcept { return ring_.discard(); }

    // The value the engine was last given for each parameter.
    std::span<const float> engine_values() const noexcept { return engine_values_; }
    void set_engine_value(std::uint32_t index, float value) noexcept {
        if (index < engine_values_.size()) engine_values_[index] = value;
    }

    // A host value applied on the audio side: into engine_values and
    // host_values, then its dirty bit. An index outside the table is ignored.
    void publish_host(std::uint32_t index, float value) noexcept;

    // A loaded value set that no drain has applied yet, else the engine value.
    // An index outside the table is a broken invariant (common::Broken).
    float seed(std::uint32_t index) const override;

    TelemetryTap& tap() noexcept { return tap_; }
    std::size_t count() const noexcept { return engine_values_.size(); }
    const native::Shared& shared() const noexcept { return *shared_; }

private:
    friend std::pair<UiLink, EngineEnd> native::bridge_with_frame(std::span<const float>, std::size_t,
                                                                  std::size_t);
    EngineEnd(std::shared_ptr<native::Shared> shared, spsc::Consumer<EngineEvent> ring,
              std::vector<float> engine_values, TelemetryTap tap);

    std::shared_ptr<native::Shared> shared_;
    spsc::Consumer<EngineEvent> ring_;
    std::vector<float> engine_values_;
    TelemetryTap tap_;
};

}  // namespace loomwright_bridge
