// The main-thread part: creation (and its failure on a bad parameter table),
// the params extension, the inactive flush and the processing flag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "rig.hpp"

using namespace shell_test;

namespace {

// The second entry leaves out `.id()`, which is the only thing wrong with the table. It sits at
// position 1, which is why the expected message speaks of "param 1".
inline constexpr ParamSpec NO_ID_TABLE[] = {
    ParamSpec::continuous("Gain", 0.0f, 1.0f, 0.5f).id(0),
    ParamSpec::continuous("Drift", 0.0f, 1.0f, 0.5f),
};

// Hides the inherited PARAMS and takes the rest from TestPlugin, so the expected message still
// starts with that plug-in's ID.
struct NoIdPlugin : TestPlugin {
    static constexpr std::span<const ParamSpec> PARAMS = NO_ID_TABLE;
};

// Counts newline characters, so a last line without one would not be counted; a result of 1 means
// one finished line.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// Capturing must start before the instance is built, because Live calls init in its constructor
// and the table is reported from there.
TEST(Creation, AnInvalidParameterTableFailsInitWithOneStderrLine) {
    testing::internal::CaptureStderr();
    Live<NoIdPlugin> live;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(live.ok);
    EXPECT_EQ(lines(err), 1u);
    // `rfind(text, 0)` can match only at position 0, so a result of 0 means "starts with"; the
    // rest of the line stays free to change.
    EXPECT_EQ(err.rfind("labs.orvane.shell-test: param 1 (\"Drift\") has no id.", 0), 0u) << err;
    // A fatal check, because the next two lines index the log and would read past its end if it
    // were empty.
    ASSERT_EQ(live.host.log.size(), 1u);
    EXPECT_EQ(live.host.log[0].text, "invalid parameter table (details on stderr)");
    EXPECT_EQ(live.host.log[0].severity, CLAP_LOG_ERROR);
    // The host goes on: the failed instance refuses everything but destroy,
    // and a good instance still works next to it.
    EXPECT_FALSE(live.plugin->activate(live.plugin, 48000.0, 1, 64));
    // Made while the failed instance is still alive, with its own host record, so that neither
    // instance's outcome can lean on the other being gone.
    Live<TestPlugin> good;
    EXPECT_TRUE(good.ok);
}

// Follows the link through one activation: the main-thread part holds it at first, gives it up in
// `activate` and has it again once `deactivate` takes the processor back. Built without Live, so
// the part's own answers can be seen and not only what the plug-in interface lets through.
TEST(Creation, ANewMainThreadPartHoldsTheLinkAtZoomOne) {
    test_host::Host raw;
    const lc::Host host(raw.raw());
    // Declared before `main`, which is given a reference to the shared part; reverse destruction
    // order then ends `main` first.
    auto shared = lc::Shared::make(TestPlugin::PARAMS, TestPlugin::ID);
    ASSERT_TRUE(shared);
    lc::MainThread<TestPlugin> main(host, **shared);
    EXPECT_TRUE(main.holds_link());
    EXPECT_EQ(main.zoom(), 1.0f);
    EXPECT_EQ(main.host_scale(), 1.0);
    EXPECT_FALSE((*shared)->processing());
    // This handle stays in scope to the end of the test, so the activation and deactivation below
    // run while the editor state is being read.
    const auto state = main.editor().read();
    ASSERT_TRUE(state->preset_state.app);
    EXPECT_EQ(state->preset_state.app->product, "Shell Test");
    EXPECT_EQ(state->preset_state.app->version, "0.0.3");
    EXPECT_TRUE(state->preset_state.presets);

    auto processor = main.activate(48000.0, 1, 64);
    ASSERT_TRUE(processor);
    EXPECT_FALSE(main.holds_link());
    // The first processor is still alive and the link has left the main-thread part, so a second
    // activation has to come back as an error and not as a second engine.
    const auto second = main.activate(48000.0, 1, 64);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "activated twice");
    // The processor is moved in, not just dropped, since this is how the link finds its way back
    // to `main`.
    main.deactivate(std::move(*processor));
    EXPECT_TRUE(main.holds_link());
}

TEST(Creation, TheProcessingFlagFollowsStartAndStop) {
    auto shared = lc::Shared::make(TestPlugin::PARAMS, TestPlugin::ID);
    ASSERT_TRUE(shared);
    (*shared)->start_processing();
    EXPECT_TRUE((*shared)->processing());
    (*shared)->stop_processing();
    EXPECT_FALSE((*shared)->processing());
}

