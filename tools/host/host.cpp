/*
 * Acts as the CLAP host around one plug-in module: loads it, makes an instance, and reads or
 * drives its parameters, state and audio. The usual path is Library::open, then Instance::create,
 * then the Instance calls or render, which plays a Script from parse_script into samples that
 * write_wav can store. Calls coming back from the plug-in land in plain functions that find their
 * Host through host_data and record what was asked there, for the caller to inspect. The Host and
 * the Library have to outlive the Instance, whose destructor still runs code in the module.
 */
#include "host.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "events.hpp"

namespace test_host {
namespace {

Host& host_of(const clap_host* h) { return *static_cast<Host*>(h->host_data); }

// A null message is kept as an empty line rather than dropped, so the log still shows that the
// call happened. Instance::create quotes the last entry when init fails.
void host_log(const clap_host* h, clap_log_severity severity, const char* message) {
    Host& host = host_of(h);
    host.log.push_back({severity, message ? message : ""});
    if (host.echo_log) std::fprintf(stderr, "log [%d]: %s\n", severity, message ? message : "");
}

// Flags are or-ed together over the calls, so rescan_flags holds the union while rescans tells how
// many calls made it up.
void host_rescan(const clap_host* h, clap_param_rescan_flags flags) {
    ++host_of(h).rescans;
    host_of(h).rescan_flags |= flags;
}
void host_clear(const clap_host*, clap_id, clap_param_clear_flags) {}
// Only counts the request: nothing is flushed in answer, so a caller that wants the flush made
// calls Instance::flush_params itself.
void host_request_flush(const clap_host* h) { ++host_of(h).flush_requests; }

// The new id is one above the highest in use, which keeps it unique among the live timers: with 1
// and 3 registered it is 4. Ids are not unique over time, as once 4 is unregistered the next timer
// gets 4 again. A refused attempt is counted too, and leaves both the list and *id untouched.
bool host_register_timer(const clap_host* h, std::uint32_t period, clap_id* id) {
    Host& host = host_of(h);
    ++host.timer_registrations;
    if (!host.accept_timers || !id) return false;
    clap_id next = 1;
    for (const auto& t : host.timers) next = std::max(next, t.id + 1);
    host.timers.push_back({next, period});
    *id = next;
    return true;
}

bool host_unregister_timer(const clap_host* h, clap_id id) {
    Host& host = host_of(h);
    ++host.timer_unregistrations;
    // erase_if returns how many entries went, so an id that is not registered answers false.
    return std::erase_if(host.timers, [id](const Host::Timer& t) { return t.id == id; }) > 0;
}

void host_resize_hints_changed(const clap_host*) {}
// Records the wish and answers with the Host's setting; no window changes size here, even when the
// answer is true.
bool host_request_resize(const clap_host* h, std::uint32_t width, std::uint32_t height) {
    Host& host = host_of(h);
    host.resize_requests.emplace_back(width, height);
    return host.accept_resize;
}
bool host_request_show(const clap_host*) { return false; }
bool host_request_hide(const clap_host*) { return false; }
void host_closed(const clap_host*, bool) {}

// These tables have static storage, so the pointers host_extension hands out stay valid however
// long the plug-in keeps them.
const clap_host_log LOG = {host_log};
const clap_host_params PARAMS = {host_rescan, host_clear, host_request_flush};
const clap_host_timer_support TIMER_SUPPORT = {host_register_timer, host_unregister_timer};
const clap_host_gui GUI = {host_resize_hints_changed, host_request_resize, host_request_show,
                           host_request_hide, host_closed};

// Ids are compared by content, since the plug-in passes a string from its own module, at another
// address. Null is the CLAP answer for an extension the host does not have.
const void* host_extension(const clap_host* h, const char* id) {
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_LOG) == 0) return &LOG;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &PARAMS;
    // With offer_timers off the extension looks absent altogether, which differs from
    // accept_timers off, where the plug-in finds it but each registration is refused. offer_gui
    // works the same way below.
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return host_of(h).offer_timers ? &TIMER_SUPPORT : nullptr;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return host_of(h).offer_gui ? &GUI : nullptr;
    return nullptr;
}
// Stands in for restart, process and callback requests alike. None is acted on, so a plug-in that
// asks for a main-thread callback gets none from this host.
void host_request(const clap_host*) {}

