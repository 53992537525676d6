#include "engine/osc.hpp"

#include <algorithm>
#include <atomic>
#include <bit>

#include <immintrin.h>

#include "common/cpu.hpp"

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

// Horner's rule on the four taps at once, unrolled.
template <std::size_t K, std::size_t I = K - 1>
inline f4 horner(const std::array<f4, K>& c, f4 f, f4 y) {
    if constexpr (I == 0) {
        return y;
    } else {
        return horner<K, I - 1>(c, f, y * f + c[I - 1]);
    }
}
template <std::size_t K>
inline f4 horner(const std::array<f4, K>& c, f4 f) {
    return horner<K>(c, f, c[K - 1]);
}

inline f4 correction(float f, float j, float g, float k) {
    const f4 fv = {f, f, f, f};
    return j * horner(P, fv) + g * horner(Q, fv) + k * horner(R, fv);
}

inline float lerp(float a, float b, float c) { return a + (b - a) * c; }

// The naive value of a segment's cubic at positions x, with its coefficients
// (af at the block start, ad their change) and the mean taken off moved to
// the block position c; for vectors of any width, element by element (all
// by reference, so that no vector wider than the baseline's passes by value).
template <class V>
__attribute__((always_inline)) inline void naive_value(const std::array<V, 4>& af, const std::array<V, 4>& ad,
                                                       const V& mean_from, const V& mean_delta, const V& c,
                                                       const V& x, V& out) {
    const V a0 = af[0] + ad[0] * c;
    const V a1 = af[1] + ad[1] * c;
    const V a2 = af[2] + ad[2] * c;
    const V a3 = af[3] + ad[3] * c;
    out = ((a3 * x + a2) * x + a1) * x + a0 - (mean_from + mean_delta * c);
}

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

namespace {
std::atomic<osc::Form> chosen_form{common::HAS_AVX2 ? osc::Form::Avx2 : osc::Form::Portable};
}  // namespace

osc::Form osc::form() { return chosen_form.load(std::memory_order_relaxed); }

void osc::set_form(Form f) {
    chosen_form.store(f == Form::Avx2 && !common::HAS_AVX2 ? Form::Portable : f, std::memory_order_relaxed);
}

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

// What one render call of one lane needs besides the oscillator itself.
struct LaneSetup {
    std::int64_t inc;  // phase advance per sample, at least 1
    float inc_f;
    float d;  // cycles per sample
    std::uint64_t n;  // segments, 1..7
    float mean_from;  // the level taken off, at the block start
    float mean_delta; // and its change to the block end
};

__attribute__((always_inline)) inline LaneSetup setup(const Oscillator& o, std::uint32_t increment) {
    LaneSetup s;
    s.inc = std::max<std::uint32_t>(increment, 1);
    s.inc_f = static_cast<float>(s.inc);
    s.d = s.inc_f * 0x1p-32f;
    s.n = std::clamp<std::uint64_t>(o.to.n, 1, 7);
    // The level taken off every sample: the curve's mean, plus the DC that
    // the slope corrections bring in. Those smooth each corner like the
    // B-spline does, while the samples between corners stay unsmoothed; over a
    // period that leaves D^2 / 6 times the sum of the slope jumps.
    s.mean_from = o.from.mean + slope_dc(o.from, s.n, s.d);
    s.mean_delta = (o.to.mean + slope_dc(o.to, s.n, s.d)) - s.mean_from;
    return s;
}

// End of segment k after `elapsed` samples of the block, in 16.16 fixed point.
inline std::int64_t end_fixed(const Oscillator& o, std::uint64_t n, std::uint64_t k, std::int64_t elapsed) {
    return k + 1 >= n ? PERIOD_FIXED : o.bounds[k + 1] + o.bound_steps[k + 1] * elapsed;
}

// Every boundary crossing of one lane at the present sample (at most
// MAX_CROSSINGS; the rest wait for the next sample): adds each crossing's
// corrections to the four taps and moves phase and segment on. Called only
// when the phase has reached the end `end` of its segment; inlined, so the
// taps stay in registers across it.
__attribute__((always_inline)) inline void cross(const Oscillator& o, const LaneSetup& s, float c,
                                                 std::int64_t elapsed, std::int64_t& phase, std::uint64_t& segment,
                                                 std::int64_t end, f4& taps) {
    int crossings = 0;
    do {
        const float f = clamp01(static_cast<float>(phase - end) / s.inc_f);
        const std::uint64_t m = segment + 1 < s.n ? segment + 1 : 0;
        const float j = lerp(o.from.value_jump[m], o.to.value_jump[m], c);
        const float g = lerp(o.from.slope_jump[m], o.to.slope_jump[m], c);
        const float k = lerp(o.from.curvature_jump[m], o.to.curvature_jump[m], c);
        taps += correction(f, j, g * s.d, k * s.d * s.d);
        segment = m;
        if (m == 0) phase -= PERIOD;
        end = end_fixed(o, s.n, segment, elapsed) >> 16;
    } while (phase >= end && ++crossings < osc::MAX_CROSSINGS);
}

