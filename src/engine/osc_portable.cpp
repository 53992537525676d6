// The portable form of the oscillator's sample loops (see osc.hpp): one lane
// sample by sample, four lanes side by side in SSE2 registers, and
// set_next's bounds for a power-of-two block. Compiled for the baseline of
// x86-64, whatever the rest of the build is compiled for (see CMakeLists.txt).
#include <algorithm>
#include <bit>
#include <cstddef>

#include <emmintrin.h>

#include "engine/osc_forms.hpp"

namespace quorlander_engine {

namespace {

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

// DC of the slope corrections over one period at d cycles per sample.
inline float slope_dc(const LaneParams& p, std::uint64_t n, float d) {
    float sum = 0.0f;
    for (std::uint64_t k = 0; k < n; ++k) sum += p.slope_jump[k];
    return sum * d * d * (1.0f / 6.0f);
}

__attribute__((always_inline)) inline LaneSetup setup(const Oscillator& o, std::uint32_t increment) {
    LaneSetup s;
    s.inc = std::max<std::uint32_t>(increment, 1);
    s.inc_f = static_cast<float>(s.inc);
    s.d = s.inc_f * 0x1p-32f;
    s.n = std::clamp<std::uint64_t>(o.to().n, 1, 7);
    // The level taken off every sample: the curve's mean, plus the DC that
    // the slope corrections bring in. Those smooth each corner like the
    // B-spline does, while the samples between corners stay unsmoothed; over a
    // period that leaves D^2 / 6 times the sum of the slope jumps.
    s.mean_from = o.from().mean + slope_dc(o.from(), s.n, s.d);
    s.mean_delta = (o.to().mean + slope_dc(o.to(), s.n, s.d)) - s.mean_from;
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
__attribute__((always_inline)) inline void cross(const Oscillator& o, const LaneParams& from,
                                                 const LaneParams& to, const LaneSetup& s, float c,
                                                 std::int64_t elapsed, std::int64_t& phase,
                                                 std::uint64_t& segment, std::int64_t end, f4& taps) {
    int crossings = 0;
    do {
        const float f = clamp01(static_cast<float>(phase - end) / s.inc_f);
        const std::uint64_t m = segment + 1 < s.n ? segment + 1 : 0;
        const float j = lerp(from.value_jump[m], to.value_jump[m], c);
        const float g = lerp(from.slope_jump[m], to.slope_jump[m], c);
        const float k = lerp(from.curvature_jump[m], to.curvature_jump[m], c);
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

// Before a render in the portable form: the AVX2 form's naive values added
// into the taps, and its positions to be taken anew.
inline void to_portable(Oscillator& o) {
    if (std::bit_cast<std::uint64_t>(o.held) != 0) {
        o.acc[0] = o.held[0] + o.acc[0];
        o.acc[1] = o.held[1] + o.acc[1];
        o.held = {};
    }
    o.anchored = false;
}

// The sample loop of one lane.
template <bool Pow2Span>
__attribute__((optimize("no-tree-slp-vectorize"))) void render_samples(Oscillator& o, std::uint32_t increment,
                                                                       std::span<float> out) {
    to_portable(o);
    const LaneSetup s = setup(o, increment);
    const LaneParams& from = o.from();
    const LaneParams& to = o.to();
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
        const auto& cf = from.coefficients[k];
        const auto& ct = to.coefficients[k];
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
            cross(o, from, to, s, c, elapsed, phase, segment, end, taps);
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
    f4 past;                              // how far (in phase) each lane is past the boundary
    f4 tap1, tap0;                        // the corrections of taps n - 1 and n - 2, once made
    float c;                              // the block position
    int mask;                             // the lanes that crossed
    std::uint32_t at;                     // the sample, counted from the stretch start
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
    std::array<const LaneParams*, 4> from_params, to_params;
    for (int j = 0; j < 4; ++j) {
        to_portable(lanes[j]);
        s[j] = setup(lanes[j], increments[j]);
        from_params[j] = &lanes[j].from();
        to_params[j] = &lanes[j].to();
    }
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
    const auto load_coefficients = [&](__m128 & a0, __m128 & a1, __m128 & a2, __m128 & a3, __m128 & d0,
                                       __m128 & d1, __m128 & d2, __m128 & d3) __attribute__((always_inline)) {
        const auto from = [&](int j) {
            return _mm_loadu_ps(from_params[j]->coefficients[segment[j]].data());
        };
        const auto to = [&](int j) { return _mm_loadu_ps(to_params[j]->coefficients[segment[j]].data()); };
        a0 = from(0), a1 = from(1), a2 = from(2), a3 = from(3);
        d0 = _mm_sub_ps(to(0), a0), d1 = _mm_sub_ps(to(1), a1), d2 = _mm_sub_ps(to(2), a2),
        d3 = _mm_sub_ps(to(3), a3);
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
                const std::uint8_t m = x.entered[j];
                const float f = clamp01(x.past[j] / inc_f[j]);
                const LaneParams& a = *from_params[j];
                const LaneParams& b = *to_params[j];
                const float jv = lerp(a.value_jump[m], b.value_jump[m], x.c);
                const float g = lerp(a.slope_jump[m], b.slope_jump[m], x.c);
                const float k = lerp(a.curvature_jump[m], b.curvature_jump[m], x.c);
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
            for (; k + 4 <= count; k += 4)
                _mm_storeu_ps(o + k, _mm_add_ps(_mm_loadu_ps(o + k), _mm_load_ps(&taps[j][k])));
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

}  // namespace

void osc::portable::glide_bounds(const LaneParams& start, const LaneParams& params, int shift,
                                 std::int64_t span, std::int64_t* bounds, std::int64_t* steps) {
    const __m128i bias = _mm_set1_epi64x(span - 1), zero = _mm_setzero_si128();
    const auto starts = [](const LaneParams& p, std::size_t at) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.start[at]));
    };
    for (std::size_t k = 0; k < 7; k += 2) {
        // Slots k and k + 1 (the last pair's second slot is left alone).
        const __m128i a = _mm_unpacklo_epi32(starts(start, k), zero);
        const __m128i b = _mm_unpacklo_epi32(starts(params, k), zero);
        const __m128i change = _mm_slli_epi64(_mm_sub_epi64(b, a), 16);
        // All ones in the slots below zero, for the bias and an
        // arithmetic shift made of a logical one.
        const __m128i negative = _mm_shuffle_epi32(_mm_srai_epi32(change, 31), _MM_SHUFFLE(3, 3, 1, 1));
        const __m128i biased = _mm_xor_si128(_mm_add_epi64(change, _mm_and_si128(negative, bias)), negative);
        const __m128i step = _mm_xor_si128(_mm_srli_epi64(biased, shift), negative);
        const __m128i bound = _mm_slli_epi64(a, 16);
        if (k + 1 < 7) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&bounds[k]), bound);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&steps[k]), step);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&bounds[k]), bound);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&steps[k]), step);
        }
    }
}

void osc::portable::render(Oscillator& o, std::uint32_t increment, std::span<float> out) {
    if ((o.span & (o.span - 1)) == 0) {
        render_samples<true>(o, increment, out);
    } else {
        render_samples<false>(o, increment, out);
    }
}

void osc::portable::render_lanes(std::span<Oscillator, 4> lanes,
                                 const std::array<std::uint32_t, 4>& increments,
                                 const std::array<float*, 4>& out, std::size_t length) {
    const std::int64_t span = lanes[0].span;
    if ((span & (span - 1)) == 0) {
        render_four<true>(lanes, increments, out, length);
    } else {
        render_four<false>(lanes, increments, out, length);
    }
}

}  // namespace quorlander_engine
