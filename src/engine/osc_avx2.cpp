// The AVX2 form of the oscillator's sample loops (see osc.hpp): one lane
// eight samples at a time, eight lanes side by side in 256-bit registers,
// and set_next's bounds for a power-of-two block. This file alone is compiled
// for AVX2 and FMA (see CMakeLists.txt); osc.cpp calls into it only where the
// processor has them. It includes nothing but the standard headers it needs,
// the intrinsics and osc_forms.hpp, and everything of its own but the entry
// points is in an anonymous namespace, so that none of its code is taken for
// code of another file (see osc_forms.hpp).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

#include <immintrin.h>

#include "engine/osc_forms.hpp"

namespace quorlander_engine {

namespace {

using osc::EightOut;

// Bounds and bound steps of slots at..at + 3 for a power-of-two span of
// 2^shift samples, bias = span - 1 in every slot.
__attribute__((always_inline)) inline void glide_bounds4(const LaneParams& start, const LaneParams& params,
                                                         std::size_t at, __m256i bias, int shift,
                                                         std::int64_t* bounds, std::int64_t* steps) {
    const __m256i a =
        _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&start.start[at])));
    const __m256i b =
        _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&params.start[at])));
    const __m256i change = _mm256_slli_epi64(_mm256_sub_epi64(b, a), 16);
    const __m256i negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), change);
    const __m256i biased =
        _mm256_xor_si256(_mm256_add_epi64(change, _mm256_and_si256(negative, bias)), negative);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&steps[at]),
                        _mm256_xor_si256(_mm256_srli_epi64(biased, shift), negative));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&bounds[at]), _mm256_slli_epi64(a, 16));
}

}  // namespace

// The bounds and bound steps of set_next for a power-of-two span, all seven
// at once: slots 0..3 in one register, 3..6 in the other (slot 3 is written
// twice with the same value). The same quotients as the biased shift in
// 128-bit slots pairs, bit for bit: whole-number arithmetic throughout.
// Written out twice rather than looped over the two offsets: a list of them
// would sit on the stack, and every load of the starts would wait for it.
void osc::avx2::glide_bounds(const LaneParams& start, const LaneParams& params, int shift, std::int64_t span,
                             std::int64_t* bounds, std::int64_t* steps) {
    const __m256i bias = _mm256_set1_epi64x(span - 1);
    glide_bounds4(start, params, 0, bias, shift, bounds, steps);
    glide_bounds4(start, params, 3, bias, shift, bounds, steps);
}

// set_next of every lane whose bit is set in `which`, for a power-of-two
// length, in the AVX2 form: the bounds of each as glide_bounds makes
// them, without a call per lane.
void osc::avx2::set_next_lanes(Oscillator* lanes, unsigned which, std::int64_t length) {
    const int shift = std::countr_zero(static_cast<std::uint64_t>(length));
    const __m256i bias = _mm256_set1_epi64x(length - 1);
    for (; which != 0; which &= which - 1) {
        Oscillator& o = lanes[std::countr_zero(which)];
        o.target ^= 1;
        const LaneParams& params = o.to();
        const LaneParams& start = o.from();
        begin_block(o, params, params.n != start.n, length);
        glide_bounds4(start, params, 0, bias, shift, o.bounds.data(), o.bound_steps.data());
        glide_bounds4(start, params, 3, bias, shift, o.bounds.data(), o.bound_steps.data());
    }
}

namespace {

// A whole number in every element, rounded to a float. The conversion is
// made into a cleared register: one that merges into another would wait for
// whatever computes that.
__attribute__((always_inline)) inline __m256 broadcast_float(std::int64_t v) {
    return _mm256_broadcastss_ps(_mm_cvtsi64_ss(_mm_setzero_ps(), v));
}

// Element i set where i >= k, read from &FROM_ELEMENT[8 - k] (k = 0..8).
alignas(32) constexpr std::array<std::int32_t, 16> FROM_ELEMENT{0,  0,  0,  0,  0,  0,  0,  0,
                                                                -1, -1, -1, -1, -1, -1, -1, -1};

// The crossings of one stretch, their corrections still to be made: for
// each, where its first tap goes, and how far past the boundary it lies (a
// fraction of the phase advance) with the jumps there (slope and curvature
// already scaled), written as one vector, so that reading them for the
// corrections is not held up by stores of their parts.
template <std::size_t Capacity>
struct CrossingList {
    static constexpr std::size_t CAPACITY = Capacity;
    std::array<f4, CAPACITY + 8> noted;  // value, slope, curvature, f; room to read eight past the end
    std::array<std::uint16_t, CAPACITY> at;
    std::size_t count = 0;