// Block position elapsed / span. For a power-of-two span it is exactly
// elapsed times the reciprocal, which saves a division per sample.
template <bool Pow2Span>
inline float block_position(std::int64_t elapsed, float span_f, float inv_span) {
    const float e = static_cast<float>(elapsed);
    return Pow2Span ? e * inv_span : e / span_f;
}

// The sample loop of one lane.
template <bool Pow2Span>
__attribute__((optimize("no-tree-slp-vectorize"))) void render_samples(Oscillator& o, std::uint32_t increment,
                                                                       std::span<float> out) {
    const LaneSetup s = setup(o, increment);
    const std::int64_t span = o.span;
    const float span_f = static_cast<float>(span);
    const float inv_span = 1.0f / span_f;

    std::int64_t elapsed = o.elapsed;
    std::int64_t phase = o.phase;
    std::uint64_t segment = std::min(o.segment, s.n - 1);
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
        start_step = o.bound_steps[k];
        start_fix = o.bounds[k] + start_step * elapsed;
        end_step = k + 1 >= s.n ? 0 : o.bound_steps[k + 1];
        end_fix = end_fixed(o, s.n, k, elapsed);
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
        const float c = block_position<Pow2Span>(elapsed, span_f, inv_span);
        phase += s.inc;
        std::int64_t end = end_fix >> 16;

        if (phase >= end) [[unlikely]] {
            f4 taps = {acc0, acc1, acc2, acc3};
            cross(o, s, c, elapsed, phase, segment, end, taps);
            acc0 = taps[0];
            acc1 = taps[1];
            acc2 = taps[2];
            acc3 = taps[3];
            load(segment);
            end = end_fix >> 16;
        }

        const std::int64_t start = start_fix >> 16;
        std::int64_t width = end - start;
        width = width < 2 ? 1 : width;
        const float x = clamp01(static_cast<float>(phase - start) / static_cast<float>(width));
        const float a0 = af0 + ad0 * c;
        const float a1 = af1 + ad1 * c;
        const float a2 = af2 + ad2 * c;
        const float a3 = af3 + ad3 * c;
        const float mean = s.mean_from + s.mean_delta * c;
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

// A whole number |v| < 2^51 in each 64-bit slot, as a double: exact.
inline __m128d to_double(__m128i v) {
    const __m128i magic = _mm_set1_epi64x(0x4338000000000000);  // 1.5 * 2^52
    return _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(v, magic)), _mm_castsi128_pd(magic));
}

// Four float lanes from two pairs of whole numbers.
inline __m128 to_floats(__m128i lo, __m128i hi) {
    return _mm_movelh_ps(_mm_cvtpd_ps(to_double(lo)), _mm_cvtpd_ps(to_double(hi)));
}

// Bit j set where a >= b in 64-bit slot j (both below 2^62 in magnitude).
inline int at_or_above(__m128i a, __m128i b) {
    const __m128i below = _mm_sub_epi64(_mm_sub_epi64(b, a), _mm_set1_epi64x(1));  // b - a - 1 < 0
    return _mm_movemask_pd(_mm_castsi128_pd(below));
}

// A crossing met in the four-lane loop, its corrections still to be made.
struct Crossing {
    f4 past;       // how far (in phase) each lane is past the boundary
    f4 tap1, tap0; // the corrections of taps n - 1 and n - 2, once made
    float c;       // the block position
    int mask;      // the lanes that crossed
    std::uint32_t at;  // the sample, counted from the stretch start
    std::array<std::uint8_t, 4> entered;  // the segment each lane that crossed entered
};

