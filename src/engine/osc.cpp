#include "engine/osc.hpp"

#include <algorithm>
#include <bit>

#include <xmmintrin.h>

namespace quorlander_engine {

namespace {

using f4 = float __attribute__((vector_size(16)));

constexpr std::int64_t PERIOD = std::int64_t{1} << 32;
constexpr std::int64_t PERIOD_FIXED = PERIOD << 16;  // the period's end in 16.16 fixed point

// A correction table regrouped by power of F, each entry the four taps.
template <std::size_t K>
constexpr std::array<f4, K> by_power(const std::array<std::array<float, K>, 4>& table) {
    std::array<f4, K> out{};
    for (std::size_t k = 0; k < K; ++k) out[k] = f4{table[0][k], table[1][k], table[2][k], table[3][k]};
    return out;
}

constexpr auto P = by_power(osc::STEP_RESIDUAL);
constexpr auto Q = by_power(osc::RAMP_RESIDUAL);
constexpr auto R = by_power(osc::CURVE_RESIDUAL);

// Horner's rule on the four taps at once.
template <std::size_t K>
inline f4 horner(const std::array<f4, K>& c, f4 f) {
    f4 y = c[K - 1];
    for (std::size_t k = K - 1; k-- > 0;) y = y * f + c[k];
    return y;
}

inline f4 correction(float f, float j, float g, float k) {
    const f4 fv = {f, f, f, f};
    return j * horner(P, fv) + g * horner(Q, fv) + k * horner(R, fv);
}

inline float lerp(float a, float b, float c) { return a + (b - a) * c; }

// Clamp to [0, 1] without a branch (the argument is never a NaN here).
inline float clamp01(float x) {
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(x), _mm_setzero_ps()), _mm_set_ss(1.0f)));
}

// DC of the slope corrections over one period at d cycles per sample.
inline float slope_dc(const LaneParams& p, std::uint64_t n, float d) {
    float sum = 0.0f;
    for (std::uint64_t k = 0; k < n; ++k) sum += p.slope_jump[k];
    return sum * d * d * (1.0f / 6.0f);
}

}  // namespace

std::array<float, 4> osc::corrections(float f, float j, float g, float k) {
    const f4 v = correction(f, j, g, k);
    return {v[0], v[1], v[2], v[3]};
}

Oscillator::Oscillator(const LaneParams& params, std::uint32_t p) : from(params), to(params), phase(p) {
    for (std::size_t k = 0; k < 7; ++k) bounds[k] = std::int64_t{params.start[k]} * 65536;
    const std::uint64_t n = std::min<std::uint64_t>(params.n, 7);
    for (std::uint64_t k = 1; k < n; ++k) segment += params.start[k] <= p ? 1 : 0;
    const float x0 = params.eval(p) - params.mean;
    acc = {x0, x0, 0.0f, 0.0f};
}

void Oscillator::set(const LaneParams& params, std::int64_t length) {
    from = to;
    to = params;
    if (to.n != from.n) {
        from = params;
        const std::uint64_t n = std::min<std::uint64_t>(params.n, 7);
        segment = n == 0 ? 0 : std::min(segment, n - 1);
    }
    span = std::max<std::int64_t>(length, 1);
    elapsed = 0;
    // Signed division truncating toward zero; for a power-of-two span (the
    // synthesizer's 64) the same quotient comes from a biased shift.
    const bool pow2 = (span & (span - 1)) == 0;
    const int shift = std::countr_zero(static_cast<std::uint64_t>(span));
    for (std::size_t k = 0; k < 7; ++k) {
        bounds[k] = std::int64_t{from.start[k]} * 65536;
        const std::int64_t change = (std::int64_t{to.start[k]} - std::int64_t{from.start[k]}) * 65536;
        bound_steps[k] = pow2 ? (change + (change < 0 ? span - 1 : 0)) >> shift : change / span;
    }
}