    void note(std::size_t where, float f, float value, float slope, float curvature) {
        note(where, f4{value, slope, curvature, f});
    }
    void note(std::size_t where, f4 v) {
        at[count] = static_cast<std::uint16_t>(where);
        noted[count] = v;
        ++count;
    }
};

// Tap t of a correction polynomial at eight positions f (Horner's rule,
// each step one fused multiply-add).
template <std::size_t K>
__attribute__((always_inline)) inline __m256 tap_poly(const std::array<f4, K>& c, int t, __m256 f) {
    __m256 y = _mm256_set1_ps(c[K - 1][t]);
    for (std::size_t q = K - 1; q-- > 0;) y = _mm256_fmadd_ps(y, f, _mm256_set1_ps(c[q][t]));
    return y;
}

// Rows r0..r3 of eight elements to their columns in each half: element j of
// row q becomes element q of vector j (low halves) and j - 4 (high halves).
__attribute__((always_inline)) inline void transpose_halves(__m256& r0, __m256& r1, __m256& r2, __m256& r3) {
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// The corrections of every crossing of a list, eight side by side, added in
// the order of the crossings: the taps of a crossing to corr[at],
// corr[at + Stride], corr[at + 2 Stride] and corr[at + 3 Stride].
template <std::size_t Stride, std::size_t Capacity>
void add_corrections(CrossingList<Capacity>& list, float* corr) {
    if (list.count == 0) return;
    // The eight past the last cleared, in four stores.
    static_assert(sizeof(f4) * 2 == sizeof(__m256));
    float* const pad = reinterpret_cast<float*>(&list.noted[list.count]);
    for (std::size_t k = 0; k < 4; ++k) _mm256_storeu_ps(pad + 8 * k, _mm256_setzero_ps());
    for (std::size_t e = 0; e < list.count; e += 8) {
        // Crossing e + q in element q of each row (q < 4 in the low halves).
        const auto pair = [&](std::size_t q) __attribute__((always_inline)) {
            return _mm256_set_m128(__m128(list.noted[e + q + 4]), __m128(list.noted[e + q]));
        };
        __m256 j = pair(0), g = pair(1), k = pair(2), f = pair(3);
        transpose_halves(j, g, k, f);
        __m256 tap[4];
        for (int t = 0; t < 4; ++t) {
            const __m256 sum = _mm256_fmadd_ps(g, tap_poly(Q, t, f), _mm256_mul_ps(j, tap_poly(P, t, f)));
            tap[t] = _mm256_fmadd_ps(k, tap_poly(R, t, f), sum);
        }
        // The taps of crossing e + q in the low half of tap[q] (q < 4), of
        // e + q + 4 in its high half.
        transpose_halves(tap[0], tap[1], tap[2], tap[3]);
        const std::size_t n = std::min<std::size_t>(list.count - e, 8);
        for (std::size_t q = 0; q < n; ++q) {
            const __m128 taps = q < 4 ? _mm256_castps256_ps128(tap[q]) : _mm256_extractf128_ps(tap[q - 4], 1);
            float* to = corr + list.at[e + q];
            if constexpr (Stride == 1) {
                _mm_storeu_ps(to, _mm_add_ps(_mm_loadu_ps(to), taps));
            } else {
                alignas(16) std::array<float, 4> t;
                _mm_store_ps(t.data(), taps);
                for (std::size_t i = 0; i < 4; ++i) to[i * Stride] += t[i];
            }
        }
    }
}

// setup() for the AVX2 form: the slope jumps summed side by side.
__attribute__((always_inline)) inline LaneSetup setup_avx2(const Oscillator& o, std::uint32_t increment) {
    LaneSetup s;
    s.inc = std::max<std::uint32_t>(increment, 1);
    s.inc_f = static_cast<float>(s.inc);
    s.d = s.inc_f * 0x1p-32f;
    s.n = std::clamp<std::uint64_t>(o.to().n, 1, 7);
    // The slope jumps of the segments in use (the loads read one float past
    // the seven, which the mask drops).
    const __m256i used = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(s.n)),
                                            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 from = _mm256_and_ps(_mm256_loadu_ps(o.from().slope_jump.data()), _mm256_castsi256_ps(used));
    const __m256 to = _mm256_and_ps(_mm256_loadu_ps(o.to().slope_jump.data()), _mm256_castsi256_ps(used));
    // Both sums at once: from in the low half, to in the high half.
    __m256 sums = _mm256_permute2f128_ps(from, to, 0x20);
    sums = _mm256_add_ps(sums, _mm256_permute2f128_ps(from, to, 0x31));
    sums = _mm256_add_ps(sums, _mm256_permute_ps(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    sums = _mm256_add_ps(sums, _mm256_permute_ps(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    const float dc = s.d * s.d * (1.0f / 6.0f);
    s.mean_from = o.from().mean + _mm256_cvtss_f32(sums) * dc;
    s.mean_delta = (o.to().mean + _mm_cvtss_f32(_mm256_extractf128_ps(sums, 1)) * dc) - s.mean_from;
    return s;
}

}  // namespace

// One lane, eight samples at a time, for processors with AVX2. Its output
// follows render_samples closely but not bit for bit: the positions within
// a segment are made in single precision, while the phase itself, the
// segment bounds and every decision about a crossing stay exact whole
// numbers, so that phase, segment and block position move exactly as there.
//
// The samples run segment by segment: the sample that reaches the present
// segment's end is found in whole numbers beforehand (samples_to_end), the
// samples before it are computed eight at a time with the segment's data,
// and the crossing is noted. A sample's position past the segment's start
// and the segment's width are those at the anchor (see Oscillator) plus the
// samples since times their change per sample, and its block position is
// made from its whole-number count, so that no value depends on where a
// render call, a run or a group of eight starts.
//
// The output of a stretch of samples is collected in two buffers: the naive
// values at their place two samples later, and the corrections, which reach
// from two samples before a crossing to one after it. The corrections are
// made after the stretch, eight crossings side by side; both buffers are
// then added to the output (naive value plus corrections, in that order),
// and what reaches beyond the stretch is carried in the oscillator's held
// values and taps, apart.
void osc::avx2::render(Oscillator& o, std::uint32_t increment, std::span<float> out) {
    const LaneSetup s = setup_avx2(o, increment);
    const LaneParams& from = o.from();
    const LaneParams& to = o.to();
    const std::int64_t span = o.span;
    const float inv_span = 1.0f / static_cast<float>(span);
    constexpr std::int64_t GROUP = 8;
    constexpr std::size_t STRETCH = 64;
    const float d2 = s.d * s.d;
    const float inv_inc = 1.0f / s.inc_f;

    std::int64_t elapsed = o.elapsed;  // the block's samples done before the present sample
    std::int64_t phase = o.phase;      // the phase at the sample before it
    std::uint64_t segment = std::min(o.segment, s.n - 1);
    bool gliding = elapsed < span;  // the bounds and coefficients still move

    const __m256 ahead = _mm256_setr_ps(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
    const __m256 unit = _mm256_set1_ps(1.0f);
    const __m256 mean_from = _mm256_set1_ps(s.mean_from), mean_delta = _mm256_set1_ps(s.mean_delta);

    // The present segment: its coefficients (the mean taken off the constant
    // one) at the block start and their change over the block; its start and
    // end in 16.16 fixed point at `elapsed` and their change per sample (none
    // once the block has reached its end), and the change per sample of the
    // position past the start and of the width.
    __m256 af0, af1, af2, af3, ad0, ad1, ad2, ad3, rel_step, width_step;
    std::int64_t start_fix, end_fix, start_step, end_step;
    const auto load = [&](std::uint64_t k) __attribute__((always_inline)) {
        const float* cf = from.coefficients[k].data();
        const float* ct = to.coefficients[k].data();
        const __m256 f0 = _mm256_broadcast_ss(cf);
        af0 = _mm256_sub_ps(f0, mean_from);
        af1 = _mm256_broadcast_ss(cf + 1);
        af2 = _mm256_broadcast_ss(cf + 2);
        af3 = _mm256_broadcast_ss(cf + 3);
        ad0 = _mm256_sub_ps(_mm256_sub_ps(_mm256_broadcast_ss(ct), f0), mean_delta);
        ad1 = _mm256_sub_ps(_mm256_broadcast_ss(ct + 1), af1);
        ad2 = _mm256_sub_ps(_mm256_broadcast_ss(ct + 2), af2);
        ad3 = _mm256_sub_ps(_mm256_broadcast_ss(ct + 3), af3);
        const bool last = k + 1 >= s.n;
        start_step = o.bound_steps[k];
        end_step = last ? 0 : o.bound_steps[k + 1];
        start_fix = o.bounds[k] + start_step * elapsed;
        end_fix = last ? PERIOD_FIXED : o.bounds[k + 1] + end_step * elapsed;
        if (!gliding) start_step = end_step = 0;
        rel_step = _mm256_set1_ps(s.inc_f - static_cast<float>(start_step) * 0x1p-16f);
        width_step = _mm256_set1_ps(static_cast<float>(end_step - start_step) * 0x1p-16f);
    };
    load(segment);

    // The position past the segment's start and the width at the anchor, and
    // the samples from there to the one before the present sample.
    __m256 anchor_rel, anchor_width;
    std::int64_t age;
    const auto anchor_here = [&] __attribute__((always_inline)) {
        const std::int64_t start = start_fix >> 16;
        anchor_rel = _mm256_set1_ps(static_cast<float>(phase - start));
        anchor_width = _mm256_set1_ps(static_cast<float>((end_fix >> 16) - start));
        age = 0;
    };
    if (o.anchored && o.anchor_inc == s.inc && o.anchor_glides == gliding) {
        anchor_rel = _mm256_set1_ps(o.anchor_rel);
        anchor_width = _mm256_set1_ps(o.anchor_width);
        age = o.anchor_age;
    } else {
        anchor_here();
    }

    // The samples from the present one on to the first that reaches the
    // segment's end, counting the present one as 1; `limit` where none does
    // before. Sample n reaches it where, as render_samples tells it,
    //   phase + n inc >= floor((end_fix + n end_step) / 2^16),
    // that is where n (2^16 inc - end_step) > end_fix - 2^16 (phase + 1).
    const auto samples_to_end = [&](std::int64_t limit) {
        const std::int64_t need = end_fix - 65536 * (phase + 1);
        if (need < 0) return std::int64_t{1};
        const std::int64_t rate = 65536 * s.inc - end_step;
        if (rate <= 0 || need >= rate * (limit - 1)) return limit;
        // floor(need / rate) + 1, the quotient taken in doubles and set right.
        auto q = static_cast<std::int64_t>(static_cast<double>(need) / static_cast<double>(rate));
        if (q * rate > need) --q;
        if ((q + 1) * rate <= need) ++q;
        return q + 1;
    };

    // naive[t + 2]: the naive value of the stretch's sample t; corr[t]: the
    // corrections aimed at the output of sample t (which carries sample t - 2).
    // Both are carried past the stretch apart, in held and acc.
    alignas(32) std::array<float, STRETCH + GROUP + 2> naive;
    alignas(32) std::array<float, STRETCH + GROUP + 4> corr;
    CrossingList<96> crossed;
    std::array<float, 2> held = o.held;
    std::array<float, 4> carried = o.acc;
    std::size_t crossed_at = out.size();  // the sample of the last crossing
    int crossings = 0;                    // crossings made there
    for (std::size_t base = 0; base < out.size();) {
        std::size_t length = std::min(out.size() - base, STRETCH);
        naive[0] = held[0], naive[1] = held[1];
        for (std::size_t t = 0; t < 4; ++t) corr[t] = carried[t];
        for (std::size_t t = 4; t < length + 4; t += 8) _mm256_storeu_ps(&corr[t], _mm256_setzero_ps());
        crossed.count = 0;

        for (std::size_t t = 0; t < length;) {
            if (gliding && elapsed >= span) {
                // The block's end: from here on the segment rests.
                gliding = false;
                load(segment);
                anchor_here();
            }
            if (age >= osc::ANCHOR_AGE) anchor_here();
            // A stretch ends early rather than run out of room for crossings.
            if (crossed.count == crossed.CAPACITY) {
                length = t;
                break;
            }
            // The run of samples in the segment: up to the one that reaches
            // its end, the stretch's end, the block's, or the anchor's age.
            const auto region = static_cast<std::int64_t>(length - t);
            std::int64_t room = std::min(region, osc::ANCHOR_AGE - age);
            if (gliding) room = std::min(room, span - elapsed);
            std::int64_t reach = samples_to_end(room + 1);
            std::int64_t run = reach - 1;
            // After MAX_CROSSINGS at one sample, the rest wait for the next.
            if (run == 0 && crossed_at == base + t && crossings >= osc::MAX_CROSSINGS)
                run = 1, reach = room + 1;

            {
                // The run's naive values, eight samples at a time (the last
                // group's samples past the run are made again after it).
                std::int64_t e = elapsed, k = age;
                for (std::size_t u = t; u < t + static_cast<std::size_t>(run); u += GROUP) {
                    const __m256 since = _mm256_add_ps(broadcast_float(k), ahead);
                    const __m256 rel = _mm256_add_ps(anchor_rel, _mm256_mul_ps(since, rel_step));
                    const __m256 width =
                        _mm256_max_ps(_mm256_add_ps(anchor_width, _mm256_mul_ps(since, width_step)), unit);
                    // A width below 2 counts as 1, as there.
                    const __m256 x =
                        _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(rel, width), _mm256_setzero_ps()), unit);
                    const __m256 c = gliding ? _mm256_mul_ps(_mm256_add_ps(broadcast_float(e), ahead),
                                                             _mm256_set1_ps(inv_span))
                                             : unit;
                    const __m256 a0 = _mm256_add_ps(af0, _mm256_mul_ps(ad0, c));
                    const __m256 a1 = _mm256_add_ps(af1, _mm256_mul_ps(ad1, c));
                    const __m256 a2 = _mm256_add_ps(af2, _mm256_mul_ps(ad2, c));
                    const __m256 a3 = _mm256_add_ps(af3, _mm256_mul_ps(ad3, c));
                    const __m256 v = _mm256_add_ps(
                        _mm256_mul_ps(
                            _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(a3, x), a2), x), a1), x),
                        a0);
                    _mm256_storeu_ps(&naive[u + 2], v);
                    e += GROUP;
                    k += GROUP;
                }
            }
            phase += s.inc * run;
            start_fix += start_step * run;
            end_fix += end_step * run;
            if (gliding) elapsed += run;
            age += run;
            t += static_cast<std::size_t>(run);
            if (reach > room) continue;

            // Sample t reaches the segment's end: its corrections are noted,
            // and it starts the next segment's run.
            crossings = base + t == crossed_at ? crossings + 1 : 1;
            crossed_at = base + t;
            const std::int64_t past = phase + s.inc - ((end_fix + end_step) >> 16);
            const float c = static_cast<float>(std::min(elapsed + 1, span)) * inv_span;
            const std::uint64_t m = segment + 1 < s.n ? segment + 1 : 0;
            crossed.note(t, clamp01(static_cast<float>(past) * inv_inc),
                         lerp(from.value_jump[m], to.value_jump[m], c),
                         lerp(from.slope_jump[m], to.slope_jump[m], c) * s.d,
                         lerp(from.curvature_jump[m], to.curvature_jump[m], c) * d2);
            segment = m;
            if (m == 0) phase -= PERIOD;
            load(segment);
            anchor_here();
        }

        add_corrections<1>(crossed, corr.data());
        float* dst = out.data() + base;
        std::size_t t = 0;
        for (; t + 8 <= length; t += 8) {
            const __m256 add = _mm256_add_ps(_mm256_loadu_ps(&naive[t]), _mm256_loadu_ps(&corr[t]));
            _mm256_storeu_ps(dst + t, _mm256_add_ps(_mm256_loadu_ps(dst + t), add));
        }
        for (; t < length; ++t) dst[t] += naive[t] + corr[t];
        held = {naive[length], naive[length + 1]};
        carried = {corr[length], corr[length + 1], corr[length + 2], corr[length + 3]};
        base += length;
    }

