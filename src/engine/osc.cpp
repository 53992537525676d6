#include "engine/osc.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "common/form.hpp"
#include "engine/osc_forms.hpp"

// The parts of the oscillator that both forms share, and the calls into the
// form chosen (common/form.hpp): the sample loops themselves are in
// osc_portable.cpp and osc_avx2.cpp (see osc_forms.hpp).

namespace quorlander_engine {

std::array<float, 4> osc::corrections(float f, float j, float g, float k) {
    const f4 v = correction(f, j, g, k);
    return {v[0], v[1], v[2], v[3]};
}

Oscillator::Oscillator(const LaneParams& params, std::uint32_t p) : lane_params{params, params}, phase(p) {
    for (std::size_t k = 0; k < 7; ++k) bounds[k] = std::int64_t{params.start[k]} * 65536;
    const std::uint64_t n = std::min<std::uint64_t>(params.n, 7);
    for (std::uint64_t k = 1; k < n; ++k) segment += params.start[k] <= p ? 1 : 0;
    const float x0 = params.eval(p) - params.mean;
    acc = {x0, x0, 0.0f, 0.0f};
}

void Oscillator::set(const LaneParams& params, std::int64_t length) {
    next() = params;
    set_next(length);
}

void Oscillator::set_next_lanes(Oscillator* lanes, unsigned which, std::int64_t length) {
    if (length >= 1 && (length & (length - 1)) == 0 && common::avx2_form()) {
        osc::avx2::set_next_lanes(lanes, which, length);
        return;
    }
    for (; which != 0; which &= which - 1) lanes[std::countr_zero(which)].set_next(length);
}

void Oscillator::set_next_as(const Oscillator& lead, bool count_changes, std::int64_t length) {
    target ^= 1;
    begin_block(*this, to(), count_changes, length);
    bounds = lead.bounds;
    bound_steps = lead.bound_steps;
}

void Oscillator::follow(Oscillator* lanes, unsigned which, const Oscillator& lead, bool count_changes,
                        std::int64_t length) {
    const std::array<std::int64_t, 7> bounds = lead.bounds, steps = lead.bound_steps;
    for (; which != 0; which &= which - 1) {
        Oscillator& o = lanes[std::countr_zero(which)];
        o.target ^= 1;
        begin_block(o, o.to(), count_changes, length);
        o.bounds = bounds;
        o.bound_steps = steps;
    }
}

// Out of line: inlined into the fallback loop of set_next_lanes, it would
// have that function save registers on its AVX2 path too.
__attribute__((noinline)) void Oscillator::set_next(std::int64_t length) {
    // The target so far becomes the start, in place.
    target ^= 1;
    const LaneParams& params = to();
    const LaneParams& start = from();
    begin_block(*this, params, params.n != start.n, length);
    // Signed division truncating toward zero; for a power-of-two span (the
    // synthesizer's 64) the same quotient comes from a biased shift, here
    // two bounds at a time in 64-bit slots.
    if ((span & (span - 1)) == 0 && common::avx2_form()) {
        const auto shift = static_cast<int>(std::countr_zero(static_cast<std::uint64_t>(span)));
        osc::avx2::glide_bounds(start, params, shift, span, bounds.data(), bound_steps.data());
    } else if ((span & (span - 1)) == 0) {
        const auto shift = static_cast<int>(std::countr_zero(static_cast<std::uint64_t>(span)));
        osc::portable::glide_bounds(start, params, shift, span, bounds.data(), bound_steps.data());
    } else {
        for (std::size_t k = 0; k < 7; ++k) {
            const auto a = static_cast<std::int64_t>(start.start[k]),
                       b = static_cast<std::int64_t>(params.start[k]);
            bounds[k] = a * 65536;
            bound_steps[k] = (b - a) * 65536 / span;
        }
    }
}

void Oscillator::render(std::uint32_t increment, std::span<float> out) {
    if (common::avx2_form() && span <= AVX2_MAX_SPAN) {
        osc::avx2::render(*this, increment, out);
    } else {
        osc::portable::render(*this, increment, out);
    }
}

void Oscillator::render_lanes(std::span<Oscillator, 4> lanes, const std::array<std::uint32_t, 4>& increments,
                              const std::array<float*, 4>& out, std::size_t length) {
    const std::int64_t span = lanes[0].span;
    const std::int64_t elapsed = lanes[0].elapsed;
    bool together = true;
    for (const Oscillator& o : lanes) together = together && o.span == span && o.elapsed == elapsed;
    if (!together) {
        for (int j = 0; j < 4; ++j) lanes[j].render(increments[j], std::span<float>(out[j], length));
        return;
    }
    if (common::avx2_form()) {
        // One lane at a time in AVX2 beats four side by side in SSE2.
        for (int j = 0; j < 4; ++j) lanes[j].render(increments[j], std::span<float>(out[j], length));
        return;
    }
    osc::portable::render_lanes(lanes, increments, out, length);
}

namespace {

// Whether the lanes of `active` can run side by side: the AVX2 form, and all
// of them set together, within the blocks that form takes.
bool side_by_side(std::span<Oscillator, 8> lanes, unsigned active) {
    if (!common::avx2_form() || (active & (active - 1)) == 0) return false;
    const Oscillator& first = lanes[static_cast<std::size_t>(std::countr_zero(active))];
    if (first.span > AVX2_MAX_SPAN) return false;
    for (unsigned bits = active; bits != 0; bits &= bits - 1) {
        const Oscillator& o = lanes[static_cast<std::size_t>(std::countr_zero(bits))];
        if (o.span != first.span || o.elapsed != first.elapsed) return false;
    }
    return true;
}

// The lanes of `active` one by one, lane j into out(j).
template <class Out>
void one_by_one(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                unsigned active, std::size_t length, Out out) {
    for (unsigned bits = active; bits != 0; bits &= bits - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(bits));
        lanes[j].render(increments[j], std::span<float>(out(j), length));
    }
}

}  // namespace