// Four lanes side by side, one per SSE element. Every lane computes exactly
// what render_samples computes for it: the phase and boundary arithmetic in
// 64-bit integer slots (the boundaries never go below 0, so the logical
// shift equals the arithmetic one), the float arithmetic element by element
// in the same order.
//
// The sample loop only moves the lanes on and computes their naive values; a
// crossing reloads the segment data of the lanes that crossed and is noted.
// The taps are built after each stretch, lane by lane: every sample's tap is
// made of the corrections aimed at it and its naive value, added in the
// order in which one lane's loop adds them (the corrections of the crossings
// at the sample before and at the sample itself, then the naive value, then
// those of the two crossings after), so the long arithmetic of a correction
// never holds up the sample loop, and it is made only for the lanes that
// crossed.
template <bool Pow2Span>
void render_four(std::span<Oscillator, 4> lanes, const std::array<std::uint32_t, 4>& increments,
                 const std::array<float*, 4>& out, std::size_t length) {
    std::array<LaneSetup, 4> s;
    for (int j = 0; j < 4; ++j) s[j] = setup(lanes[j], increments[j]);
    const std::int64_t span = lanes[0].span;
    const float span_f = static_cast<float>(span);
    const float inv_span = 1.0f / span_f;
    std::int64_t elapsed = lanes[0].elapsed;

    // Per-lane state, element j for lane j.
    alignas(16) std::array<std::int64_t, 4> phase{}, start_fix{}, end_fix{}, start_step{}, end_step{}, inc{};
    alignas(16) std::array<float, 4> mean_from{}, mean_delta{}, inc_f{}, d{};
    std::array<std::uint64_t, 4> segment{};

    // Lane j's segment bounds, in its scalar slots.
    const auto load = [&](int j) __attribute__((always_inline)) {
        const Oscillator& o = lanes[j];
        const std::uint64_t k = segment[j];
        start_step[j] = o.bound_steps[k];
        end_step[j] = k + 1 >= s[j].n ? 0 : o.bound_steps[k + 1];
        start_fix[j] = o.bounds[k] + start_step[j] * elapsed;
        end_fix[j] = end_fixed(o, s[j].n, k, elapsed);
    };
    // The coefficients of every lane's segment, coefficient q of lane j in
    // element j of a[q] (at the block start) and of d[q] (their change over
    // the block): each lane's row loaded whole and the four rows transposed,
    // so that no vector is assembled from single elements just stored.
    const auto load_coefficients = [&](__m128& a0, __m128& a1, __m128& a2, __m128& a3, __m128& d0, __m128& d1,
                                       __m128& d2, __m128& d3) __attribute__((always_inline)) {
        const auto from = [&](int j) { return _mm_loadu_ps(lanes[j].from.coefficients[segment[j]].data()); };
        const auto to = [&](int j) { return _mm_loadu_ps(lanes[j].to.coefficients[segment[j]].data()); };
        a0 = from(0), a1 = from(1), a2 = from(2), a3 = from(3);
        d0 = _mm_sub_ps(to(0), a0), d1 = _mm_sub_ps(to(1), a1), d2 = _mm_sub_ps(to(2), a2), d3 = _mm_sub_ps(to(3), a3);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(d0, d1, d2, d3);
    };

    // Each lane's taps of the samples of a stretch: taps[j][t] for the
    // stretch's sample t - 2 (taps[j][0] and [1] arrive with their naive
    // values in).
    constexpr std::size_t STRETCH = 64;
    alignas(16) std::array<std::array<float, STRETCH + 4>, 4> taps;
    std::array<f4, STRETCH> naive;  // naive values, less the mean
    // Room for the crossings of one stretch; a stretch ends early rather
    // than run out of it.
    constexpr std::size_t CROSSINGS = 2 * STRETCH;
    std::array<Crossing, CROSSINGS> crossings;
    {
        for (int j = 0; j < 4; ++j) {
            const Oscillator& o = lanes[j];
            segment[j] = std::min(o.segment, s[j].n - 1);
            phase[j] = o.phase;
            inc[j] = s[j].inc;
            inc_f[j] = s[j].inc_f;
            d[j] = s[j].d;
            mean_from[j] = s[j].mean_from;
            mean_delta[j] = s[j].mean_delta;
            for (int t = 0; t < 4; ++t) taps[j][t] = o.acc[t];
            load(j);
        }
    }

    const auto vload = [](const std::array<std::int64_t, 4>& a, int h) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(&a[2 * h]));
    };
    const auto vstore = [](std::array<std::int64_t, 4>& a, int h, __m128i v) {
        _mm_store_si128(reinterpret_cast<__m128i*>(&a[2 * h]), v);
    };
    // Two lanes of 64-bit whole numbers rebuilt from their scalar slots.
    const auto vset = [](const std::array<std::int64_t, 4>& a, int h) {
        return _mm_set_epi64x(a[2 * h + 1], a[2 * h]);
    };
    __m128i ph0 = vload(phase, 0), ph1 = vload(phase, 1);
    __m128i sf0 = vload(start_fix, 0), sf1 = vload(start_fix, 1);
    __m128i ef0 = vload(end_fix, 0), ef1 = vload(end_fix, 1);
    __m128i ss0 = vload(start_step, 0), ss1 = vload(start_step, 1);
    __m128i es0 = vload(end_step, 0), es1 = vload(end_step, 1);
    const __m128i in0 = vload(inc, 0), in1 = vload(inc, 1);
    const __m128 mf = _mm_load_ps(mean_from.data()), md = _mm_load_ps(mean_delta.data());
    __m128 af0, af1, af2, af3, ad0, ad1, ad2, ad3;
    load_coefficients(af0, af1, af2, af3, ad0, ad1, ad2, ad3);
    const __m128 zero = _mm_setzero_ps(), unit = _mm_set1_ps(1.0f);
    const __m128d one = _mm_set1_pd(1.0);
    const std::size_t gliding = std::min<std::size_t>(length, static_cast<std::size_t>(span - elapsed));
    // The block position, computed anew only while it moves. Below 2^24 the
    // sample count is kept as a float as well, counting up by exact steps of
    // 1, which spares a conversion per sample.
    const bool exact_count = span <= (std::int64_t{1} << 24);
    float count_f = static_cast<float>(elapsed);
    float c = block_position<Pow2Span>(elapsed, span_f, inv_span);
    __m128 cv = _mm_set1_ps(c);
    for (std::size_t base = 0; base < length;) {
        const std::size_t stretch_end = std::min(length, base + STRETCH);
        std::size_t noted = 0;
        std::size_t i = base;
        while (i < stretch_end) {
            if (i < gliding) {
                ++elapsed;
                if (exact_count) [[likely]] {
                    count_f += 1.0f;
                } else {
                    count_f = static_cast<float>(elapsed);
                }
                c = Pow2Span ? count_f * inv_span : count_f / span_f;
                cv = _mm_set1_ps(c);
                sf0 = _mm_add_epi64(sf0, ss0);
                sf1 = _mm_add_epi64(sf1, ss1);
                ef0 = _mm_add_epi64(ef0, es0);
                ef1 = _mm_add_epi64(ef1, es1);
            }
            ph0 = _mm_add_epi64(ph0, in0);
            ph1 = _mm_add_epi64(ph1, in1);
            __m128i end0 = _mm_srli_epi64(ef0, 16), end1 = _mm_srli_epi64(ef1, 16);

            int crossed = at_or_above(ph0, end0) | (at_or_above(ph1, end1) << 2);
            if (crossed) [[unlikely]] {
                int rounds = 0;
                do {
                    // How far past the boundary each lane is (garbage in the
                    // lanes that did not cross); the jumps there are looked up
                    // when the corrections are made.
                    Crossing& x = crossings[noted++];
                    x.past = to_floats(_mm_sub_epi64(ph0, end0), _mm_sub_epi64(ph1, end1));
                    x.c = c;
                    x.mask = crossed;
                    x.at = static_cast<std::uint32_t>(i - base);

                    // The lanes that crossed enter their next segment.
                    vstore(phase, 0, ph0), vstore(phase, 1, ph1);
                    vstore(start_fix, 0, sf0), vstore(start_fix, 1, sf1);
                    vstore(end_fix, 0, ef0), vstore(end_fix, 1, ef1);
                    for (int bits = crossed; bits != 0; bits &= bits - 1) {
                        const int j = std::countr_zero(static_cast<unsigned>(bits));
                        const std::uint64_t m = segment[j] + 1 < s[j].n ? segment[j] + 1 : 0;
                        segment[j] = m;
                        x.entered[j] = static_cast<std::uint8_t>(m);
                        if (m == 0) phase[j] -= PERIOD;
                        load(j);
                    }
                    ph0 = vset(phase, 0), ph1 = vset(phase, 1);
                    sf0 = vset(start_fix, 0), sf1 = vset(start_fix, 1);
                    ef0 = vset(end_fix, 0), ef1 = vset(end_fix, 1);
                    ss0 = vset(start_step, 0), ss1 = vset(start_step, 1);
                    es0 = vset(end_step, 0), es1 = vset(end_step, 1);
                    end0 = _mm_srli_epi64(ef0, 16);
                    end1 = _mm_srli_epi64(ef1, 16);
                    crossed &= at_or_above(ph0, end0) | (at_or_above(ph1, end1) << 2);
                } while (crossed != 0 && ++rounds < osc::MAX_CROSSINGS);
                load_coefficients(af0, af1, af2, af3, ad0, ad1, ad2, ad3);
            }

            const __m128i st0 = _mm_srli_epi64(sf0, 16), st1 = _mm_srli_epi64(sf1, 16);
            // A width below 2 counts as 1: for whole numbers that is max(width, 1).
            const __m128d w0 = _mm_max_pd(to_double(_mm_sub_epi64(end0, st0)), one);
            const __m128d w1 = _mm_max_pd(to_double(_mm_sub_epi64(end1, st1)), one);
            const __m128 width = _mm_movelh_ps(_mm_cvtpd_ps(w0), _mm_cvtpd_ps(w1));
            const __m128 rel = to_floats(_mm_sub_epi64(ph0, st0), _mm_sub_epi64(ph1, st1));
            const __m128 x = _mm_min_ps(_mm_max_ps(_mm_div_ps(rel, width), zero), unit);
            __m128 v;
            naive_value<__m128>({af0, af1, af2, af3}, {ad0, ad1, ad2, ad3}, mf, md, cv, x, v);
            naive[i - base] = v;
            ++i;
            // Another sample could bring up to MAX_CROSSINGS more.
            if (noted + osc::MAX_CROSSINGS > CROSSINGS) break;
        }

        // Each lane's taps of the stretch, sample after sample: first the
        // corrections made before a sample's naive value arrives (taps n + 1
        // and n of a crossing at sample n), then the naive value, then the
        // rest (taps n - 1 and n - 2), each in the order of the crossings.
        const std::size_t count = i - base;
        for (int j = 0; j < 4; ++j) std::fill_n(&taps[j][4], count, 0.0f);
        for (std::size_t e = 0; e < noted; ++e) {
            Crossing& x = crossings[e];
            for (int bits = x.mask; bits != 0; bits &= bits - 1) {
                const int j = std::countr_zero(static_cast<unsigned>(bits));
                const Oscillator& o = lanes[j];
                const std::uint8_t m = x.entered[j];
                const float f = clamp01(x.past[j] / inc_f[j]);
                const float jv = lerp(o.from.value_jump[m], o.to.value_jump[m], x.c);
                const float g = lerp(o.from.slope_jump[m], o.to.slope_jump[m], x.c);
                const float k = lerp(o.from.curvature_jump[m], o.to.curvature_jump[m], x.c);
                const f4 corr = correction(f, jv, g * d[j], k * d[j] * d[j]);
                float* at = &taps[j][x.at];
                at[3] += corr[3];
                at[2] += corr[2];
                x.tap1[j] = corr[1];
                x.tap0[j] = corr[0];
            }
        }
        std::size_t t = 0;
        for (; t + 4 <= count; t += 4) {
            __m128 l0 = naive[t], l1 = naive[t + 1], l2 = naive[t + 2], l3 = naive[t + 3];
            _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
            const std::array<f4, 4> lane{l0, l1, l2, l3};
            for (int j = 0; j < 4; ++j) {
                float* at = &taps[j][t + 2];
                _mm_storeu_ps(at, _mm_add_ps(_mm_loadu_ps(at), __m128(lane[j])));
            }
        }
        for (; t < count; ++t)
            for (int j = 0; j < 4; ++j) taps[j][t + 2] += naive[t][j];
        for (std::size_t e = 0; e < noted; ++e) {
            const Crossing& x = crossings[e];
            for (int bits = x.mask; bits != 0; bits &= bits - 1) {
                const int j = std::countr_zero(static_cast<unsigned>(bits));
                float* at = &taps[j][x.at];
                at[1] += x.tap1[j];
                at[0] += x.tap0[j];
            }
        }
        for (int j = 0; j < 4; ++j) {
            float* o = out[j] + base;
            std::size_t k = 0;
            for (; k + 4 <= count; k += 4) _mm_storeu_ps(o + k, _mm_add_ps(_mm_loadu_ps(o + k), _mm_load_ps(&taps[j][k])));
            for (; k < count; ++k) o[k] += taps[j][k];
            for (int q = 0; q < 4; ++q) taps[j][q] = taps[j][count + q];
        }
        base = i;
    }

    vstore(phase, 0, ph0), vstore(phase, 1, ph1);
    for (int j = 0; j < 4; ++j) {
        Oscillator& o = lanes[j];
        o.elapsed = elapsed;
        o.phase = phase[j];
        o.segment = segment[j];
        for (int t = 0; t < 4; ++t) o.acc[t] = taps[j][t];
    }
}