    o.elapsed = elapsed;
    o.phase = phase;
    o.segment = segment;
    o.held = held;
    o.acc = carried;
    o.anchor_rel = _mm256_cvtss_f32(anchor_rel);
    o.anchor_width = _mm256_cvtss_f32(anchor_width);
    o.anchor_age = static_cast<std::uint32_t>(age);
    o.anchor_inc = static_cast<std::uint32_t>(s.inc);
    o.anchor_glides = gliding;
    o.anchored = true;
}

namespace {

// Eight lanes side by side, for processors with AVX2 (and FMA): the lanes
// whose bits are set in `active` render (the others are neither read nor
// written). Every lane's output follows its own render closely but not bit
// for bit; phase, segment and block position move exactly as there, and
// where the calls start and end does not change it.
//
// The samples go in groups of eight, the lanes one after another within a
// group, each lane's eight samples side by side in a 256-bit register. A
// lane's position past its segment's start and the segment's width are in
// floats, those at its anchor plus the samples since times their change per
// sample. Every lane computes the whole group in the segment it is in at the
// group's start, without a branch. Where its position comes within what the
// floats can tell of its width at some sample of the group, the lane is
// checked there in whole numbers as render_samples checks it, after the
// group: a crossing is noted, the lane enters its next segment and is
// anchored there, and its samples from there to the group's end are made
// again and put in place (and checked on in the same way).
//
// The naive values of a stretch are collected in a buffer per lane, two
// samples later than their own; the corrections, made after the stretch
// eight crossings side by side, in another. Both are added to the outputs
// eight samples at a time; what reaches beyond the stretch is carried in the
// lanes' held values and taps, apart.
//
// Where the eight lanes go: each to its own output, all into one, or panned
// into a pair with each lane's gains ramped across the block (EightOut).
enum class EightMix : std::uint8_t { Lanes, Mono, Panned };

// One lane of render_eight. The first 64 bytes are what its groups read,
// each value broadcast to the group's eight samples; whole numbers and
// constants follow.
struct alignas(64) EightLane {
    std::array<float, 4>
        base;  // the segment's coefficients at the block start (the mean taken off the constant one)
    std::array<float, 4> change;  // and their change over the block
    float rel;                    // position past the segment's start at the anchor
    float width;                  // the segment's width there
    float rel_step;               // their changes per sample
    float width_step;
    float since;  // samples from the anchor to the stretch's start (negative: after it)
    float inc_f;
    float inv_inc;
    // The phase at the stretch's start; the segment's bounds (16.16 fixed
    // point) at the block's start and their change per sample, up to the
    // block's end (see start_at).
    std::int64_t phase, start_fix, end_fix, start_step, end_step;
    std::int64_t inc;
    std::int64_t age;  // samples from the anchor to the stretch's start
    std::uint64_t segment, n;
    const Oscillator* osc;
    const LaneParams* from;
    const LaneParams* to;
    f4 scale;  // 1, D, D^2, 1
    // The level taken off at the block start and its change over the block,
    // in the first element, for the constant coefficient.
    f4 level_from, level_delta;
    float* naive;          // the lane's naive values (see render_eight)
    std::size_t corr_row;  // where its corrections start in those of every lane, less 1
};

// Lane L in segment k, its positions moving on as its bounds glide while
// `Gliding`, and as they stand at the block's end otherwise.
template <bool Gliding>
__attribute__((always_inline)) inline void enter(EightLane& L, std::uint64_t k) {
    const Oscillator& o = *L.osc;
    const f4 cf = __builtin_bit_cast(f4, L.from->coefficients[k]);
    const f4 ct = __builtin_bit_cast(f4, L.to->coefficients[k]);
    L.base = __builtin_bit_cast(std::array<float, 4>, cf - L.level_from);
    L.change = __builtin_bit_cast(std::array<float, 4>, (ct - cf) - L.level_delta);
    // The last segment ends at the period's end, which does not move.
    // (All ones in `last` for it; the loads past it read slot 6 again.)
    const std::size_t next = std::min<std::size_t>(k + 1, 6);
    const std::int64_t last = -static_cast<std::int64_t>(k + 1 >= L.n);
    const std::int64_t ss = o.bound_steps[k], es = o.bound_steps[next] & ~last;
    L.start_fix = o.bounds[k];
    L.end_fix = (o.bounds[next] & ~last) | (PERIOD_FIXED & last);
    L.start_step = ss;
    L.end_step = es;
    L.rel_step = Gliding ? L.inc_f - static_cast<float>(ss) * 0x1p-16f : L.inc_f;
    L.width_step = Gliding ? static_cast<float>(es - ss) * 0x1p-16f : 0.0f;
}
__attribute__((always_inline)) inline void enter(EightLane& L, std::uint64_t k, bool gliding) {
    if (gliding) {
        enter<true>(L, k);
    } else {
        enter<false>(L, k);
    }
}

// Lane L's segment start and end at block position p (at most the block's
// length, where the bounds stop), in 16.16 fixed point.
inline std::int64_t start_at(const EightLane& L, std::int64_t p) { return L.start_fix + L.start_step * p; }
inline std::int64_t end_at(const EightLane& L, std::int64_t p) { return L.end_fix + L.end_step * p; }

// Lane L anchored at phase ph with the bounds at block position p, at the
// stretch's sample `step`.
inline void anchor(EightLane& L, std::int64_t ph, std::int64_t p, std::int64_t step) {
    const std::int64_t start = start_at(L, p) >> 16;
    L.rel = static_cast<float>(ph - start);
    L.width = static_cast<float>((end_at(L, p) >> 16) - start);
    L.since = static_cast<float>(-step);
    L.age = -step;
}

// One lane's eight samples of a group: the naive values in `v`; returned, a
// bit per sample where the lane may reach its segment's end there (its
// position less its width above `below`). `count` holds the samples since
// the stretch's start (1 .. 8 on from the group's start), `c` the block
// positions.
__attribute__((always_inline)) inline int lane_group(const EightLane& L, __m256 count, __m256 c, __m256 below,
                                                     __m256& v) {
    const __m256 unit = _mm256_set1_ps(1.0f);
    const __m256 since = _mm256_add_ps(_mm256_broadcast_ss(&L.since), count);
    const __m256 rel = _mm256_fmadd_ps(since, _mm256_broadcast_ss(&L.rel_step), _mm256_broadcast_ss(&L.rel));
    const __m256 width =
        _mm256_fmadd_ps(since, _mm256_broadcast_ss(&L.width_step), _mm256_broadcast_ss(&L.width));
    const int maybe = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_sub_ps(rel, width), below, _CMP_GT_OQ));
    // A width below 2 counts as 1, as there.
    const __m256 x = _mm256_min_ps(
        _mm256_max_ps(_mm256_div_ps(rel, _mm256_max_ps(width, unit)), _mm256_setzero_ps()), unit);
    const auto a = [&](std::size_t q) __attribute__((always_inline)) {
        return _mm256_fmadd_ps(_mm256_broadcast_ss(&L.change[q]), c, _mm256_broadcast_ss(&L.base[q]));
    };
    v = _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_fmadd_ps(a(3), x, a(2)), x, a(1)), x, a(0));
    return maybe;
}

