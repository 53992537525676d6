#include "engine/walk.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include <immintrin.h>

#include "common/form.hpp"

namespace quorlander_engine {

namespace {

// Scales the segment cubic so the walk's spread comes out as intended.
constexpr float WALK_GAIN = 1.105582f;

// A new walk point: three draws summed (range -3..3, variance 1).
float point(std::uint64_t& gen) {
    const double a = walk::draw(gen);
    const double b = walk::draw(gen);
    const double c = walk::draw(gen);
    return static_cast<float>(a + b + c);
}

// A new segment duration, 0.5..1.5.
float duration(std::uint64_t& gen) { return static_cast<float>(0.5 * walk::draw(gen) + 1.0); }

// Four walks moved on by their advances, the same bit for bit as their own
// steps, while none of them reaches the end of its segment (by far the
// usual case); their values to out. False, with nothing changed, where one
// would: its new segment draws from the generator, so they step one by one.
bool step4(Walk* w, __m128 advance, float* out) {
    const __m128 t = _mm_setr_ps(w[0].t, w[1].t, w[2].t, w[3].t);
    const __m128 d = _mm_setr_ps(w[0].durations[1], w[1].durations[1], w[2].durations[1], w[3].durations[1]);
    const __m128 next = _mm_add_ps(t, _mm_div_ps(advance, d));
    if (_mm_movemask_ps(_mm_cmpge_ps(next, _mm_set1_ps(1.0f))) != 0) return false;
    alignas(16) std::array<float, 4> ts;
    _mm_store_ps(ts.data(), next);
    for (std::size_t j = 0; j < 4; ++j) w[j].t = ts[j];
    // Coefficient k of the four walks in c[k].
    __m128 c0 = _mm_loadu_ps(w[0].coeffs.data()), c1 = _mm_loadu_ps(w[1].coeffs.data());
    __m128 c2 = _mm_loadu_ps(w[2].coeffs.data()), c3 = _mm_loadu_ps(w[3].coeffs.data());
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    const __m128 v2 = _mm_add_ps(_mm_mul_ps(c3, next), c2);
    const __m128 v1 = _mm_add_ps(_mm_mul_ps(v2, next), c1);
    _mm_storeu_ps(out, _mm_add_ps(_mm_mul_ps(v1, next), c0));
    return true;
}

// step4 for eight walks in 256-bit registers: element for element the same
// operations, so again the same bits as their own steps.
__attribute__((target("avx2"))) bool step8(Walk* w, __m256 advance, float* out) {
    const auto gather = [w](auto field) __attribute__((target("avx2"))) {
        return _mm256_setr_ps(field(w[0]), field(w[1]), field(w[2]), field(w[3]), field(w[4]), field(w[5]),
                              field(w[6]), field(w[7]));
    };
    const __m256 t = gather([](const Walk& x) { return x.t; });
    const __m256 d = gather([](const Walk& x) { return x.durations[1]; });
    const __m256 next = _mm256_add_ps(t, _mm256_div_ps(advance, d));
    if (_mm256_movemask_ps(_mm256_cmp_ps(next, _mm256_set1_ps(1.0f), _CMP_GE_OS)) != 0) return false;
    alignas(32) std::array<float, 8> ts;
    _mm256_store_ps(ts.data(), next);
    for (std::size_t j = 0; j < 8; ++j) w[j].t = ts[j];
    // Coefficient k of walks 0..3 in the low half of c[k], of walks 4..7 in
    // the high half.
    __m256 c[4];
    for (std::size_t j = 0; j < 4; ++j)
        c[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(w[j].coeffs.data())),
                                    _mm_loadu_ps(w[4 + j].coeffs.data()), 1);
    const __m256 t0 = _mm256_unpacklo_ps(c[0], c[1]), t1 = _mm256_unpacklo_ps(c[2], c[3]);
    const __m256 t2 = _mm256_unpackhi_ps(c[0], c[1]), t3 = _mm256_unpackhi_ps(c[2], c[3]);
    const __m256 c0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 c1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 c2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 c3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 v2 = _mm256_add_ps(_mm256_mul_ps(c3, next), c2);
    const __m256 v1 = _mm256_add_ps(_mm256_mul_ps(v2, next), c1);
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_mul_ps(v1, next), c0));
    return true;
}

// The drift walks moved on in one step8; false, with nothing changed, where
// one of them reaches the end of its segment.
__attribute__((target("avx2"))) bool step8_drift(DriftWalks& v, float advance) {
    static_assert(walk::DRIFT_WALKS == 8);
    const bool moved = step8(v.walk.data(), _mm256_set1_ps(advance), v.out.data());
    _mm256_zeroupper();
    return moved;
}

