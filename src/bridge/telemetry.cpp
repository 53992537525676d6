#include "bridge/telemetry.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/error.hpp"

namespace loomwright_bridge {

namespace {

using namespace telemetry;

constexpr std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }
constexpr float from_bits(std::uint32_t w) { return std::bit_cast<float>(w); }

// Largest |x| that is not a NaN, as bits; 0 when there is none.
std::uint32_t magnitude_bits(float x) {
    if (std::isnan(x)) return 0;
    return bits(x) & 0x7FFF'FFFFu;
}

// The frame capacity words of length `len` can hold from `base`, limited
// by the capacity stored in them. Throws when not even the frameless
// layout fits.
std::size_t checked_capacity(const SharedWords& words, std::size_t base) {
    const std::size_t len = words.len();
    if (len < base + word_count(0)) {
        throw common::Broken("telemetry words: " + std::to_string(len) +
                             " words cannot hold the layout at base " + std::to_string(base));
    }
    const std::size_t room = (len - base - FRAME_HALVES) / 2 - 1;
    return std::min<std::size_t>(words.load(base + FRAME_CAPACITY), room);
}

// The largest |x[i]| (0 for none), NaNs skipped: four running maxima, as
// maxps keeps its second operand where the first is a NaN.
float peak_of(const float* x, std::size_t n) {
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 most = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) most = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i), abs_mask), most);
    float lanes[4];
    _mm_storeu_ps(lanes, most);
    float peak = 0.0f;
    for (const float v : lanes) peak = v > peak ? v : peak;
    for (; i < n; ++i) {
        const float a = std::fabs(x[i]);
        if (a > peak) peak = a;  // false for NaN
    }
    return peak;
}

}  // namespace

// ---- WordArray ----------------------------------------------------------

WordArray::WordArray(std::size_t count)
    : count_(count), words_(std::make_unique<std::atomic<std::uint32_t>[]>(count)) {}

std::uint32_t WordArray::load(std::size_t index) const noexcept {
    return words_[index].load(std::memory_order_acquire);
}
void WordArray::store(std::size_t index, std::uint32_t value) noexcept {
    words_[index].store(value, std::memory_order_release);
}
std::uint32_t WordArray::swap(std::size_t index, std::uint32_t value) noexcept {
    return words_[index].exchange(value, std::memory_order_acq_rel);
}
std::uint32_t WordArray::fetch_or(std::size_t index, std::uint32_t value) noexcept {
    return words_[index].fetch_or(value, std::memory_order_acq_rel);
}
std::uint32_t WordArray::fetch_add(std::size_t index, std::uint32_t value) noexcept {
    return words_[index].fetch_add(value, std::memory_order_acq_rel);
}
SharedWords::Exchanged WordArray::compare_exchange(std::size_t index, std::uint32_t expected,
                                                   std::uint32_t desired) noexcept {
    const bool ok = words_[index].compare_exchange_strong(expected, desired, std::memory_order_acq_rel,
                                                          std::memory_order_acquire);
    return {ok, expected};
}
std::uint32_t WordArray::fetch_max(std::size_t index, std::uint32_t value) noexcept {
    return loomwright_bridge::fetch_max(words_[index], value, std::memory_order_acq_rel);
}
void WordArray::load_range(std::size_t first, std::span<std::uint32_t> out) const noexcept {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = words_[first + i].load(std::memory_order_acquire);
}

// ---- TelemetryTap -------------------------------------------------------

TelemetryTap::TelemetryTap(std::shared_ptr<WordArray> words, std::size_t base)
    : words_(std::move(words)),
      base_(base),
      frame_capacity_(checked_capacity(*words_, base)),
      scope_count_(words_->load(base + SCOPE_COUNT)),
      last_sequence_(words_->load(base + FRAME_SEQUENCE)) {}

void TelemetryTap::write_scope(Outputs channels) noexcept {
    if (channels.empty()) return;
    const std::size_t k = std::min<std::size_t>(channels.size(), 2);
    std::size_t count = channels[0].size();
    if (k == 2) count = std::min(count, channels[1].size());
    const float scale = 1.0f / static_cast<float>(k);

    // Only the last SCOPE_LEN samples of a long block survive in the ring.
    // The ring is a plain overwrite: a reader may mix two blocks. It is
    // written in runs that end at its end, so no index wraps within a run.
    std::atomic<std::uint32_t>* const ring = &words_->word(base_ + SCOPE);
    const float* const a = channels[0].data();
    const float* const b = k == 2 ? channels[1].data() : nullptr;
    for (std::size_t i = count > SCOPE_LEN ? count - SCOPE_LEN : 0; i < count;) {
        // SCOPE_LEN divides 2^32, so the slot follows the wrapping count.
        const std::size_t slot = (scope_count_ + static_cast<std::uint32_t>(i)) % SCOPE_LEN;
        const std::size_t run = std::min(count - i, SCOPE_LEN - slot);
        std::atomic<std::uint32_t>* const to = ring + slot;
        if (b != nullptr) {
            for (std::size_t j = 0; j < run; ++j)
                to[j].store(bits((a[i + j] + b[i + j]) * scale), std::memory_order_relaxed);
        } else {
            for (std::size_t j = 0; j < run; ++j)
                to[j].store(bits(a[i + j] * scale), std::memory_order_relaxed);
        }
        i += run;
    }
    scope_count_ += static_cast<std::uint32_t>(count);
    // Release: a reader that sees the new count sees the samples it counts.
    words_->word(base_ + SCOPE_COUNT).store(scope_count_, std::memory_order_release);

    if (count > 0) {
        for (std::size_t c = 0; c < k; ++c) {
            // Each peak word stands alone: no ordering with other words is needed.
            fetch_max(words_->word(base_ + PEAKS + c), bits(peak_of(channels[c].data(), count)),
                      std::memory_order_relaxed);
        }
    }
    words_->word(base_ + CHANNELS).store(static_cast<std::uint32_t>(k), std::memory_order_relaxed);
}

