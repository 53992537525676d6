// The binding layer's instance record: lifecycle checks, refusals and caught
// failures reported to the host's log, and the checks in front of the parts.
#include "clap/instance.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "host/host.hpp"

namespace lc = loomwright_clap;

namespace {

// What the probe plug-in should do, and what its parts saw.
struct Knobs {
    // Makes new_shared return an error, in contrast to throw_main, which leaves by an exception.
    // The two routes are logged differently.
    bool fail_shared = false;
    bool throw_main = false;
    bool throw_process = false;
    // Null means no error. The pointer itself is handed on as the error, so it should be set to a
    // literal.
    const char* process_error = nullptr;
    std::string trace;  // calls that reached the parts, in order
    // Counts the parameter and title calls that got through, so a test can prove that a refused
    // call stopped in front of the parts.
    int shell_calls = 0;
};

// Holds the knobs by reference, so a test can change the behaviour of a processor that is already
// active.
struct Processor final : lc::AudioProcessor {
    explicit Processor(Knobs& k) : knobs(k) {}
    lc::ProcessResult process(const lc::Block& block) override {
        knobs.trace += "process(" + std::to_string(block.frames) + ") ";
        // The exception is tested before the returned error, so it wins when both knobs are set.
        if (knobs.throw_process) throw std::runtime_error("voice table is broken");
        if (knobs.process_error) return std::unexpected(knobs.process_error);
        return CLAP_PROCESS_CONTINUE;
    }
    void reset() override { knobs.trace += "reset "; }
    // Named differently from the main part's flush, so the trace shows which of the two received
    // the call.
    void flush(lc::InputEvents, lc::OutputEvents) override { knobs.trace += "active-flush "; }
    Knobs& knobs;
};

// Records start and stop, which go to the shared part and not to the processor. The destructor's
// entry shows when the part is dropped.
struct Shared final : lc::SharedPart {
    explicit Shared(Knobs& k) : knobs(k) {}
    void start_processing() override { knobs.trace += "start "; }
    void stop_processing() override { knobs.trace += "stop "; }
    ~Shared() override { knobs.trace += "~shared "; }
    Knobs& knobs;
};

struct Main final : lc::MainThreadPart {
    explicit Main(Knobs& k) : knobs(k) {}
    ~Main() override { knobs.trace += "~main "; }
    common::Result<std::unique_ptr<lc::AudioProcessor>> activate(double, std::uint32_t,
                                                                 std::uint32_t) override {
        knobs.trace += "activate ";
        return std::make_unique<Processor>(knobs);
    }
    void deactivate(std::unique_ptr<lc::AudioProcessor> p) override {
        // Ownership of the processor comes back here and it is destroyed when the call ends. The
        // second text would reveal a layer that passed null instead.
        knobs.trace += p ? "deactivate " : "deactivate(none) ";
    }
    std::uint32_t param_count() override { return 1; }
    std::optional<double> param_value(clap_id) override {
        ++knobs.shell_calls;
        return 0.5;
    }
    std::optional<std::string> value_to_text(clap_id id, double) override {
        ++knobs.shell_calls;
        // Id 4 gives a text with a two-byte character for the tests of cutting. Every other id
        // gives plain ASCII.
        return id == 4 ? "5 \xC2\xB5s" : "12.50 dB";
    }
    // Accepts any text, so a refusal seen in a test must come from the layer in front.
    std::optional<double> text_to_value(clap_id, std::string_view) override {
        ++knobs.shell_calls;
        return 1.0;
    }
    void flush(lc::InputEvents, lc::OutputEvents) override { knobs.trace += "main-flush "; }
    common::Status load(const lc::InputStream&) override {
        return common::fail("invalid state (details on stderr)");
    }
    void gui_suggest_title(std::string_view) override { ++knobs.shell_calls; }
    // Does not raise shell_calls, which matters for the total checked at the end of the extension
    // test.
    bool gui_size(std::uint32_t& w, std::uint32_t& h) override {
        w = 1120;
        h = 570;
        return true;
    }
    Knobs& knobs;
};

// Builds the three parts around one Knobs object, so the trace holds their calls in a single
// sequence.
struct Probe final : lc::Plugin {
    explicit Probe(Knobs& k) : knobs(k) {}
    common::Result<std::unique_ptr<lc::SharedPart>> new_shared() const override {
        if (knobs.fail_shared) return common::fail("invalid parameter table (details on stderr)");
        return std::make_unique<Shared>(knobs);
    }
    std::unique_ptr<lc::MainThreadPart> new_main_thread(const lc::Host&, lc::SharedPart&) const override {
        // At this point the shared part already exists, so the layer has to drop it again while
        // the exception is handled.
        if (knobs.throw_main) throw common::Broken("one binding per control is required");
        return std::make_unique<Main>(knobs);
    }
    // Called with the id being asked for, and registers at most one extension for it. An id that
    // matches no line leaves the builder empty.
    void declare_extensions(lc::ExtensionBuilder& b, std::string_view id) const override {
        if (id == CLAP_EXT_PARAMS) b.register_extension(lc::Extension::Params);
        if (id == CLAP_EXT_STATE) b.register_extension(lc::Extension::State);
        if (id == CLAP_EXT_GUI) b.register_extension(lc::Extension::Gui);
        // A wiring mistake: the wrong extension for the id. The layer must not hand it out.
        if (id == CLAP_EXT_VOICE_INFO) b.register_extension(lc::Extension::Latency);
    }
    Knobs& knobs;
};

// The id is the prefix of the lines on stderr. The object is static, so it outlives every instance
// that points at it.
const clap_plugin_descriptor DESCRIPTOR = {
    CLAP_VERSION_INIT, "labs.orvane.probe", "Probe", "", "", "", "", "1", "", nullptr};

// Members are initialised in the order written: probe needs knobs, and p needs both probe and
// host. Nothing here destroys p, so each test does so itself while knobs is still alive, because
// the parts' destructors write to the trace.
struct ProbeInstance {
    Knobs knobs;
    Probe probe{knobs};
    test_host::Host host;
    const clap_plugin* p = lc::create_instance(probe, &DESCRIPTOR, host.raw());