// The first 24 voice walks moved on in three step8 groups; bit g of the
// result set where group g was left alone (a walk of it reaches the end of
// its segment). No call leaves the function: the walks that step one by
// one do so in the caller, outside AVX code.
__attribute__((target("avx2"))) unsigned step_groups8(VoiceWalks& v, const WalkRates& rates) {
    static_assert(walk::VOICE_WALKS >= 24);
    unsigned left = 0;
    for (std::size_t g = 0; g < 3; ++g)
        if (!step8(&v.walk[8 * g], _mm256_loadu_ps(&rates.scaled[8 * g]), &v.out[8 * g])) left |= 1u << g;
    _mm256_zeroupper();
    return left;
}

}  // namespace

void Walk::fit() {
    const auto [p0, p1, p2, p3] = points;
    const auto [d0, d1, d2] = durations;
    const float m1 = (p2 - p0) * d1 / (d0 + d1);
    const float m2 = (p3 - p1) * d1 / (d1 + d2);
    coeffs[0] = p1 * WALK_GAIN;
    coeffs[1] = m1 * WALK_GAIN;
    coeffs[2] = (3.0f * (p2 - p1) - 2.0f * m1 - m2) * WALK_GAIN;
    coeffs[3] = (2.0f * (p1 - p2) + m1 + m2) * WALK_GAIN;
}

float Walk::start(std::uint64_t& gen) {
    for (float& p : points) p = point(gen);
    durations[1] = static_cast<float>(std::sqrt(walk::draw(gen) + 1.25));
    durations[0] = duration(gen);
    durations[2] = duration(gen);
    t = static_cast<float>((walk::draw(gen) + 1.0) * 0.5);
    fit();
    return value();
}

float Walk::step(std::uint64_t& gen, float advance) {
    t = t + advance / durations[1];
    bool shifted = false;
    while (t >= 1.0f) {
        t = (t - 1.0f) * durations[1] / durations[2];
        const float q = point(gen);
        const float e = duration(gen);
        points = {points[1], points[2], points[3], q};
        durations = {durations[1], durations[2], e};
        shifted = true;
    }
    if (shifted) fit();
    return value();
}

void VoiceWalks::step(const WalkRates& rates) {
    // A walk that does not reach the end of its segment draws nothing, so
    // the walks may go in groups of any size: the draws come in walk order.
    std::size_t i = 0;
    if (common::avx2_form()) {
        for (unsigned left = step_groups8(*this, rates); left != 0; left &= left - 1) {
            const auto g = static_cast<std::size_t>(std::countr_zero(left));
            for (std::size_t j = 8 * g; j < 8 * g + 8; ++j) out[j] = walk[j].step(gen, rates.scaled[j]);
        }
        i = 24;
    }
    for (; i + 4 <= walk::VOICE_WALKS; i += 4) {
        if (step4(&walk[i], _mm_loadu_ps(&rates.scaled[i]), &out[i])) continue;
        for (std::size_t j = i; j < i + 4; ++j) out[j] = walk[j].step(gen, rates.scaled[j]);
    }
    for (; i < walk::VOICE_WALKS; ++i) out[i] = walk[i].step(gen, rates.scaled[i]);
}

Curve VoiceWalks::apply(const Curve& curve, const WalkDepths& depths, int which) const {
    Curve walked = curve;
    const std::size_t w = walk::CURVE_WALKS_AT[which == 0 ? 0 : 1];
    for (std::size_t k = 0; k < 7; ++k) {
        if (depths.seg[k] != 0.0f) walked.weights[k] = curve.weights[k] * std::exp(depths.seg[k] * out[w + k]);
    }
    for (std::size_t j = 0; j < 8; ++j) {
        if (depths.y[j] != 0.0f) {
            const float h = curve.heights[j] + depths.y[j] * out[w + walk::HEIGHT_WALKS_AT + j];
            walked.heights[j] = h < -1.0f ? -1.0f : (h > 1.0f ? 1.0f : h);
        }
    }
    return walked;
}

