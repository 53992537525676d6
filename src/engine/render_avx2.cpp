// The voice renderer's AVX2 form (see render_forms.hpp), compiled for AVX2
// as a whole (see CMakeLists.txt); render.cpp calls it only in that form.
// Everything its entry points call from headers is inlined into them
// (flatten), so that this file emits no copy of an inline function of its own.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/render_forms.hpp"

namespace quorlander_engine {

// The increments of the lanes in `lanes` among eight pitches, where it is
// certain that they are phase_increment's: 2^x from the table and a Taylor
// polynomial of 2^r for |r| <= 1/64, within a few ulps of the exact value,
// as is std::exp2. An increment is taken only where its product lies
// within 2^-40 of no whole number (and below the half rate), a margin far
// wider than the two can differ by, so that std::exp2's product truncates to
// the same; these are almost all of them. Returns the lanes left to
// phase_increment.
[[gnu::flatten]] unsigned render_forms::increments_avx2(const float* cents, float sample_rate, unsigned lanes,
                                                        std::uint32_t* out) {
    constexpr double LN2 = 0x1.62e42fefa39efp-1;
    constexpr double C1 = LN2, C2 = C1 * LN2 / 2.0, C3 = C2 * LN2 / 3.0, C4 = C3 * LN2 / 4.0,
                     C5 = C4 * LN2 / 5.0, C6 = C5 * LN2 / 6.0;
    constexpr double SHIFT = 0x1.8p52;  // rounds to whole numbers when added
    const __m256d rate = _mm256_set1_pd(static_cast<double>(sample_rate));
    unsigned left = 0;
    for (unsigned h = 0; h < 2; ++h) {
        const __m256d x = _mm256_div_pd(_mm256_cvtps_pd(_mm_loadu_ps(cents + 4 * h)), _mm256_set1_pd(1200.0));
        const __m256d z = _mm256_mul_pd(x, _mm256_set1_pd(32.0));
        const __m256d shifted = _mm256_add_pd(z, _mm256_set1_pd(SHIFT));
        const __m256i k = _mm256_castpd_si256(shifted);  // k = round(32 x) in the low bits
        const __m256d r = _mm256_mul_pd(_mm256_sub_pd(z, _mm256_sub_pd(shifted, _mm256_set1_pd(SHIFT))),
                                        _mm256_set1_pd(1.0 / 32.0));
        const __m256i at = _mm256_and_si256(k, _mm256_set1_epi64x(31));
        const __m256d scale = _mm256_castsi256_pd(_mm256_add_epi64(
            _mm256_i64gather_epi64(reinterpret_cast<const long long*>(EXP2_STEPS.data()), at, 8),
            _mm256_slli_epi64(k, 47)));
        __m256d p = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(C6), r), _mm256_set1_pd(C5));
        for (const double c : {C4, C3, C2, C1, 1.0})
            p = _mm256_add_pd(_mm256_mul_pd(p, r), _mm256_set1_pd(c));
        const __m256d e = _mm256_mul_pd(scale, p);
        const __m256d inc = _mm256_mul_pd(
            _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(static_cast<double>(REFERENCE_HZ)), e), rate),
            _mm256_set1_pd(PERIOD));
        const __m256d margin = _mm256_mul_pd(inc, _mm256_set1_pd(0x1p-40));
        const __m256d below =
            _mm256_round_pd(_mm256_sub_pd(inc, margin), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m256d above = _mm256_add_pd(inc, margin);
        const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
        // Every comparison fails on a NaN.
        const __m256d sure = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(16.0), _CMP_LE_OQ),
                          _mm256_cmp_pd(above, _mm256_set1_pd(MAX_INC), _CMP_LT_OQ)),
            _mm256_cmp_pd(below, _mm256_round_pd(above, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC),
                          _CMP_EQ_OQ));
        const unsigned mine = (lanes >> (4 * h)) & 0xFu;
        const unsigned taken = mine & static_cast<unsigned>(_mm256_movemask_pd(sure));
        alignas(16) std::array<std::int32_t, 4> whole;
        _mm_store_si128(reinterpret_cast<__m128i*>(whole.data()),
                        _mm256_cvttpd_epi32(_mm256_and_pd(sure, inc)));
        for (unsigned j = 0; j < 4; ++j)
            if ((taken >> j & 1) != 0) out[4 * h + j] = static_cast<std::uint32_t>(whole[j]);
        left |= (mine & ~taken) << (4 * h);
    }
    return left;
}