    // Builds a block with no input, one stereo output and no event lists. The channel arrays hold
    // 64 samples, so frames must not exceed 64.
    clap_process_status process(std::uint32_t frames = 32) {
        float l[64] = {}, r[64] = {};
        float* ch[] = {l, r};
        clap_audio_buffer out{ch, nullptr, 2, 0, 0};
        const clap_process block{0, frames, nullptr, nullptr, &out, 0, 1, nullptr, nullptr};
        return p->process(p, &block);
    }
    // The lookup is untyped, so the caller must pair T with the matching id. The result is null
    // when the extension is refused.
    template <class T>
    const T* ext(const char* id) {
        return static_cast<const T*>(p->get_extension(p, id));
    }
};

}  // namespace

TEST(Instance, CallsInTheWrongStateAreRefusedAndLogged) {
    ProbeInstance t;
    ASSERT_NE(t.p, nullptr);
    EXPECT_FALSE(t.p->activate(t.p, 48000, 1, 64));
    EXPECT_EQ(t.process(), CLAP_PROCESS_ERROR);
    EXPECT_EQ(t.ext<clap_plugin_params>(CLAP_EXT_PARAMS), nullptr);  // get_extension waits for init
    ASSERT_TRUE(t.p->init(t.p));
    // Even after a successful init a second one is refused, and the instance stays usable.
    EXPECT_FALSE(t.p->init(t.p));
    EXPECT_EQ(t.process(), CLAP_PROCESS_ERROR);
    t.p->reset(t.p);
    t.p->deactivate(t.p);
    EXPECT_FALSE(t.p->start_processing(t.p));
    ASSERT_TRUE(t.p->activate(t.p, 48000, 1, 64));
    EXPECT_FALSE(t.p->activate(t.p, 48000, 1, 64));

    const char* want[] = {
        "activate refused: the instance is not initialised",
        "process refused: the instance is not initialised",
        "get_extension refused: the instance is not initialised",
        "init refused: init was already called",
        "process refused: the instance is not active",
        "reset refused: the instance is not active",
        "deactivate refused: the instance is not active",
        "start_processing refused: the instance is not active",
        "activate refused: the instance is already active",
    };
    // The count is asserted first so that the loop cannot index past the end of the log.
    ASSERT_EQ(t.host.log.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(t.host.log[i].text, want[i]);
        // A call in the wrong state is the host's mistake and gets this severity. A failure of the
        // plug-in itself is logged as an error.
        EXPECT_EQ(t.host.log[i].severity, CLAP_LOG_HOST_MISBEHAVING);
    }
    // The parts saw only the calls that were allowed.
    EXPECT_EQ(t.knobs.trace, "activate ");
    t.p->destroy(t.p);
}