// Memory streams that move at most `step` bytes per call.
struct Stream {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    std::size_t step = 0;
    // A step of 0 means no limit. With step 3 a request for 10 bytes moves 3, which makes the
    // plug-in loop over short reads and writes as CLAP requires of it.
    std::size_t limit(std::uint64_t size) const {
        return step ? std::min<std::size_t>(step, size) : static_cast<std::size_t>(size);
    }
    static std::int64_t read(const clap_istream* s, void* buffer, std::uint64_t size) {
        auto& st = *static_cast<Stream*>(s->ctx);
        // The remaining bytes cap the count as well, so at never passes the end, and a read there
        // returns 0, which is how CLAP marks the end of the stream.
        const std::size_t n = std::min(st.limit(size), st.bytes.size() - st.at);
        std::memcpy(buffer, st.bytes.data() + st.at, n);
        st.at += n;
        return static_cast<std::int64_t>(n);
    }
    static std::int64_t write(const clap_ostream* s, const void* buffer, std::uint64_t size) {
        auto& st = *static_cast<Stream*>(s->ctx);
        const std::size_t n = st.limit(size);
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        st.bytes.insert(st.bytes.end(), p, p + n);
        return static_cast<std::int64_t>(n);
    }
};

}  // namespace

Host::Host() {
    raw_.clap_version = CLAP_VERSION_INIT;
    // The callbacks get back to this object through this pointer, so a Host must stay at its
    // address for as long as a plug-in holds raw_.
    raw_.host_data = this;
    raw_.name = "loomwright test host";
    raw_.vendor = "Orvane Labs";
    raw_.url = "";
    raw_.version = "1";
    raw_.get_extension = host_extension;
    raw_.request_restart = host_request;
    raw_.request_process = host_request;
    raw_.request_callback = host_request;
}

// Calls the plug-in once for each registered timer, whatever period it asked for; the caller sets
// the pace. A timer registered during the pass is not in the copy and waits for the next one.
void Host::fire_timers(const clap_plugin* plugin) const {
    const auto* timer =
        static_cast<const clap_plugin_timer_support*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    if (!timer) return;
    const std::vector<Timer> now = timers;  // a timer may be unregistered from inside its call
    for (const Timer& t : now) timer->on_timer(plugin, t.id);
}

std::size_t Host::logged(std::string_view text) const {
    return static_cast<std::size_t>(std::count_if(
        log.begin(), log.end(), [&](const LogLine& l) { return l.text.find(text) != std::string::npos; }));
}

// ---- library ----

common::Result<std::unique_ptr<Library>> Library::open(const std::string& path, bool init) {
    std::unique_ptr<Library> lib(new Library);
    lib->path_ = path;
    // RTLD_NOW resolves the module's symbols at once, so a missing one fails here with a message
    // instead of at a later call. RTLD_LOCAL keeps its symbols from satisfying those of modules
    // loaded afterwards.
    int flags = RTLD_NOW | RTLD_LOCAL;
#ifdef __SANITIZE_ADDRESS__
    // Under AddressSanitizer a module stays mapped after dlclose: what its
    // libraries allocated while they were initialised is then still known to
    // the leak checker instead of being reported from an unknown module.
    flags |= RTLD_NODELETE;
#endif
    lib->handle_ = dlopen(path.c_str(), flags);
    if (!lib->handle_) {
        const char* why = dlerror();
        return common::fail("could not load " + path + ": " + (why ? why : "unknown error"));
    }
    // clap_entry is a data symbol, a struct of function pointers, so the address dlsym gives is
    // used as the entry itself.
    lib->entry_ = static_cast<const clap_plugin_entry*>(dlsym(lib->handle_, CLAP_ENTRY_SYMBOL));
    if (!lib->entry_) return common::fail(path + " has no clap_entry");
    if (!clap_version_is_compatible(lib->entry_->clap_version))
        return common::fail(path + " uses an incompatible CLAP version");
    if (init) {
        if (!lib->entry_->init(path.c_str())) return common::fail(path + ": the entry's init failed");
        // Counted only after init succeeded: the destructor calls deinit once per count, so an
        // entry whose init failed is closed without one. The early returns above rely on the same
        // destructor to unload the module.
        lib->inits_ = 1;
    }
    return lib;
}

// deinit comes before dlclose because entry_ and its functions lie in the module's memory, which
// the close may unmap.
Library::~Library() {
    if (entry_)
        for (; inits_ > 0; --inits_) entry_->deinit();
    if (handle_) dlclose(handle_);
}