namespace {

// exp of eight floats, the same bits as std::exp of each: the table-driven
// form libm takes where the processor has AVX2 and FMA (x / ln2 split into
// k/32 + r, 2^(k/32) from a table, 2^(r/32) from a cubic, all in doubles,
// rounded to float once), four lanes per 256-bit vector. Lanes outside
// |x| < 88 (the ends of the float range, infinities and NaN) go to std::exp.
// Checked against std::exp for every float with |x| < 88.

// 2^(i/32) as doubles, less i/32 in the exponent field (added back from k).
alignas(32) constexpr std::array<std::uint64_t, 32> EXP_TABLE{
    0x3ff0000000000000ull, 0x3fefd9b0d3158574ull, 0x3fefb5586cf9890full, 0x3fef9301d0125b51ull,
    0x3fef72b83c7d517bull, 0x3fef54873168b9aaull, 0x3fef387a6e756238ull, 0x3fef1e9df51fdee1ull,
    0x3fef06fe0a31b715ull, 0x3feef1a7373aa9cbull, 0x3feedea64c123422ull, 0x3feece086061892dull,
    0x3feebfdad5362a27ull, 0x3feeb42b569d4f82ull, 0x3feeab07dd485429ull, 0x3feea47eb03a5585ull,
    0x3feea09e667f3bcdull, 0x3fee9f75e8ec5f74ull, 0x3feea11473eb0187ull, 0x3feea589994cce13ull,
    0x3feeace5422aa0dbull, 0x3feeb737b0cdc5e5ull, 0x3feec49182a3f090ull, 0x3feed503b23e255dull,
    0x3feee89f995ad3adull, 0x3feeff76f2fb5e47ull, 0x3fef199bdd85529cull, 0x3fef3720dcef9069ull,
    0x3fef5818dcfba487ull, 0x3fef7c97337b9b5full, 0x3fefa4afa2a490daull, 0x3fefd0765b6e4540ull,
};

__attribute__((target("avx2,fma"))) void exp8_fma(const float* x, float* out) {
    constexpr double SCALE = 0x1.71547652b82fep+0 * 32.0;  // 32 / ln 2
    constexpr double SHIFT = 0x1.8p+52;                      // rounds to whole numbers when added
    constexpr double C0 = 0x1.c6af84b912394p-5 / 32.0 / 32.0 / 32.0, C1 = 0x1.ebfce50fac4f3p-3 / 32.0 / 32.0,
                     C2 = 0x1.62e42ff0c52d6p-1 / 32.0;
    const __m256 given = _mm256_loadu_ps(x);
    const __m256 magnitude = _mm256_and_ps(given, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    const auto outside = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(88.0f), _CMP_NLT_UQ)));
    for (int h = 0; h < 2; ++h) {
        const __m256d xd = _mm256_cvtps_pd(h == 0 ? _mm256_castps256_ps128(given) : _mm256_extractf128_ps(given, 1));
        const __m256d z = _mm256_mul_pd(_mm256_set1_pd(SCALE), xd);
        const __m256d shifted = _mm256_add_pd(z, _mm256_set1_pd(SHIFT));
        const __m256i k = _mm256_castpd_si256(shifted);
        const __m256d r = _mm256_sub_pd(z, _mm256_sub_pd(shifted, _mm256_set1_pd(SHIFT)));
        const __m256i at = _mm256_and_si256(k, _mm256_set1_epi64x(31));
        const __m256i t = _mm256_add_epi64(
            _mm256_i64gather_epi64(reinterpret_cast<const long long*>(EXP_TABLE.data()), at, 8), _mm256_slli_epi64(k, 47));
        const __m256d c = _mm256_fmadd_pd(_mm256_set1_pd(C0), r, _mm256_set1_pd(C1));
        __m256d y = _mm256_fmadd_pd(_mm256_set1_pd(C2), r, _mm256_set1_pd(1.0));
        y = _mm256_mul_pd(_mm256_fmadd_pd(c, _mm256_mul_pd(r, r), y), _mm256_castsi256_pd(t));
        _mm_storeu_ps(out + 4 * h, _mm256_cvtpd_ps(y));
    }
    for (unsigned bits = outside; bits != 0; bits &= bits - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(bits));
        out[j] = std::exp(x[j]);
    }
}

}  // namespace

void walk::exp8(std::span<const float, 8> x, std::span<float, 8> out) {
    if (common::avx2_form()) {
        exp8_fma(x.data(), out.data());
    } else {
        for (std::size_t j = 0; j < 8; ++j) out[j] = std::exp(x[j]);
    }
}