TEST(Instance, LifecycleReachesThePartsInOrder) {
    ProbeInstance t;
    ASSERT_TRUE(t.p->init(t.p));
    ASSERT_TRUE(t.p->activate(t.p, 48000, 1, 64));
    EXPECT_TRUE(t.p->start_processing(t.p));
    EXPECT_EQ(t.process(16), CLAP_PROCESS_CONTINUE);
    t.p->reset(t.p);
    const auto* params = t.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    // While the instance is active the flush goes to the processor, and missing event lists are
    // accepted.
    params->flush(t.p, nullptr, nullptr);
    t.p->stop_processing(t.p);
    t.p->deactivate(t.p);
    // The same function now reaches the main-thread part, because deactivation has taken the
    // processor away.
    params->flush(t.p, nullptr, nullptr);
    ASSERT_TRUE(t.p->activate(t.p, 44100, 1, 64));
    t.p->destroy(t.p);  // while active: deactivated, then the parts dropped
    // The second activation was never started, so no second "stop" appears. The main part goes
    // before the shared part, which it was given by reference when it was made.
    EXPECT_EQ(
        t.knobs.trace,
        "activate start process(16) reset active-flush stop deactivate main-flush activate deactivate ~main ~shared ");
    EXPECT_TRUE(t.host.log.empty());
}

TEST(Instance, FailedInitLogsTheTextAndLeavesOnlyDestroy) {
    {
        ProbeInstance t;
        // The parts are made by init and not by create_instance, so setting the knob here is early
        // enough.
        t.knobs.fail_shared = true;
        EXPECT_FALSE(t.p->init(t.p));
        ASSERT_EQ(t.host.log.size(), 1u);
        // A returned error is logged with its text unchanged. The thrown one further down gets the
        // "init failed: " prefix and a line on stderr as well.
        EXPECT_EQ(t.host.log[0].text, "invalid parameter table (details on stderr)");
        EXPECT_EQ(t.host.log[0].severity, CLAP_LOG_ERROR);
        EXPECT_FALSE(t.p->activate(t.p, 48000, 1, 64));
        // The wording differs from that for an instance that was never initialised, so the log
        // tells the two states apart.
        EXPECT_EQ(t.host.log.back().text, "activate refused: the instance failed to initialise");
        t.p->destroy(t.p);
    }
    ProbeInstance t;
    t.knobs.throw_main = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(t.p->init(t.p));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "labs.orvane.probe: one binding per control is required\n");
    EXPECT_EQ(t.host.log.at(0).text, "init failed: one binding per control is required");
    // There is no "~main" because its construction never began.
    EXPECT_EQ(t.knobs.trace, "~shared ");  // the shared part made first is dropped again
    t.p->destroy(t.p);
}

TEST(Instance, ProcessFailuresBecomeTheErrorStatus) {
    ProbeInstance t;
    ASSERT_TRUE(t.p->init(t.p));
    ASSERT_TRUE(t.p->activate(t.p, 48000, 1, 64));
    // Set after activation, and it still works because the processor reads the same Knobs object.
    t.knobs.process_error = "expected f32 audio";
    EXPECT_EQ(t.process(), CLAP_PROCESS_ERROR);
    EXPECT_EQ(t.host.log.back().text, "expected f32 audio");
    // process_error is still set. The processor throws first, so the log shows the exception's
    // text.
    t.knobs.throw_process = true;
    EXPECT_EQ(t.process(), CLAP_PROCESS_ERROR);  // the exception stays on this side of the C boundary
    EXPECT_EQ(t.host.log.back().text, "process failed: voice table is broken");
    EXPECT_EQ(t.p->process(t.p, nullptr), CLAP_PROCESS_ERROR);
    EXPECT_EQ(t.host.log.back().text, "process refused: a required pointer is null");
    // Claims one output port but gives a null list. The throw knob is still on, so a block that
    // reached the processor would have logged a different text.
    clap_process missing_ports{0, 16, nullptr, nullptr, nullptr, 0, 1, nullptr, nullptr};
    EXPECT_EQ(t.p->process(t.p, &missing_ports), CLAP_PROCESS_ERROR);
    EXPECT_EQ(t.host.log.back().text, "process refused: an audio port list is missing");
    t.p->destroy(t.p);
}

