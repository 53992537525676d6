#include "engine/osc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "common/numeric.hpp"
#include "osc_forms.hpp"

namespace engine = quorlander_engine;
using engine::Curve;
using engine::LaneParams;
using engine::Oscillator;
using engine::SegmentShape;

namespace {

template <std::size_t K>
double poly(const std::array<float, K>& c, double f) {
    double y = 0.0;
    for (std::size_t k = K; k-- > 0;) y = y * f + c[k];
    return y;
}

template <std::size_t K>
double poly_slope(const std::array<float, K>& c, double f) {
    double y = 0.0;
    for (std::size_t k = K; k-- > 1;) y = y * f + c[k] * static_cast<double>(k);
    return y;
}

// The cubic B-spline kernel (support -2..2, area 1).
double bspline(double x) {
    const double a = std::fabs(x);
    if (a >= 2.0) return 0.0;
    if (a >= 1.0) return (2.0 - a) * (2.0 - a) * (2.0 - a) / 6.0;
    return (3.0 * a * a * a - 6.0 * a * a + 4.0) / 6.0;
}

// Composite Simpson rule.
double integrate(const std::function<double(double)>& f, double a, double b, int steps = 400) {
    if (b <= a) return 0.0;
    const double h = (b - a) / steps;
    double s = f(a) + f(b);
    for (int i = 1; i < steps; ++i) s += f(a + i * h) * (i % 2 ? 4.0 : 2.0);
    return s * h / 3.0;
}

// Integral of the kernel up to x, piece by piece (each piece is a cubic, so
// Simpson is exact on it).
double smoothed_step(double x) {
    double s = 0.0;
    for (double lo = -2.0; lo < 2.0 && lo < x; lo += 1.0)
        s += integrate(bspline, lo, std::min(x, lo + 1.0), 2);
    return s;
}

double smoothed_ramp(double x) { return integrate(smoothed_step, -2.0, x, 2000); }

// The kernel applied to a parabola t^2 / 2 that starts at 0, at x, piece by
// piece between the kernel's joints and the parabola's start.
double smoothed_parabola(double x) {
    const auto f = [x](double tau) {
        const double u = x - tau;
        return u > 0.0 ? bspline(tau) * u * u / 2.0 : 0.0;
    };
    std::vector<double> cuts = {-2.0, -1.0, 0.0, 1.0, 2.0};
    if (x > -2.0 && x < 2.0) cuts.push_back(x);
    std::sort(cuts.begin(), cuts.end());
    double s = 0.0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) s += integrate(f, cuts[i], cuts[i + 1], 64);
    return s;
}

// A bright curve: seven segments of every shape with steps, corners and
// bends at every boundary.
Curve bright_curve() {
    Curve c;
    c.heights = {-0.9f, 0.8f, -0.6f, 0.95f, -0.3f, 0.5f, -0.8f, 0.7f};
    c.weights = {1.0f, 0.6f, 1.3f, 0.8f, 1.0f, 0.7f, 1.1f};
    c.shapes = {SegmentShape::Linear, SegmentShape::Sine,   SegmentShape::Step, SegmentShape::Smooth,
                SegmentShape::Cosine, SegmentShape::Linear, SegmentShape::Sine};
    return c;
}

// A second curve to morph towards: other widths, one point moved, the first
// segment of the given shape.
Curve morph_target(SegmentShape first) {
    Curve c = bright_curve();
    c.weights = {0.2f, 1.0f, 0.4f, 1.0f, 0.3f, 1.0f, 0.5f};
    c.heights[2] = 0.4f;
    c.shapes[0] = first;
    return c;
}

LaneParams lane(const Curve& c, std::uint64_t points, std::uint32_t inc, float morph = 0.0f,
                const Curve* b = nullptr) {
    LaneParams p;
    p.compute(c, b ? *b : c, points, inc, morph);
    return p;
}

std::uint32_t increment_for(double hz, double sr) {
    return static_cast<std::uint32_t>(hz / sr * 4294967296.0);
}

// Renders like the synthesizer: a set of the same parameters every 64 samples.
std::vector<float> render(const LaneParams& p, std::uint32_t inc, std::size_t count,
                          std::uint32_t phase = 0) {
    Oscillator o(p, phase);
    std::vector<float> out(count, 0.0f);
    for (std::size_t i = 0; i < count; i += 64) {
        o.set(p, 64);
        o.render(inc, std::span<float>(out).subspan(i, std::min<std::size_t>(64, count - i)));
    }
    return out;
}

// The same curve sampled plainly, delayed like the oscillator: what it
// would play without its boundary corrections.
std::vector<float> render_plain(const LaneParams& p, std::uint32_t inc, std::size_t count) {
    std::vector<float> out(count, 0.0f);
    std::uint32_t phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i + 2;
        phase += inc;
        if (at < count) out[at] = p.eval(phase) - p.mean;
    }
    out[0] = out[1] = p.eval(0) - p.mean;
    return out;
}

// Magnitude spectrum (bins 0 .. last) of a Blackman-Harris windowed stretch.
std::vector<double> spectrum(const std::vector<float>& x, std::size_t from, std::size_t n, std::size_t last) {
    std::vector<double> win(n);
    std::vector<std::complex<double>> turn(n);
    const double two_pi = 2.0 * M_PI;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = two_pi * i / n;
        win[i] = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        turn[i] = std::polar(1.0, -t);
    }
    std::vector<double> mag(last + 1);
    for (std::size_t k = 0; k <= last; ++k) {
        std::complex<double> s = 0.0;
        std::size_t idx = 0;
        for (std::size_t i = 0; i < n; ++i) {
            s += win[i] * x[from + i] * turn[idx];
            idx += k;
            if (idx >= n) idx -= n;
        }
        mag[k] = std::abs(s);
    }
    return mag;
}