// Eight floats from two groups of four doubles.
__attribute__((target("avx2"), always_inline)) inline __m256 floats(__m256d lo, __m256d hi) {
    return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
}

// The crossings met in one stretch of an AVX2 render, their corrections
// still to be made: for each, the sample, how far the phase is past the
// boundary, and the jumps there (slope and curvature already scaled).
// A crossing's four numbers are written with one store, so that reading
// eight of them at once is not held up by the stores.
struct CrossingList {
    static constexpr std::size_t CAPACITY = 64;
    std::array<f4, CAPACITY + 8> noted;  // past, value, slope, curvature; room to read eight past the end
    std::array<std::uint8_t, CAPACITY> at;
    std::size_t count = 0;
};

// Tap t of a correction polynomial at eight positions f (Horner's rule, the
// same steps as horner()).
template <std::size_t K>
__attribute__((target("avx2"), always_inline)) inline __m256 tap_poly(const std::array<f4, K>& c, int t, __m256 f) {
    __m256 y = _mm256_set1_ps(c[K - 1][t]);
    for (std::size_t q = K - 1; q-- > 0;) y = _mm256_add_ps(_mm256_mul_ps(y, f), _mm256_set1_ps(c[q][t]));
    return y;
}

// The corrections of crossings e .. e + 7 of a list, computed side by side
// with the arithmetic of correction(), into out[e] .. out[e + 7].
__attribute__((target("avx2"))) void eight_corrections(const CrossingList& list, std::size_t e, float inc_f,
                                                       std::array<f4, CrossingList::CAPACITY + 8>& out) {
    const auto pair = [&](std::size_t k) __attribute__((always_inline, target("avx2"))) {
        return _mm256_set_m128(__m128(list.noted[e + k + 4]), __m128(list.noted[e + k]));
    };
    // Records to rows: element j (and j + 4) of row q is number q of crossing e + j (e + j + 4).
    __m256 r0 = pair(0), r1 = pair(1), r2 = pair(2), r3 = pair(3);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 f = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(r0, _mm256_set1_ps(inc_f)), _mm256_setzero_ps()),
                                   _mm256_set1_ps(1.0f));
    __m256 tap[4];
    for (int t = 0; t < 4; ++t) {
        const __m256 sum = _mm256_add_ps(_mm256_mul_ps(r1, tap_poly(P, t, f)), _mm256_mul_ps(r2, tap_poly(Q, t, f)));
        tap[t] = _mm256_add_ps(sum, _mm256_mul_ps(r3, tap_poly(R, t, f)));
    }
    // Rows back to one four-tap vector per crossing.
    const __m256 u0 = _mm256_unpacklo_ps(tap[0], tap[1]), u1 = _mm256_unpackhi_ps(tap[0], tap[1]);
    const __m256 u2 = _mm256_unpacklo_ps(tap[2], tap[3]), u3 = _mm256_unpackhi_ps(tap[2], tap[3]);
    const __m256 v0 = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 v1 = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 v2 = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 v3 = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 rows[4] = {v0, v1, v2, v3};
    for (int k = 0; k < 4; ++k) {
        out[e + k] = _mm256_castps256_ps128(rows[k]);
        out[e + k + 4] = _mm256_extractf128_ps(rows[k], 1);
    }
}