// The value, slope and curvature jumps of `p` at the start of segment m in
// the first three elements (the fourth is what follows the value jump),
// read in three loads: the three lists lie one after another, seven apart,
// and each load of four stays within them and the mean after them.
__attribute__((always_inline)) inline __m128 jumps_at(const LaneParams& p, std::uint64_t m) {
    static_assert(offsetof(LaneParams, slope_jump) == offsetof(LaneParams, value_jump) + 7 * sizeof(float) &&
                  offsetof(LaneParams, curvature_jump) ==
                      offsetof(LaneParams, slope_jump) + 7 * sizeof(float) &&
                  offsetof(LaneParams, mean) == offsetof(LaneParams, curvature_jump) + 7 * sizeof(float));
    const float* v = p.value_jump.data() + m;
    const __m128 value = _mm_loadu_ps(v);
    const __m128 slope = _mm_loadu_ps(v + 7 - 1);
    const __m128 curvature = _mm_loadu_ps(v + 14 - 2);
    return _mm_blend_ps(_mm_blend_ps(value, slope, 0b0010), curvature, 0b0100);
}

// What the crossings of a stretch of render_eight need besides their lane.
struct EightStretch {
    __m256 below;                        // see lane_group
    __m256 count;                        // the present group's samples since the stretch's start
    alignas(32) std::array<float, 8> c;  // and their block positions over the block's length
    std::int64_t e0;                     // the block position at the stretch's start
    std::int64_t left;                   // the samples the bounds still glide from there
    std::int64_t rest;                   // the block position where the bounds stop: the block's length
    float inv_span;
    CrossingList<256>* crossed;
    float* corr;  // the corrections of every lane, in rows of EIGHT_CORR
};

