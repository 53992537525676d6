// The chain's high-pass filter while its cutoff stands and while it moves.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "chain_support.hpp"
#include "support/forms.hpp"

using namespace orvane_fx;
using namespace fx_test;

namespace {

// Key 48, the tone the cutoff jumps are heard on.
constexpr double TONE = 130.8127826502993;

std::uint64_t hash(const Render& y, std::uint64_t h = 1469598103934665603ull) {
    for (const auto* ch : {&y.left, &y.right})
        for (const float v : *ch) h = (h ^ std::bit_cast<std::uint32_t>(v)) * 1099511628211ull;
    return h;
}

FxSettings at_cutoff(float cutoff, FxSettings s = all_off()) {
    s.hp_cutoff = cutoff;
    return s;
}

// Something to do before the sample `at` is processed.
struct Event {
    std::size_t at;
    std::function<void()> run;
};

// Runs the input through in host blocks of 256 samples, cut at the time of
// every event (sorted by time), as the plug-in's processor cuts them.
Render run_events(Fx& fx, const std::vector<float>& l, const std::vector<float>& r,
                  const std::vector<Event>& events) {
    Render out{std::vector<float>(l.size()), std::vector<float>(r.size())};
    std::size_t next = 0;
    for (std::size_t i = 0; i < l.size();) {
        while (next < events.size() && events[next].at <= i) events[next++].run();
        std::size_t end = std::min(l.size(), (i / 256 + 1) * 256);
        if (next < events.size()) end = std::min(end, events[next].at);
        fx.process(std::span(l).subspan(i, end - i), std::span(r).subspan(i, end - i),
                   std::span(out.left).subspan(i, end - i), std::span(out.right).subspan(i, end - i));
        i = end;
    }
    return out;
}

std::vector<float> tone(std::size_t n, float amplitude, double phase, float rate) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * TONE * i / rate + phase));
    return out;
}

// The output's step from one sample to the next, and the change of that step:
// on a smooth tone the second stays near 0 (amplitude x (2 pi f / rate)^2,
// 1.5e-4 here), so a step the output makes on top of its own motion shows
// in it at its full size.
float step(const std::vector<float>& y, std::size_t i) { return std::abs(y[i] - y[i - 1]); }
float step_change(const std::vector<float>& y, std::size_t i) {
    return std::abs(y[i] - 2.0f * y[i - 1] + y[i - 2]);
}

float dbfs(float v) { return v > 0.0f ? 20.0f * std::log10(v) : -999.0f; }

}  // namespace

// With the cutoff standing, the chain renders as it always has: hashes
// recorded from the chain before its cutoff could glide. Each render runs
// noise, silence long enough for the filter to skip its slices, and noise
// again, with the settings given again before every piece and the volume
// moved halfway; once built as the engine builds it and once after a reset
// that comes while the cutoff moves between two others.
TEST(HighPass, AStandingCutoffRendersAsBefore) {
    struct Case {
        float cutoff;
        bool everything;  // every stage on
        std::uint64_t expected;
    };
    const Case cases[] = {
        {20.0f, false, 15752959932890247563ull},  {150.0f, false, 580239264337944143ull},
        {1000.0f, false, 9839071594652590347ull}, {18000.0f, false, 13206770573368057675ull},
        {NAN, false, 15752959932890247563ull},    {30000.0f, false, 16688448081751451867ull},
        {150.0f, true, 17733084374343479335ull},
    };
    std::vector<float> l = noise(6000, 0.5f, 3), r = noise(6000, 0.5f, 4);
    l.resize(48000, 0.0f);
    r.resize(48000, 0.0f);
    const auto tail_l = noise(6000, 0.5f, 5), tail_r = noise(6000, 0.5f, 6);
    l.insert(l.end(), tail_l.begin(), tail_l.end());
    r.insert(r.end(), tail_r.begin(), tail_r.end());
    for (const common::Form form : test_support::available_forms()) {
        const test_support::PinnedForm pinned(form);
        for (const Case& c : cases) {
            FxSettings s = all_off();
            if (c.everything) {
                s = defaults();
                s.dynamics.on = s.phaser.on = s.delay.on = s.reverb.on = s.limiter = true;
                s.dynamics.drive = 6.0f;
            }
            s.hp_cutoff = c.cutoff;
            const auto again = [&](Fx& fx) {
                return run(fx, l, r, 300, [&](std::size_t i) {
                    FxSettings now = s;
                    if (i >= l.size() / 2) now.volume -= 3.0f;
                    apply(fx, now);
                });
            };
            // Built as the engine builds it: settings, then the volume jumped.
            Fx built(RATE);
            built.tail.set_params(s);
            built.tail.jump_volume(s.volume);
            built.limiter_on = s.limiter;
            std::uint64_t h = hash(again(built));
            // Reset while the cutoff moves between two others.
            auto other = make_chain(at_cutoff(c.cutoff == 1000.0f ? 20.0f : 1000.0f, s));
            run(*other, noise(3000, 0.5f, 7), noise(3000, 0.5f, 8));
            apply(*other, at_cutoff(7000.0f, s));
            run(*other, noise(300, 0.5f, 9), noise(300, 0.5f, 10));
            other->tail.reset();
            apply(*other, s);
            other->tail.jump_volume(s.volume);
            h = hash(again(*other), h);
            EXPECT_EQ(h, c.expected) << c.cutoff << (c.everything ? " every stage " : " ")
                                     << test_support::form_name(form);
        }
    }
}