void TelemetryTap::meter(std::uint32_t m, float left, float right) noexcept {
    if (m >= ENGINE_METERS) return;
    const std::size_t at = base_ + METERS + 2 * static_cast<std::size_t>(m);
    fetch_max(words_->word(at), magnitude_bits(left), std::memory_order_relaxed);
    fetch_max(words_->word(at + 1), magnitude_bits(right), std::memory_order_relaxed);
}

void TelemetryTap::value(std::uint32_t slot, float v) noexcept {
    if (slot >= ENGINE_VALUES) return;
    words_->word(base_ + VALUES + slot).store(bits(v), std::memory_order_relaxed);
}

void TelemetryTap::frame(std::span<const float> floats) noexcept {
    if (frame_capacity_ == 0) return;
    const std::uint32_t q = next_sequence(last_sequence_);
    const std::size_t w = half_start(base_, frame_capacity_, q);
    const std::size_t len = std::min(frame_capacity_, floats.size());
    // This half last held frame q - 2. A reader still copying it must see
    // the sequence move on if it sees any word written below: every store
    // here releases, which orders our earlier publish of q - 1 before it.
    // (A release fence before relaxed stores would order the same, but
    // ThreadSanitizer does not check fences; on x86 both are plain stores.)
    words_->word(w).store(static_cast<std::uint32_t>(len), std::memory_order_release);
    for (std::size_t i = 0; i < len; ++i) {
        words_->word(w + 1 + i).store(bits(floats[i]), std::memory_order_release);
    }
    last_sequence_ = q;
    // Release: a reader that sees q sees the whole half.
    words_->word(base_ + FRAME_SEQUENCE).store(q, std::memory_order_release);
}

// ---- TelemetryReader ----------------------------------------------------

TelemetryReader::TelemetryReader(ReaderWords words, std::size_t base, std::size_t frame_capacity)
    : words_(std::move(words)),
      scratch_(frame_capacity, 0u),
      scope_scratch_(SCOPE_LEN, 0u),
      frame_capacity_(frame_capacity),
      base_(base) {
    frame_.reserve(frame_capacity);
}

TelemetryReader TelemetryReader::over(ReaderWords words, std::size_t base) {
    const std::size_t capacity = checked_capacity(*words, base);
    return TelemetryReader(std::move(words), base, capacity);
}

bool TelemetryReader::poll_frame() noexcept {
    // The words' loads acquire, so the second load of the sequence comes
    // after every load of the copy; a publish that overlapped the copy
    // shows as a changed sequence.
    std::uint32_t q = words_->load(base_ + FRAME_SEQUENCE);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (q == 0 || q == taken_sequence_) return false;
        const std::size_t w = half_start(base_, frame_capacity_, q);
        const std::size_t len = std::min<std::size_t>(frame_capacity_, words_->load(w));
        words_->load_range(w + 1, std::span(scratch_).first(len));
        const std::uint32_t again = words_->load(base_ + FRAME_SEQUENCE);
        if (again == q) {
            frame_.resize(len);  // within the reserved capacity: no allocation
            std::transform(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(len),
                           frame_.begin(), from_bits);
            taken_sequence_ = q;
            return true;
        }
        q = again;
    }
    return false;
}

TelemetryReader::Peaks TelemetryReader::take_peaks() noexcept {
    const std::uint32_t c = words_->load(base_ + CHANNELS);
    if (c == 0) return {};
    Peaks p;
    p.channels = std::min<std::uint32_t>(c, 2);
    p.left = from_bits(words_->swap(base_ + PEAKS, 0));
    if (c != 1) p.right = from_bits(words_->swap(base_ + PEAKS + 1, 0));
    return p;
}

std::array<float, ENGINE_VALUES> TelemetryReader::engine_values() const noexcept {
    std::array<std::uint32_t, ENGINE_VALUES> raw{};
    words_->load_range(base_ + VALUES, raw);
    std::array<float, ENGINE_VALUES> out{};
    std::transform(raw.begin(), raw.end(), out.begin(), from_bits);
    return out;
}

std::pair<float, float> TelemetryReader::take_engine_peaks(std::uint32_t m) noexcept {
    if (m >= ENGINE_METERS) return {0.0f, 0.0f};
    const std::size_t at = base_ + METERS + 2 * static_cast<std::size_t>(m);
    return {from_bits(words_->swap(at, 0)), from_bits(words_->swap(at + 1, 0))};
}

bool TelemetryReader::scope(std::span<float, SCOPE_LEN> out) noexcept {
    const std::uint32_t n = words_->load(base_ + SCOPE_COUNT);
    words_->load_range(base_ + SCOPE, scope_scratch_);
    for (std::size_t j = 0; j < SCOPE_LEN; ++j) out[j] = from_bits(scope_scratch_[(n + j) % SCOPE_LEN]);
    const bool changed = n != scope_seen_;
    scope_seen_ = n;
    return changed;
}

// ---- construction -------------------------------------------------------

namespace telemetry {

std::pair<TelemetryTap, TelemetryReader> telemetry_with_frame(std::size_t frame) {
    if (frame > MAX_FRAME) {
        throw common::Broken("a frame of " + std::to_string(frame) + " words is over MAX_FRAME");
    }
    auto words = std::make_shared<WordArray>(word_count(frame));
    words->store(FRAME_CAPACITY, static_cast<std::uint32_t>(frame));
    TelemetryTap tap(words, 0);
    return {std::move(tap), TelemetryReader::over(std::move(words), 0)};
}

}  // namespace telemetry

}  // namespace loomwright_bridge
