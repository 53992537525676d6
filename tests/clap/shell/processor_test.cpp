// The audio processor through the binding layer: block cutting at event
// times, clamped parameter values, the events-only and failing paths, the
// control word, activation and its refusals.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <limits>

#include "rig.hpp"

using namespace shell_test;

namespace {

// Gives each test a fresh, active instance with blocks of up to 1024 frames. The call list is
// shared by the whole program, and activation itself records the seeded parameters and a reset, so
// it is cleared last.
struct Processor : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(live.ok);
        ASSERT_TRUE(live.plugin->activate(live.plugin, 48000.0, 1, 1024));
        calls().clear();
    }
    Live<TestPlugin> live;
};

// True for an empty vector as well, so it only proves something after a block with frames. Exact
// comparison works because the marker is stored, never computed.
bool all_rendered(const std::vector<float>& samples) {
    for (float s : samples)
        if (s != RENDERED) return false;
    return true;
}

}  // namespace

// A parameter event at frame 100 of 256 splits the block into 100 and 156 samples, so the engine
// sees the change at the right sample. The value 5.0 is clamped to Gain's maximum of 1.
TEST_F(Processor, BlockIsCutAtTheEventAndTheValueIsClampedBetween) {
    test_host::InputList in;
    in.add_param(100, 0, 5.0);  // Gain 0..1
    EXPECT_EQ(live.process(256, in), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(process_sizes(), (std::vector<std::uint32_t>{100, 156}));
    // The order: transport, 100 samples, the value (clamped), 156 samples.
    ASSERT_EQ(calls().size(), 4u);
    EXPECT_EQ(calls()[0].kind, Call::Transport);
    EXPECT_EQ(calls()[2].kind, Call::Param);
    EXPECT_EQ(calls()[2].index, GAIN);
    EXPECT_EQ(calls()[2].value, 1.0f);
    EXPECT_TRUE(all_rendered(live.left));
    EXPECT_TRUE(all_rendered(live.right));
}

// Four events at time 0: 3.6 rounds to step 4, id 1234 is unknown, -1e9 clamps to Tone's minimum
// of 20, and NaN is dropped because no clamp gives it a meaning. Nothing falls inside the block,
// so it stays in one piece of 64.
TEST_F(Processor, StepsAreRoundedAndUnknownIdsIgnored) {
    test_host::InputList in;
    in.add_param(0, 1, 3.6);
    in.add_param(0, 1234, 0.5);
    in.add_param(0, 7, -1e9);
    in.add_param(0, 0, std::numeric_limits<double>::quiet_NaN());
    live.process(64, in);
    EXPECT_EQ(params_set(), (std::vector<std::pair<std::uint32_t, float>>{{WAVE, 4.0f}, {TONE, 20.0f}}));
    EXPECT_EQ(process_sizes(), (std::vector<std::uint32_t>{64}));
}

// Rendering never steps back. The batch at 100 also takes the event stamped 50, and the batch at
// 200 takes the one stamped 150. That gives 100 + 100 + 56 = 256 samples, with all five values
// applied.
TEST_F(Processor, EventTimesGoingBackwardsRenderEverySampleOnce) {
    test_host::InputList in;
    in.add_param(100, 0, 0.1);
    in.add_param(50, 0, 0.2);  // before the batch's start: joins it
    in.add_param(200, 0, 0.3);
    in.add_param(150, 0, 0.4);
    in.add_param(999, 0, 0.5);  // beyond the block: applied after its samples
    live.process(256, in);
    EXPECT_EQ(process_sizes(), (std::vector<std::uint32_t>{100, 100, 56}));
    EXPECT_EQ(params_set().size(), 5u);
    EXPECT_TRUE(all_rendered(live.left));
}

TEST_F(Processor, NotesReachTheEngineWithAnyNoteId) {
    test_host::InputList in;
    in.add_note(0, CLAP_EVENT_NOTE_ON, 60, 0.8);  // note id -1
    const std::uint8_t bend[3] = {0xE0, 0x7F, 0x7F};
    in.add_midi(10, bend);
    in.add_note(20, CLAP_EVENT_NOTE_OFF, 60, 0.0);
    in.add_note(30, CLAP_EVENT_NOTE_ON, 200, 0.8);  // no such key: skipped
    live.process(64, in);
    std::vector<int> kinds;
    for (const Call& c : calls())
        if (c.kind == Call::Note) kinds.push_back(static_cast<int>(c.note.kind()));
    // The order of arrival is note on, bend, note off, so the kinds read 0, 2, 1. The last event
    // adds nothing, as key 200 lies above MIDI's highest key, 127.
    EXPECT_EQ(kinds, (std::vector<int>{0, 2, 1}));
    // Cuts fall at 10, 20 and 30. The skipped note still cuts the block at its time, leaving 34
    // samples after it.
    EXPECT_EQ(process_sizes(), (std::vector<std::uint32_t>{10, 10, 10, 34}));
}

// Hosts may call process just to deliver events. Both forms are tried, a block of zero frames and
// one of 128 frames without an output port: the parameter must reach the engine and no process
// call may follow.
TEST_F(Processor, ZeroFramesAndNoPortsApplyEventsAndRenderNothing) {
    test_host::InputList in;
    in.add_param(0, 0, 0.75);
    EXPECT_EQ(live.process(0, in), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(process_sizes().empty());
    EXPECT_EQ(params_set().size(), 1u);

    calls().clear();
    // Both port pointers are null and both port counts are 0, so there is no buffer to look at
    // even though the frame count is 128.
    const clap_process bare{0, 128, nullptr, nullptr, nullptr, 0, 0, in.raw(), nullptr};
    EXPECT_EQ(live.plugin->process(live.plugin, &bare), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(process_sizes().empty());
    EXPECT_EQ(params_set().size(), 1u);
}

// The tempo flag is set throughout, so it is the value itself that gets rejected: zero, negative,
// infinite and NaN all become 120. The playing flag must survive a bad tempo.
TEST_F(Processor, TransportFallsBackTo120) {
    clap_event_transport t{};
    t.header = {sizeof(clap_event_transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
    test_host::InputList in;
    for (double tempo : {0.0, -10.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        // Cleared on each round, or `front()` would keep showing the first round's transport.
        calls().clear();
        t.tempo = tempo;
        live.process(16, in, nullptr, &t);
        ASSERT_EQ(calls().front().kind, Call::Transport);
        EXPECT_EQ(calls().front().transport.tempo, 120.0) << tempo;
        EXPECT_TRUE(calls().front().transport.playing);
    }
    calls().clear();
    t.tempo = 93.5;
    live.process(16, in, nullptr, &t);
    EXPECT_EQ(calls().front().transport.tempo, 93.5);
}

// 0x8040 joins two MXCSR bits, flush-to-zero (0x8000) and denormals-are-zero (0x0040). The engine
// must run with both set, while the host's thread must get its own word back on each way out: a
// normal block, a failed one and a flush.
TEST_F(Processor, ControlWordIsFlushedInsideAndRestoredAfterEveryCall) {
    // Starts with both bits cleared, so a word that was not restored would differ from `caller`.
    const std::uint32_t caller = _mm_getcsr() & ~0x8040u;
    _mm_setcsr(caller);
    test_host::InputList in;
    in.add_param(10, 0, 0.5);
    live.process(64, in);
    EXPECT_EQ(_mm_getcsr(), caller);
    ASSERT_FALSE(calls().empty());
    for (const Call& c : calls()) {
        if (c.kind == Call::Process) {
            // Only Process records store the control word; the other kinds leave `csr` at 0 and
            // would fail this check.
            EXPECT_EQ(c.csr & 0x8040u, 0x8040u);
        }
    }

    // A failing block (64-bit audio only) restores the word too.
    double d[16];
    double* wide[] = {d, d};
    // The 32-bit pointer is null and only the 64-bit one is filled, which makes the block fail
    // after it has entered the layer.
    clap_audio_buffer out64{nullptr, wide, 2, 0, 0};
    const clap_process block64{0, 16, nullptr, nullptr, &out64, 0, 1, in.raw(), nullptr};
    EXPECT_EQ(live.plugin->process(live.plugin, &block64), CLAP_PROCESS_ERROR);
    EXPECT_EQ(_mm_getcsr(), caller);
    EXPECT_EQ(live.host.logged("expected f32 audio"), 1u);

    live.params().flush(live.plugin, in.raw(), nullptr);
    EXPECT_EQ(_mm_getcsr(), caller);

    // A caller that runs with the bits set keeps them.
    _mm_setcsr(caller | 0x8040u);
    live.process(16, in);
    EXPECT_EQ(_mm_getcsr(), caller | 0x8040u);
    // Puts the cleared word back so that later tests on this thread do not run with the bits set.
    _mm_setcsr(caller);
}

// The engine writes to each channel it is handed, so the untouched third channel shows that it was
// given at most the first two. With one channel, that channel alone is rendered.
TEST_F(Processor, OneAndThreeChannelOutputs) {
    float a[32], b[32], c[32];
    std::fill(std::begin(c), std::end(c), -7.0f);
    float* one[] = {a};
    float* three[] = {a, b, c};
    test_host::InputList in;
    clap_audio_buffer mono{one, nullptr, 1, 0, 0};
    const clap_process m{0, 32, nullptr, nullptr, &mono, 0, 1, in.raw(), nullptr};
    EXPECT_EQ(live.plugin->process(live.plugin, &m), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(a[31], RENDERED);
    clap_audio_buffer wide{three, nullptr, 3, 0, 0};
    const clap_process w{0, 32, nullptr, nullptr, &wide, 0, 1, in.raw(), nullptr};
    EXPECT_EQ(live.plugin->process(live.plugin, &w), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(b[0], RENDERED);
    EXPECT_EQ(c[0], -7.0f);  // left as the host gave it
}

// The table's five entries plus one reset make six calls. The engine is addressed by position, 0
// to 4, not by the ids 0, 1, 2, 7 and 9, and the reset comes once every value is in place.
TEST(Activation, SeedsEveryParameterThenResets) {
    Live<TestPlugin> live;
    ASSERT_TRUE(live.ok);
    calls().clear();
    ASSERT_TRUE(live.plugin->activate(live.plugin, 44100.0, 1, 512));
    ASSERT_EQ(calls().size(), std::size(TABLE) + 1);
    for (std::uint32_t i = 0; i < std::size(TABLE); ++i) {
        EXPECT_EQ(calls()[i].index, i);
        EXPECT_EQ(calls()[i].value, TABLE[i].default_value());
    }
    EXPECT_EQ(calls().back().kind, Call::Reset);
}

// A refused second activation must leave the first one intact, so that deactivating and activating
// again, even at another rate, still works.
TEST(Activation, AgainAfterDeactivateButNotTwice) {
    Live<TestPlugin> live;
    ASSERT_TRUE(live.plugin->activate(live.plugin, 48000.0, 1, 512));
    EXPECT_FALSE(live.plugin->activate(live.plugin, 48000.0, 1, 512));
    EXPECT_EQ(live.host.logged("activate refused: the instance is already active"), 1u);
    live.plugin->deactivate(live.plugin);
    EXPECT_TRUE(live.plugin->activate(live.plugin, 96000.0, 1, 512));
    live.plugin->deactivate(live.plugin);
    EXPECT_TRUE(live.plugin->activate(live.plugin, 48000.0, 1, 512));
    // Destroyed while active: deactivated first (the rig destroys it).
}

// An engine that states no rates is made for any positive, finite rate of
// f32, fractional ones too; everything else is refused with one log line
// before anything moves.
TEST(Activation, AnEngineWithoutStatedRatesTakesEveryPositiveFiniteRate) {
    // One instance serves all the cases, so a refusal that damaged it would break the cases after
    // it.
    Live<TestPlugin> live;
    // clang-format off
    const struct {
        double rate;
        const char* shown;  // in the refusal; null: taken
    } cases[] = {
        {1234.5678, nullptr}, {7999.0, nullptr}, {2.0e6, nullptr}, {1.0, nullptr},
        {0.0, "0 Hz"}, {-48000.0, "-48000 Hz"}, {1.0e39, "1e+39 Hz"},  // beyond f32
        {std::numeric_limits<double>::infinity(), "infinity"}, {std::nan(""), "NaN"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // Log and call list are emptied for each case, because the checks below count one line and
        // no calls for that case alone.
        live.host.log.clear();
        calls().clear();
        if (!c.shown) {
            ASSERT_TRUE(live.plugin->activate(live.plugin, c.rate, 1, 512));
            EXPECT_EQ(calls().back().kind, Call::Reset);
            // Needed before the next case, which would otherwise be refused for being already
            // active and not for its rate.
            live.plugin->deactivate(live.plugin);
            continue;
        }
        EXPECT_FALSE(live.plugin->activate(live.plugin, c.rate, 1, 512));
        ASSERT_EQ(live.host.log.size(), 1u);
        EXPECT_EQ(live.host.log[0].text, "unsupported sample rate " + std::string(c.shown) +
                                             " (the engine runs at any positive, finite rate)");
        // Making an engine would have recorded its seeded parameters and a reset, so an empty list
        // means the rate was checked before that.
        EXPECT_TRUE(calls().empty()) << "no engine was made";
    }
    // The refusals kept the link: the instance still activates.
    EXPECT_TRUE(live.plugin->activate(live.plugin, 8000.0, 1, 512));
}

// The same call is refused before activation and accepted after it. The instance is still active
// at the end, and Live destroys it in that state.
TEST(Activation, StartAndStopProcessingNeedAnActiveInstance) {
    Live<TestPlugin> live;
    EXPECT_FALSE(live.plugin->start_processing(live.plugin));
    ASSERT_TRUE(live.plugin->activate(live.plugin, 48000.0, 1, 512));
    EXPECT_TRUE(live.plugin->start_processing(live.plugin));
    live.plugin->stop_processing(live.plugin);
}
