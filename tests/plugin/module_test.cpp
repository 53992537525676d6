// The built Quorlander.clap as a host loads it: with RTLD_NOW and no X
// server, its entry counted across inits and deinits, the descriptor's texts,
// several instances at once, and the fixed extension answers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "host/events.hpp"
#include "host/host.hpp"

namespace {

// No X server: the plug-in must load and run without one.
const bool NO_DISPLAY = [] {
    // Runs while the program's globals are initialised, before a test opens the library, so the
    // environment is already without a display by then.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    return true;
}();

const char* const PATH = QUORLANDER_CLAP;

// Opens the library, with its entry initialised or not as `init` says. Tests that count inits
// themselves pass false, so that their own calls are the ones counted. On failure it records the
// error and returns null, which the callers assert on.
std::unique_ptr<test_host::Library> open(bool init) {
    auto lib = test_host::Library::open(PATH, init);
    EXPECT_TRUE(lib) << (lib ? "" : lib.error());
    return lib ? std::move(*lib) : nullptr;
}

// Asks the raw entry for the factory and leaves init and deinit to the calling test.
const clap_plugin_factory* factory_of(const test_host::Library& lib) {
    return static_cast<const clap_plugin_factory*>(lib.entry().get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// A few blocks with a note; answers whether every call continued.
bool plays(const clap_plugin* p) {
    // The same list goes into all four blocks, so the note-on for key 57 arrives four times and no
    // note-off follows.
    test_host::InputList in;
    in.add_note(0, CLAP_EVENT_NOTE_ON, 57, 0.9);
    float l[128], r[128];
    float* ch[] = {l, r};
    clap_audio_buffer out{ch, nullptr, 2, 0, 0};
    // A steady time of -1 means that none is available in CLAP. The block has one stereo output,
    // no input port and no output event list; its 128 frames are the maximum the calling test
    // activates with.
    const clap_process block{-1, 128, nullptr, nullptr, &out, 0, 1, in.raw(), nullptr};
    for (int k = 0; k < 4; ++k)
        if (p->process(p, &block) != CLAP_PROCESS_CONTINUE) return false;
    return true;
}

}  // namespace

TEST(Module, DescriptorTextsByteForByte) {
    auto lib = open(true);
    ASSERT_TRUE(lib);
    const auto* factory = lib->factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(d->clap_version.revision, 2u);
    EXPECT_STREQ(d->id, "labs.orvane.quorlander");
    EXPECT_STREQ(d->name, "Quorlander");
    EXPECT_STREQ(d->vendor, "Orvane Labs");
    EXPECT_STREQ(d->version, "0.1.7");
    EXPECT_STREQ(d->url, "");
    EXPECT_STREQ(d->manual_url, "");
    EXPECT_STREQ(d->support_url, "");
    EXPECT_STREQ(d->description, "");
    std::vector<std::string> features;
    // The feature list has no length: a null pointer ends it.
    for (const char* const* f = d->features; *f; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    // One character too many, then one too few: a comparison by prefix in either direction would
    // let one of them through.
    EXPECT_EQ(lib->entry().get_factory("clap.plugin-factory."), nullptr);
    EXPECT_EQ(lib->entry().get_factory("clap.plugin-factor"), nullptr);
    EXPECT_EQ(lib->entry().get_factory(nullptr), nullptr);
}

// Follows the count 1, 2, 1, 0 through one factory pointer. The pointer stays usable after the
// last deinit because `lib` is still in scope; the factory then answers with zero plug-ins.
TEST(Module, InitTwiceThenDeinitTwice) {
    auto lib = open(false);
    ASSERT_TRUE(lib);
    const clap_plugin_entry& entry = lib->entry();
    ASSERT_TRUE(entry.init(PATH));
    ASSERT_TRUE(entry.init(PATH));
    const auto* factory = factory_of(*lib);  // the holder is ready: no extra count
    ASSERT_NE(factory, nullptr);
    entry.deinit();
    // One of the two inits is still open, so the factory goes on listing its plug-in.
    EXPECT_EQ(factory->get_plugin_count(factory), 1u);
    entry.deinit();
    EXPECT_EQ(factory->get_plugin_count(factory), 0u);
    entry.deinit();  // one too many: nothing happens
    EXPECT_EQ(factory->get_plugin_count(factory), 0u);
}

// Instances are made after a full init and deinit cycle, and a further init comes while the first
// one lives. They must neither disturb each other nor depend on the entry's count once created.
TEST(Module, InstancesLiveSideBySideAndOutliveADeinit) {
    auto lib = open(false);
    ASSERT_TRUE(lib);
    const clap_plugin_entry& entry = lib->entry();
    ASSERT_TRUE(entry.init(PATH));  // a scan
    entry.deinit();
    ASSERT_TRUE(entry.init(PATH));
    test_host::Host host;
    const auto* factory = factory_of(*lib);
    const clap_plugin* a = factory->create_plugin(factory, host.raw(), "labs.orvane.quorlander");
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->init(a));
    ASSERT_TRUE(entry.init(PATH));  // the next instance's init
    const clap_plugin* b = factory->create_plugin(factory, host.raw(), "labs.orvane.quorlander");
    ASSERT_TRUE(b->init(b));
    EXPECT_EQ(factory->create_plugin(factory, host.raw(), "labs.orvane.other"), nullptr);

    // The two instances run at different sample rates, 48000 and 44100.
    ASSERT_TRUE(a->activate(a, 48000.0, 1, 128));
    ASSERT_TRUE(b->activate(b, 44100.0, 1, 128));
    EXPECT_TRUE(plays(a));
    EXPECT_TRUE(plays(b));
    a->destroy(a);  // active: deactivated first
    EXPECT_TRUE(plays(b));

    // Both inits undone while b still lives: its descriptor stays readable.
    entry.deinit();
    entry.deinit();
    EXPECT_EQ(factory->get_plugin_count(factory), 0u);
    // Read through the instance, since the factory lists nothing at this point.
    EXPECT_STREQ(b->desc->id, "labs.orvane.quorlander");
    EXPECT_STREQ(b->desc->features[0], "instrument");
    EXPECT_TRUE(plays(b));
    // Even with the count at zero, the instance can be stopped and started again at another sample
    // rate.
    b->deactivate(b);
    EXPECT_TRUE(b->activate(b, 48000.0, 1, 128));
    b->destroy(b);
    EXPECT_EQ(host.logged("refused"), 0u);
}

TEST(Module, ExtensionsAndPorts) {
    auto lib = open(true);
    ASSERT_TRUE(lib);
    test_host::Host host;
    auto made = test_host::Instance::create(*lib, host);
    ASSERT_TRUE(made) << made.error();
    // The first star opens the result, the second the pointer inside it. `made` owns the instance,
    // so it has to outlive this reference.
    auto& in = **made;
    for (const char* id : {"clap.params", "clap.state", "clap.note-ports", "clap.audio-ports", "clap.latency",
                           "clap.gui", "clap.timer-support"})
        EXPECT_NE(in.raw()->get_extension(in.raw(), id), nullptr) << id;
    EXPECT_EQ(in.raw()->get_extension(in.raw(), "clap.voice-info"), nullptr);
    // A known id with something appended must not match.
    EXPECT_EQ(in.raw()->get_extension(in.raw(), "clap.note-ports.x"), nullptr);

    const auto* audio = in.extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    // True asks for the input side. The instrument takes no audio in and has one output port.
    EXPECT_EQ(audio->count(in.raw(), true), 0u);
    ASSERT_EQ(audio->count(in.raw(), false), 1u);
    clap_audio_port_info port{};
    // Index 0 exists on the output side only, so the same index must be refused here.
    EXPECT_FALSE(audio->get(in.raw(), 0, true, &port));
    ASSERT_TRUE(audio->get(in.raw(), 0, false, &port));
    EXPECT_EQ(port.id, 0u);
    EXPECT_STREQ(port.name, "main");
    EXPECT_EQ(port.flags, static_cast<std::uint32_t>(CLAP_AUDIO_PORT_IS_MAIN));
    EXPECT_EQ(port.channel_count, 2u);
    EXPECT_STREQ(port.port_type, "stereo");
    // With no audio input there is no port to share a buffer with.
    EXPECT_EQ(port.in_place_pair, CLAP_INVALID_ID);

    const auto* notes = in.extension<clap_plugin_note_ports>(CLAP_EXT_NOTE_PORTS);
    // The mirror image of the audio ports: one port on the input side, none on the output side.
    EXPECT_EQ(notes->count(in.raw(), false), 0u);
    ASSERT_EQ(notes->count(in.raw(), true), 1u);
    clap_note_port_info note{};
    EXPECT_FALSE(notes->get(in.raw(), 0, false, &note));
    ASSERT_TRUE(notes->get(in.raw(), 0, true, &note));
    EXPECT_STREQ(note.name, "notes");
    EXPECT_EQ(note.supported_dialects,
              static_cast<std::uint32_t>(CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI));
    EXPECT_EQ(note.preferred_dialect, static_cast<std::uint32_t>(CLAP_NOTE_DIALECT_CLAP));

    EXPECT_EQ(in.extension<clap_plugin_latency>(CLAP_EXT_LATENCY)->get(in.raw()), 0u);
}

// Saves, loads into a second instance and saves again, with a different stream size each time (3,
// 2 and 1), so the record cannot depend on how the stream is cut up.
TEST(Module, StateThroughStreamsOfAFewBytes) {
    auto lib = open(true);
    ASSERT_TRUE(lib);
    test_host::Host host;
    auto first = test_host::Instance::create(*lib, host);
    ASSERT_TRUE(first);
    const std::pair<clap_id, double> values[] = {{0, 0.25}, {26, 7.0}, {90, -0.5}};
    (*first)->flush_params(values);
    const auto bytes = (*first)->save(3);
    ASSERT_TRUE(bytes);
    // At least 12 + 1904 + 8 = 1924 bytes, which also keeps the reads of the leading bytes below
    // within the record.
    ASSERT_GE(bytes->size(), 12u + 238 * 8 + 8);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "LMWR");
    EXPECT_EQ((*bytes)[8], 238);
    auto second = test_host::Instance::create(*lib, host);
    ASSERT_TRUE(second);
    ASSERT_TRUE((*second)->load(*bytes, 2));
    const auto again = (*second)->save(1);
    ASSERT_TRUE(again);
    // Equal over the whole record, so whatever the first instance saved came through the load
    // unchanged.
    EXPECT_EQ(*again, *bytes);
    ASSERT_TRUE((*second)->activate(48000.0, 256));
    ASSERT_TRUE((*second)->load(*bytes, 5));  // while active
}
