// Quorlander's audio thread allocates nothing: 1000 blocks with notes,
// pitch bends, the sustain pedal, the mod wheel and parameter changes, the
// active params flush, reset, and a state loaded while active.
#include <gtest/gtest.h>

#include <utility>

#include <cmath>

#include "clap/shell/live.hpp"
#include "plugin/plugin.hpp"
#include "support/alloc_counter.hpp"

using quorlander_plugin::QuorlanderPlugin;
using shell_test::Live;

TEST(AudioThread, ThousandBlocksAllocateNothing) {
    Live<QuorlanderPlugin> live;
    ASSERT_TRUE(live.ok);
    ASSERT_TRUE(live.plugin->activate(live.plugin, 48000.0, 1, 256));
    ASSERT_TRUE(live.plugin->start_processing(live.plugin));

    // Every event list is made before counting starts.
    std::vector<std::unique_ptr<test_host::InputList>> lists;
    for (int b = 0; b < 16; ++b) {
        auto in = std::make_unique<test_host::InputList>();
        const int key = 40 + 3 * b;
        in->add_note(0, CLAP_EVENT_NOTE_ON, key, 0.8);
        in->add_param(17, 64 + (b % 3), 0.1 * b);  // oscillator 1 scalars
        const std::uint8_t bend[3] = {0xE0, static_cast<std::uint8_t>(b * 8), 0x40};
        in->add_midi(40, bend);
        const std::uint8_t pedal[3] = {0xB0, 0x40, static_cast<std::uint8_t>(b % 2 ? 0x7F : 0x00)};
        in->add_midi(90, pedal);
        const std::uint8_t wheel[3] = {0xB0, 0x01, static_cast<std::uint8_t>(b * 7)};
        in->add_midi(120, wheel);
        in->add_param(128, 26, b % 8);    // unison width
        in->add_param(200, 40, 3.0 * b);  // drive
        in->add_note(250, CLAP_EVENT_NOTE_OFF, key - 9, 0.0);
        lists.push_back(std::move(in));
    }
    test_host::InputList empty;
    test_host::OutputList out;
    out.events.reserve(4096);

    live.left.reserve(256);
    live.right.reserve(256);
    const auto saved = shell_test::save(live);
    ASSERT_FALSE(saved.empty());
    bool finite = true;
    const auto blocks = [&](int from, int to) {
        alloc_counter::Scope scope;
        for (int k = from; k < to; ++k) {
            const auto& in = k % 4 == 0 ? *lists[(k / 4) % lists.size()] : empty;
            if (live.process(256, in, &out) != CLAP_PROCESS_CONTINUE) finite = false;
            for (float s : live.left) finite = finite && std::isfinite(s);
            if (k % 250 == 100) live.params().flush(live.plugin, lists[0]->raw(), out.raw());
            if (k == 300) live.plugin->reset(live.plugin);
        }
        return std::pair{scope.allocations(), scope.locks()};
    };
    const std::pair<std::size_t, std::size_t> none{0, 0};  // allocations, lock waits
    EXPECT_EQ(blocks(0, 500), none);
    // A state loaded on the main thread reaches the engine in the next block.
    ASSERT_TRUE(shell_test::load(live, saved));
    EXPECT_EQ(blocks(500, 1000), none);
    EXPECT_TRUE(finite);
}