// Whole numbers |v| < 2^51 in 64-bit slots to doubles and back, exactly.
constexpr std::int64_t MAGIC = 0x4338000000000000;  // the bits of 1.5 * 2^52
__attribute__((target("avx2"), always_inline)) inline __m256d as_doubles(__m256i v) {
    const __m256i magic = _mm256_set1_epi64x(MAGIC);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(v, magic)), _mm256_castsi256_pd(magic));
}
__attribute__((target("avx2"), always_inline)) inline __m256i as_whole(__m256d v) {
    const __m256i magic = _mm256_set1_epi64x(MAGIC);
    return _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(v, _mm256_castsi256_pd(magic))), magic);
}

// One lane, eight samples at a time, for processors with AVX2: the same
// result, bit for bit, as render_samples.
//
// The phase and the segment bounds (16.16 fixed point) are 64-bit whole
// numbers as there, four samples per register; they move on by adding a
// group's change while a whole group glides, and are made anew from the
// sample count otherwise, in doubles, which hold them exactly (they are far
// below 2^51). The bounds never go below 0, so their shift right by 16 is a
// logical one. Each group of eight samples is computed with the present
// segment's data; where one of them crosses into the next segment, the
// samples before it stand, the crossing is noted, and the next group starts
// at the crossing with the new segment's data.
//
// The corrections are made after each stretch of samples, off the path of
// the sample groups, and added to the taps in the order in which
// render_samples adds them: taps[t] receives sample t - 2 of the stretch; a
// crossing at sample p adds to the taps of p - 2 and p - 1 after their naive
// values, and to those of p and p + 1 before them, so those two are built
// again from their naive values.
// Control blocks up to this long render in the AVX2 form: their sample
// counts are whole floats, exact under steps of 8 (longer ones, which the
// synthesizer never sets, render in the portable form).
constexpr std::int64_t AVX2_MAX_SPAN = std::int64_t{1} << 24;

