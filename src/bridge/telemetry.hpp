#pragma once
// Telemetry words: what the editor shows of the running sound, carried from
// the audio thread to the editor in one shared array of atomic 32-bit words.
//
// Layout from base offset b (floats are stored as their bit patterns):
//   b+0            scope write count (mono samples written so far, mod 2^32)
//   b+1            channel count of the last block with channels (1 or 2)
//   b+2, b+3       output peaks of channels 0 and 1 since last taken
//   b+4+2m, b+5+2m engine meter m (0..3), left and right peaks since last taken
//   b+12 .. b+27   engine values, slot s at b+12+s
//   b+28 .. b+4123 scope ring, sample n at b+28 + n mod 4096
//   b+4124         frame sequence (0 until the first frame)
//   b+4125         frame capacity F
//   b+4126 ..      two halves of F+1 words each: length L, then the frame words
// A frame with sequence q lives in half q mod 2. The sequence runs 1, 2, 3, ...
// and follows the u32 maximum with 2, so it never returns to 0 and the halves
// keep alternating.
//
// One writer (the TelemetryTap, on the thread that holds the engine end) and
// one reader (the TelemetryReader, on the editor thread); neither waits.
// Peaks grow by atomic maximum and are taken by atomic swap. The frame is a
// sequence lock over two halves: the tap writes the half that is not
// published, then publishes its sequence; the reader re-reads the sequence
// after copying and rejects a copy during which it changed.
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "bridge/engine.hpp"

namespace loomwright_bridge {

namespace telemetry {

inline constexpr std::size_t MAX_FRAME = 65536;
inline constexpr std::size_t SCOPE_LEN = 4096;
inline constexpr std::uint32_t ENGINE_VALUES = 16;
inline constexpr std::uint32_t ENGINE_METERS = 4;

// Word offsets from the base.
inline constexpr std::size_t SCOPE_COUNT = 0;
inline constexpr std::size_t CHANNELS = 1;
inline constexpr std::size_t PEAKS = 2;
inline constexpr std::size_t METERS = 4;
inline constexpr std::size_t VALUES = 12;
inline constexpr std::size_t SCOPE = 28;
inline constexpr std::size_t FRAME_SEQUENCE = 4124;
inline constexpr std::size_t FRAME_CAPACITY = 4125;
inline constexpr std::size_t FRAME_HALVES = 4126;

// Words needed for a frame capacity of `frame` at base 0.
constexpr std::size_t word_count(std::size_t frame) { return 2 * frame + 4128; }

// The sequence number that follows `seq`; 0 is never reused.
constexpr std::uint32_t next_sequence(std::uint32_t seq) { return seq == UINT32_MAX ? 2u : seq + 1u; }

// First word (the length word) of the half that holds frame `seq`.
constexpr std::size_t half_start(std::size_t base, std::size_t frame, std::uint32_t seq) {
    return base + FRAME_HALVES + (seq % 2) * (frame + 1);
}

}  // namespace telemetry

// Operations on an array of atomic 32-bit words. Loads acquire, stores
// release and the read-modify-write operations are acquire-release, so any
// word may publish the words written before it.
class SharedWords {
public:
    struct Exchanged {
        bool success;
        std::uint32_t previous;
    };

    virtual ~SharedWords() = default;
    virtual std::size_t len() const noexcept = 0;
    virtual std::uint32_t load(std::size_t index) const noexcept = 0;
    virtual void store(std::size_t index, std::uint32_t value) noexcept = 0;
    virtual std::uint32_t swap(std::size_t index, std::uint32_t value) noexcept = 0;
    virtual std::uint32_t fetch_or(std::size_t index, std::uint32_t bits) noexcept = 0;
    virtual std::uint32_t fetch_add(std::size_t index, std::uint32_t value) noexcept = 0;  // wrapping
    virtual Exchanged compare_exchange(std::size_t index, std::uint32_t expected,
                                       std::uint32_t desired) noexcept = 0;
    bool is_empty() const noexcept { return len() == 0; }
    virtual std::uint32_t fetch_max(std::size_t index, std::uint32_t value) noexcept = 0;  // unsigned
    virtual void load_range(std::size_t first, std::span<std::uint32_t> out) const noexcept = 0;
};

// Atomic maximum (unsigned order) with the given ordering; returns the previous value.
inline std::uint32_t fetch_max(std::atomic<std::uint32_t>& word, std::uint32_t value,
                               std::memory_order order) noexcept {
    std::uint32_t seen = word.load(std::memory_order_relaxed);
    while (seen < value && !word.compare_exchange_weak(seen, value, order, std::memory_order_relaxed)) {}
    return seen;
}

// A plain array of atomic words, all 0 at creation. The tap reaches its
// words directly (`word`) so that each use carries its own ordering; the
// reader goes through the SharedWords operations.
class WordArray final : public SharedWords {
public:
    explicit WordArray(std::size_t count);

    std::atomic<std::uint32_t>& word(std::size_t index) noexcept { return words_[index]; }