const clap_plugin_factory* Library::factory() const {
    return static_cast<const clap_plugin_factory*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// ---- instance ----

common::Result<std::unique_ptr<Instance>> Instance::create(const Library& library, Host& host,
                                                           const std::string& id) {
    const clap_plugin_factory* factory = library.factory();
    if (!factory) return common::fail("the library offers no plug-in factory");
    // An empty id picks the factory's first plug-in; the count is checked first, so a factory with
    // none is reported instead of being asked for index 0.
    std::string chosen = id;
    if (chosen.empty()) {
        const clap_plugin_descriptor* d =
            factory->get_plugin_count(factory) ? factory->get_plugin_descriptor(factory, 0) : nullptr;
        if (!d || !d->id) return common::fail("the factory describes no plug-in");
        chosen = d->id;
    }
    std::unique_ptr<Instance> in(new Instance);
    // The plug-in is stored before init is tried, so that a failed init still ends in
    // plugin_->destroy, through the destructor of the unfinished instance.
    in->plugin_ = factory->create_plugin(factory, host.raw(), chosen.c_str());
    if (!in->plugin_) return common::fail("the factory made no plug-in \"" + chosen + "\"");
    if (!in->plugin_->init(in->plugin_)) {
        const std::string why = host.log.empty() ? "" : ": " + host.log.back().text;
        return common::fail("the plug-in's init failed" + why);
    }
    return in;
}

Instance::~Instance() {
    if (!plugin_) return;
    // CLAP wants a plug-in deactivated before it is destroyed, and active_ says whether that is
    // still owed.
    if (active_) plugin_->deactivate(plugin_);
    plugin_->destroy(plugin_);
}

common::Status Instance::activate(double rate, std::uint32_t max_block) {
    // The smallest block is declared as 1 frame because the last block of a render can be any
    // length up to max_block.
    if (!plugin_->activate(plugin_, rate, 1, max_block)) return common::fail("activate failed");
    active_ = true;
    return {};
}

void Instance::deactivate() {
    // Makes a second call harmless, and lets callers deactivate without tracking whether
    // activation took place.
    if (!active_) return;
    plugin_->deactivate(plugin_);
    active_ = false;
}

std::vector<ParamRow> Instance::params() const {
    std::vector<ParamRow> rows;
    const auto* ext = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (!ext) return rows;
    const std::uint32_t n = ext->count(plugin_);
    for (std::uint32_t i = 0; i < n; ++i) {
        ParamRow row{};
        // An index the plug-in gives no info for is left out, so a row's position need not equal
        // its parameter index; identify rows by info.id.
        if (!ext->get_info(plugin_, i, &row.info)) continue;
        double v = 0.0;
        if (ext->get_value(plugin_, row.info.id, &v)) {
            row.value = v;
            row.text = format(row.info.id, v);
        }
        rows.push_back(row);
    }
    return rows;
}

std::optional<std::string> Instance::format(clap_id id, double value) const {
    const auto* ext = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    // Zeroed first, so the text is terminated even if the plug-in reports success without writing
    // anything. The plug-in is told the capacity of 256.
    char buffer[256] = {};
    if (!ext || !ext->value_to_text(plugin_, id, value, buffer, sizeof buffer)) return std::nullopt;
    return std::string(buffer);
}

std::optional<double> Instance::parse(clap_id id, const std::string& text) const {
    const auto* ext = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    double v = 0.0;
    if (!ext || !ext->text_to_value(plugin_, id, text.c_str(), &v)) return std::nullopt;
    return v;
}

// Sends the values outside of process, each at time 0 and in the order given, so for a repeated id
// the last one comes last. Events the plug-in returns are dropped. CLAP forbids flush while
// process runs, so do not call this beside an audio thread.
void Instance::flush_params(std::span<const std::pair<clap_id, double>> values) const {
    const auto* ext = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (!ext) return;
    InputList in;
    for (const auto& [id, value] : values) in.add_param(0, id, value);
    OutputList out;
    ext->flush(plugin_, in.raw(), out.raw());
}

common::Result<std::vector<std::uint8_t>> Instance::save(std::size_t step) const {
    const auto* ext = extension<clap_plugin_state>(CLAP_EXT_STATE);
    if (!ext) return common::fail("the plug-in has no state extension");
    Stream stream;
    stream.step = step;
    const clap_ostream raw{&stream, &Stream::write};
    if (!ext->save(plugin_, &raw)) return common::fail("the plug-in could not save its state");
    // The explicit move is needed because a member of a local is not moved from implicitly;
    // without it the whole state would be copied.
    return std::move(stream.bytes);
}

common::Status Instance::load(std::span<const std::uint8_t> bytes, std::size_t step) const {
    const auto* ext = extension<clap_plugin_state>(CLAP_EXT_STATE);
    if (!ext) return common::fail("the plug-in has no state extension");
    Stream stream;
    stream.bytes.assign(bytes.begin(), bytes.end());
    stream.step = step;
    const clap_istream raw{&stream, &Stream::read};
    if (!ext->load(plugin_, &raw)) return common::fail("the plug-in could not load the state");
    return {};
}

// ---- script and render ----

common::Result<Script> parse_script(std::string_view text) {
    Script script;
    std::size_t line_no = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Steps past the newline before the line is examined, so every continue below still
        // advances. The last line needs no newline.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++line_no;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        std::vector<std::string_view> words;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t start = line.find_first_not_of(" \t\r", at);
            if (start == std::string_view::npos) break;
            const std::size_t stop = std::min(line.find_first_of(" \t\r", start), line.size());
            words.push_back(line.substr(start, stop - start));
            at = stop;
        }
        if (words.empty()) continue;
        const auto bad = [&](const std::string& why) {
            return common::fail("script line " + std::to_string(line_no) + ": " + why);
        };
        // The whole word has to be consumed, so "12x" is refused rather than read as 12.
        const auto number = [](std::string_view w, auto& into) {
            const auto r = std::from_chars(w.data(), w.data() + w.size(), into);
            return r.ec == std::errc() && r.ptr == w.data() + w.size();
        };
        ScriptEvent e;
        if (!number(words[0], e.frame)) return bad("a frame number comes first");
        const std::string_view verb = words.size() > 1 ? words[1] : std::string_view{};
        // Sets the length instead of adding an event. If several such lines appear, the last one
        // read wins.
        if (verb == "end" && words.size() == 2) {
            script.end = e.frame;
            continue;
        }
        if (verb == "on" && (words.size() == 3 || words.size() == 4)) {
            e.kind = ScriptEvent::On;
            if (!number(words[2], e.key) || (words.size() == 4 && !number(words[3], e.velocity)))
                return bad("expected: <frame> on <key> [velocity]");
        } else if (verb == "off" && words.size() == 3) {
            e.kind = ScriptEvent::Off;
            if (!number(words[2], e.key)) return bad("expected: <frame> off <key>");
        } else if (verb == "midi" && words.size() == 5) {
            e.kind = ScriptEvent::Midi;
            for (int k = 0; k < 3; ++k) {
                const std::string_view w = words[2 + k];
                // Base 16 without a prefix: "90 3c 64" gives 144, 60 and 100, while "0x90" is
                // refused because from_chars stops at the x.
                const auto r = std::from_chars(w.data(), w.data() + w.size(), e.midi[k], 16);
                if (r.ec != std::errc() || r.ptr != w.data() + w.size())
                    return bad("expected: <frame> midi <status> <d1> <d2> in hexadecimal");
            }
        } else if (verb == "param" && words.size() == 4) {
            e.kind = ScriptEvent::Param;
            if (!number(words[2], e.id) || !number(words[3], e.value))
                return bad("expected: <frame> param <id> <value>");
        } else {
            // A known verb with the wrong number of words also ends here, as the word counts are
            // part of the conditions above.
            return bad("unknown event \"" + std::string(line) + "\"");
        }
        script.events.push_back(e);
    }
    // Lines may be written in any order, but render walks the events once and needs ascending
    // frames. The stable sort keeps the written order within a frame, so a param line placed
    // before an on line reaches the plug-in first.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return script;
}