namespace {

// A gain ramp from `from` to `to` at block positions s (see Ramp4 in
// render.cpp), eight at a time: from + (to - from) * RAMP_STEP * s, with its
// start and step taken into registers once.
struct Ramp8 {
    __m256 a, d;
    __attribute__((always_inline)) Ramp8(float from, float to)
        : a(_mm256_set1_ps(from)), d(_mm256_set1_ps((to - from) * RAMP_STEP)) {}
    __attribute__((always_inline)) __m256 at(__m256 s) const { return _mm256_add_ps(a, _mm256_mul_ps(d, s)); }
};

// left[j] += add_l[j] and right[j] likewise for the eight samples, or for
// the first `left_over` of them where fewer are left.
__attribute__((always_inline)) inline void add_eight8(float* left, float* right, __m256 add_l, __m256 add_r,
                                                      std::size_t left_over) {
    if (left_over < 8) {
        add_tail(left, right, {_mm256_castps256_ps128(add_l), _mm256_extractf128_ps(add_l, 1)},
                 {_mm256_castps256_ps128(add_r), _mm256_extractf128_ps(add_r, 1)}, left_over);
        return;
    }
    _mm256_storeu_ps(left, _mm256_add_ps(_mm256_loadu_ps(left), add_l));
    _mm256_storeu_ps(right, _mm256_add_ps(_mm256_loadu_ps(right), add_r));
}

}  // namespace

// A voice whose lanes all sit at its centre, in the AVX2 form: each
// oscillator's lanes mixed side by side, then
//   left += fade * VOICE_GAIN * (pan0 * l0 * mix_0 + pan1 * l1 * mix_1)
// with the ramped oscillator pans and output gains, likewise right, eight
// samples per register: the same operations, in the same order, as the
// portable form's four at a time.
[[gnu::flatten]] void render_forms::narrow_avx2(Stack& v, const std::array<PanRamp, synth::OSCS>& osc_pan,
                                                std::uint64_t block_pos, float* left, float* right,
                                                std::size_t len, const std::array<float, synth::BLOCK>& faded,
                                                RenderScratch& scratch) {
    for (std::size_t o = 0; o < synth::OSCS; ++o) {
        float* mix = scratch.osc_mix[o].data();
        for (std::size_t j = 0; j < synth::BLOCK; j += 8) _mm256_storeu_ps(mix + j, _mm256_setzero_ps());
        Oscillator::render_mixed(v.osc[o], v.inc[o], mix, sounding_lanes(v, o), len);
    }
    const __m256 first = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(block_pos)),
                                       _mm256_setr_ps(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f));
    // The ramps taken into registers before the loop: its stores to left
    // and right could, as far as the compiler knows, change the gains.
    const PanRamp &p0 = osc_pan[0], &p1 = osc_pan[1];
    const Ramp8 g0(v.out_gain[0].prev, v.out_gain[0].cur), g1(v.out_gain[1].prev, v.out_gain[1].cur);
    const Ramp8 pl0(p0.prev_l, p0.cur_l), pl1(p1.prev_l, p1.cur_l), pr0(p0.prev_r, p0.cur_r),
        pr1(p1.prev_r, p1.cur_r);
    const float* const faded_at = faded.data();
    const float* const mix0 = scratch.osc_mix[0].data();
    const float* const mix1 = scratch.osc_mix[1].data();
    for (std::size_t j = 0; j < len; j += 8) {
        const __m256 s = _mm256_add_ps(first, _mm256_set1_ps(static_cast<float>(j)));
        const __m256 l0 = g0.at(s), l1 = g1.at(s);
        const __m256 m0 = _mm256_loadu_ps(mix0 + j), m1 = _mm256_loadu_ps(mix1 + j);
        const __m256 f = _mm256_loadu_ps(faded_at + j);
        const __m256 add_l = _mm256_mul_ps(f, _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(pl0.at(s), l0), m0),
                                                            _mm256_mul_ps(_mm256_mul_ps(pl1.at(s), l1), m1)));
        const __m256 add_r = _mm256_mul_ps(f, _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(pr0.at(s), l0), m0),
                                                            _mm256_mul_ps(_mm256_mul_ps(pr1.at(s), l1), m1)));
        add_eight8(left + j, right + j, add_l, add_r, len - j);
    }
}