    std::size_t len() const noexcept override { return count_; }
    std::uint32_t load(std::size_t index) const noexcept override;
    void store(std::size_t index, std::uint32_t value) noexcept override;
    std::uint32_t swap(std::size_t index, std::uint32_t value) noexcept override;
    std::uint32_t fetch_or(std::size_t index, std::uint32_t bits) noexcept override;
    std::uint32_t fetch_add(std::size_t index, std::uint32_t value) noexcept override;
    Exchanged compare_exchange(std::size_t index, std::uint32_t expected,
                               std::uint32_t desired) noexcept override;
    std::uint32_t fetch_max(std::size_t index, std::uint32_t value) noexcept override;
    void load_range(std::size_t first, std::span<std::uint32_t> out) const noexcept override;

private:
    std::size_t count_;
    std::unique_ptr<std::atomic<std::uint32_t>[]> words_;
};

// The reader's view of the words.
using ReaderWords = std::shared_ptr<SharedWords>;

// The audio-side writer.
class TelemetryTap {
public:
    // Over words laid out from `base`; the frame capacity is the one the
    // words can hold (see TelemetryReader::over). Words too few for the
    // layout are a wiring error (common::Broken).
    TelemetryTap(std::shared_ptr<WordArray> words, std::size_t base);
    // One writer: a copy would keep a second scope count and sequence.
    TelemetryTap(TelemetryTap&&) noexcept = default;
    TelemetryTap& operator=(TelemetryTap&&) noexcept = default;
    TelemetryTap(const TelemetryTap&) = delete;
    TelemetryTap& operator=(const TelemetryTap&) = delete;

    // After each processed block: scope samples and peaks of the output,
    // then the engine's meters, values and display frame.
    template <Engine E>
    void write_block(E& engine, Outputs channels) noexcept {
        write_scope(channels);
        write_engine(engine);
    }

    template <Engine E>
    void write_engine(E& engine) noexcept {
        report_meters(engine, [this](std::uint32_t m, float left, float right) { meter(m, left, right); });
        engine.values([this](std::uint32_t slot, float v) { value(slot, v); });
        engine.frame([this](std::span<const float> floats) { frame(floats); });
    }

    // The scope ring, peaks and channel count for one block (up to two channels are used).
    void write_scope(Outputs channels) noexcept;
    // Engine meter m (ignored above 3): peak magnitudes by atomic maximum; NaN does not count.
    void meter(std::uint32_t m, float left, float right) noexcept;
    // Engine value slot s (ignored from 16 on).
    void value(std::uint32_t slot, float v) noexcept;
    // Publishes a display frame; keeps at most the frame capacity of it.
    void frame(std::span<const float> floats) noexcept;

    std::size_t frame_capacity() const noexcept { return frame_capacity_; }

private:
    std::shared_ptr<WordArray> words_;
    std::size_t base_;
    std::size_t frame_capacity_;
    std::uint32_t scope_count_;
    std::uint32_t last_sequence_;
};

// The editor-side reader.
class TelemetryReader {
public:
    struct Peaks {
        std::uint32_t channels = 0;  // 0 before any block with channels, else 1 or 2
        float left = 0.0f;
        float right = 0.0f;
        bool operator==(const Peaks&) const = default;
    };

    // Over words laid out from `base`. The frame capacity is the smaller of
    // the stored capacity and what the array can hold, so a short array is
    // never read past its end; words too few for the layout without a frame
    // are a wiring error (common::Broken).
    static TelemetryReader over(ReaderWords words, std::size_t base);

    TelemetryReader(TelemetryReader&&) noexcept = default;
    TelemetryReader& operator=(TelemetryReader&&) noexcept = default;
    TelemetryReader(const TelemetryReader&) = delete;
    TelemetryReader& operator=(const TelemetryReader&) = delete;

    // Takes a newly published frame into `frame()`; false when there is none
    // or no whole copy succeeded in four tries (the frame is taken later).
    bool poll_frame() noexcept;
    const std::vector<float>& frame() const noexcept { return frame_; }

    // The output peaks since the last take, and the channel count.
    Peaks take_peaks() noexcept;
    std::array<float, telemetry::ENGINE_VALUES> engine_values() const noexcept;
    // Engine meter m's left and right peaks since the last take; (0, 0) above 3.
    std::pair<float, float> take_engine_peaks(std::uint32_t m) noexcept;
    // The last 4096 scope samples, oldest first; true when samples were
    // written since the previous call.
    bool scope(std::span<float, telemetry::SCOPE_LEN> out) noexcept;

    std::size_t frame_capacity() const noexcept { return frame_capacity_; }

private:
    TelemetryReader(ReaderWords words, std::size_t base, std::size_t frame_capacity);

    std::vector<float> frame_;
    ReaderWords words_;
    std::vector<std::uint32_t> scratch_;        // one frame's words
    std::vector<std::uint32_t> scope_scratch_;  // the scope ring's words
    std::size_t frame_capacity_;
    std::size_t base_;
    std::uint32_t scope_seen_ = 0;
    std::uint32_t taken_sequence_ = 0;
};

namespace telemetry {

// A zeroed word array for a frame capacity of `frame` words at base 0, with
// its tap and its reader. A capacity above MAX_FRAME is a wiring error
// (common::Broken "a frame of {} words is over MAX_FRAME").
std::pair<TelemetryTap, TelemetryReader> telemetry_with_frame(std::size_t frame);

}  // namespace telemetry

}  // namespace loomwright_bridge