// One thread toggles the flag while the other reads it, which gives a thread checker something to
// observe. The values read midway depend on scheduling; only the state after the join is fixed.
TEST(Creation, TheProcessingFlagIsWrittenAndReadOnTwoThreads) {
    auto shared = lc::Shared::make(TestPlugin::PARAMS, TestPlugin::ID);
    ASSERT_TRUE(shared);
    lc::Shared& s = **shared;
    std::thread audio([&] {
        for (int k = 0; k < 20000; ++k) {
            s.start_processing();
            s.stop_processing();
        }
        // One more start without a stop, so the flag has a known final value: set.
        s.start_processing();
    });
    int seen = 0;
    // `seen` may end anywhere from 0 to 20000, which is why the check on it below is so wide.
    for (int k = 0; k < 20000; ++k) seen += s.processing() ? 1 : 0;
    // Joining first orders the last start before the final check, and keeps `s` alive for as long
    // as the thread uses it.
    audio.join();
    EXPECT_TRUE(s.processing());
    EXPECT_GE(seen, 0);
}

// `get_info` goes by position in the table, while the value functions in the tests below go by id:
// TONE is position 3 and its id is 7.
TEST(Params, InfoNamesFlagsAndRanges) {
    Live<TestPlugin> live;
    const auto& p = live.params();
    EXPECT_EQ(p.count(live.plugin), std::size(TABLE));
    clap_param_info info{};
    ASSERT_TRUE(p.get_info(live.plugin, TONE, &info));
    EXPECT_EQ(info.id, 7u);
    EXPECT_STREQ(info.name, "Tone");
    EXPECT_EQ(info.flags, CLAP_PARAM_IS_AUTOMATABLE);
    EXPECT_EQ(info.min_value, 20.0);
    EXPECT_EQ(info.default_value, 1000.0);
    ASSERT_TRUE(p.get_info(live.plugin, MUTE, &info));
    // Mute is declared with `automatable(false)`: the automatable flag is missing and the hidden
    // flag appears in its place. The comparison is exact, so an extra flag fails too.
    EXPECT_EQ(info.flags, CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM | CLAP_PARAM_IS_HIDDEN);
    // Positions run from 0 to 4, so the table's size, 5, is the first one to be refused.
    EXPECT_FALSE(p.get_info(live.plugin, std::size(TABLE), &info));
}

TEST(Params, ValueToTextFitsTheHostsBuffer) {
    Live<TestPlugin> live;
    const auto& p = live.params();
    char buf[32];
    ASSERT_TRUE(p.value_to_text(live.plugin, 7, 440.0, buf, sizeof buf));
    EXPECT_STREQ(buf, "440 Hz");

    // 4 bytes: the first 3 and the terminating zero.
    std::memset(buf, 'x', sizeof buf);
    ASSERT_TRUE(p.value_to_text(live.plugin, 7, 440.0, buf, 4));
    EXPECT_STREQ(buf, "440");
    EXPECT_EQ(buf[4], 'x');

    // No room at all: nothing is written and the answer is false.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_FALSE(p.value_to_text(live.plugin, 7, 440.0, buf, 0));
    EXPECT_EQ(buf[0], 'x');

    // A cut never ends inside a character: "12 °" is 5 bytes, the degree sign 2.
    ASSERT_TRUE(p.value_to_text(live.plugin, 9, 12.0, buf, sizeof buf));
    EXPECT_STREQ(buf, "12 \u00b0");
    // Five bytes leave four for text. "12 " takes three, and the two-byte degree sign no longer
    // fits, so it is dropped whole instead of leaving its first byte behind.
    ASSERT_TRUE(p.value_to_text(live.plugin, 9, 12.0, buf, 5));
    EXPECT_STREQ(buf, "12 ");

    EXPECT_FALSE(p.value_to_text(live.plugin, 3, 1.0, buf, sizeof buf));  // no such id
    EXPECT_FALSE(p.value_to_text(live.plugin, CLAP_INVALID_ID, 1.0, buf, sizeof buf));
}

