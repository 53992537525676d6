#include "engine/walk.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include <immintrin.h>

#include "common/form.hpp"
#include "engine/walk_forms.hpp"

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
        for (unsigned left = walk_forms::step_groups_avx2(*this, rates); left != 0; left &= left - 1) {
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
        if (depths.seg[k] != 0.0f)
            walked.weights[k] = curve.weights[k] * std::exp(depths.seg[k] * out[w + k]);
    }
    for (std::size_t j = 0; j < 8; ++j) {
        if (depths.y[j] != 0.0f) {
            const float h = curve.heights[j] + depths.y[j] * out[w + walk::HEIGHT_WALKS_AT + j];
            walked.heights[j] = h < -1.0f ? -1.0f : (h > 1.0f ? 1.0f : h);
        }
    }
    return walked;
}

void walk::exp8(std::span<const float, 8> x, std::span<float, 8> out) {
    if (common::avx2_form()) {
        walk_forms::exp8_avx2(x.data(), out.data());
    } else {
        for (std::size_t j = 0; j < 8; ++j) out[j] = std::exp(x[j]);
    }
}

namespace {

// Walk outputs `from` .. `from + 7` moving the heights of `curve` by their
// depths, clamped to -1..1, into `heights`; where a depth is 0 the drawn
// height stays (a NaN depth moves it, as in apply).
void walk_heights(const Curve& curve, const WalkDepths& depths, const float* from,
                  std::array<float, 8>& heights) {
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
    if (common::avx2_form() && walk_forms::step_drift_avx2(*this, advance)) return;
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
