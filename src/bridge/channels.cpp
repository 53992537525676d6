#include "bridge/channels.hpp"

#include <bit>
#include <string>

#include "common/error.hpp"

namespace loomwright_bridge {

namespace {

constexpr std::size_t BITS_PER_WORD = 64;

// The parameter an event names, for the events that name one.
std::optional<std::uint32_t> parameter_of(const EngineEvent& event) {
    if (const auto* p = std::get_if<EngineEvent::Param>(&event.event)) return p->index;
    if (const auto* b = std::get_if<EngineEvent::GestureBegin>(&event.event)) return b->index;
    if (const auto* e = std::get_if<EngineEvent::GestureEnd>(&event.event)) return e->index;
    return std::nullopt;
}

[[noreturn]] void out_of_range(std::uint32_t index, std::size_t count) {
    throw common::Broken("parameter index " + std::to_string(index) + " is out of range (" +
                         std::to_string(count) + " parameters)");
}

}  // namespace

namespace native {

Shared::Shared(std::span<const float> defaults)
    : ui_values(defaults.size()),
      host_values(defaults.size()),
      dirty((defaults.size() + BITS_PER_WORD - 1) / BITS_PER_WORD) {
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        ui_values[i].store(defaults[i], std::memory_order_relaxed);
        host_values[i].store(defaults[i], std::memory_order_relaxed);
    }
}

std::pair<UiLink, EngineEnd> bridge_with_frame(std::span<const float> defaults, std::size_t capacity,
                                               std::size_t frame) {
    auto [tap, reader] = telemetry::telemetry_with_frame(frame);
    auto shared = std::make_shared<Shared>(defaults);
    auto [producer, consumer] = spsc::channel<EngineEvent>(capacity);
    UiLink ui(std::move(reader), shared, std::move(producer));
    EngineEnd end(std::move(shared), std::move(consumer),
                  std::vector<float>(defaults.begin(), defaults.end()), std::move(tap));
    return {std::move(ui), std::move(end)};
}

}  // namespace native

// ---- UiLink -------------------------------------------------------------

UiLink::UiLink(TelemetryReader reader, std::shared_ptr<native::Shared> shared,
               spsc::Producer<EngineEvent> ring)
    : reader_(std::move(reader)), shared_(std::move(shared)), ring_(std::move(ring)) {}

void UiLink::send(const EngineEvent& event) {
    native::Shared& s = *shared_;
    if (const auto index = parameter_of(event); index && *index >= s.count()) out_of_range(*index, s.count());
    if (const auto* p = std::get_if<EngineEvent::Param>(&event.event)) {
        // Relaxed: the push below (or the overflow flag) releases it.
        s.ui_values[p->index].store(p->value, std::memory_order_relaxed);
    }
    if (ring_.push(event)) return;
    s.dropped.fetch_add(1, std::memory_order_relaxed);
    // Release: the drain that takes the flag sees every ui value stored so far.
    s.overflow.store(true, std::memory_order_release);
}

std::size_t UiLink::poll_host(FnRef<void(std::uint32_t, float)> take) {
    native::Shared& s = *shared_;
    std::size_t moved = 0;
    for (std::size_t w = 0; w < s.dirty.size(); ++w) {
        // A clear word needs no swap; a bit set after this look is seen next poll.
        if (s.dirty[w].load(std::memory_order_relaxed) == 0) continue;
        // Acquire: pairs with the publisher's release or, so every value read
        // below is at least as new as its bit.
        std::uint64_t bits = s.dirty[w].exchange(0, std::memory_order_acquire);
        while (bits != 0) {
            const auto bit = static_cast<std::size_t>(std::countr_zero(bits));
            bits &= bits - 1;
            const auto index = static_cast<std::uint32_t>(w * BITS_PER_WORD + bit);
            take(index, s.host_values[index].load(std::memory_order_relaxed));
            ++moved;
        }
    }
    return moved;
}

void UiLink::load(std::span<const float> values) {
    native::Shared& s = *shared_;
    const std::size_t n = std::min(values.size(), s.count());
    for (std::size_t i = 0; i < n; ++i) s.ui_values[i].store(values[i], std::memory_order_relaxed);
    // Release: the drain that takes the flag sees the whole set.
    s.loaded.store(true, std::memory_order_release);
}

// ---- EngineEnd ----------------------------------------------------------

EngineEnd::EngineEnd(std::shared_ptr<native::Shared> shared, spsc::Consumer<EngineEvent> ring,
                     std::vector<float> engine_values, TelemetryTap tap)
    : shared_(std::move(shared)),
      ring_(std::move(ring)),
      engine_values_(std::move(engine_values)),
      tap_(std::move(tap)) {}

void EngineEnd::publish_host(std::uint32_t index, float value) noexcept {
    if (index >= engine_values_.size()) return;
    native::Shared& s = *shared_;
    engine_values_[index] = value;
    s.host_values[index].store(value, std::memory_order_relaxed);
    // Release: the editor that swaps this word sees the value stored above.
    s.dirty[index / BITS_PER_WORD].fetch_or(std::uint64_t{1} << (index % BITS_PER_WORD),
                                            std::memory_order_release);
}

float EngineEnd::seed(std::uint32_t index) const {
    if (index >= engine_values_.size()) out_of_range(index, engine_values_.size());
    // Acquire: pairs with the editor's release of the flag.
    if (shared_->loaded.load(std::memory_order_acquire)) {
        return shared_->ui_values[index].load(std::memory_order_relaxed);
    }
    return engine_values_[index];
}

}  // namespace loomwright_bridge
