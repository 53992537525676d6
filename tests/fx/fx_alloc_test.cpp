// Processing, switching, settings changes (a gliding cutoff too) and resets
// allocate nothing.
#include <gtest/gtest.h>

#include "chain_support.hpp"
#include "support/alloc_counter.hpp"

using namespace orvane_fx;
using namespace fx_test;

// The chain, the inputs and the output buffers are all built before the counting scope opens,
// because whatever allocates inside it fails the test. A new buffer or render helper that returns
// vectors belongs above the scope.
TEST(FxAllocations, NoneWhileProcessing) {
    FxSettings s = defaults();
    s.dynamics.on = s.phaser.on = s.delay.on = s.reverb.on = s.limiter = true;
    s.dynamics.drive = 12.0f;
    s.delay.ping_pong = true;
    s.delay.colour = -0.5f;
    auto fx = make_chain(s);
    const auto l = noise(48000, 0.8f, 1), r = noise(48000, 0.8f, 2);
    std::vector<float> ol(l.size()), or_(r.size());
    std::vector<float> silence(4096, 0.0f), nan_block(64, NAN);

    alloc_counter::Scope scope;
    FxSettings changing = s;
    for (std::size_t i = 0; i + 1024 <= l.size(); i += 1024) {
        // Two blocks on, two off: samples 0 to 2047 run switched on, 2048 to 4095 off, so the
        // stages both start up and fade out while counted. The limiter takes the opposite turn.
        const bool on = (i / 1024) % 4 < 2;
        changing.dynamics.on = changing.phaser.on = changing.delay.on = changing.reverb.on = on;
        changing.limiter = !on;
        changing.dynamics.drive = on ? 12.0f : 0.0f;
        changing.hp_cutoff = on ? 5000.0f : 20.0f;  // the high-pass glides
        changing.delay.sync = on;
        fx->tail.delay.tempo = on ? 100.0f : 140.0f;
        apply(*fx, changing);
        fx->process(std::span(l).subspan(i, 1024), std::span(r).subspan(i, 1024),
                    std::span(ol).subspan(i, 1024), std::span(or_).subspan(i, 1024));
    }
    // Silence and non-finite input get blocks of their own, so that handling for either is counted
    // too.
    fx->process(silence, silence, std::span(ol).first(4096), std::span(or_).first(4096));
    fx->process(nan_block, nan_block, std::span(ol).first(64), std::span(or_).first(64));
    fx->tail.reset();
    apply(*fx, s);
    fx->tail.jump_volume(s.volume);
    // An odd length right after the reset, unlike the even blocks above.
    fx->process(std::span(l).first(777), std::span(r).first(777), std::span(ol).first(777),
                std::span(or_).first(777));
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
}