double db(double x) { return 20.0 * std::log10(x); }

}  // namespace

TEST(CorrectionTables, StepAndRampResidualsFollowFromTheCubicBSpline) {
    // The crossing lies F samples before sample n; tap i = -2..1 is sample
    // n + i, at distance i + F after the crossing. A naive sample after the
    // crossing already holds the full step (or ramp).
    for (int s = 0; s <= 16; ++s) {
        const double f = s / 16.0;
        for (int tap = 0; tap < 4; ++tap) {
            const double x = tap - 2 + f;
            const bool after = tap >= 2;  // samples n and n + 1
            const double naive_step = after ? 1.0 : 0.0;
            const double naive_ramp = after ? x : 0.0;
            EXPECT_NEAR(poly(engine::osc::STEP_RESIDUAL[tap], f), smoothed_step(x) - naive_step, 1e-7)
                << "tap " << tap << " F " << f;
            EXPECT_NEAR(poly(engine::osc::RAMP_RESIDUAL[tap], f), smoothed_ramp(x) - naive_ramp, 1e-7)
                << "tap " << tap << " F " << f;
        }
    }
    // The curvature residual: the smoothed parabola less the plain one, less a
    // sixth of the smoothed step. Smoothing lifts a parabola by a sixth of its
    // curvature for good; taking that off lets the residual die out after
    // the taps instead of running on.
    for (int s = 0; s <= 16; ++s) {
        const double f = s / 16.0;
        for (int tap = 0; tap < 4; ++tap) {
            const double x = tap - 2 + f;
            const double naive = tap >= 2 ? x * x / 2.0 : 0.0;
            EXPECT_NEAR(poly(engine::osc::CURVE_RESIDUAL[tap], f),
                        smoothed_parabola(x) - naive - smoothed_step(x) / 6.0, 1e-7)
                << "tap " << tap << " F " << f;
        }
    }
    // The ramp residual is the integral of the step residual.
    for (int tap = 0; tap < 4; ++tap) {
        for (std::size_t k = 0; k < 5; ++k) {
            EXPECT_NEAR(engine::osc::RAMP_RESIDUAL[tap][k + 1] * (k + 1.0),
                        engine::osc::STEP_RESIDUAL[tap][k], 1e-7);
        }
    }
}

TEST(CorrectionTables, EveryResidualIsContinuousAsTheCrossingMovesBySamples) {
    // F = 1 at tap i is the same crossing as F = 0 at tap i + 1 one sample
    // earlier; only the value step itself jumps there, by the step, at the
    // tap whose naive sample flips (n - 1 at F = 1 against n at F = 0), and
    // for the ramp its slope. Otherwise value and slope of each residual
    // join, and nothing reaches outside the four taps.
    auto check = [](const auto& table, const char* name, double value_jump, double slope_jump) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(poly(table[0], 0.0), 0.0, 1e-9);
        EXPECT_NEAR(poly_slope(table[0], 0.0), 0.0, 1e-9);
        for (int tap = 0; tap < 3; ++tap) {
            const double flip = tap == 1 ? 1.0 : 0.0;
            EXPECT_NEAR(poly(table[tap], 1.0), poly(table[tap + 1], 0.0) + flip * value_jump, 1e-7) << tap;
            EXPECT_NEAR(poly_slope(table[tap], 1.0), poly_slope(table[tap + 1], 0.0) + flip * slope_jump,
                        1e-7)
                << tap;
        }
        EXPECT_NEAR(poly(table[3], 1.0), 0.0, 1e-7);
        EXPECT_NEAR(poly_slope(table[3], 1.0), 0.0, 1e-7);
    };
    check(engine::osc::STEP_RESIDUAL, "step", 1.0, 0.0);
    check(engine::osc::RAMP_RESIDUAL, "ramp", 0.0, 1.0);
    check(engine::osc::CURVE_RESIDUAL, "curvature", 0.0, 0.0);

    // The step corrections put back exactly the DC that plain sampling of a
    // step misplaces: their sum over the taps is F - 1/2.
    for (int s = 0; s <= 8; ++s) {
        const double f = s / 8.0;
        double sum = 0.0;
        for (const auto& row : engine::osc::STEP_RESIDUAL) sum += poly(row, f);
        EXPECT_NEAR(sum, f - 0.5, 1e-7);
    }

    // The four taps of one crossing, as the oscillator adds them.
    const auto c = engine::osc::corrections(0.25f, 2.0f, 0.5f, -4.0f);
    for (int tap = 0; tap < 4; ++tap) {
        const double want = 2.0 * poly(engine::osc::STEP_RESIDUAL[tap], 0.25) +
                            0.5 * poly(engine::osc::RAMP_RESIDUAL[tap], 0.25) -
                            4.0 * poly(engine::osc::CURVE_RESIDUAL[tap], 0.25);
        EXPECT_NEAR(c[tap], want, 1e-6);
    }
}

TEST(Oscillator, FirstTwoSamplesAreTheStartValueAndRenderAdds) {
    const Curve c = bright_curve();
    const std::uint32_t inc = increment_for(220.0, 48000.0);
    const LaneParams p = lane(c, 6, inc);
    const std::uint32_t start = 0x5000'0000u;
    Oscillator o(p, start);
    std::vector<float> out(8, 0.25f);
    o.set(p, 64);
    o.render(inc, out);
    const float x0 = p.eval(start) - p.mean;
    EXPECT_FLOAT_EQ(out[0], 0.25f + x0);
    EXPECT_FLOAT_EQ(out[1], 0.25f + x0);
    // From then on the delayed naive value (no boundary near the start),
    // less the small DC that the corrections bring in at this pitch.
    EXPECT_NEAR(out[2], 0.25f + p.eval(start + inc) - p.mean, 1e-4);
    EXPECT_NEAR(out[3], 0.25f + p.eval(start + 2 * inc) - p.mean, 1e-4);

    Oscillator idle;  // what a fresh voice slot holds
    std::vector<float> silent(64, 0.0f);
    idle.render(1000000, silent);
    for (float v : silent) EXPECT_EQ(v, 0.0f);
}