// A jump of the cutoff while a tone sounds glides to the new cutoff within
// 50 ms without a click: over the 62.5 ms from the jump on, neither the
// output's largest step nor the largest change of its step exceeds that of
// the steady renders at the cutoffs involved by more than -60 dBFS. The tone
// is key 48 at -6 dBFS, sine on the left and cosine on the right; each jump
// is made at places all over the piece and the slice.
TEST(HighPass, AJumpOfTheCutoffGlidesWithoutAClick) {
    struct Case {
        float from, to;
        float rate = RATE;
        float then = 0.0f;  // a second jump, 10 ms after the first
    };
    const Case cases[] = {
        {20.0f, 5000.0f},
        {20.0f, 18000.0f},
        {200.0f, 2000.0f},
        {20.0f, 200.0f},
        {5000.0f, 20.0f},
        {18000.0f, 20.0f},
        {2000.0f, 200.0f},
        {1000.0f, 1100.0f},
        {5000.0f, 4800.0f},
        {NAN, 1000.0f},
        {18000.0f, NAN},
        {20.0f, 30000.0f},  // filters at 0.45 x the rate
        {20.0f, 18000.0f, 44100.0f},
        {18000.0f, 20.0f, 192000.0f},
        {20.0f, 18000.0f, RATE, 100.0f},  // turned back on the way
        {5000.0f, 20.0f, RATE, 8000.0f},
    };
    constexpr float LIMIT = 0.001f;  // -60 dBFS
    const std::size_t places[] = {0, 1, 37, 128, 255, 256 + 99, 700, 1023};
    for (const Case& c : cases) {
        const std::size_t start = 24064;  // past the filter's start, on a piece boundary
        const std::size_t reach = static_cast<std::size_t>(std::ceil(0.050 * c.rate));
        const std::size_t second = c.then > 0.0f ? static_cast<std::size_t>(0.010 * c.rate) : 0;
        const std::size_t window = static_cast<std::size_t>(0.0625 * c.rate) + second;
        const std::size_t n = start + 1024 + window + 8;
        const auto l = tone(n, 0.5f, 0.0, c.rate), r = tone(n, 0.5f, std::numbers::pi / 2, c.rate);
        std::vector<float> involved{c.from, c.to};
        if (c.then > 0.0f) involved.push_back(c.then);
        std::vector<Render> steady;
        for (const float cutoff : involved)
            steady.push_back(run(*make_chain(at_cutoff(cutoff), c.rate), l, r));
        const float last = involved.back();
        const float expected_a = make_chain(at_cutoff(last), c.rate)->tail.high_pass_coefficient();

        float worst_step = -1.0f, worst_change = -1.0f;
        for (const std::size_t place : places) {
            const std::size_t at = start + place;
            auto fx = make_chain(at_cutoff(c.from), c.rate);
            float reached = -1.0f;
            std::vector<Event> events{{at, [&] { apply(*fx, at_cutoff(c.to)); }}};
            if (c.then > 0.0f) events.push_back({at + second, [&] { apply(*fx, at_cutoff(c.then)); }});
            events.push_back({at + second + reach, [&] { reached = fx->tail.high_pass_coefficient(); }});
            const Render y = run_events(*fx, l, r, events);
            EXPECT_EQ(reached, expected_a) << c.from << " -> " << c.to << " at " << place;
            for (const bool left : {true, false}) {
                const auto& out = left ? y.left : y.right;
                float own_step = 0.0f, own_change = 0.0f, out_step = 0.0f, out_change = 0.0f;
                for (std::size_t i = at; i < at + window; ++i) {
                    for (const Render& s : steady) {
                        const auto& o = left ? s.left : s.right;
                        own_step = std::max(own_step, step(o, i));
                        own_change = std::max(own_change, step_change(o, i));
                    }
                    out_step = std::max(out_step, step(out, i));
                    out_change = std::max(out_change, step_change(out, i));
                }
                worst_step = std::max(worst_step, out_step - own_step);
                worst_change = std::max(worst_change, out_change - own_change);
            }
        }
        const std::string name = std::to_string(c.from) + " -> " + std::to_string(c.to) +
                                 (c.then > 0.0f ? " -> " + std::to_string(c.then) : "") + " at " +
                                 std::to_string(c.rate) + " Hz";
        EXPECT_LE(worst_step, LIMIT) << name << ": " << dbfs(worst_step) << " dBFS";
        EXPECT_LE(worst_change, LIMIT) << name << ": " << dbfs(worst_change) << " dBFS";
    }
}