template <bool Pow2Span>
__attribute__((target("avx2"))) void render_avx2(Oscillator& o, std::uint32_t increment, std::span<float> out) {
    const LaneSetup s = setup(o, increment);
    const float span_f = static_cast<float>(o.span);
    const float inv_span = 1.0f / span_f;
    const double span_d = static_cast<double>(o.span);
    constexpr std::size_t GROUP = 8;

    std::int64_t elapsed = o.elapsed;  // the block's samples done before sample i
    std::int64_t phase = o.phase;      // the phase at the sample before i
    std::uint64_t segment = std::min(o.segment, s.n - 1);

    // The present segment: its coefficients at the block start and their
    // change, its start and end bounds and their change per sample (and per
    // group of eight).
    __m256 af0, af1, af2, af3, ad0, ad1, ad2, ad3;
    __m256d start_base, start_step, end_base, end_step;
    __m256i start_group, end_group;
    const auto load = [&](std::uint64_t k) __attribute__((always_inline, target("avx2"))) {
        const float* cf = o.from.coefficients[k].data();
        const __m128 change = _mm_sub_ps(_mm_loadu_ps(o.to.coefficients[k].data()), _mm_loadu_ps(cf));
        const __m256 ch = _mm256_set_m128(change, change);
        af0 = _mm256_broadcast_ss(cf), af1 = _mm256_broadcast_ss(cf + 1);
        af2 = _mm256_broadcast_ss(cf + 2), af3 = _mm256_broadcast_ss(cf + 3);
        ad0 = _mm256_permute_ps(ch, 0x00), ad1 = _mm256_permute_ps(ch, 0x55);
        ad2 = _mm256_permute_ps(ch, 0xAA), ad3 = _mm256_permute_ps(ch, 0xFF);
        start_base = _mm256_set1_pd(static_cast<double>(o.bounds[k]));
        start_step = _mm256_set1_pd(static_cast<double>(o.bound_steps[k]));
        start_group = _mm256_set1_epi64x(o.bound_steps[k] * static_cast<std::int64_t>(GROUP));
        const bool last = k + 1 >= s.n;
        const std::int64_t end_steps = last ? 0 : o.bound_steps[k + 1];
        end_base = _mm256_set1_pd(static_cast<double>(last ? PERIOD_FIXED : o.bounds[k + 1]));
        end_step = _mm256_set1_pd(static_cast<double>(end_steps));
        end_group = _mm256_set1_epi64x(end_steps * static_cast<std::int64_t>(GROUP));
    };
    load(segment);

    const __m256d ahead_lo = _mm256_setr_pd(1.0, 2.0, 3.0, 4.0), ahead_hi = _mm256_setr_pd(5.0, 6.0, 7.0, 8.0);
    const __m256i inc_lo = _mm256_setr_epi64x(s.inc, 2 * s.inc, 3 * s.inc, 4 * s.inc);
    const __m256i inc_hi = _mm256_setr_epi64x(5 * s.inc, 6 * s.inc, 7 * s.inc, 8 * s.inc);
    const __m256i inc_group = _mm256_set1_epi64x(8 * s.inc);
    const __m256d span_v = _mm256_set1_pd(span_d), one = _mm256_set1_pd(1.0);
    const __m256 zero = _mm256_setzero_ps(), unit = _mm256_set1_ps(1.0f);
    const __m256 mean_from = _mm256_set1_ps(s.mean_from), mean_delta = _mm256_set1_ps(s.mean_delta);

    constexpr std::size_t STRETCH = 64;
    alignas(32) std::array<float, STRETCH + GROUP + 2> taps;
    alignas(32) std::array<float, STRETCH + GROUP> naive;  // naive values, less the mean
    CrossingList noted;
    std::array<f4, CrossingList::CAPACITY + 8> corr;
    taps[0] = o.acc[0];
    taps[1] = o.acc[1];
    float carried = o.acc[2];  // the part of the next sample's tap that came before its naive value
    int crossings = 0;         // crossings made at sample i so far
    for (std::size_t base = 0; base < out.size();) {
        std::size_t length = std::min(out.size() - base, STRETCH);
        noted.count = 0;
        std::size_t i = 0;
        // The group's phases, bounds and sample counts.
        __m256i ph_lo{}, ph_hi{}, sb_lo{}, sb_hi{}, eb_lo{}, eb_hi{};
        __m256 count{};
        bool ready = false;
        while (i < length) {
            const bool gliding = elapsed + static_cast<std::int64_t>(GROUP) <= o.span;
            if (!ready || !gliding) {
                const __m256d el = _mm256_set1_pd(static_cast<double>(elapsed));
                const __m256d e_lo = _mm256_min_pd(_mm256_add_pd(el, ahead_lo), span_v);
                const __m256d e_hi = _mm256_min_pd(_mm256_add_pd(el, ahead_hi), span_v);
                const __m256i pv = _mm256_set1_epi64x(phase);
                ph_lo = _mm256_add_epi64(pv, inc_lo), ph_hi = _mm256_add_epi64(pv, inc_hi);
                sb_lo = as_whole(_mm256_add_pd(start_base, _mm256_mul_pd(start_step, e_lo)));
                sb_hi = as_whole(_mm256_add_pd(start_base, _mm256_mul_pd(start_step, e_hi)));
                eb_lo = as_whole(_mm256_add_pd(end_base, _mm256_mul_pd(end_step, e_lo)));
                eb_hi = as_whole(_mm256_add_pd(end_base, _mm256_mul_pd(end_step, e_hi)));
                count = floats(e_lo, e_hi);
            }
            const __m256i st_lo = _mm256_srli_epi64(sb_lo, 16), st_hi = _mm256_srli_epi64(sb_hi, 16);
            const __m256i en_lo = _mm256_srli_epi64(eb_lo, 16), en_hi = _mm256_srli_epi64(eb_hi, 16);
            const std::size_t room = std::min(length - i, GROUP);
            // The samples of the group that reach the segment's end; after
            // MAX_CROSSINGS crossings the present sample stays where it is.
            const int short_of_end =
                _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(en_lo, ph_lo))) |
                (_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(en_hi, ph_hi))) << 4);
            int crossed = ~short_of_end & ((1 << room) - 1);
            if (crossings >= osc::MAX_CROSSINGS) crossed &= ~1;

            const __m256 rel = floats(as_doubles(_mm256_sub_epi64(ph_lo, st_lo)), as_doubles(_mm256_sub_epi64(ph_hi, st_hi)));
            const __m256 width = floats(_mm256_max_pd(as_doubles(_mm256_sub_epi64(en_lo, st_lo)), one),
                                        _mm256_max_pd(as_doubles(_mm256_sub_epi64(en_hi, st_hi)), one));
            const __m256 x = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(rel, width), zero), unit);
            const __m256 c =
                Pow2Span ? _mm256_mul_ps(count, _mm256_set1_ps(inv_span)) : _mm256_div_ps(count, _mm256_set1_ps(span_f));
            __m256 v;
            naive_value<__m256>({af0, af1, af2, af3}, {ad0, ad1, ad2, ad3}, mean_from, mean_delta, c, x, v);
            _mm256_storeu_ps(&naive[i], v);
            _mm256_storeu_ps(&taps[i + 2], _mm256_add_ps(zero, v));

            if (crossed == 0) [[likely]] {
                crossings = 0;
                i += room;
                phase += s.inc * static_cast<std::int64_t>(room);
                elapsed = std::min(elapsed + static_cast<std::int64_t>(room), o.span);
                ready = gliding && room == GROUP;
                if (ready) {
                    ph_lo = _mm256_add_epi64(ph_lo, inc_group), ph_hi = _mm256_add_epi64(ph_hi, inc_group);
                    sb_lo = _mm256_add_epi64(sb_lo, start_group), sb_hi = _mm256_add_epi64(sb_hi, start_group);
                    eb_lo = _mm256_add_epi64(eb_lo, end_group), eb_hi = _mm256_add_epi64(eb_hi, end_group);
                    count = _mm256_add_ps(count, _mm256_set1_ps(static_cast<float>(GROUP)));
                }
                continue;
            }
            ready = false;
            const auto done = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(crossed)));
            if (done > 0) {
                crossings = 0;
                i += done;
                phase += s.inc * static_cast<std::int64_t>(done);
                elapsed = std::min(elapsed + static_cast<std::int64_t>(done), o.span);
            }

            // Sample i crosses the end of its segment. A stretch ends early
            // rather than run out of room for the crossings of one sample.
            if (crossings == 0 && noted.count + osc::MAX_CROSSINGS > CrossingList::CAPACITY) {
                length = i;
                break;
            }
            const std::int64_t e_i = std::min(elapsed + 1, o.span);
            const std::int64_t ph_i = phase + s.inc;
            const std::int64_t end_i = end_fixed(o, s.n, segment, e_i) >> 16;
            const float count_i = static_cast<float>(e_i);
            const float c_i = Pow2Span ? count_i * inv_span : count_i / span_f;
            const std::uint64_t m = segment + 1 < s.n ? segment + 1 : 0;
            const std::size_t e = noted.count++;
            noted.at[e] = static_cast<std::uint8_t>(i);
            noted.noted[e] = (f4)_mm_setr_ps(static_cast<float>(ph_i - end_i),
                                         lerp(o.from.value_jump[m], o.to.value_jump[m], c_i),
                                         lerp(o.from.slope_jump[m], o.to.slope_jump[m], c_i) * s.d,
                                         lerp(o.from.curvature_jump[m], o.to.curvature_jump[m], c_i) * s.d * s.d);
            segment = m;
            if (m == 0) phase -= PERIOD;
            load(segment);
            ++crossings;
        }

        // The corrections: eight side by side while that many are left
        // (or nearly: the rest of the eight, zeros, are made and never read).
        for (std::size_t k = noted.count; k < noted.count + 8; ++k) noted.noted[k] = f4{};
        std::size_t made = 0;
        for (; made + 4 < noted.count; made += 8) eight_corrections(noted, made, s.inc_f, corr);
        for (; made < noted.count; ++made) {
            const f4 x = noted.noted[made];
            corr[made] = correction(clamp01(x[0] / s.inc_f), x[1], x[2], x[3]);
        }
        // Added in order. `pending` is the part of the tap of sample
        // `pending_at` that comes before its naive value.
        float pending = carried;
        std::size_t pending_at = 0;
        for (std::size_t e = 0; e < noted.count;) {
            const std::size_t p = noted.at[e];
            if (pending_at < p) taps[pending_at + 2] = pending + naive[pending_at];
            float before = pending_at == p ? pending : 0.0f;
            float next = 0.0f;
            for (; e < noted.count && noted.at[e] == p; ++e) {
                taps[p] += corr[e][0];
                taps[p + 1] += corr[e][1];
                before += corr[e][2];
                next += corr[e][3];
            }
            taps[p + 2] = before + naive[p];
            pending = next;
            pending_at = p + 1;
        }
        if (pending_at < length) {
            taps[pending_at + 2] = pending + naive[pending_at];
            carried = 0.0f;
        } else {
            carried = pending;
        }

        float* dst = out.data() + base;
        std::size_t t = 0;
        for (; t + 8 <= length; t += 8)
            _mm256_storeu_ps(dst + t, _mm256_add_ps(_mm256_loadu_ps(dst + t), _mm256_loadu_ps(&taps[t])));
        for (; t < length; ++t) dst[t] += taps[t];
        taps[0] = taps[length];
        taps[1] = taps[length + 1];
        base += length;
    }

    o.elapsed = elapsed;
    o.phase = phase;
    o.segment = segment;
    o.acc = {taps[0], taps[1], carried, 0.0f};
}

}  // namespace

void Oscillator::render(std::uint32_t increment, std::span<float> out) {
    if (osc::form() == osc::Form::Avx2 && span <= AVX2_MAX_SPAN) {
        if ((span & (span - 1)) == 0) {
            render_avx2<true>(*this, increment, out);
        } else {
            render_avx2<false>(*this, increment, out);
        }
        return;
    }
    if ((span & (span - 1)) == 0) {
        render_samples<true>(*this, increment, out);
    } else {
        render_samples<false>(*this, increment, out);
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
    if (osc::form() == osc::Form::Avx2) {
        // One lane at a time in AVX2 beats four side by side in SSE2.
        for (int j = 0; j < 4; ++j) lanes[j].render(increments[j], std::span<float>(out[j], length));
        return;
    }
    if ((span & (span - 1)) == 0) {
        render_four<true>(lanes, increments, out, length);
    } else {
        render_four<false>(lanes, increments, out, length);
    }
}

}  // namespace quorlander_engine
