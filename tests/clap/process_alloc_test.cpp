// The audio-thread paths of the binding layer allocate nothing: process with
// notes, MIDI and parameter changes, failed and refused blocks (whose log
// lines are built in place), reset, the active params flush, start and stop.
#include <gtest/gtest.h>

#include <vector>

#include "clap/instance.hpp"
#include "fixture/sine.hpp"
#include "support/alloc_counter.hpp"

namespace lc = loomwright_clap;

namespace {

// A host whose log only counts, so that every allocation seen is the plug-in's.
struct CountingHost {
    // Counts over the host's whole life, also outside the measured scopes, so the total checked at
    // the end takes in setup as well.
    int lines = 0;
    // The lambdas capture nothing, as a C function pointer requires, and reach this object through
    // host_data. A null or empty message is not counted.
    clap_host_log log{[](const clap_host* h, clap_log_severity, const char* msg) {
        if (msg && *msg) ++static_cast<CountingHost*>(h->host_data)->lines;
    }};
    // host_data is the address of this object, so a CountingHost must stay where it was built: a
    // copy would go on counting in the first one.
    clap_host raw{CLAP_VERSION_INIT,
                  this,
                  "counting",
                  "",
                  "",
                  "1",
                  [](const clap_host* h, const char* id) -> const void* {
                      return std::string_view(id) == CLAP_EXT_LOG
                                 ? &static_cast<CountingHost*>(h->host_data)->log
                                 : nullptr;
                  },
                  [](const clap_host*) {},
                  [](const clap_host*) {},
                  [](const clap_host*) {}};
};

// One slot fits each of the four event structs. All of them begin with the header, so a reader
// takes the header first and its type says which member is set.
union Event {
    clap_event_header header;
    clap_event_note note;
    clap_event_param_value param;
    clap_event_midi midi;
};

struct Events {
    std::vector<Event> list;
    // ctx points back at this object, so it must not be copied or moved while a block refers to
    // raw.
    clap_input_events raw{this,
                          [](const clap_input_events* l) {
                              return static_cast<std::uint32_t>(static_cast<Events*>(l->ctx)->list.size());
                          },
                          [](const clap_input_events* l, std::uint32_t i) -> const clap_event_header* {
                              // The index is not checked, and the pointer holds until the list
                              // grows. The test therefore adds all its events before the first
                              // block.
                              return &static_cast<Events*>(l->ctx)->list[i].header;
                          }};
};

}  // namespace

TEST(AudioThread, BindingLayerPathsAllocateNothing) {
    CountingHost host;
    // The plug-in gets pointers into descriptor and host, so both are locals declared before it
    // and outlive destroy.
    const lc::Descriptor descriptor(sine_fixture::Fixture::texts());
    const clap_plugin* p = lc::create_instance(sine_fixture::Fixture::plugin(), &descriptor.raw(), &host.raw);
    ASSERT_TRUE(p->init(p));
    // The largest block is 256 frames, which is what both blocks below ask for.
    ASSERT_TRUE(p->activate(p, 48000, 1, 256));
    const auto* params = static_cast<const clap_plugin_params*>(p->get_extension(p, CLAP_EXT_PARAMS));
    ASSERT_NE(params, nullptr);

    Events events;
    Event e{};
    // Events must stand in time order: these are at frames 0, 40, 100 and 200, all inside the 256
    // frames.
    e.note = {
        {sizeof(clap_event_note), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0}, -1, 0, 0, 69, 0.8};
    events.list.push_back(e);
    // The cookie is null, so the parameter has to be found by its id, 1. The four -1s address no
    // single note, port, channel or key.
    e.param = {{sizeof(clap_event_param_value), 40, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0},
               1,
               nullptr,
               -1,
               -1,
               -1,
               -1,
               3.6};
    events.list.push_back(e);
    e.midi = {
        {sizeof(clap_event_midi), 100, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0}, 0, {0xE0, 0x00, 0x40}};
    events.list.push_back(e);
    // Ends the note on key 69 that began at frame 0, so each of the eight blocks starts and
    // releases a note.
    e.note = {
        {sizeof(clap_event_note), 200, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_OFF, 0}, -1, 0, 0, 69, 0.0};
    events.list.push_back(e);

    float l[256], r[256];
    float* channels[] = {l, r};
    // Both 64-bit channels may share one array, since that block is refused.
    double d[256];
    double* wide[] = {d, d};
    clap_audio_buffer out{channels, nullptr, 2, 0, 0};
    clap_audio_buffer out64{nullptr, wide, 2, 0, 0};
    const clap_process block{0, 256, nullptr, nullptr, &out, 0, 1, &events.raw, nullptr};
    const clap_process block64{0, 256, nullptr, nullptr, &out64, 0, 1, &events.raw, nullptr};

    {
        // Setup stays outside the scope because it may allocate. The checks inside are counted
        // too, so they must not allocate when they pass.
        alloc_counter::Scope scope;
        EXPECT_TRUE(p->start_processing(p));
        for (int k = 0; k < 8; ++k) EXPECT_EQ(p->process(p, &block), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ(p->process(p, &block64), CLAP_PROCESS_ERROR);  // logged: "expected f32 audio"
        params->flush(p, &events.raw, nullptr);
        p->reset(p);
        p->stop_processing(p);
        EXPECT_EQ(scope.allocations(), 0u);
        EXPECT_EQ(scope.locks(), 0u);
    }
    p->deactivate(p);
    {
        // A second scope, so that deactivate, which may allocate, falls between the two.
        alloc_counter::Scope scope;
        EXPECT_EQ(p->process(p, &block), CLAP_PROCESS_ERROR);  // refused while inactive, and logged
        p->reset(p);
        EXPECT_EQ(scope.allocations(), 0u);
        EXPECT_EQ(scope.locks(), 0u);
    }
    EXPECT_EQ(host.lines, 3);
    p->destroy(p);
}