// Plays the script offline, as fast as the plug-in processes, and returns interleaved left and
// right samples. It activates the instance itself and leaves it deactivated, so the instance must
// not be active on entry.
common::Result<std::vector<float>> render(Instance& instance, const Script& script,
                                          const RenderOptions& options) {
    const double rate = options.rate;
    const std::uint32_t block = options.block;
    if (block == 0) return common::fail("the block size must be at least 1");
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(rate >= 1.0 && rate <= 1e6)) return common::fail("the sample rate must be 1 to 1000000");
    const std::uint64_t last = script.events.empty() ? 0 : script.events.back().frame;
    // Without an end line the render runs one second past the last event: a last event at 24000
    // and a rate of 48000 give 72000 frames. An explicit end may come before some events, which
    // are then never sent.
    const std::uint64_t length = script.end.value_or(last + static_cast<std::uint64_t>(rate));
    if (auto ok = instance.activate(rate, block); !ok) return common::pass_on(ok);
    const clap_plugin* p = instance.raw();
    p->start_processing(p);

    std::vector<float> left(block), right(block), samples;
    samples.reserve(static_cast<std::size_t>(length) * 2);
    float* channels[] = {left.data(), right.data()};
    clap_audio_buffer output{channels, nullptr, 2, 0, 0};
    std::size_t next = 0;
    std::optional<std::string> failure;
    for (std::uint64_t start = 0; start < length && !failure; start += block) {
        // The last block is cut to what is left: 72000 frames in blocks of 256 make 281 full
        // blocks and one of 64.
        const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(block, length - start));
        InputList in;
        // next carries over between blocks, so an event is sent once, in the block that contains
        // its frame. CLAP wants a block's events in time order, which the sorted script provides.
        for (; next < script.events.size() && script.events[next].frame < start + frames; ++next) {
            const ScriptEvent& e = script.events[next];
            // Event times count from the start of the block: frame 700 in the block starting at
            // 512 becomes 188.
            const auto t = static_cast<std::uint32_t>(e.frame - std::min(e.frame, start));
            if (e.kind == ScriptEvent::Param)
                in.add_param(t, e.id, e.value);
            else if (e.kind == ScriptEvent::Midi)
                in.add_midi(t, e.midi);
            else
                in.add_note(t, e.kind == ScriptEvent::On ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, e.key,
                            e.velocity);
        }
        OutputList out;
        clap_event_transport transport{};
        // Without a tempo the process call gets a null transport, which in CLAP means a
        // free-running host.
        if (options.tempo) {
            transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
            transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                              CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
            transport.tempo = *options.tempo;
            // The song position follows from the frames played: at 48000 Hz and 120 beats a
            // minute, frame 96000 is 2 seconds in, or 4 beats. The factor below turns that into
            // CLAP's fixed-point beats.
            const double beats = static_cast<double>(start) / rate * *options.tempo / 60.0;
            transport.song_pos_beats =
                static_cast<clap_beattime>(beats * static_cast<double>(CLAP_BEATTIME_FACTOR));
            transport.tsig_num = 4;
            transport.tsig_denom = 4;
        }
        const clap_process process{static_cast<std::int64_t>(start),
                                   frames,
                                   options.tempo ? &transport : nullptr,
                                   nullptr,
                                   &output,
                                   0,
                                   1,
                                   in.raw(),
                                   out.raw()};
        // A failure is only noted here; the loop condition then ends the run, so that processing
        // is still stopped and the instance deactivated before the error is returned.
        if (p->process(p, &process) == CLAP_PROCESS_ERROR)
            failure = "process failed at frame " + std::to_string(start);
        for (std::uint32_t s = 0; s < frames; ++s) {
            samples.push_back(left[s]);
            samples.push_back(right[s]);
        }
    }
    p->stop_processing(p);
    instance.deactivate();
    if (failure) return common::fail(*failure);
    return samples;
}