TEST(Instance, ExtensionCallsAreCheckedBeforeTheParts) {
    ProbeInstance t;
    ASSERT_TRUE(t.p->init(t.p));
    // The plug-in answers this id with Latency. The layer sees that the two do not match and
    // returns null.
    EXPECT_EQ(t.p->get_extension(t.p, CLAP_EXT_VOICE_INFO), nullptr);
    // Latency was registered only under the wrong id, so asking for it directly finds nothing.
    EXPECT_EQ(t.p->get_extension(t.p, CLAP_EXT_LATENCY), nullptr);
    const auto* params = t.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);

    // value_to_text: cut to the buffer, less one byte for the terminating zero.
    char buffer[8];
    // The 'x' bytes reveal any write past the size passed in: with size 4, buffer[4] must stay as
    // it was.
    std::memset(buffer, 'x', sizeof buffer);
    // Size 4 leaves three bytes for text, so "12.50 dB" becomes "12.".
    ASSERT_TRUE(params->value_to_text(t.p, 3, 12.5, buffer, 4));
    EXPECT_STREQ(buffer, "12.");
    EXPECT_EQ(buffer[4], 'x');
    // Three bytes would end in the middle of the character, so the cut moves back to two. With
    // size 5 there is room for four bytes: the character fits whole and only the "s" is lost.
    ASSERT_TRUE(params->value_to_text(t.p, 4, 5.0, buffer, 4));
    EXPECT_STREQ(buffer, "5 ");  // the two-byte "µ" would not fit whole
    ASSERT_TRUE(params->value_to_text(t.p, 4, 5.0, buffer, 5));
    EXPECT_STREQ(buffer, "5 \xC2\xB5");

    // The count is noted before a run of bad arguments and must be unchanged after them.
    const int calls = t.knobs.shell_calls;
    double v = 0.0;
    EXPECT_FALSE(params->get_value(t.p, CLAP_INVALID_ID, &v));
    EXPECT_FALSE(params->get_value(t.p, 3, nullptr));
    EXPECT_FALSE(params->value_to_text(t.p, CLAP_INVALID_ID, 1.0, buffer, sizeof buffer));
    // A buffer of size 0 has no room even for the terminating zero.
    EXPECT_FALSE(params->value_to_text(t.p, 3, 1.0, buffer, 0));
    // 0xC3 opens a two-byte UTF-8 sequence, but "(" is not a continuation byte.
    EXPECT_FALSE(params->text_to_value(t.p, 3, "\xC3(", &v));
    EXPECT_FALSE(params->text_to_value(t.p, 3, nullptr, &v));
    EXPECT_EQ(t.knobs.shell_calls, calls);
    // The accepted call shows that the refusals above were caused by their arguments.
    EXPECT_TRUE(params->text_to_value(t.p, 3, "1", &v));
    EXPECT_EQ(v, 1.0);

    const auto* gui = t.ext<clap_plugin_gui>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    // A lone 0xE9 at the end starts a longer UTF-8 sequence that never arrives, so the title is
    // refused before it reaches the part.
    gui->suggest_title(t.p, "caf\xE9");
    EXPECT_EQ(t.host.log.back().text, "gui.suggest_title refused: the title is not valid UTF-8");
    EXPECT_FALSE(gui->get_size(t.p, nullptr, nullptr));
    EXPECT_EQ(t.host.log.back().text, "gui.get_size refused: a required pointer is null");
    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE(gui->get_size(t.p, &w, &h));
    EXPECT_EQ(w, 1120u);
    EXPECT_FALSE(gui->set_parent(t.p, nullptr));
    // The one extra call is the accepted text_to_value. The bad title never arrived, and gui_size
    // does not count.
    EXPECT_EQ(t.knobs.shell_calls, calls + 1);

    // A state call that fails hands its text to the host's log.
    const auto* state = t.ext<clap_plugin_state>(CLAP_EXT_STATE);
    ASSERT_NE(state, nullptr);
    // The reader reports the end of the stream at once. That is enough here because the part's
    // load fails without reading.
    const clap_istream stream{nullptr,
                              [](const clap_istream*, void*, std::uint64_t) -> std::int64_t { return 0; }};
    EXPECT_FALSE(state->load(t.p, &stream));
    EXPECT_EQ(t.host.log.back().text, "invalid state (details on stderr)");
    t.p->destroy(t.p);
}
