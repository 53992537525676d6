#pragma once
// Pieces of an audio block that every processor needs: picking the 32-bit
// port pair and preparing its channels, and cutting the block at event times.
// Nothing here allocates or throws; it runs on the audio thread.
#include <array>
#include <cstdint>
#include <expected>
#include <utility>

#include "clap/parts.hpp"

namespace loomwright_clap {

namespace audio {

inline constexpr const char* INVALID_CHANNEL_BUFFER = "invalid channel buffer";
inline constexpr const char* MISMATCHED_BUFFER_PAIR = "mismatched buffer pair";
inline constexpr const char* EXPECTED_F32 = "expected f32 audio";

enum class SampleType : std::uint8_t { F32, F64, Both };

// The sample type one side of the port pair offers; a missing port offers both.
std::expected<SampleType, const char*> sample_type(const clap_audio_buffer* port) noexcept;

// Up to two output channels of the first output port, prepared for rendering
// in place: an input channel is copied into its output (unless they are the
// same buffer), an output without input is cleared.
struct Channels {
    bool has_ports = false;  // false: the host gave no audio port at all
    std::array<float*, 2> data{};
    std::uint32_t count = 0;
    std::uint32_t frames = 0;  // 0 when there is no output channel
};

std::expected<Channels, const char*> prepare_f32(const Block& block) noexcept;

}  // namespace audio

namespace processor {

struct Bound {
    enum Kind : std::uint8_t { Included, Excluded, Unbounded };
    Kind kind = Unbounded;
    std::uint32_t value = 0;
};

// The sample range [first, second) that a batch covers, limited to the block.
std::pair<std::uint32_t, std::uint32_t> batch_range(Bound start, Bound end, std::uint32_t frames) noexcept;

// Walks the input events in list order, cut into batches at every change of
// event time: `apply(header)` for each event of a batch, then
// `render(from, to)` for the non-empty range up to the next batch (or the end).
// The first batch starts at sample 0 and holds the events at time 0.
// An event whose time lies before the current batch's start (a host that
// breaks the time order) joins the current batch: batch starts only move
// forward, so no sample is rendered twice and every range stays inside the
// block.
template <class Apply, class Render>
void for_each_batch(InputEvents in, std::uint32_t frames, Apply&& apply, Render&& render) {
    const std::uint32_t n = in.size();
    std::uint32_t i = 0;
    std::uint32_t start = 0;
    const auto time_of = [&](std::uint32_t k) {
        const clap_event_header* e = in.get(k);
        return e ? e->time : start;
    };
    for (;;) {
        while (i < n && time_of(i) <= start) {
            if (const clap_event_header* e = in.get(i)) apply(*e);
            ++i;
        }
        const Bound end = i < n ? Bound{Bound::Excluded, time_of(i)} : Bound{};
        const auto [from, to] = batch_range({Bound::Included, start}, end, frames);
        if (from < to) render(from, to);
        if (i >= n) break;
        start = time_of(i);
    }
}

}  // namespace processor

}  // namespace loomwright_clap