// ---- files ----

namespace {
// Appends the low bytes of v, lowest first, as RIFF stores its numbers: 0x1234 in 2 bytes becomes
// 34 12.
void le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

// Writes interleaved 32-bit float samples as a WAV file. The sample bytes are copied as they lie
// in memory, which matches the format on a little-endian machine.
common::Status write_wav(const std::string& path, std::span<const float> samples, std::uint32_t rate,
                         std::uint16_t channels) {
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 4);
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts what follows this field: the WAVE tag, then the fmt, fact and data chunks with their
    // 8-byte headers. For 100 stereo frames that is 4 + 26 + 12 + 808 = 850.
    le(out, 4 + (8 + 18) + (8 + 4) + (8 + data_bytes), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(out, 18, 4);
    le(out, 3, 2);  // IEEE float
    le(out, channels, 2);
    le(out, rate, 4);
    le(out, rate * channels * 4, 4);
    le(out, channels * 4u, 2);
    le(out, 32, 2);
    // The size of the format extension, which is empty; this field is what makes the chunk 18
    // bytes long instead of 16.
    le(out, 0, 2);
    out.insert(out.end(), {'f', 'a', 'c', 't'});
    le(out, 4, 4);
    // The fact chunk holds frames, not samples: 200 stereo samples are 100. The test avoids a
    // division by zero channels.
    le(out, channels ? static_cast<std::uint32_t>(samples.size() / channels) : 0, 4);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    le(out, data_bytes, 4);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(samples.data());
    out.insert(out.end(), raw, raw + data_bytes);
    return write_file(path, out);
}

common::Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return common::fail("could not open " + path);
    // Stream buffer iterators take the bytes unformatted, so whitespace is kept. An empty file
    // gives an empty vector, not an error.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

common::Status write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers opening and writing, since a stream that failed to open stays failed
    // through the write. An existing file has been truncated by then.
    if (!out) return common::fail("could not write " + path);
    return {};
}

}  // namespace test_host