TEST(Oscillator, CorrectionsRejectAliasingAndRemoveTheMean) {
    using S = SegmentShape;
    struct Case {
        const char* name;
        std::array<S, 7> shapes;
        bool check_aliases;
    };
    // Seven segments over one period of 9.6 samples: every boundary a step,
    // a corner or both. The last curve packs tight bends (Smooth and Sine
    // segments about 1.4 samples wide) that the four taps cannot fully
    // separate; it is checked for its mean only.
    const Case cases[] = {
        {"steps and corners", {S::Linear, S::Step, S::Linear, S::Step, S::Linear, S::Linear, S::Step}, true},
        {"steps, corners and bends",
         {S::Linear, S::Step, S::Sine, S::Step, S::Linear, S::Cosine, S::Step},
         true},
        {"tight bends", {S::Linear, S::Sine, S::Step, S::Smooth, S::Cosine, S::Linear, S::Sine}, false},
    };
    const double sr = 48000.0;
    const std::uint32_t inc = increment_for(5000.0, sr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Curve curve = bright_curve();
        curve.shapes = c.shapes;
        const LaneParams p = lane(curve, 6, inc);
        ASSERT_EQ(p.n, 7u);
        const std::size_t count = 48000;
        const auto with = render(p, inc, count);

        // 48000 samples hold 5000 cycles; skip the two samples of delay.
        double sum = 0.0;
        for (std::size_t i = 2; i < count; ++i) {
            ASSERT_TRUE(std::isfinite(with[i]));
            sum += with[i];
        }
        EXPECT_LT(std::fabs(sum / (count - 2)), 1e-4);
        if (!c.check_aliases) continue;

        // 4800 samples hold 500 cycles; bins are 10 Hz apart, harmonics every 500 bins.
        const auto without = render_plain(p, inc, count);
        const std::size_t n = 4800;
        const std::size_t last = 1999;  // below 20 kHz
        const auto spec_with = spectrum(with, 960, n, last);
        const auto spec_without = spectrum(without, 960, n, last);
        auto strongest_alias = [&](const std::vector<double>& s) {
            double peak = 0.0;
            for (std::size_t k = 0; k <= last; ++k) {
                const std::size_t off = k % 500;
                if (off <= 8 || off >= 492) continue;  // main lobes of DC and the harmonics
                peak = std::max(peak, s[k]);
            }
            return peak;
        };
        const double alias_with = strongest_alias(spec_with);
        const double alias_without = strongest_alias(spec_without);
        EXPECT_LE(db(alias_with), db(alias_without) - 20.0)
            << "with " << db(alias_with) << " dB, without " << db(alias_without) << " dB";
        // The fundamental stays where it was: the smoothing is gentle in band.
        EXPECT_NEAR(db(spec_with[500]), db(spec_without[500]), 1.0);
    }
}

TEST(Oscillator, SawtoothWrapCarriesTheWholeStep) {
    // One straight segment from -1 to +1: a single value jump of -2 at the wrap.
    Curve c;
    c.heights[0] = -1.0f;
    c.heights[7] = 1.0f;
    const std::uint32_t inc = increment_for(1000.0, 48000.0);
    const LaneParams p = lane(c, 0, inc);
    ASSERT_EQ(p.n, 1u);
    EXPECT_FLOAT_EQ(p.value_jump[0], -2.0f);
    EXPECT_NEAR(p.mean, 0.0f, 1e-7);
    const auto out = render(p, inc, 4800);
    const auto plain = render_plain(p, inc, 4800);
    // Away from the wraps the output is the plain ramp; next to each wrap the
    // difference is the step residual, and it adds up to the DC that plain
    // sampling misplaces: the average stays 0.
    // 48 samples per cycle; 99 whole cycles after the two samples of delay.
    double sum = 0.0;
    double peak_diff = 0.0;
    const std::size_t cycles = 48 * 99;
    for (std::size_t i = 2; i < 2 + cycles; ++i) {
        sum += out[i];
        peak_diff = std::max(peak_diff, std::fabs(static_cast<double>(out[i]) - plain[i]));
    }
    EXPECT_LT(std::fabs(sum / cycles), 1e-4);
    EXPECT_GT(peak_diff, 0.5);   // the wrap is softened by about half the step
    EXPECT_LT(peak_diff, 1.05);  // but never more than that
}

TEST(Oscillator, SegmentCountChangeSwitchesAtTheBlockBoundary) {
    const std::uint32_t inc = increment_for(100.0, 48000.0);
    const Curve c = bright_curve();
    const LaneParams seven = lane(c, 6, inc);
    const LaneParams two = lane(c, 1, inc);
    ASSERT_EQ(two.n, 2u);
    // Start late in the cycle, in the seventh segment.
    const std::uint32_t phase = seven.start[6] + 1000;
    Oscillator o(seven, phase);
    EXPECT_EQ(o.segment, 6u);
    o.set(two, 64);
    EXPECT_EQ(o.segment, 1u);  // clamped into the new count
    EXPECT_EQ(o.from(), two);  // no interpolation across the change
    std::vector<float> out(16, 0.0f);
    o.render(inc, out);
    for (std::size_t i = 2; i < out.size(); ++i) {
        const std::uint32_t at = phase + static_cast<std::uint32_t>(i - 1) * inc;
        EXPECT_NEAR(out[i], two.eval(at) - two.mean, 1e-5) << i;
    }
}