// Per lane and stretch: the corrections of the stretch's output samples, the
// four past it, and room to clear them in whole vectors.
constexpr std::size_t EIGHT_CORR = 80;
// And the naive values, two samples late, with room for a group past the end.
constexpr std::size_t EIGHT_NAIVE = 80;

// The crossings lane L (the k-th rendered) may meet at the samples `bits`
// of the group starting at the stretch's sample t0 (bit i for t0 + i; the
// group's samples in `valid` count), told in whole numbers as render_samples
// tells them: for each, its corrections noted, the lane in its next segment
// and anchored there, and the rest of the group made again into `naive`.
// Gliding: the group's samples are within the glide (otherwise all after it).
template <bool Gliding>
__attribute__((always_inline)) inline void cross_lane(EightLane& L, unsigned bits, std::size_t t0,
                                                      unsigned valid, EightStretch& st) {
    do {
        const auto i = static_cast<unsigned>(std::countr_zero(bits));
        const auto step = static_cast<std::int64_t>(t0 + i) + 1;  // samples from the stretch's start
        const std::int64_t p = Gliding ? st.e0 + step : st.rest;  // the block position of the bounds
        std::int64_t ph = L.phase + L.inc * step;
        std::int64_t past = ph - (end_at(L, p) >> 16);
        if (past < 0) [[unlikely]] {
            bits &= bits - 1;
            continue;
        }
        // The block position there over the block's length.
        const __m128 c = _mm_broadcast_ss(&st.c[i]);
        CrossingList<256>& list = *st.crossed;
        const auto cross = [&] __attribute__((always_inline)) {
            const std::uint64_t next = L.segment + 1;
            const std::uint64_t m = next & -static_cast<std::uint64_t>(next < L.n);
            const __m128 ja = jumps_at(*L.from, m), jb = jumps_at(*L.to, m);
            const __m128 jumps = _mm_mul_ps(_mm_fmadd_ps(_mm_sub_ps(jb, ja), c, ja), __m128(L.scale));
            // How far past the boundary, clamp01(past / inc) in the first element.
            const __m128 zero = _mm_setzero_ps();
            const __m128 f =
                _mm_min_ss(_mm_max_ss(_mm_mul_ss(_mm_cvtsi64_ss(zero, past), _mm_load_ss(&L.inv_inc)), zero),
                           _mm_set_ss(1.0f));
            std::size_t n = list.count;
            if (n == list.CAPACITY) [[unlikely]] {
                add_corrections<1>(list, st.corr);
                n = 0;
            }
            list.at[n] = static_cast<std::uint16_t>(L.corr_row + static_cast<std::size_t>(step));
            list.noted[n] = f4(_mm_insert_ps(jumps, f, 0x30));
            list.count = n + 1;
            L.segment = m;
            const std::int64_t wrap = PERIOD & -static_cast<std::int64_t>(m == 0);
            L.phase -= wrap;
            ph -= wrap;
            enter<Gliding>(L, m);
            past = ph - (end_at(L, p) >> 16);
        };
        cross();
        // Rarely the next segment ends at the same sample: after
        // MAX_CROSSINGS there, the rest wait for the next one.
        if (past >= 0) [[unlikely]] {
            int crossings = 1;
            do cross();
            while (past >= 0 && ++crossings < osc::MAX_CROSSINGS);
        }
        // Anchored at this sample in its new segment; the group from here on again.
        anchor(L, ph, p, step);
        __m256 v;
        const int maybe = lane_group(L, st.count, _mm256_load_ps(st.c.data()), st.below, v);
        float* dst = L.naive + t0 + 2;
        const __m256 later = _mm256_loadu_ps(reinterpret_cast<const float*>(&FROM_ELEMENT[8 - i]));
        _mm256_storeu_ps(dst, _mm256_blendv_ps(_mm256_loadu_ps(dst), v, later));
        bits = static_cast<unsigned>(maybe) & valid & (~1u << i);
    } while (bits != 0);
}