// A slow sweep, its cutoff given every 64 samples as a host's automation
// gives it, sounds as a cutoff that jumps to each value: the render differs
// from such a filter by less than the sweep itself changes the sound in one
// of its steps (the same filter with every value arriving one step late).
TEST(HighPass, ASlowSweepSoundsAsItsSteps) {
    const std::size_t n = 96000, every = 64;
    // 40 Hz up to 8000 Hz in a second and back down.
    const auto cutoff_at = [&](std::size_t i) {
        const double t = static_cast<double>(std::min(i, n - 1) / every * every) / (n / 2);
        return 40.0 * std::pow(200.0, t <= 1.0 ? t : 2.0 - t);
    };
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * TONE * i / RATE) +
                                  0.3 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / RATE));
    auto fx = make_chain(at_cutoff(40.0f));
    std::vector<Event> events;
    for (std::size_t i = 0; i < n; i += every)
        events.push_back({i, [&, i] { apply(*fx, at_cutoff(static_cast<float>(cutoff_at(i)))); }});
    const Render y = run_events(*fx, x, x, events);
    const auto stepped = high_passed_at(x, cutoff_at);
    const auto late = high_passed_at(x, [&](std::size_t i) { return cutoff_at(i < every ? 0 : i - every); });
    float apart = 0.0f, own = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        apart = std::max(apart, std::abs(y.left[i] - stepped[i]));
        own = std::max(own, std::abs(late[i] - stepped[i]));
    }
    EXPECT_GT(own, 0.0f);
    EXPECT_LE(apart, own) << "apart " << apart << ", one step of the sweep " << own;
}

// A cutoff moved during silence has reached its value when sound returns:
// the filter skips its silent slices, the glide goes on.
TEST(HighPass, ACutoffMovedInSilenceIsThereWhenSoundReturns) {
    auto fx = make_chain(at_cutoff(20.0f));
    run(*fx, noise(4800, 0.5f), noise(4800, 0.5f));
    const std::vector<float> zeros(48000, 0.0f);
    run(*fx, zeros, zeros);  // the filter's states decay to 0 and it skips
    apply(*fx, at_cutoff(18000.0f));
    const auto quiet = std::vector<float>(2400, 0.0f);
    const Render silent = run(*fx, quiet, quiet, 100);
    EXPECT_TRUE(std::all_of(silent.left.begin(), silent.left.end(), [](float v) { return v == 0.0f; }));
    const auto l = noise(3000, 0.5f, 3), r = noise(3000, 0.5f, 4);
    const Render y = run(*fx, l, r);
    const Render fresh = run(*make_chain(at_cutoff(18000.0f)), l, r);
    EXPECT_EQ(y.left, fresh.left);
    EXPECT_EQ(y.right, fresh.right);
}