TEST(Oscillator, HalfCyclePerSampleHandlesEveryCrossing) {
    // At the highest increment a seven-segment curve crosses several
    // boundaries within one sample; each must be taken, so that the
    // segment index keeps up with the phase.
    const std::uint32_t inc = 0x8000'0000u;
    const LaneParams p = lane(bright_curve(), 6, inc - 12345);
    Oscillator o(p, 12345);
    std::vector<float> out(64);
    double sum = 0.0;
    int samples = 0;
    for (int block = 0; block < 200; ++block) {
        std::fill(out.begin(), out.end(), 0.0f);
        o.set(p, 64);
        o.render(inc - 12345 * (block % 3), out);
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_LT(std::fabs(v), 8.0f);
            sum += v;
            ++samples;
        }
        ASSERT_GE(o.phase, 0);
        ASSERT_LT(o.phase, std::int64_t{1} << 32);
        std::uint64_t expect = 0;
        for (std::uint64_t k = 1; k < p.n; ++k) expect += p.start[k] <= o.phase ? 1 : 0;
        ASSERT_EQ(o.segment, expect) << "block " << block;
    }
    EXPECT_LT(std::fabs(sum / samples), 2e-3);
}

TEST(Oscillator, BoundariesGlideAcrossTheBlock) {
    // Morphing between two curves block by block: the segment starts move
    // by integer steps and reach the target at the block's end.
    const std::uint32_t inc = increment_for(300.0, 48000.0);
    Curve a = bright_curve();
    Curve b = bright_curve();
    b.weights = {0.2f, 1.0f, 0.4f, 1.0f, 0.3f, 1.0f, 0.5f};
    const LaneParams pa = lane(a, 6, inc);
    const LaneParams pb = lane(a, 6, inc, 1.0f, &b);
    Oscillator o(pa, 0);
    o.set(pb, 64);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(o.bounds[k], std::int64_t{pa.start[k]} * 65536);
        EXPECT_EQ(o.bound_steps[k], (std::int64_t{pb.start[k]} - pa.start[k]) * 65536 / 64);
        const std::int64_t end = (o.bounds[k] + o.bound_steps[k] * 64) >> 16;
        EXPECT_LE(std::llabs(end - std::int64_t{pb.start[k]}), 1);
    }
    std::vector<float> out(64, 0.0f);
    o.render(inc, out);
    EXPECT_EQ(o.elapsed, 64);
    o.render(inc, out);  // past the block's end it rests on the target
    EXPECT_EQ(o.elapsed, 64);
    o.set(pb, 0);  // a length of 0 counts as 1
    EXPECT_EQ(o.span, 1);
    EXPECT_EQ(o.from(), pb);
}

TEST(Oscillator, BoundStepsTruncateTowardZeroForEveryBlockLength) {
    // Starts moving up and down by amounts from one phase unit to nearly a
    // whole period: each step is the change over the block length in 16.16
    // fixed point, truncated toward zero (never rounded down for falling
    // bounds), for power-of-two lengths and others alike.
    LaneParams from, to;
    from.n = to.n = 7;
    from.start = {0u, 1u, 1000u, 0x7FFFFFFFu, 0x80000001u, 0xFFFFFF00u, 0xFFFFFFFEu};
    to.start = {0u, 0u, 1063u, 0x80000000u, 5u, 0xFFFFFFFFu, 3u};
    for (const std::int64_t length : {1, 2, 3, 48, 64, 128, 4096}) {
        for (const bool rising : {true, false}) {
            const LaneParams& a = rising ? from : to;
            const LaneParams& b = rising ? to : from;
            Oscillator o(a, 0);
            o.set(b, length);
            for (std::size_t k = 0; k < 7; ++k) {
                const std::int64_t change = (std::int64_t{b.start[k]} - std::int64_t{a.start[k]}) * 65536;
                EXPECT_EQ(o.bounds[k], std::int64_t{a.start[k]} * 65536) << length << " slot " << k;
                EXPECT_EQ(o.bound_steps[k], change / length)
                    << length << " slot " << k << " rising " << rising;
            }
        }
    }
}

TEST(Oscillator, LanesSetTogetherMatchTheirOwnSets) {
    // set_next_lanes and follow over a chosen set of lanes leave every lane
    // as its own set_next or set_next_as would, the others untouched: for
    // power-of-two lengths and others, with segment counts that change.
    LaneParams base;
    base.n = 7;
    base.start = {0u, 1u, 1000u, 0x7FFFFFFFu, 0x80000001u, 0xFFFFFF00u, 0xFFFFFFFEu};
    const auto same = [](const Oscillator& a, const Oscillator& b) {
        return a.lane_params == b.lane_params && a.target == b.target && a.bounds == b.bounds &&
               a.bound_steps == b.bound_steps && a.span == b.span && a.elapsed == b.elapsed &&
               a.segment == b.segment && a.anchored == b.anchored;
    };
    for (const std::int64_t length : {0, 1, 48, 64}) {
        std::array<Oscillator, 8> lanes;
        for (std::size_t j = 0; j < 8; ++j) {
            LaneParams from = base, to = base;
            for (std::size_t k = 1; k < 7; ++k)
                to.start[k] = base.start[k] ^ static_cast<std::uint32_t>(j * 7919u * k);
            std::sort(to.start.begin(), to.start.end());
            to.n = j % 3 == 0 ? 4 : 7;
            lanes[j] = Oscillator(from, static_cast<std::uint32_t>(j) << 28);
            lanes[j].segment = 5;
            lanes[j].next() = to;
        }
        const unsigned which = 0b10110101u;
        std::array<Oscillator, 8> alone = lanes;
        Oscillator::set_next_lanes(lanes.data(), which, length);
        for (std::size_t j = 0; j < 8; ++j) {
            if ((which >> j & 1) != 0) alone[j].set_next(length);
            EXPECT_TRUE(same(lanes[j], alone[j])) << "length " << length << " lane " << j;
        }
        for (const bool count_changes : {false, true}) {
            std::array<Oscillator, 8> followers = alone, each = alone;
            const unsigned led = 0b11111110u & ~which;
            Oscillator::follow(followers.data(), led, alone[0], count_changes, length);
            for (std::size_t j = 0; j < 8; ++j) {
                if ((led >> j & 1) != 0) each[j].set_next_as(alone[0], count_changes, length);
                EXPECT_TRUE(same(followers[j], each[j])) << "length " << length << " lane " << j;
            }
        }
    }
}

