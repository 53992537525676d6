// Voice rendering: pitch, stealing fades, pans, spreads, determinism and displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "support/forms.hpp"
#include "synth_support.hpp"

namespace engine = quorlander_engine;
using synth_test::quick_patch;
using synth_test::RATE;
using synth_test::set;

namespace {

struct Stereo {
    std::vector<float> l, r;
};

Stereo render(engine::Synth& s, std::size_t n) {
    Stereo out{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    s.render(out.l, out.r);
    return out;
}

// Rendered in uneven lengths, so chunks start and end inside control blocks.
Stereo render_chunks(engine::Synth& s, std::size_t n) {
    Stereo out{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    std::size_t done = 0;
    for (std::size_t step = 37; done < n; step = step * 7 % 1000 + 1) {
        const std::size_t len = std::min(step, n - done);
        s.render(std::span(out.l).subspan(done, len), std::span(out.r).subspan(done, len));
        done += len;
    }
    return out;
}

// The AVX2 form's lanes follow the portable ones within 1e-5 each (see the
// oscillator's tests), and so do the voice loads here, many lanes summed and
// panned (they differ by a few 1e-7).
constexpr float AVX2_TOLERANCE = 1e-5f;

float largest_difference(const Stereo& a, const Stereo& b) {
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.l.size(); ++i)
        worst = std::max({worst, std::fabs(a.l[i] - b.l[i]), std::fabs(a.r[i] - b.r[i])});
    return worst;
}

std::uint64_t hash(const Stereo& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (const auto* ch : {&s.l, &s.r})
        for (const float x : *ch) h = (h ^ std::bit_cast<std::uint32_t>(x)) * 1099511628211ull;
    return h;
}

void osc_set(engine::Patch& p, engine::OscScalar sc, int osc, float v) {
    p.set(engine::Param::Scalar(sc, static_cast<std::uint8_t>(osc)), v);
}

// Magnitude of the Hann-windowed Fourier transform of x at frequency f.
double magnitude(const std::vector<float>& x, double f) {
    double re = 0.0, im = 0.0;
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
        const double a = 2.0 * std::numbers::pi * f * static_cast<double>(i) / RATE;
        re += w * x[i] * std::cos(a);
        im -= w * x[i] * std::sin(a);
    }
    return std::hypot(re, im);
}

TEST(Render, MiddleCFundamental) {
    engine::Patch p = engine::params::init_patch();  // walks and LFO 2 morphing on, as shipped
    osc_set(p, engine::OscScalar::Level, 1, 0.0f);
    engine::Synth s(p, RATE);
    s.note_on(60, 1.0f);
    render(s, 24000);
    const Stereo out = render(s, 48000);
    // The strongest frequency: a coarse scan, then a fine one around its best.
    double best_f = 0.0, best = 0.0;
    const auto scan = [&](double from, double to, double step) {
        for (double f = from; f <= to; f += step) {
            const double m = magnitude(out.l, f);
            if (m > best) best = m, best_f = f;
        }
    };
    scan(240.0, 280.0, 0.5);
    scan(best_f - 0.5, best_f + 0.5, 0.01);
    EXPECT_NEAR(best_f, 261.6256, 0.5);
    // Nothing below the fundamental comes close.
    EXPECT_LT(magnitude(out.l, 130.8), best * 0.01);
}

TEST(Render, StolenVoiceFadesOutIn5Ms) {
    engine::Patch p = quick_patch();
    set(p, engine::Global::AmpAttack, 0.001f);
    engine::Synth s(p, RATE);
    for (int k = 0; k < 16; ++k) s.note_on(static_cast<std::uint8_t>(48 + k), 1.0f);
    render(s, 64 * 10);
    s.note_on(80, 1.0f);
    EXPECT_EQ(s.sounding(), 16u);
    const engine::Stack& stolen = s.stack(0);
    ASSERT_EQ(stolen.state, engine::StackState::Stolen);
    const float level = stolen.amp_env.level;

    // Linear from 1 to 0 over 240 samples (5 ms at 48 kHz).
    for (int n = 1; n <= 240; ++n) {
        render(s, 1);
        EXPECT_NEAR(stolen.fade, 1.0f - static_cast<float>(n) / 240.0f, 1e-5f) << n;
        EXPECT_EQ(stolen.amp_env.level, level);  // frozen while fading
    }
    render(s, 1);
    EXPECT_EQ(stolen.fade, 0.0f);
    EXPECT_EQ(s.sounding(), 16u);
    // Free at the next control step after the fade ended; the new voice sounds.
    render(s, 64);
    EXPECT_EQ(stolen.state, engine::StackState::Free);
    EXPECT_EQ(stolen.fade, 1.0f);
    EXPECT_EQ(s.stack(16).state, engine::StackState::Held);
}

// The stolen voice's own output, isolated: every other voice is played at
// velocity 0 with "Velocity" 1, so it is silent.
TEST(Render, StolenVoiceReachesSilenceWithin5Ms) {
    engine::Patch p = quick_patch();
    set(p, engine::Global::Velocity, 1.0f);
    engine::Synth s(p, RATE);
    s.note_on(48, 1.0f);
    for (int k = 1; k < 16; ++k) s.note_on(static_cast<std::uint8_t>(48 + k), 0.0f);
    render(s, 64 * 10);
    s.note_on(80, 0.0f);
    EXPECT_EQ(s.sounding(), 16u);
    EXPECT_EQ(s.stack(0).state, engine::StackState::Stolen);
    const Stereo out = render(s, 64 * 6);
    float early = 0.0f;
    for (std::size_t i = 0; i < 60; ++i) early = std::max(early, std::fabs(out.l[i]));
    EXPECT_GT(early, 0.01f);
    for (std::size_t i = 240; i < out.l.size(); ++i) ASSERT_EQ(out.l[i], 0.0f) << i;
    EXPECT_EQ(s.stack(0).state, engine::StackState::Free);
    EXPECT_EQ(s.sounding(), 16u);
}

TEST(Render, TakeOverOfAStolenSlotStartsFromTheFadedLevel) {
    engine::Patch p = quick_patch();
    engine::Synth s(p, RATE);
    for (int k = 0; k < 16; ++k) s.note_on(static_cast<std::uint8_t>(40 + k), 1.0f);
    render(s, 64 * 10);
    for (int k = 16; k < 20; ++k) s.note_on(static_cast<std::uint8_t>(40 + k), 1.0f);
    render(s, 120);  // half way through the fades of slots 0..3
    const engine::Stack& v = s.stack(0);
    ASSERT_EQ(v.state, engine::StackState::Stolen);
    const float level = v.amp_env.level, fade = v.fade;
    const engine::GainRamp gain = v.out_gain[0];
    ASSERT_GT(level, 0.5f);
    ASSERT_GT(fade, 0.4f);
    ASSERT_LT(fade, 0.6f);
    s.note_on(90, 1.0f);  // steals slot 4 and takes over slot 0, the first stolen
    EXPECT_EQ(v.note, 90);
    EXPECT_EQ(v.state, engine::StackState::Held);
    EXPECT_EQ(s.stack(4).state, engine::StackState::Stolen);
    EXPECT_EQ(v.amp_env.level, level * fade);
    EXPECT_EQ(v.amp_env.stage, engine::Stage::Attack);
    EXPECT_EQ(v.out_gain[0].cur, gain.cur * fade);
    EXPECT_EQ(v.fade, 1.0f);
    EXPECT_FALSE(v.pending[0][0].reset);  // the oscillator keeps running
}

TEST(Render, ResetRepeatsBitForBitAndSeedChangesIt) {
    const auto perform = [](engine::Synth& s) {
        s.note_on(60, 0.8f);
        s.note_on(64, 0.6f);
        Stereo a = render_chunks(s, 3000);
        s.pedal(true);
        s.note_off(60);
        s.note_on(67, 1.0f);
        Stereo b = render_chunks(s, 3000);
        s.pedal(false);
        Stereo c = render_chunks(s, 3000);
        return hash(a) ^ (hash(b) * 3) ^ (hash(c) * 7);
    };
    engine::Patch p = engine::params::init_patch();
    set(p, engine::Global::Width, 3.0f);
    set(p, engine::Global::Drift, 20.0f);
    set(p, engine::Global::StackPan, 0.7f);
    engine::Synth s(p, RATE);
    const std::uint64_t first = perform(s);
    s.clear();
    EXPECT_EQ(perform(s), first);
    engine::Synth fresh(p, RATE);
    EXPECT_EQ(perform(fresh), first);

    set(p, engine::Global::Seed, 2.0f);
    s.set_patch(p);
    s.clear();
    EXPECT_NE(perform(s), first);
}

// Lanes rendered side by side against lanes rendered one by one, for full
// groups and for groups filled up with silent lanes, on the spread path and
// the narrow path, with crossings at high pitches: in the portable form (four
// side by side) the same bits, in the AVX2 form (eight side by side) the same
// within AVX2_TOLERANCE.
TEST(Render, SideBySideLanesMatchOneByOne) {
    float worst = 0.0f;
    for (const common::Form form : test_support::available_forms())
        for (const float width : {7.0f, 2.0f, 5.0f}) {
            SCOPED_TRACE(test_support::form_name(form));
            const test_support::PinnedForm pinned(form);
            engine::Patch p = engine::params::init_patch();
            set(p, engine::Global::Width, width);
            set(p, engine::Global::StackPan, 1.0f);
            set(p, engine::Global::Drift, 30.0f);
            set(p, engine::Global::StackDetune, 50.0f);
            set(p, engine::Global::AmpRelease, 0.01f);
            for (int o = 0; o < 2; ++o) {
                osc_set(p, engine::OscScalar::Points, o, 6.0f);
                osc_set(p, engine::OscScalar::MorphSpread, o, 0.6f);
                osc_set(p, engine::OscScalar::WalkRate, o, 10.0f);
            }
            engine::Synth one(p, RATE), side(p, RATE);
            one.set_lane_parallel(false);
            std::vector<Stereo> a, b;
            for (engine::Synth* s : {&one, &side}) {
                for (int k = 0; k < 19; ++k) s->note_on(static_cast<std::uint8_t>(20 + 6 * k), 1.0f);
                (s == &one ? a : b).push_back(render_chunks(*s, 4000));
                for (int k = 0; k < 19; k += 2) s->note_off(static_cast<std::uint8_t>(20 + 6 * k));
                set(p, engine::Global::Width,
                    7.0f);  // voices started now take over stolen slots with more lanes
                s->set_patch(p);
                for (int k = 0; k < 6; ++k) s->note_on(static_cast<std::uint8_t>(50 + k), 1.0f);
                (s == &one ? a : b).push_back(render_chunks(*s, 2000));
                set(p, engine::Global::StackPan, 0.0f);  // the narrow path
                set(p, engine::Global::Width, width);
                s->set_patch(p);
                (s == &one ? a : b).push_back(render_chunks(*s, 2000));
                set(p, engine::Global::StackPan, 1.0f);
            }
            for (std::size_t part = 0; part < a.size(); ++part) {
                if (form == common::Form::Portable) {
                    EXPECT_EQ(hash(a[part]), hash(b[part])) << "width " << width + 1 << " part " << part;
                } else {
                    worst = std::max(worst, largest_difference(a[part], b[part]));
                }
            }
        }
    EXPECT_LE(worst, AVX2_TOLERANCE);
}

// A full voice load (sixteen held voices and four stealing fades, eight
// lanes, seven-segment curves, walks, drift, lane pans and spreads), hashed
// bit for bit, on the spread and the narrow path. The portable value was
// recorded from the voice renderer and the oscillator before they were made
// faster, the AVX2 ones from that form as it stands; faster code must
// reproduce them exactly.
TEST(Render, FullLoadMatchesTheRecordedReference) {
    constexpr std::uint64_t AVX2_EIGHT = 9349328060065018092ull, AVX2_ONE = 16174812351694662459ull;
    engine::Patch p = engine::params::init_patch();
    set(p, engine::Global::Width, 7.0f);
    set(p, engine::Global::StackPan, 1.0f);
    set(p, engine::Global::Drift, 10.0f);
    set(p, engine::Global::AmpRelease, 5.0f);
    for (int o = 0; o < 2; ++o) {
        osc_set(p, engine::OscScalar::Points, o, 6.0f);
        osc_set(p, engine::OscScalar::MorphSpread, o, 0.5f);
        osc_set(p, engine::OscScalar::Level, o, 0.8f);
    }
    std::vector<std::uint64_t> got;
    std::vector<std::vector<Stereo>> sound;
    for (const common::Form form : test_support::available_forms())
        for (const bool parallel : {true, false}) {
            const test_support::PinnedForm pinned(form);
            engine::Patch q = p;
            engine::Synth s(q, RATE);
            s.set_lane_parallel(parallel);
            std::uint8_t key = 36;
            const auto press = [&] {
                s.note_on(key, 0.8f);
                key = static_cast<std::uint8_t>(key + 1 > 84 ? 36 : key + 1);
            };
            for (int k = 0; k < 16; ++k) press();
            std::vector<Stereo> parts{render(s, 256)};
            std::uint64_t h = hash(parts.back());
            for (int call = 0; call < 40; ++call) {
                for (int k = 0; k < 4; ++k) press();
                parts.push_back(render_chunks(s, 256));
                h = h * 31 + hash(parts.back());
                if (call == 20) {  // the narrow path from here on
                    set(q, engine::Global::StackPan, 0.0f);
                    s.set_patch(q);
                }
            }
            got.push_back(h);
            sound.push_back(std::move(parts));
        }
    // Portable, side by side and one by one.
    EXPECT_EQ(got[0], 16140624221968142269ull);
    EXPECT_EQ(got[1], got[0]);
    if (got.size() > 2) {
        // AVX2, eight side by side and one by one: each form repeats its own
        // bits, and follows the portable one within AVX2_TOLERANCE.
        EXPECT_EQ(got[2], AVX2_EIGHT);
        EXPECT_EQ(got[3], AVX2_ONE);
        for (std::size_t k = 2; k < sound.size(); ++k) {
            float worst = 0.0f;
            for (std::size_t part = 0; part < sound[k].size(); ++part)
                worst = std::max(worst, largest_difference(sound[k][part], sound[0][part]));
            EXPECT_LE(worst, AVX2_TOLERANCE) << k;
        }
    }
}

TEST(Render, OscillatorPanExtremes) {
    engine::Patch p = quick_patch();
    osc_set(p, engine::OscScalar::Level, 1, 0.0f);
    osc_set(p, engine::OscScalar::Pan, 0, -1.0f);
    engine::Synth s(p, RATE);
    s.note_on(60, 1.0f);
    const Stereo out = render(s, 4800);
    float peak_l = 0.0f, peak_r = 0.0f;
    for (std::size_t i = 0; i < out.l.size(); ++i) {
        peak_l = std::max(peak_l, std::fabs(out.l[i]));
        peak_r = std::max(peak_r, std::fabs(out.r[i]));
    }
    EXPECT_GT(peak_l, 0.01f);
    EXPECT_EQ(peak_r, 0.0f);

    float l = 0.0f, r = 0.0f;
    engine::synth::pan_gains(-1.0f, l, r);
    EXPECT_FLOAT_EQ(l, std::sqrt(2.0f));
    EXPECT_EQ(r, 0.0f);
    engine::synth::pan_gains(0.0f, l, r);
    EXPECT_EQ(l, 1.0f);
    EXPECT_EQ(r, 1.0f);
}

TEST(Render, LaneSpreads) {
    engine::Patch p = quick_patch();
    set(p, engine::Global::Width, 1.0f);  // two lanes
    set(p, engine::Global::StackPan, 1.0f);
    osc_set(p, engine::OscScalar::Pan, 1, 0.5f);
    engine::Synth s(p, RATE);
    s.note_on(60, 1.0f);
    render(s, 64);
    const engine::Stack& v = s.stack(0);
    EXPECT_FLOAT_EQ(v.lane_pan[0][0].cur_l, std::sqrt(2.0f));
    EXPECT_EQ(v.lane_pan[0][0].cur_r, 0.0f);
    EXPECT_EQ(v.lane_pan[0][1].cur_l, 0.0f);
    EXPECT_FLOAT_EQ(v.lane_pan[0][1].cur_r, std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(v.lane_pan[1][0].cur_l, std::sqrt(1.5f));  // 0.5 - 1
    EXPECT_EQ(v.lane_pan[1][1].cur_l, 0.0f);                   // 0.5 + 1, clamped to 1

    // New pans reach the lanes at the next block, ramped from the old gains.
    set(p, engine::Global::StackPan, 0.5f);
    osc_set(p, engine::OscScalar::Pan, 1, -0.5f);
    s.set_patch(p);
    render(s, 64);
    EXPECT_FLOAT_EQ(v.lane_pan[0][0].prev_l, std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(v.lane_pan[0][0].cur_l, std::sqrt(1.5f));  // -0.5
    EXPECT_FLOAT_EQ(v.lane_pan[0][1].cur_r, std::sqrt(1.5f));  // 0.5
    EXPECT_EQ(v.lane_pan[1][0].cur_r, 0.0f);                   // -0.5 - 0.5
    EXPECT_EQ(v.lane_pan[1][1].cur_l, 1.0f);                   // -0.5 + 0.5
    EXPECT_EQ(v.lane_pan[1][1].prev_l, 0.0f);

    // "Morph Spread" 0.5 over three lanes around morph 0.5: 0, 0.5, 1.
    engine::Patch q = quick_patch();
    set(q, engine::Global::Width, 2.0f);
    osc_set(q, engine::OscScalar::Morph, 0, 0.5f);
    osc_set(q, engine::OscScalar::MorphLfo2, 0, 0.0f);
    osc_set(q, engine::OscScalar::MorphSpread, 0, 0.5f);
    engine::Synth t(q, RATE);
    t.note_on(60, 1.0f);
    render(t, 64);
    EXPECT_EQ(t.stack(0).morph[0][0], 0.0f);
    EXPECT_EQ(t.stack(0).morph[0][1], 0.5f);
    EXPECT_EQ(t.stack(0).morph[0][2], 1.0f);
    EXPECT_TRUE(t.display(0).spread);
    EXPECT_EQ(t.display(0).morph, 0.5f);
}

TEST(Render, PitchIncrements) {
    engine::Patch p = quick_patch();
    osc_set(p, engine::OscScalar::Octave, 0, 6.0f);  // +3
    engine::Synth s(p, RATE);
    s.note_on(127, 1.0f);
    s.note_on(69, 1.0f);
    render(s, 64);
    EXPECT_EQ(s.stack(0).inc[0][0], 2147483648u);  // half the sample rate
    // Key 69 at octave 0 is 440 Hz; oscillator 2 ("+1", 4 cents) above it.
    EXPECT_EQ(s.stack(1).inc[0][0], static_cast<std::uint32_t>(440.0 * 8.0 / 48000.0 * 4294967296.0));
    EXPECT_EQ(s.stack(1).inc[1][0],
              static_cast<std::uint32_t>(440.0 * std::exp2(1204.0 / 1200.0) / 48000.0 * 4294967296.0));
}

// Eight at a time (side by side where the processor allows) the same bits
// as one by one through std::exp2, over a spread of pitches at several
// rates: products that land on whole numbers (0 cents at 440 * 64 Hz),
// the half rate and pitches out of every range among them; unflagged
// lanes are not written.
TEST(Render, IncrementsEightAtATimeMatchOneByOne) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> pitches = {0.0f,    -0.0f,     1200.0f,   -1200.0f, 4500.0f,  7000.0f,
                                  8000.0f, -19199.0f, -19201.0f, 19199.0f, 19201.0f, 1e9f,
                                  -1e9f,   inf,       -inf,      nan,      1e-30f,   -5700.0f};
    std::uint64_t gen = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 40000; ++i) {
        gen ^= gen << 13;
        gen ^= gen >> 7;
        gen ^= gen << 17;
        // -9600 .. 9600 cents, and whole cents among them.
        const float c = static_cast<float>(static_cast<double>(gen >> 11) * 0x1p-53 * 19200.0 - 9600.0);
        pitches.push_back(i % 8 == 0 ? std::round(c) : c);
    }
    for (const float rate : {48000.0f, 44100.0f, 96000.0f, 28160.0f, 8000.0f}) {
        for (std::size_t at = 0; at + 8 <= pitches.size(); at += 8) {
            std::array<float, 8> cents;
            std::copy_n(pitches.begin() + static_cast<std::ptrdiff_t>(at), 8, cents.begin());
            const unsigned lanes = at % 16 == 0 ? 0xFFu : 0x5Bu;
            std::array<std::uint32_t, 8> got;
            got.fill(7u);
            engine::synth::phase_increments(cents, rate, lanes, got);
            for (std::size_t k = 0; k < 8; ++k) {
                const std::uint32_t want =
                    (lanes >> k & 1) != 0 ? engine::synth::phase_increment(cents[k], rate) : 7u;
                ASSERT_EQ(got[k], want) << cents[k] << " cents at " << rate << " Hz";
            }
        }
    }
    EXPECT_EQ(engine::synth::phase_increment(0.0f, 28160.0f), 1u << 26);
    EXPECT_EQ(engine::synth::phase_increment(9600.0f, 48000.0f), 2147483648u);  // the half rate at most
}

// Every lane glides from its start parameters to its target: its bounds
// are the starts in 16.16 and their steps the change over the block,
// truncated, whether it made them or took them from lane 0 with the same
// parameters. Eight lanes at one morph position, through new notes in
// slots that sound (lanes made anew), a change of point count (segments
// switching at once) and morph spread set and taken away again.
TEST(Render, EveryLaneGlidesFromItsStartToItsTarget) {
    engine::Patch p = quick_patch();
    set(p, engine::Global::Width, 7.0f);
    engine::Synth s(p, RATE);
    const auto check = [&s](int block) {
        for (std::size_t slot = 0; slot < engine::synth::STACKS; ++slot) {
            const engine::Stack& v = s.stack(slot);
            if (v.state == engine::StackState::Free) continue;
            for (std::size_t o = 0; o < engine::synth::OSCS; ++o)
                for (std::size_t k = 0; k < v.lanes; ++k) {
                    const engine::Oscillator& osc = v.osc[o][k];
                    for (std::size_t b = 0; b < 7; ++b) {
                        const auto from = static_cast<std::int64_t>(osc.from().start[b]);
                        const auto to = static_cast<std::int64_t>(osc.to().start[b]);
                        ASSERT_EQ(osc.bounds[b], from * 65536)
                            << "block " << block << " slot " << slot << " osc " << o << " lane " << k;
                        ASSERT_EQ(osc.bound_steps[b], (to - from) * 65536 / osc.span)
                            << "block " << block << " slot " << slot << " osc " << o << " lane " << k;
                    }
                }
        }
    };
    for (int block = 0; block < 60; ++block) {
        if (block % 9 == 0) s.note_on(static_cast<std::uint8_t>(48 + block / 3), 0.8f);
        if (block == 20 || block == 40) {
            osc_set(p, engine::OscScalar::Points, 0, block == 20 ? 5.0f : 2.0f);
            s.set_patch(p);
        }
        if (block == 30 || block == 34) {
            osc_set(p, engine::OscScalar::MorphSpread, 1, block == 30 ? 0.3f : 0.0f);
            s.set_patch(p);
        }
        render(s, 64);
        check(block);
    }
}

TEST(Render, IncrementsFollowEveryChangeOfPitchAndLaneCount) {
    // One slot played again and again with other lane counts (the lane
    // positions, and so the detuned pitches, move with the count) and a
    // bend: every lane's increment is always the one a fresh engine makes
    // for the same note, never one left from an earlier note or a lane that
    // only rode along.
    engine::Patch p = quick_patch();
    set(p, engine::Global::StackDetune, 30.0f);
    engine::Synth s(p, RATE);
    struct Step {
        float width, bend;
    };
    // Widths 1 and 2 (two and three lanes) fill their group of four with
    // copies of their last lane; widths 4 and 6 then put lane 2 or 3 at the
    // centre, where the lanes beyond the count were.
    for (const Step step : {Step{7, 0.0f}, Step{2, 0.0f}, Step{7, 0.0f}, Step{1, 0.0f}, Step{4, 0.0f},
                            Step{2, 0.0f}, Step{6, 0.0f}, Step{5, 0.0f}, Step{7, 0.5f}, Step{7, 0.0f}}) {
        set(p, engine::Global::Width, step.width);
        s.set_patch(p);
        s.set_bend(step.bend);
        s.note_on(60, 1.0f);
        render(s, 128);
        engine::Synth fresh(p, RATE);
        fresh.set_bend(step.bend);
        fresh.note_on(60, 1.0f);
        render(fresh, 128);
        const engine::Stack& got = s.stack(0);
        const engine::Stack& want = fresh.stack(0);
        ASSERT_EQ(got.lanes, want.lanes);
        for (std::size_t o = 0; o < engine::synth::OSCS; ++o)
            for (std::size_t k = 0; k < got.lanes; ++k)
                EXPECT_EQ(got.inc[o][k], want.inc[o][k])
                    << "width " << step.width << " bend " << step.bend << " osc " << o << " lane " << k;
        s.note_off(60);
        render(s, 64 * 4);  // the short release ends: the slot is free again
        ASSERT_EQ(s.stack(0).state, engine::StackState::Free);
    }
}

TEST(Render, NoteInsideABlockSoundsFromTheNextBlock) {
    engine::Patch p = quick_patch();
    engine::Synth s(p, RATE);
    render(s, 10);
    s.note_on(60, 1.0f);
    const Stereo quiet = render(s, 54);
    for (const float x : quiet.l) ASSERT_EQ(x, 0.0f);
    EXPECT_TRUE(s.stack(0).pending[0][0].reset);
    const Stereo loud = render(s, 64);
    EXPECT_FALSE(s.stack(0).pending[0][0].reset);
    EXPECT_NE(loud.l[0], 0.0f);
}

TEST(Render, DisplayFollowsTheCurrentVoiceOrThePatch) {
    engine::Patch p = quick_patch();
    engine::Synth s(p, RATE);
    render(s, 64);
    EXPECT_FALSE(s.shown());
    for (int o = 0; o < 2; ++o) {
        const engine::OscPatch& op = p.osc[o];
        engine::Curve a = op.curves[0], b = op.curves[1];
        a.heights[7] = a.heights[0];  // both default oscillators are closed
        b.heights[7] = b.heights[0];
        engine::LaneParams want;
        want.compute(a, b, op.points, engine::synth::IDLE_DISPLAY_INC, op.morph);
        EXPECT_EQ(s.display(o).curve, want) << o;
        EXPECT_EQ(s.display(o).morph, op.morph);
        EXPECT_FALSE(s.display(o).spread);
        const std::size_t pts = op.points;
        for (std::size_t k = pts + 2; k < 8; ++k) EXPECT_EQ(s.display(o).heights[k], 0.0f);
        EXPECT_FLOAT_EQ(s.display(o).heights[pts + 1], s.display(o).heights[0]);
    }
    s.note_on(60, 1.0f);
    render(s, 64);
    EXPECT_TRUE(s.shown());
    s.note_off(60);
    render(s, 64 * 3);  // released and free: back to the patch
    EXPECT_FALSE(s.shown());
}

// The walks move the curves a voice plays; "Closed" ties End to Start after them.
TEST(Render, WalksMoveTheCurvesOfAVoice) {
    for (const bool walking : {true, false}) {
        engine::Patch p = quick_patch();
        for (int o = 0; o < 2; ++o) {
            osc_set(p, engine::OscScalar::MorphLfo2, o, 0.0f);
            osc_set(p, engine::OscScalar::MorphEnv, o, 0.0f);
            osc_set(p, engine::OscScalar::WalkRate, o, 10.0f);
            if (walking) continue;
            for (engine::WalkDepths& d : p.osc[o].walks) d = engine::WalkDepths{};
        }
        engine::Synth s(p, RATE);
        s.note_on(60, 1.0f);
        render(s, 64 * 10);
        const engine::OscDisplay before = s.display(0);
        render(s, 64 * 200);
        const engine::OscDisplay& after = s.display(0);
        EXPECT_EQ(before.curve == after.curve, !walking) << walking;
        const std::size_t end = p.osc[0].points + 1;
        EXPECT_EQ(after.heights[end], after.heights[0]);
    }
}

}  // namespace