// The crossings of every lane flagged in `flags` (a byte per lane, bit i of
// lane k's for the group's sample i) in the group starting at the stretch's
// sample t0, lane after lane: one call for the group rather than one per lane.
template <bool Gliding>
__attribute__((noinline)) void cross_group(EightLane* lanes, std::uint64_t flags, std::size_t t0,
                                           unsigned valid, EightStretch& st) {
    do {
        const auto at = static_cast<unsigned>(std::countr_zero(flags)) & ~7u;  // the lane's first bit
        const auto bits = static_cast<unsigned>(flags >> at) & 0xFFu;
        flags &= ~std::uint64_t{0} << at << 8;
        cross_lane<Gliding>(lanes[at / 8], bits, t0, valid, st);
    } while (flags != 0);
}

// All: every one of the eight lanes renders (active is 0xFF), which lets the
// loops over the lanes run a fixed count.
template <EightMix Mix, bool All>
void render_eight(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                  const EightOut& out, unsigned active, std::size_t length) {
    constexpr std::size_t LANES = 8;
    constexpr std::size_t STRETCH = 64;
    constexpr std::size_t GROUP = 8;
    const Oscillator& first = lanes[static_cast<std::size_t>(std::countr_zero(active))];
    const std::int64_t span = first.span;
    std::int64_t elapsed = first.elapsed;
    const float inv_span = 1.0f / static_cast<float>(span);
    bool gliding = elapsed < span;

    // The rendering lanes in order: lane[k] is lanes[lane_of(k)].
    std::array<std::size_t, LANES> order{};
    std::size_t used = LANES;
    if (!All) {
        used = 0;
        for (unsigned bits = active; bits != 0; bits &= bits - 1)
            order[used++] = static_cast<std::size_t>(std::countr_zero(bits));
    }
    const auto lane_of = [&](std::size_t k) { return All ? k : order[k]; };

    // naive[k][p]: the k-th lane's naive value of the stretch's sample p - 2;
    // corr[k][p]: its corrections aimed at output sample p. What reaches past
    // the stretch moves to their starts for the next one (and finally to
    // the oscillator's held values and taps).
    alignas(64) std::array<EightLane, LANES> lane;
    alignas(32) std::array<std::array<float, EIGHT_NAIVE>, LANES> naive;
    alignas(32) std::array<std::array<float, EIGHT_CORR>, LANES> corr;
    float widest = 0.0f;  // at least the largest phase advance plus glide of a bound per sample
    for (std::size_t k = 0; k < used; ++k) {
        const std::size_t j = lane_of(k);
        const Oscillator& o = lanes[j];
        EightLane& L = lane[k];
        L.osc = &o;
        L.naive = naive[k].data();
        L.corr_row = k * EIGHT_CORR - 1;
        L.from = &o.from(), L.to = &o.to();
        const LaneSetup s = setup_avx2(o, increments[j]);
        L.inc = s.inc, L.inc_f = s.inc_f, L.inv_inc = 1.0f / s.inc_f, L.n = s.n;
        L.level_from = f4{s.mean_from, 0.0f, 0.0f, 0.0f}, L.level_delta = f4{s.mean_delta, 0.0f, 0.0f, 0.0f};
        L.scale = f4{1.0f, s.d, s.d * s.d, 1.0f};
        L.phase = o.phase;
        L.segment = std::min(o.segment, s.n - 1);
        widest = std::max(widest, s.inc_f);
        enter(L, L.segment, gliding);
        // The oscillator's anchor where it fits, otherwise one taken anew.
        if (o.anchored && o.anchor_inc == L.inc && o.anchor_glides == gliding) {
            L.rel = o.anchor_rel, L.width = o.anchor_width;
            L.age = o.anchor_age;
            L.since = static_cast<float>(L.age);
        } else {
            anchor(L, L.phase, elapsed, 0);
        }
        naive[k][0] = o.held[0], naive[k][1] = o.held[1];
        _mm_storeu_ps(&corr[k][0], _mm_loadu_ps(o.acc.data()));
    }
    // A bound glides by at most a period over the block.
    widest += 0x1p32f / static_cast<float>(span);
    EightStretch st;
    // How close a position may come to its width before whole numbers tell:
    // well above the floats' rounding (of numbers below 2^33: a lane is
    // anchored at least once a period, so the samples since its anchor times
    // the change per sample stay below that too) and the fractions of the
    // bounds they leave out.
    st.below = _mm256_set1_ps(-(262144.0f + widest * 0x1p-14f));
    st.inv_span = inv_span;
    CrossingList<256> crossed;
    st.crossed = &crossed;
    st.corr = corr[0].data();

    const __m256 ahead = _mm256_setr_ps(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
    for (std::size_t base = 0; base < length;) {
        std::size_t stretch = std::min(length - base, STRETCH);
        // No anchor ages past ANCHOR_AGE: where one would, the stretch ends
        // there, and the lane's anchor is taken anew.
        for (std::size_t k = 0; k < used; ++k) {
            EightLane& L = lane[k];
            if (L.age >= osc::ANCHOR_AGE) anchor(L, L.phase, elapsed, 0);
            stretch = std::min<std::size_t>(stretch, static_cast<std::size_t>(osc::ANCHOR_AGE - L.age));
            // The corrections past the carried taps, in a fixed number of
            // stores (a loop of them would become a slow string store): a
            // crossing at the stretch's sample t (1 .. STRETCH) reaches
            // corr[t + 2], and the four from corr[stretch] on carry over.
            static_assert(STRETCH % 8 == 0 && STRETCH + 4 <= EIGHT_CORR);
            for (std::size_t p = 4; p < STRETCH + 4; p += 8)
                _mm256_storeu_ps(&corr[k][p], _mm256_setzero_ps());
        }
        crossed.count = 0;
        // The stretch's start: the block position, the samples it still glides.
        st.e0 = elapsed;
        st.left = gliding ? span - elapsed : 0;
        st.rest = span;

        // The stretch in groups of eight, up to where the bounds stop
        // gliding and from there on.
        std::size_t t0 = 0;
        while (t0 < stretch) {
            if (gliding && static_cast<std::int64_t>(t0) >= st.left) {
                // The block's end: from here on every lane rests (its bounds
                // stay where `left` glides took them), anchored anew at the
                // last gliding sample.
                gliding = false;
                for (std::size_t k = 0; k < used; ++k) {
                    EightLane& L = lane[k];
                    anchor(L, L.phase + L.inc * st.left, st.rest, st.left);
                    L.rel_step = L.inc_f;
                    L.width_step = 0.0f;
                }
            }
            const std::size_t end =
                gliding ? std::min<std::size_t>(stretch, static_cast<std::size_t>(st.left)) : stretch;
            const __m256 c_rest = _mm256_set1_ps(static_cast<float>(st.e0 + st.left) * inv_span);
            for (; t0 < end; t0 += GROUP) {
                const unsigned valid = (1u << std::min<std::size_t>(GROUP, end - t0)) - 1;
                const __m256 count = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(t0)), ahead);
                const __m256 c =
                    gliding ? _mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(static_cast<float>(st.e0)), count),
                                            _mm256_set1_ps(inv_span))
                            : c_rest;
                // Every lane's group, and a byte per lane of the samples where
                // it may cross. The bytes gather in a register: stored one by
                // one and read back as a word, they would stall the read.
                std::uint64_t flags = 0;
                // (A loop, even over all eight: unrolled, it keeps fewer values in registers.)
#pragma GCC unroll 1
                for (std::size_t k = 0; k < used; ++k) {
                    __m256 v;
                    const auto maybe = static_cast<unsigned>(lane_group(lane[k], count, c, st.below, v));
                    _mm256_storeu_ps(&naive[k][t0 + 2], v);
                    flags |= std::uint64_t{maybe} << (8 * k);
                }
                flags &= valid * 0x0101010101010101ull;
                if (flags != 0) {
                    st.count = count;
                    _mm256_store_ps(st.c.data(), c);
                    if (gliding) {
                        cross_group<true>(lane.data(), flags, t0, valid, st);
                    } else {
                        cross_group<false>(lane.data(), flags, t0, valid, st);
                    }
                }
            }
            t0 = end;
        }

        // The state at the stretch's end: phases and bounds moved on.
        const auto steps = static_cast<std::int64_t>(stretch), glides = std::min(steps, st.left);
        elapsed += glides;
        for (std::size_t k = 0; k < used; ++k) {
            EightLane& L = lane[k];
            L.phase += L.inc * steps;
            L.age += steps;
            L.since = static_cast<float>(L.age);
        }
        add_corrections<1>(crossed, corr[0].data());

        // The naive values and the corrections to the outputs, eight samples
        // at a time.
        std::size_t p = 0;
        for (; p + 8 <= stretch; p += 8) {
            const auto sum = [&](std::size_t k) __attribute__((always_inline)) {
                return _mm256_add_ps(_mm256_load_ps(&naive[k][p]), _mm256_loadu_ps(&corr[k][p]));
            };
            if constexpr (Mix == EightMix::Lanes) {
                for (std::size_t k = 0; k < used; ++k) {
                    float* dst = out.lanes[lane_of(k)] + base + p;
                    _mm256_storeu_ps(dst, _mm256_add_ps(_mm256_loadu_ps(dst), sum(k)));
                }
            } else if constexpr (Mix == EightMix::Mono) {
                __m256 all = sum(0);
                for (std::size_t k = 1; k < used; ++k) all = _mm256_add_ps(all, sum(k));
                float* dst = out.left + base + p;
                _mm256_storeu_ps(dst, _mm256_add_ps(_mm256_loadu_ps(dst), all));
            } else {
                // Each lane's gains at the block's samples s of the eight.
                const __m256 s =
                    _mm256_add_ps(_mm256_set1_ps(static_cast<float>(out.block_pos + base + p)), ahead);
                __m256 l = _mm256_setzero_ps(), r = _mm256_setzero_ps();
                for (std::size_t k = 0; k < used; ++k) {
                    const std::size_t j = lane_of(k);
                    const __m256 x = sum(k);
                    const __m256 gl = _mm256_fmadd_ps(_mm256_broadcast_ss(&out.pans->left_d[j]), s,
                                                      _mm256_broadcast_ss(&out.pans->left_a[j]));
                    const __m256 gr = _mm256_fmadd_ps(_mm256_broadcast_ss(&out.pans->right_d[j]), s,
                                                      _mm256_broadcast_ss(&out.pans->right_a[j]));
                    l = _mm256_fmadd_ps(x, gl, l);
                    r = _mm256_fmadd_ps(x, gr, r);
                }
                float* dl = out.left + base + p;
                float* dr = out.right + base + p;
                _mm256_storeu_ps(dl, _mm256_add_ps(_mm256_loadu_ps(dl), l));
                _mm256_storeu_ps(dr, _mm256_add_ps(_mm256_loadu_ps(dr), r));
            }
        }
        for (; p < stretch; ++p) {
            if constexpr (Mix == EightMix::Lanes) {
                for (std::size_t k = 0; k < used; ++k)
                    out.lanes[lane_of(k)][base + p] += naive[k][p] + corr[k][p];
            } else if constexpr (Mix == EightMix::Mono) {
                float all = naive[0][p] + corr[0][p];
                for (std::size_t k = 1; k < used; ++k) all += naive[k][p] + corr[k][p];
                out.left[base + p] += all;
            } else {
                const auto s = static_cast<float>(out.block_pos + base + p + 1);
                float l = 0.0f, r = 0.0f;
                for (std::size_t k = 0; k < used; ++k) {
                    const std::size_t j = lane_of(k);
                    const float x = naive[k][p] + corr[k][p];
                    l = std::fma(x, std::fma(out.pans->left_d[j], s, out.pans->left_a[j]), l);
                    r = std::fma(x, std::fma(out.pans->right_d[j], s, out.pans->right_a[j]), r);
                }
                out.left[base + p] += l;
                out.right[base + p] += r;
            }
        }
        // What reaches past the stretch to the starts, for the next one.
        for (std::size_t k = 0; k < used; ++k) {
            naive[k][0] = naive[k][stretch], naive[k][1] = naive[k][stretch + 1];
            _mm_storeu_ps(&corr[k][0], _mm_loadu_ps(&corr[k][stretch]));
        }
        base += stretch;
    }

    for (std::size_t k = 0; k < used; ++k) {
        const EightLane& L = lane[k];
        Oscillator& o = lanes[lane_of(k)];
        o.elapsed = elapsed;
        o.phase = L.phase;
        o.segment = L.segment;
        o.held = {naive[k][0], naive[k][1]};
        _mm_storeu_ps(o.acc.data(), _mm_loadu_ps(&corr[k][0]));
        o.anchor_rel = L.rel;
        o.anchor_width = L.width;
        o.anchor_age = static_cast<std::uint32_t>(L.age);
        o.anchor_inc = static_cast<std::uint32_t>(L.inc);
        o.anchor_glides = gliding;
        o.anchored = true;
    }
}

// render_eight, with the loops over the lanes of a fixed count where all
// eight render.
template <EightMix Mix>
void side_by_side(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                  const EightOut& out, unsigned active, std::size_t length) {
    if (active == 0xFFu) {
        render_eight<Mix, true>(lanes, increments, out, active, length);
    } else {
        render_eight<Mix, false>(lanes, increments, out, active, length);
    }
}

}  // namespace

void osc::avx2::render_eight(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                             const EightOut& out, unsigned active, std::size_t length) {
    side_by_side<EightMix::Lanes>(lanes, increments, out, active, length);
}

void osc::avx2::render_mixed(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                             const EightOut& out, unsigned active, std::size_t length) {
    side_by_side<EightMix::Mono>(lanes, increments, out, active, length);
}

void osc::avx2::render_panned(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                              const EightOut& out, unsigned active, std::size_t length) {
    side_by_side<EightMix::Panned>(lanes, increments, out, active, length);
}

}  // namespace quorlander_engine