TEST(Oscillator, FourLanesSideBySideMatchOneByOneBitForBit) {
    // Lanes of different curves, segment counts, phases and pitches (up to
    // half a cycle per sample), re-targeted every block as the morph moves.
    Curve a = bright_curve();
    Curve b = bright_curve();
    b.weights = {0.2f, 1.0f, 0.4f, 1.0f, 0.3f, 1.0f, 0.5f};
    b.heights[2] = 0.4f;
    const std::array<std::uint64_t, 4> points = {6, 3, 0, 6};
    const std::array<std::uint32_t, 4> incs = {increment_for(220.0, 48000.0), increment_for(3000.0, 48000.0),
                                               0x8000'0000u, increment_for(11000.0, 48000.0)};
    for (const common::Form form : test_support::available_forms())
        for (std::int64_t block_length : {64, 48}) {
            SCOPED_TRACE(test_support::form_name(form));
            SCOPED_TRACE(block_length);
            const test_support::PinnedForm pinned(form);
            std::array<Oscillator, 4> quad;
            std::array<Oscillator, 4> single;
            for (int j = 0; j < 4; ++j) {
                quad[j] = single[j] =
                    Oscillator(lane(a, points[j], incs[j], 0.1f * j, &b), 0x2000'0000u * j + 77);
            }
            std::vector<float> q(4 * 64), r(4 * 64), shared(64), shared_ref(64);
            for (int block = 0; block < 300; ++block) {
                std::fill(q.begin(), q.end(), 0.0f);
                std::fill(r.begin(), r.end(), 0.0f);
                const float morph = 0.5f + 0.5f * std::sin(block * 0.05f);
                for (int j = 0; j < 4; ++j) {
                    const LaneParams p = lane(a, points[j], incs[j], morph, &b);
                    quad[j].set(p, block_length);
                    single[j].set(p, block_length);
                }
                // A render call may cover part of a block or run past its end.
                const std::size_t len = block % 5 == 0 ? 64 : static_cast<std::size_t>(block_length);
                Oscillator::render_lanes(quad, incs, {&q[0], &q[64], &q[128], &q[192]}, len);
                for (int j = 0; j < 4; ++j) single[j].render(incs[j], std::span<float>(&r[64 * j], len));
                for (std::size_t i = 0; i < q.size(); ++i) {
                    ASSERT_TRUE(common::same_bits(q[i], r[i]))
                        << "block " << block << " lane " << i / 64 << " sample " << i % 64 << " " << q[i]
                        << " vs " << r[i];
                }
                for (int j = 0; j < 4; ++j) {
                    ASSERT_EQ(quad[j].phase, single[j].phase);
                    ASSERT_EQ(quad[j].segment, single[j].segment);
                    ASSERT_EQ(quad[j].acc, single[j].acc);
                }
            }
            // All four into one buffer: the lanes arrive in order, as when
            // rendered one after the other.
            std::fill(shared.begin(), shared.end(), 0.0f);
            std::fill(shared_ref.begin(), shared_ref.end(), 0.0f);
            Oscillator::render_lanes(quad, incs, {shared.data(), shared.data(), shared.data(), shared.data()},
                                     64);
            for (int j = 0; j < 4; ++j) single[j].render(incs[j], shared_ref);
            for (std::size_t i = 0; i < shared.size(); ++i)
                ASSERT_TRUE(common::same_bits(shared[i], shared_ref[i])) << i;
        }

    // Lanes set at different times cannot share a block position: they
    // render one by one, with the same results.
    std::array<Oscillator, 4> quad;
    std::array<Oscillator, 4> single;
    const LaneParams p = lane(a, 6, incs[0]);
    for (int j = 0; j < 4; ++j) {
        quad[j] = single[j] = Oscillator(p, 1000u * j);
        quad[j].set(p, 64);
        single[j].set(p, 64);
    }
    std::vector<float> q(4 * 64, 0.0f), r(4 * 64, 0.0f);
    quad[1].render(incs[0], std::span<float>(&q[64], 10));
    single[1].render(incs[0], std::span<float>(&r[64], 10));
    Oscillator::render_lanes(quad, {incs[0], incs[0], incs[0], incs[0]}, {&q[0], &q[64], &q[128], &q[192]},
                             64);
    for (int j = 0; j < 4; ++j) single[j].render(incs[0], std::span<float>(&r[64 * j], 64));
    for (std::size_t i = 0; i < q.size(); ++i) ASSERT_TRUE(common::same_bits(q[i], r[i])) << i;
}

// Eight lanes side by side against the same lanes rendered one by one, in
// every form: lanes of different curves, segment counts, phases and pitches
// (up to half a cycle per sample and hand-made starts that coincide, so that
// one sample crosses many boundaries), some lanes left out, block lengths of
// 64 and 48 and 1 with render calls that cover part of a block or run past
// its end, calls longer than a stretch, and all lanes into one buffer; and
// every lane on hand-made starts that run backwards, that sweep across the
// whole period from one block to the next (a boundary then runs ahead of the
// phase faster than the phase moves, and back over it), or that the phases
// of two lanes land on exactly, sample after sample. In the portable
// form the results are the same bit for bit; in the AVX2 form, where the
// lanes run side by side, phase, segment and block position move exactly
// alike and the samples agree within 1e-5 (of their size, where hand-made
// starts leave the curve's pieces far out of its range).
TEST(Oscillator, EightLanesSideBySideFollowTheirOwnRenders) {
    Curve a = bright_curve();
    const Curve b = morph_target(SegmentShape::Step);
    LaneParams coinciding = lane(a, 6, increment_for(500.0, 48000.0));
    coinciding.start = {0, 0, 0, 0, 0, 0, 0};
    LaneParams backwards = coinciding, low = coinciding, high = coinciding;
    backwards.start = {0, 3'000'000'000u, 1'000'000'000u, 2'000'000'000u, 500'000'000u, 4'000'000'000u, 100u};
    low.start = {0, 100'000'000u, 200'000'000u, 300'000'000u, 400'000'000u, 500'000'000u, 600'000'000u};
    high.start = {
        0, 3'900'000'000u, 4'000'000'000u, 4'100'000'000u, 4'150'000'000u, 4'200'000'000u, 4'250'000'000u};
    // Where the phases of lanes 2 and 6 (their starts and increments below) come to rest.
    LaneParams landed = coinciding;
    landed.start = {0, 0x3A00'0063u, 0x3E00'0063u, 0x7A00'0063u, 0xBA00'0063u, 0xBE00'0063u, 0xFA00'0063u};
    const std::array<std::uint64_t, 8> points = {6, 3, 0, 6, 6, 1, 5, 6};
    const std::array<std::uint32_t, 8> incs = {increment_for(55.0, 48000.0),
                                               increment_for(3000.0, 48000.0),
                                               0x8000'0000u,
                                               increment_for(11000.0, 48000.0),
                                               increment_for(880.0, 48000.0),
                                               increment_for(2000.0, 48000.0),
                                               0xC000'0000u,
                                               increment_for(220.0, 48000.0)};
    struct Case {
        const char* name;
        std::int64_t block;
        std::vector<std::size_t> calls;  // render call lengths within one block, in turn
        unsigned active;
        bool one_buffer;
        // Where set, every lane plays these in even blocks and `odd` in odd ones.
        const LaneParams* even = nullptr;
        const LaneParams* odd = nullptr;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"synth blocks", 64, {64}, 0xFF, false},
        {"lanes left out", 64, {64}, 0b1011'0110, false},
        {"block of 48, calls past its end", 48, {30, 34}, 0xFF, false},
        {"block of 1", 1, {5}, 0xFF, false},
        {"calls longer than a stretch", 200, {150, 50}, 0xFF, false},
        {"one buffer", 64, {17, 47}, 0xFF, true},
        {"starts running backwards", 64, {64}, 0xFF, false, &backwards, &backwards},
        {"boundaries sweeping the period", 64, {64}, 0xFF, false, &low, &high},
        {"sweeping, calls within groups and past the block's end", 48, {13, 22, 29}, 0xFF, false, &low, &high},
        {"phases landing on the boundaries", 64, {64}, 0xFF, false, &landed, &landed},
    };
    // clang-format on
    for (const common::Form form : test_support::available_forms())
        for (const Case& c : cases) {
            SCOPED_TRACE(test_support::form_name(form));
            SCOPED_TRACE(c.name);
            const test_support::PinnedForm pinned(form);
            const float tolerance = form == common::Form::Avx2 ? 1e-5f : 0.0f;
            const auto params = [&](std::size_t j, int block) {
                if (c.even != nullptr) return block % 2 == 0 ? *c.even : *c.odd;
                if (j == 6) return coinciding;
                const std::uint64_t p = block % 37 == 36 ? (points[j] + 3) % 7 : points[j];
                return lane(a, p, incs[j], 0.5f + 0.5f * std::sin(block * 0.09f + 0.3f * j), &b);
            };
            std::array<Oscillator, 8> side, single;
            for (std::size_t j = 0; j < 8; ++j)
                side[j] = single[j] = Oscillator(params(j, 0), 0x1F00'0000u * j + 99);
            for (int block = 0; block < 150; ++block) {
                for (std::size_t j = 0; j < 8; ++j) {
                    const LaneParams p = params(j, block);
                    side[j].set(p, c.block);
                    single[j].set(p, c.block);
                }
                for (const std::size_t len : c.calls) {
                    std::vector<float> x(8 * len, 0.25f), y(8 * len, 0.25f);
                    std::array<float*, 8> outs;
                    for (std::size_t j = 0; j < 8; ++j) outs[j] = c.one_buffer ? x.data() : &x[len * j];
                    Oscillator::render_eight(side, incs, outs, c.active, len);
                    for (std::size_t j = 0; j < 8; ++j)
                        if (c.active >> j & 1)
                            single[j].render(incs[j],
                                             std::span<float>(c.one_buffer ? y.data() : &y[len * j], len));
                    for (std::size_t i = 0; i < x.size(); ++i) {
                        if (tolerance == 0.0f) {
                            ASSERT_TRUE(common::same_bits(x[i], y[i])) << "block " << block << " at " << i;
                        } else {
                            // Eight lanes into one buffer add their differences.
                            const float size = c.even != nullptr ? std::max(1.0f, std::fabs(y[i])) : 1.0f;
                            ASSERT_NEAR(x[i], y[i], (c.one_buffer ? 8 * tolerance : tolerance) * size)
                                << "block " << block << " at " << i;
                        }
                    }
                    for (std::size_t j = 0; j < 8; ++j) {
                        ASSERT_EQ(side[j].phase, single[j].phase) << "block " << block << " lane " << j;
                        ASSERT_EQ(side[j].segment, single[j].segment) << "block " << block << " lane " << j;
                        ASSERT_EQ(side[j].elapsed, single[j].elapsed) << "block " << block << " lane " << j;
                        for (int t = 0; t < 4; ++t)
                            ASSERT_NEAR(osc_forms::taps(side[j])[t], osc_forms::taps(single[j])[t], tolerance)
                                << block;
                    }
                }
            }
        }
}

// Where render calls start and end does not change the output, in every
// form: the same lanes rendered in whole blocks, in calls of uneven lengths
// and sample by sample give the same bits, lane by lane and eight side by
// side, also where the calls run past the block's end.
TEST(Oscillator, CallLengthsDoNotChangeTheOutput) {
    Curve a = bright_curve();
    const Curve b = morph_target(SegmentShape::Step);
    const std::array<std::uint64_t, 8> points = {6, 3, 0, 6, 6, 1, 5, 6};
    const std::array<std::uint32_t, 8> incs = {
        increment_for(55.0, 48000.0),    increment_for(3000.0, 48000.0), 0x8000'0000u,
        increment_for(11000.0, 48000.0), increment_for(880.0, 48000.0),  increment_for(2000.0, 48000.0),
        increment_for(7000.0, 48000.0),  increment_for(220.0, 48000.0)};
    std::vector<std::size_t> by_sample(64, 1);
    const std::vector<std::vector<std::size_t>> splits = {{64}, {5, 27, 32}, {40, 24}, {39, 25}, by_sample};
    for (const common::Form form : test_support::available_forms())
        for (const bool eight : {false, true})
            for (const std::int64_t block : {64, 40}) {
                SCOPED_TRACE(test_support::form_name(form));
                SCOPED_TRACE(eight);
                SCOPED_TRACE(block);
                const test_support::PinnedForm pinned(form);
                std::vector<float> want;
                for (const auto& calls : splits) {
                    std::array<Oscillator, 8> osc;
                    for (std::size_t j = 0; j < 8; ++j)
                        osc[j] = Oscillator(lane(a, points[j], incs[j], 0.1f * j, &b), 0x1F00'0000u * j + 99);
                    std::vector<float> got;
                    for (int n = 0; n < 40; ++n) {
                        for (std::size_t j = 0; j < 8; ++j)
                            osc[j].set(
                                lane(a, points[j], incs[j], 0.5f + 0.5f * std::sin(n * 0.3f + 0.2f * j), &b),
                                block);
                        std::vector<float> out(8 * 64, 0.0f);
                        std::size_t at = 0;
                        for (const std::size_t len : calls) {
                            std::array<float*, 8> outs;
                            for (std::size_t j = 0; j < 8; ++j) outs[j] = &out[64 * j + at];
                            if (eight) {
                                Oscillator::render_eight(osc, incs, outs, 0xFF, len);
                            } else {
                                for (std::size_t j = 0; j < 8; ++j)
                                    osc[j].render(incs[j], std::span<float>(outs[j], len));
                            }
                            at += len;
                        }
                        got.insert(got.end(), out.begin(), out.end());
                    }
                    if (want.empty()) {
                        want = got;
                        continue;
                    }
                    for (std::size_t i = 0; i < got.size(); ++i)
                        ASSERT_TRUE(common::same_bits(got[i], want[i]))
                            << "calls of " << calls[0] << " ... at " << i;
                }
            }
}

namespace {

std::uint64_t fnv(std::uint64_t h, float x) {
    return (h ^ std::bit_cast<std::uint32_t>(x)) * 1099511628211ull;
}

}  // namespace

// The oscillator's output for a fixed set of lanes (seven-segment curves
// gliding between morph positions, low to very high pitches, both block
// lengths), hashed bit for bit, lane by lane and four and eight side by
// side. The portable value was recorded from the oscillator's sample loop
// before it was made faster, the AVX2 ones from that form as it stands (it
// follows the portable one within rounding, see below); a faster sample loop
// must reproduce them exactly.
TEST(Oscillator, OutputMatchesTheRecordedReference) {
    Curve a = bright_curve();
    const Curve b = morph_target(SegmentShape::Smooth);
    const std::array<std::uint64_t, 8> points = {6, 6, 3, 0, 6, 1, 6, 5};
    const std::array<std::uint32_t, 8> incs = {increment_for(110.0, 48000.0),
                                               increment_for(440.0, 48000.0),
                                               increment_for(1800.0, 48000.0),
                                               increment_for(7000.0, 48000.0),
                                               0x8000'0000u,
                                               increment_for(2500.0, 48000.0),
                                               increment_for(13000.0, 48000.0),
                                               increment_for(60.0, 48000.0)};
    constexpr std::uint64_t AVX2_ONE = 12055232162982886051ull, AVX2_EIGHT = 4861245793111706335ull;
    for (const common::Form form : test_support::available_forms())
        for (const int side_by_side : {1, 4, 8}) {
            SCOPED_TRACE(test_support::form_name(form));
            SCOPED_TRACE(side_by_side);
            const test_support::PinnedForm pinned(form);
            std::uint64_t h = 1469598103934665603ull;
            for (std::int64_t block_length : {64, 48}) {
                std::array<Oscillator, 8> osc;
                for (std::size_t j = 0; j < 8; ++j)
                    osc[j] = Oscillator(lane(a, points[j], incs[j], 0.1f * j, &b), 0x1F00'0000u * j + 99);
                std::vector<float> out(8 * 64);
                for (int block = 0; block < 400; ++block) {
                    std::fill(out.begin(), out.end(), 0.0f);
                    const float morph = 0.5f + 0.5f * std::sin(block * 0.07f);
                    for (std::size_t j = 0; j < 8; ++j)
                        osc[j].set(lane(a, points[j], incs[j], morph + 0.05f * j, &b), block_length);
                    const std::size_t len = block % 3 == 0 ? 64 : static_cast<std::size_t>(block_length);
                    if (side_by_side == 4) {
                        for (std::size_t g = 0; g < 8; g += 4)
                            Oscillator::render_lanes(
                                std::span<Oscillator, 4>(&osc[g], 4),
                                {incs[g], incs[g + 1], incs[g + 2], incs[g + 3]},
                                {&out[64 * g], &out[64 * (g + 1)], &out[64 * (g + 2)], &out[64 * (g + 3)]},
                                len);
                    } else if (side_by_side == 8) {
                        std::array<float*, 8> outs;
                        for (std::size_t j = 0; j < 8; ++j) outs[j] = &out[64 * j];
                        Oscillator::render_eight(osc, incs, outs, 0xFF, len);
                    } else {
                        for (std::size_t j = 0; j < 8; ++j)
                            osc[j].render(incs[j], std::span<float>(&out[64 * j], len));
                    }
                    for (const float x : out) h = fnv(h, x);
                }
            }
            // The AVX2 form renders four lanes one by one, eight side by side.
            std::uint64_t want = 10352393406860148875ull;
            if (form == common::Form::Avx2) want = side_by_side == 8 ? AVX2_EIGHT : AVX2_ONE;
            EXPECT_EQ(h, want);
        }
}

// The AVX2 form against the portable one over cases chosen to reach its
// edges: render calls shorter than a group of eight and longer than a
// stretch, block lengths that are not powers of two or that a call runs
// past (up to the longest block the AVX2 form takes and past it), gliding
// bounds, a segment count changing, the highest pitch (several crossings in
// one sample, enough to fill a stretch's room for them), and hand-made
// segment starts that run backwards or coincide, so that one sample crosses
// up to a dozen boundaries. Phase, segment and block position move exactly
// alike; the samples and the carried taps agree within 1e-5 (the AVX2 form
// computes the positions within a segment in single precision).
TEST(Oscillator, Avx2FormMatchesThePortableForm) {
    if (!common::avx2_runs()) GTEST_SKIP() << "the processor runs no AVX2 form";
    constexpr float TOLERANCE = 1e-5f;
    Curve a = bright_curve();
    const Curve b = morph_target(SegmentShape::Step);
    LaneParams backwards = lane(a, 6, increment_for(500.0, 48000.0));
    backwards.start = {0, 3'000'000'000u, 1'000'000'000u, 2'000'000'000u, 500'000'000u, 4'000'000'000u, 100u};
    LaneParams coinciding = backwards;
    coinciding.start = {0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        std::uint32_t inc;
        std::uint64_t points;
        std::int64_t block;
        std::vector<std::size_t> calls;  // render call lengths within one block, in turn
        const LaneParams* fixed;         // played throughout instead of the morphing curve
        std::int64_t skip = 0;           // block samples taken as done at each set
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"low pitch, synth blocks", increment_for(55.0, 48000.0), 6, 64, {64}, nullptr},
        {"short calls", increment_for(3000.0, 48000.0), 6, 64, {1, 2, 3, 7, 9, 42}, nullptr},
        {"calls longer than a stretch", increment_for(900.0, 48000.0), 5, 200, {150, 50, 30}, nullptr},
        {"block of 48, calls past its end", increment_for(1500.0, 48000.0), 6, 48, {64}, nullptr},
        {"block of 1", increment_for(700.0, 48000.0), 6, 1, {5}, nullptr},
        {"half a cycle per sample", 0x8000'0000u, 6, 64, {64, 100}, nullptr},
        {"highest increment", 0xFFFF'FFFFu, 6, 64, {64}, nullptr},
        {"increment 0", 0, 3, 64, {64}, nullptr},
        {"one segment", increment_for(11000.0, 48000.0), 0, 64, {64}, nullptr},
        {"starts running backwards", increment_for(2000.0, 48000.0), 6, 64, {64}, &backwards},
        {"starts coinciding", 0xC000'0000u, 6, 64, {64}, &coinciding},
        {"the longest block, near its end", increment_for(900.0, 48000.0), 6, std::int64_t{1} << 24, {100, 60},
         nullptr, (std::int64_t{1} << 24) - 120},
        {"a longer block, near its end", increment_for(900.0, 48000.0), 6, (std::int64_t{1} << 24) + 64, {100, 60},
         nullptr, (std::int64_t{1} << 24) - 56},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto params = [&](int block) {
            if (c.fixed != nullptr) return *c.fixed;
            // The morph sweeps, and every 37 blocks the segment count changes.
            const std::uint64_t points = block % 37 == 36 ? (c.points + 3) % 7 : c.points;
            return lane(a, points, c.inc, 0.5f + 0.5f * std::sin(block * 0.09f), &b);
        };
        Oscillator portable(params(0), 0x1234'5678u), avx2 = portable;
        for (int block = 0; block < 120; ++block) {
            portable.set(params(block), c.block);
            avx2.set(params(block), c.block);
            portable.elapsed = avx2.elapsed = c.skip;
            for (const std::size_t len : c.calls) {
                std::vector<float> x(len, 0.25f), y(len, 0.25f);
                {
                    const test_support::PinnedForm pinned(common::Form::Portable);
                    portable.render(c.inc, x);
                }
                {
                    const test_support::PinnedForm pinned(common::Form::Avx2);
                    avx2.render(c.inc, y);
                }
                for (std::size_t i = 0; i < len; ++i)
                    ASSERT_NEAR(x[i], y[i], TOLERANCE) << "block " << block << " sample " << i;
                ASSERT_EQ(portable.phase, avx2.phase) << block;
                ASSERT_EQ(portable.segment, avx2.segment) << block;
                ASSERT_EQ(portable.elapsed, avx2.elapsed) << block;
                for (int t = 0; t < 4; ++t)
                    ASSERT_NEAR(osc_forms::taps(portable)[t], osc_forms::taps(avx2)[t], TOLERANCE) << block;
            }
        }
    }
}