namespace {

// The sample loop. `Pow2Span` marks a block length that is a power of two,
// for which the block position elapsed / span is exactly elapsed times the
// reciprocal, saving a division per sample.
template <bool Pow2Span>
__attribute__((optimize("no-tree-slp-vectorize"))) void render_samples(Oscillator& o, std::uint32_t increment, std::span<float> out) {
    const std::int64_t inc = std::max<std::uint32_t>(increment, 1);
    const float inc_f = static_cast<float>(inc);
    const float d = inc_f * 0x1p-32f;  // cycles per sample
    const std::uint64_t n = std::clamp<std::uint64_t>(o.to.n, 1, 7);
    const std::int64_t span = o.span;
    const float span_f = static_cast<float>(span);
    const float inv_span = 1.0f / span_f;
    // The level taken off every sample: the curve's mean, plus the DC that
    // the slope corrections bring in. Those smooth each corner like the
    // B-spline does, while the samples between corners stay unsmoothed; over a
    // period that leaves D^2 / 6 times the sum of the slope jumps.
    const float mean_from = o.from.mean + slope_dc(o.from, n, d);
    const float mean_delta = (o.to.mean + slope_dc(o.to, n, d)) - mean_from;

    std::int64_t elapsed = o.elapsed;
    std::int64_t phase = o.phase;
    std::uint64_t segment = std::min(o.segment, n - 1);
    float acc0 = o.acc[0], acc1 = o.acc[1], acc2 = o.acc[2], acc3 = o.acc[3];

    // The current segment: its coefficients, and its start and end in 16.16
    // fixed point at the present sample (base + step * elapsed, kept by adding).
    float af0, af1, af2, af3, ad0, ad1, ad2, ad3;
    std::int64_t start_step, end_step, start_fix, end_fix;
    const auto load = [&](std::uint64_t k) {
        const auto& cf = o.from.coefficients[k];
        const auto& ct = o.to.coefficients[k];
        af0 = cf[0], af1 = cf[1], af2 = cf[2], af3 = cf[3];
        ad0 = ct[0] - cf[0], ad1 = ct[1] - cf[1], ad2 = ct[2] - cf[2], ad3 = ct[3] - cf[3];
        const bool last = k + 1 >= n;
        start_step = o.bound_steps[k];
        start_fix = o.bounds[k] + start_step * elapsed;
        end_step = last ? 0 : o.bound_steps[k + 1];
        end_fix = (last ? PERIOD_FIXED : o.bounds[k + 1]) + end_step * elapsed;
    };
    load(segment);

    // One output sample. While the block glides, elapsed and the boundaries
    // advance; once it has reached its end they rest.
    const auto sample_at = [&]<bool Glide>(float& sample) {
        if constexpr (Glide) {
            ++elapsed;
            start_fix += start_step;
            end_fix += end_step;
        }
        const float e = static_cast<float>(elapsed);
        const float c = Pow2Span ? e * inv_span : e / span_f;
        phase += inc;
        std::int64_t end = end_fix >> 16;

        if (phase >= end) [[unlikely]] {
            f4 taps = {acc0, acc1, acc2, acc3};
            int crossings = 0;
            do {
                const float f = clamp01(static_cast<float>(phase - end) / inc_f);
                const std::uint64_t m = segment + 1 < n ? segment + 1 : 0;
                const float j = lerp(o.from.value_jump[m], o.to.value_jump[m], c);
                const float g = lerp(o.from.slope_jump[m], o.to.slope_jump[m], c);
                const float k = lerp(o.from.curvature_jump[m], o.to.curvature_jump[m], c);
                taps += correction(f, j, g * d, k * d * d);
                segment = m;
                if (m == 0) phase -= PERIOD;
                load(segment);
                end = end_fix >> 16;
            } while (phase >= end && ++crossings < osc::MAX_CROSSINGS);
            acc0 = taps[0];
            acc1 = taps[1];
            acc2 = taps[2];
            acc3 = taps[3];
        }

        const std::int64_t start = start_fix >> 16;
        std::int64_t width = end - start;
        width = width < 2 ? 1 : width;
        const float x = clamp01(static_cast<float>(phase - start) / static_cast<float>(width));
        const float a0 = af0 + ad0 * c;
        const float a1 = af1 + ad1 * c;
        const float a2 = af2 + ad2 * c;
        const float a3 = af3 + ad3 * c;
        const float mean = mean_from + mean_delta * c;
        const float v = ((a3 * x + a2) * x + a1) * x + a0 - mean;

        sample += acc0;
        acc0 = acc1;
        acc1 = acc2 + v;
        acc2 = acc3;
        acc3 = 0.0f;
    };

    const std::size_t gliding = std::min<std::size_t>(out.size(), static_cast<std::size_t>(span - elapsed));
    for (std::size_t i = 0; i < gliding; ++i) sample_at.template operator()<true>(out[i]);
    for (std::size_t i = gliding; i < out.size(); ++i) sample_at.template operator()<false>(out[i]);

    o.elapsed = elapsed;
    o.phase = phase;
    o.segment = segment;
    o.acc = {acc0, acc1, acc2, acc3};
}

}  // namespace

void Oscillator::render(std::uint32_t increment, std::span<float> out) {
    if ((span & (span - 1)) == 0) {
        render_samples<true>(*this, increment, out);
    } else {
        render_samples<false>(*this, increment, out);
    }
}

}  // namespace quorlander_engine