TEST(Params, TextToValue) {
    Live<TestPlugin> live;
    const auto& p = live.params();
    double v = 0;
    // Spaces around the text and letter case do not matter: this matches "Square", at position 2
    // in WAVES, and the position is the value.
    ASSERT_TRUE(p.text_to_value(live.plugin, 1, "  square ", &v));
    EXPECT_EQ(v, 2.0);
    ASSERT_TRUE(p.text_to_value(live.plugin, 0, "7", &v));
    EXPECT_EQ(v, 1.0);  // clamped
    EXPECT_FALSE(p.text_to_value(live.plugin, 1, "wobble", &v));
    EXPECT_FALSE(p.text_to_value(live.plugin, 0, "\xff", &v));
    // 3 is a valid position (Tone) but no parameter's id, so a mix-up of the two would show here.
    EXPECT_FALSE(p.text_to_value(live.plugin, 3, "1", &v));
}

// Without an engine, flushed values must still obey the table: 30000 is clamped to Tone's maximum
// of 18000, and 2.2 is rounded to Wave's step 2.
TEST(Params, GetValueShowsAFlushMadeWhileInactive) {
    Live<TestPlugin> live;
    const auto& p = live.params();
    double v = -1;
    ASSERT_TRUE(p.get_value(live.plugin, 7, &v));
    EXPECT_EQ(v, 1000.0);
    test_host::InputList in;
    in.add_param(0, 7, 30000.0);
    in.add_param(0, 1, 2.2);
    p.flush(live.plugin, in.raw(), nullptr);
    ASSERT_TRUE(p.get_value(live.plugin, 7, &v));
    EXPECT_EQ(v, 18000.0);
    ASSERT_TRUE(p.get_value(live.plugin, 1, &v));
    EXPECT_EQ(v, 2.0);
    EXPECT_FALSE(p.get_value(live.plugin, 3, &v));

    // The next activation starts the engine from the flushed values.
    calls().clear();
    ASSERT_TRUE(live.plugin->activate(live.plugin, 48000.0, 1, 64));
    // Seeding follows table order, so the position constants can index this list directly.
    const auto set = params_set();
    ASSERT_EQ(set.size(), std::size(TABLE));
    EXPECT_EQ(set[TONE].second, 18000.0f);
    EXPECT_EQ(set[WAVE].second, 2.0f);
}

TEST(Params, GetValueShowsAutomationOfAnActiveInstance) {
    Live<TestPlugin> live;
    ASSERT_TRUE(live.plugin->activate(live.plugin, 48000.0, 1, 64));
    test_host::InputList in;
    // 0.125 has an exact 32-bit form, so it comes back through the engine's float type unchanged
    // and can be compared with `EXPECT_EQ`.
    in.add_param(5, 0, 0.125);
    live.process(32, in);
    double v = -1;
    ASSERT_TRUE(live.params().get_value(live.plugin, 0, &v));
    EXPECT_EQ(v, 0.125);
}

TEST(Creation, ABusyEditorStateRefusesValuesAndState) {
    test_host::Host raw;
    const lc::Host host(raw.raw());
    auto shared = lc::Shared::make(TestPlugin::PARAMS, TestPlugin::ID);
    ASSERT_TRUE(shared);
    lc::MainThread<TestPlugin> main(host, **shared);
    OutStream out;
    const lc::OutputStream save_to(out.raw);
    ASSERT_TRUE(main.save(save_to));
    // A copy, taken before the refused save below is given the same stream.
    const auto bytes = out.bytes;
    {
        // Holds the editor state for writing until the block ends; reads, saves and loads inside
        // it must fail at once instead of waiting, since this same thread holds the state.
        const auto held = main.editor().write();
        EXPECT_FALSE(main.param_value(0));
        const auto saved = main.save(save_to);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), "editor state is busy");
        InStream in(bytes);
        const auto loaded = main.load(lc::InputStream(in.raw));
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), "editor state is busy");
        // A flush still moves the host's values into the bridge; the editor takes them later.
        test_host::InputList events;
        events.add_param(0, 0, 0.9);
        main.flush(lc::InputEvents(events.raw()), lc::OutputEvents());
    }
    {
        // A reader does not stop a read, but the host's value waits for a free state.
        const auto reader = main.editor().read();
        EXPECT_EQ(main.param_value(0), std::optional<double>(0.5));
    }
    // With both handles gone, the flushed 0.9 arrives. It passed through a 32-bit float, hence
    // 0.8999999761581421 as a double.
    EXPECT_EQ(main.param_value(0), std::optional<double>(0.8999999761581421));
}
