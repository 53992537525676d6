// Lifecycle checks: the entry's counted init, the factory's answers, and an
// instance driven in and out of order. Each expectation becomes one Check.
#include <cstring>

#include "events.hpp"
#include "host.hpp"

namespace test_host {
namespace {

class Checks {
public:
    void expect(const std::string& name, bool ok, const std::string& detail = {}) {
        list.push_back({name, ok, ok ? std::string() : detail});
    }
    std::vector<Check> list;
};

// Runs one process call of 64 frames on a stereo output.
clap_process_status process_once(const clap_plugin* p) {
    float l[64] = {}, r[64] = {};
    float* channels[] = {l, r};
    clap_audio_buffer out{channels, nullptr, 2, 0, 0};
    InputList in;
    in.add_note(0, CLAP_EVENT_NOTE_ON, 60, 1.0);
    OutputList events_out;
    const clap_process process{0, 64, nullptr, nullptr, &out, 0, 1, in.raw(), events_out.raw()};
    return p->process(p, &process);
}

}  // namespace

std::vector<Check> lifecycle_checks(const std::string& path) {
    Checks c;
    auto lib = Library::open(path, false);
    if (!lib) {
        c.expect("load the library", false, lib.error());
        return c.list;
    }
    const clap_plugin_entry& entry = (*lib)->entry();

    // The entry: counted init and deinit, and the factory id matched exactly.
    c.expect("get_factory(null) gives null", entry.get_factory(nullptr) == nullptr);
    c.expect("init succeeds", entry.init(path.c_str()));
    c.expect("a second init succeeds", entry.init(path.c_str()));
    entry.deinit();
    c.expect("after init, init, deinit the factory is still offered", (*lib)->factory() != nullptr);
    entry.deinit();  // undoes the first init; the factory look-up above counted as none (holder was ready)
    c.expect("a longer id gives null", entry.get_factory("clap.plugin-factory2") == nullptr);
    c.expect("a shorter prefix gives null", entry.get_factory("clap.plugin-factor") == nullptr);
    // Those look-ups made the holder ready again (counting as one init): undo it.
    entry.deinit();
    entry.deinit();  // one more than was inited: must do nothing
    c.expect("init works again after the holder emptied", entry.init(path.c_str()));
    (*lib)->count_init();

    const clap_plugin_factory* factory = (*lib)->factory();
    if (!factory) {
        c.expect("the factory is offered", false);
        return c.list;
    }
    c.expect("the factory offers one plug-in", factory->get_plugin_count(factory) == 1);
    c.expect("descriptor 1 is null", factory->get_plugin_descriptor(factory, 1) == nullptr);
    const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, 0);
    c.expect("descriptor 0 exists", d && d->id);
    if (!d || !d->id) return c.list;

    Host host;
    c.expect("an unknown plug-in id makes no instance",
             factory->create_plugin(factory, host.raw(), "no.such.plugin") == nullptr);
    const clap_plugin* p = factory->create_plugin(factory, host.raw(), d->id);
    c.expect("the descriptor's id makes an instance", p != nullptr);
    if (!p) return c.list;

    // Before init everything but destroy and get_extension is refused.
    std::size_t refused = host.logged("refused");
    c.expect("activate before init is refused", !p->activate(p, 48000, 1, 512));
    c.expect("process before init is refused", process_once(p) == CLAP_PROCESS_ERROR);
    c.expect("refusals before init are logged", host.logged("refused") == refused + 2);

    c.expect("init succeeds", p->init(p));
    refused = host.logged("refused");
    c.expect("a second init is refused", !p->init(p));
    c.expect("process while inactive is refused", process_once(p) == CLAP_PROCESS_ERROR);
    p->reset(p);
    c.expect("deactivate while inactive is refused", (p->deactivate(p), true));
    c.expect("start_processing while inactive is refused", !p->start_processing(p));
    c.expect("each refusal is logged", host.logged("refused") == refused + 5,
             std::to_string(host.logged("refused") - refused) + " refusals logged");

    c.expect("get_extension gives the note ports", p->get_extension(p, CLAP_EXT_NOTE_PORTS) != nullptr);
    c.expect("get_extension of an extension not offered gives null",
             p->get_extension(p, CLAP_EXT_VOICE_INFO) == nullptr);
    c.expect("get_extension(null) gives null", p->get_extension(p, nullptr) == nullptr);

    c.expect("activate succeeds", p->activate(p, 48000, 1, 512));
    refused = host.logged("refused");
    c.expect("a second activate is refused", !p->activate(p, 48000, 1, 512));
    c.expect("and logged", host.logged("refused") == refused + 1);
    c.expect("start_processing while active succeeds", p->start_processing(p));
    c.expect("process while active continues", process_once(p) != CLAP_PROCESS_ERROR);
    p->stop_processing(p);
    p->deactivate(p);
    c.expect("activate, deactivate, activate again works", p->activate(p, 44100, 1, 64));
    c.expect("process after reactivation continues", process_once(p) != CLAP_PROCESS_ERROR);
    c.expect("nothing failed inside the plug-in", host.logged("failed") == 0);
    p->destroy(p);  // while active: deactivated first
    return c.list;
}

}  // namespace test_host