namespace {

// Walk outputs `from` .. `from + 7` moving the heights of `curve` by their
// depths, clamped to -1..1, into `heights`; where a depth is 0 the drawn
// height stays (a NaN depth moves it, as in apply).
void walk_heights(const Curve& curve, const WalkDepths& depths, const float* from, std::array<float, 8>& heights) {
    const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
    for (std::size_t h = 0; h < 8; h += 4) {
        const __m128 drawn = _mm_loadu_ps(&curve.heights[h]), depth = _mm_loadu_ps(&depths.y[h]);
        const __m128 moved = _mm_add_ps(drawn, _mm_mul_ps(depth, _mm_loadu_ps(from + h)));
        // moved < -1 ? -1 : (moved > 1 ? 1 : moved), a NaN staying NaN.
        const __m128 below = _mm_cmplt_ps(moved, lo), above = _mm_cmpgt_ps(moved, hi);
        __m128 clamped = _mm_or_ps(_mm_and_ps(above, hi), _mm_andnot_ps(above, moved));
        clamped = _mm_or_ps(_mm_and_ps(below, lo), _mm_andnot_ps(below, clamped));
        const __m128 walks = _mm_cmpneq_ps(depth, _mm_setzero_ps());
        _mm_storeu_ps(&heights[h], _mm_or_ps(_mm_and_ps(walks, clamped), _mm_andnot_ps(walks, drawn)));
    }
}

}  // namespace

void VoiceWalks::apply(const Curve& a, const Curve& b, const WalkDepths& depth_a, const WalkDepths& depth_b,
                       bool closed, CurvePair& pair) const {
    const auto count = static_cast<std::size_t>(pair.points) + 1;
    alignas(32) std::array<float, 8> xa{}, xb{}, ea, eb;
    for (std::size_t k = 0; k < 7; ++k) {
        xa[k] = depth_a.seg[k] * out[walk::CURVE_WALKS_AT[0] + k];
        xb[k] = depth_b.seg[k] * out[walk::CURVE_WALKS_AT[1] + k];
    }
    walk::exp8(xa, ea);
    walk::exp8(xb, eb);
    for (std::size_t k = 0; k < count; ++k) {
        if (depth_a.seg[k] != 0.0f) pair.weights_a[k] = a.weights[k] * ea[k];
        if (depth_b.seg[k] != 0.0f) pair.weights_b[k] = b.weights[k] * eb[k];
    }
    walk_heights(a, depth_a, &out[walk::CURVE_WALKS_AT[0] + walk::HEIGHT_WALKS_AT], pair.heights_a);
    walk_heights(b, depth_b, &out[walk::CURVE_WALKS_AT[1] + walk::HEIGHT_WALKS_AT], pair.heights_b);
    if (closed) {
        pair.heights_a[7] = pair.heights_a[0];
        pair.heights_b[7] = pair.heights_b[0];
    }
}

void DriftWalks::step(float advance) {
    static_assert(walk::DRIFT_WALKS % 4 == 0);
    if (common::avx2_form() && step8_drift(*this, advance)) return;
    for (std::size_t i = 0; i < walk::DRIFT_WALKS; i += 4) {
        if (step4(&walk[i], _mm_set1_ps(advance), &out[i])) continue;
        for (std::size_t j = i; j < i + 4; ++j) out[j] = walk[j].step(gen, advance);
    }
}

WalkRates::WalkRates()
    : rate(std::numeric_limits<float>::quiet_NaN()), dt(std::numeric_limits<float>::quiet_NaN()) {
    base.fill(1.0f);
    set(1, 1.0f, 64.0f / 48000.0f);
}

void WalkRates::set(std::uint64_t new_seed, float new_rate, float new_dt) {
    if (new_seed == seed && new_rate == rate && new_dt == dt) return;
    if (new_seed != seed || rate != rate) {
        for (std::size_t i = 0; i < walk::VOICE_WALKS; ++i) {
            const float octaves = spread * static_cast<float>(2 * static_cast<int>(i) - 29) / 60.0f;
            base[i] = std::exp2(octaves);
        }
        std::uint64_t g = walk::mix(new_seed ^ walk::SHUFFLE_SALT);
        for (std::size_t i = walk::VOICE_WALKS - 1; i >= 1; --i) {
            walk::advance(g);
            const std::size_t j = static_cast<std::size_t>((g * walk::XORSHIFT_STAR) % (i + 1));
            std::swap(base[i], base[j]);
        }
    }
    seed = new_seed;
    rate = new_rate;
    dt = new_dt;
    // A rate that is not a number moves nothing, like a negative one.
    const float a = (new_rate > 0.0f ? new_rate : 0.0f) * new_dt;
    for (std::size_t i = 0; i < walk::VOICE_WALKS; ++i) scaled[i] = base[i] * a;
    drift = a;
}

}  // namespace quorlander_engine