void Oscillator::render_eight(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                              const std::array<float*, 8>& out, unsigned active, std::size_t length) {
    active &= 0xFFu;
    if (side_by_side(lanes, active)) {
        osc::EightOut o;
        o.lanes = out;
        osc::avx2::render_eight(lanes, increments, o, active, length);
        return;
    }
    one_by_one(lanes, increments, active, length, [&](std::size_t j) { return out[j]; });
}

void Oscillator::render_mixed(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                              float* mono, unsigned active, std::size_t length) {
    active &= 0xFFu;
    if (side_by_side(lanes, active)) {
        osc::EightOut o;
        o.left = mono;
        osc::avx2::render_mixed(lanes, increments, o, active, length);
        return;
    }
    one_by_one(lanes, increments, active, length, [&](std::size_t) { return mono; });
}

void Oscillator::render_panned(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                               const LanePans& pans, std::uint64_t block_pos, float* left, float* right,
                               unsigned active, std::size_t length, std::span<float> scratch) {
    active &= 0xFFu;
    if (side_by_side(lanes, active)) {
        osc::EightOut o;
        o.left = left;
        o.right = right;
        o.pans = &pans;
        o.block_pos = block_pos;
        osc::avx2::render_panned(lanes, increments, o, active, length);
        return;
    }
    // One by one, each lane through the scratch buffer.
    for (unsigned bits = active; bits != 0; bits &= bits - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(bits));
        std::fill_n(scratch.begin(), length, 0.0f);
        lanes[j].render(increments[j], scratch.first(length));
        for (std::size_t t = 0; t < length; ++t) {
            const auto s = static_cast<float>(block_pos + t + 1);
            left[t] += scratch[t] * (pans.left_a[j] + pans.left_d[j] * s);
            right[t] += scratch[t] * (pans.right_a[j] + pans.right_d[j] * s);
        }
    }
}

}  // namespace quorlander_engine