// render_spread in the AVX2 form, where the lanes of each oscillator render
// side by side: each oscillator's lanes panned into a stereo pair, then
//   left += fade * VOICE_GAIN * (l0 * left_0 + l1 * left_1)
// with the ramped output gains l0 and l1, likewise right, eight samples per
// register.
[[gnu::flatten]] void render_forms::spread_avx2(Stack& v, std::uint64_t block_pos, float* left, float* right,
                                                std::size_t len, const std::array<float, synth::BLOCK>& faded,
                                                RenderScratch& scratch) {
    constexpr std::size_t OSCS = synth::OSCS;
    std::array<float*, OSCS> mix_l, mix_r;
    for (std::size_t o = 0; o < OSCS; ++o) {
        mix_l[o] = scratch.lane_out[o][0].data();
        mix_r[o] = scratch.lane_out[o][1].data();
        for (std::size_t j = 0; j < synth::BLOCK; j += 8) {
            _mm256_storeu_ps(mix_l[o] + j, _mm256_setzero_ps());
            _mm256_storeu_ps(mix_r[o] + j, _mm256_setzero_ps());
        }
        LanePans pans;
        const unsigned sounding = sounding_lanes(v, o);
        for (std::size_t k = 0; k < synth::MAX_LANES; ++k) {
            if ((sounding >> k & 1) == 0) continue;
            const PanRamp& pan = v.lane_pan[o][k];
            pans.left_a[k] = pan.prev_l;
            pans.left_d[k] = (pan.cur_l - pan.prev_l) * RAMP_STEP;
            pans.right_a[k] = pan.prev_r;
            pans.right_d[k] = (pan.cur_r - pan.prev_r) * RAMP_STEP;
        }
        Oscillator::render_panned(v.osc[o], v.inc[o], pans, block_pos, mix_l[o], mix_r[o], sounding, len,
                                  scratch.lane_out[o][2]);
    }
    const __m256 first = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(block_pos)),
                                       _mm256_setr_ps(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f));
    // The gain ramps in registers before the loop, as in narrow_avx2.
    const Ramp8 g0(v.out_gain[0].prev, v.out_gain[0].cur), g1(v.out_gain[1].prev, v.out_gain[1].cur);
    const float* const faded_at = faded.data();
    for (std::size_t j = 0; j < len; j += 8) {
        const __m256 s = _mm256_add_ps(first, _mm256_set1_ps(static_cast<float>(j)));
        const __m256 l0 = g0.at(s), l1 = g1.at(s);
        const __m256 f = _mm256_loadu_ps(faded_at + j);
        const __m256 add_l =
            _mm256_mul_ps(f, _mm256_add_ps(_mm256_mul_ps(l0, _mm256_loadu_ps(mix_l[0] + j)),
                                           _mm256_mul_ps(l1, _mm256_loadu_ps(mix_l[1] + j))));
        const __m256 add_r =
            _mm256_mul_ps(f, _mm256_add_ps(_mm256_mul_ps(l0, _mm256_loadu_ps(mix_r[0] + j)),
                                           _mm256_mul_ps(l1, _mm256_loadu_ps(mix_r[1] + j))));
        add_eight8(left + j, right + j, add_l, add_r, len - j);
    }
}

}  // namespace quorlander_engine
