/*
 * Puts a C++ plug-in behind the CLAP function tables: create_instance allocates an Instance, and
 * host calls find it again through plugin_data. Apart from init, a callback first goes through
 * check, which compares the instance's stage and active flag with what the call needs, then tests
 * its pointers, then runs the plug-in's part inside shielded so that no exception crosses the C
 * boundary. init builds the shared and main-thread parts, activate adds the audio processor,
 * deactivate hands it back and destroy frees the whole. Extension tables are constants common to
 * all instances.
 */
#include "clap/instance.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "common/utf8.hpp"

namespace loomwright_clap {
namespace {

// An instance moves from Created to Initialising and then to Ready or Failed, and does not go
// back. The shared and main-thread parts may be used once the stage is Ready.
enum class Stage : std::uint8_t { Created, Initialising, Ready, Failed };

// What a call needs of the instance before the parts may see it.
enum class Need : std::uint8_t {
    Any,       // destroy
    Begun,     // get_extension: init has at least begun
    Ready,     // init succeeded
    Active,    // ready and active
    Inactive,  // ready and not active
};

// The thread a call is taken to run on. Nothing verifies it; it decides whether a caught exception
// is also printed to stderr.
enum class Thread : std::uint8_t { Main, Audio };

// One plug-in instance as the host sees it. The host holds a pointer to the clap member, and
// plugin_data inside that record leads back here, so the object must stay at its address until
// destroy deletes it.
struct Instance {
    Instance(const Plugin& p, const clap_host* h) : plugin(p), host(h) {}

    clap_plugin clap{};
    const Plugin& plugin;
    Host host;
    // Written with release once the parts are in place and read with acquire in check, so a thread
    // that sees Ready also sees finished parts.
    std::atomic<Stage> stage{Stage::Created};
    // True from a successful activate until deactivation begins; while it is true, processor is
    // set.
    std::atomic<bool> active{false};
    // The main-thread part is built with a reference to the shared part, so shared must be created
    // first and released last.
    std::unique_ptr<SharedPart> shared;
    std::unique_ptr<MainThreadPart> main;
    std::unique_ptr<AudioProcessor> processor;
};

// A log line built without allocating, cut to the buffer.
class Line {
public:
    Line& add(const char* text) noexcept {
        // One byte stays free for the terminator, so at most 511 characters fit and the rest is
        // dropped. A null text adds nothing, and the line stays terminated after each call.
        for (; text && *text && len_ + 1 < sizeof(buf_); ++text) buf_[len_++] = *text;
        buf_[len_] = '\0';
        return *this;
    }
    const char* c_str() const noexcept { return buf_; }

private:
    char buf_[512] = {};
    std::size_t len_ = 0;
};

// Gives a printable name even when the descriptor or its id is null.
const char* plugin_id(const Instance& in) noexcept {
    return in.clap.desc && in.clap.desc->id ? in.clap.desc->id : "plugin";
}

// Logs a call the host should not have made. The temporary Line lives until the end of the
// statement, so its text is valid throughout the log call.
void refuse(const Instance& in, const char* call, const char* why) noexcept {
    in.host.log(CLAP_LOG_HOST_MISBEHAVING, Line().add(call).add(" refused: ").add(why).c_str());
}

void report(const Instance& in, const char* text) noexcept { in.host.log(CLAP_LOG_ERROR, text); }

// Logs an exception that left a plug-in part. The text is built in a stack buffer, because this
// also runs for calls on the audio thread.
void escaped(const Instance& in, const char* call, const char* what, Thread thread) noexcept {
    const Line line = Line().add(call).add(" failed: ").add(what);
    in.host.log(CLAP_LOG_ERROR, line.c_str());
    // Printing to stderr can lock and block, so it is kept off the audio thread.
    if (thread == Thread::Main) std::fprintf(stderr, "%s: %s\n", plugin_id(in), what);
}

Instance* instance_of(const clap_plugin* p) noexcept {
    return p ? static_cast<Instance*>(p->plugin_data) : nullptr;
}

// The instance when `call` may go ahead, else null (after logging why not).
Instance* check(const clap_plugin* p, const char* call, Need need) noexcept {
    Instance* in = instance_of(p);
    // Without an instance there is no host handle either, so this case ends without a log line.
    if (!in) return nullptr;
    const Stage stage = in->stage.load(std::memory_order_acquire);
    // destroy has to work at any stage, after a failed init too, so it passes before the stage is
    // judged.
    if (need == Need::Any) return in;
    if (stage == Stage::Created) {
        refuse(*in, call, "the instance is not initialised");
        return nullptr;
    }
    // get_extension goes ahead while init is still running, and even after it failed, because it
    // reads the plug-in and not the parts.
    if (need == Need::Begun) return in;
    if (stage == Stage::Initialising) {
        refuse(*in, call, "the instance is still initialising");
        return nullptr;
    }
    if (stage == Stage::Failed) {
        refuse(*in, call, "the instance failed to initialise");
        return nullptr;
    }
    // The flag is read once the stage is known to be Ready. Need::Ready accepts either value of
    // it, as the calls that use it work whether or not the instance is active.
    const bool active = in->active.load(std::memory_order_acquire);
    if (need == Need::Active && !active) {
        refuse(*in, call, "the instance is not active");
        return nullptr;
    }
    if (need == Need::Inactive && active) {
        refuse(*in, call, "the instance is already active");
        return nullptr;
    }
    return in;
}

// Runs `body`; whatever it throws is logged and turned into `fallback`.
template <class R, class F>
R shielded(Instance& in, const char* call, Thread thread, R fallback, F&& body) noexcept {
    // The enclosing function is noexcept, so an exception that got past these handlers would end
    // the process. R is deduced from the fallback, which is why callers write std::uint32_t{0}
    // instead of a plain 0.
    try {
        return body();
    } catch (const std::exception& e) {
        escaped(in, call, e.what(), thread);
    } catch (...) {
        escaped(in, call, "unknown failure", thread);
    }
    return fallback;
}

template <class F>
void shielded_void(Instance& in, const char* call, Thread thread, F&& body) noexcept {
    // The 0 is a dummy result, so that bodies without a value can share the handlers of shielded.
    shielded(in, call, thread, 0, [&] {
        body();
        return 0;
    });
}

// Answers true when the pointer is null, after logging it. Callers test the instance first, since
// the reference passed here needs one.
bool missing(Instance& in, const char* call, const void* pointer) noexcept {
    if (pointer) return false;
    refuse(in, call, "a required pointer is null");
    return true;
}

// ---- the plug-in record ----

bool plugin_init(const clap_plugin* p) noexcept {
    Instance* in = instance_of(p);
    if (!in) return false;
    Stage expected = Stage::Created;
    // The exchange lets one caller alone leave Created, so a second or simultaneous init is
    // refused. A failed init cannot be repeated either, because the stage is then Failed.
    if (!in->stage.compare_exchange_strong(expected, Stage::Initialising, std::memory_order_acq_rel)) {
        refuse(*in, "init", "init was already called");
        return false;
    }
    // Two kinds of failure end in false here: an error value from the plug-in, which is reported
    // as it is, and a throw, which shielded logs.
    const bool ok = shielded(*in, "init", Thread::Main, false, [&] {
        auto shared = in->plugin.new_shared();
        if (!shared) {
            report(*in, shared.error().c_str());
            return false;
        }
        // A result that holds an empty pointer counts as a failure too; later calls use the parts
        // without a null test.
        if (!*shared) throw common::Broken("the plug-in made no shared part");
        in->shared = std::move(*shared);
        in->main = in->plugin.new_main_thread(in->host, *in->shared);
        if (!in->main) throw common::Broken("the plug-in made no main-thread part");
        return true;
    });
    // new_main_thread may have failed after the shared part was stored. What was built is released
    // at once, the main-thread part first because it was given a reference to the shared one.
    if (!ok) {
        in->main.reset();
        in->shared.reset();
    }
    // The last step, after the parts are complete or gone: storing Ready lets calls from other
    // threads through check.
    in->stage.store(ok ? Stage::Ready : Stage::Failed, std::memory_order_release);
    return ok;
}

// Clears the flag before the processor is handed over, so later calls are refused and the instance
// counts as inactive even if the part throws. Callers make sure the instance is active, so main is
// not null.
void deactivate_parts(Instance& in) {
    in.active.store(false, std::memory_order_release);
    in.main->deactivate(std::move(in.processor));
}

void plugin_destroy(const clap_plugin* p) noexcept {
    Instance* in = check(p, "destroy", Need::Any);
    if (!in) return;
    // A host may destroy an instance that is still active; the main-thread part then gets its
    // processor back first, as in a normal deactivate.
    if (in->stage.load(std::memory_order_acquire) == Stage::Ready &&
        in->active.load(std::memory_order_acquire))
        shielded_void(*in, "destroy", Thread::Main, [&] { deactivate_parts(*in); });
    // A second shield, so that a throw during deactivation does not skip the release. The parts go
    // in the reverse of the order in which they were made.
    shielded_void(*in, "destroy", Thread::Main, [&] {
        in->processor.reset();
        in->main.reset();
        in->shared.reset();
    });
    // This frees the record behind p as well, so the host must not use the pointer again.
    delete in;
}

bool plugin_activate(const clap_plugin* p, double sample_rate, std::uint32_t min_frames,
                     std::uint32_t max_frames) noexcept {
    Instance* in = check(p, "activate", Need::Inactive);
    if (!in) return false;
    // On an error or a throw the active flag stays false, so the host may try activate again.
    return shielded(*in, "activate", Thread::Main, false, [&] {
        auto processor = in->main->activate(sample_rate, min_frames, max_frames);
        if (!processor) {
            report(*in, processor.error().c_str());
            return false;
        }
        if (!*processor) throw common::Broken("activate made no audio processor");
        in->processor = std::move(*processor);
        // Set after the processor is stored: a thread that sees the instance active will use the
        // processor straight away.
        in->active.store(true, std::memory_order_release);
        return true;
    });
}

void plugin_deactivate(const clap_plugin* p) noexcept {
    Instance* in = check(p, "deactivate", Need::Active);
    if (!in) return;
    shielded_void(*in, "deactivate", Thread::Main, [&] { deactivate_parts(*in); });
}

bool plugin_start_processing(const clap_plugin* p) noexcept {
    Instance* in = check(p, "start_processing", Need::Active);
    if (!in) return false;
    // Starting and stopping go to the shared part, not the processor. The true here says that the
    // call did not throw, as the part's own result is not consulted.
    return shielded(*in, "start_processing", Thread::Audio, false, [&] {
        in->shared->start_processing();
        return true;
    });
}

void plugin_stop_processing(const clap_plugin* p) noexcept {
    Instance* in = check(p, "stop_processing", Need::Active);
    if (!in) return;
    shielded_void(*in, "stop_processing", Thread::Audio, [&] { in->shared->stop_processing(); });
}

void plugin_reset(const clap_plugin* p) noexcept {
    Instance* in = check(p, "reset", Need::Active);
    if (!in) return;
    shielded_void(*in, "reset", Thread::Audio, [&] { in->processor->reset(); });
}

clap_process_status plugin_process(const clap_plugin* p, const clap_process* process) noexcept {
    Instance* in = check(p, "process", Need::Active);
    if (!in) return CLAP_PROCESS_ERROR;
    if (missing(*in, "process", process)) return CLAP_PROCESS_ERROR;
    // A count above zero with a null list would give a span over nothing. A count of zero is
    // accepted with any pointer, and the spans below then stay empty.
    if ((process->audio_inputs_count && !process->audio_inputs) ||
        (process->audio_outputs_count && !process->audio_outputs)) {
        refuse(*in, "process", "an audio port list is missing");
        return CLAP_PROCESS_ERROR;
    }
    // The fallback is spelled with its type so that shielded returns a clap_process_status and not
    // the type of the constant.
    return shielded(*in, "process", Thread::Audio, clap_process_status{CLAP_PROCESS_ERROR}, [&] {
        Block block;
        block.steady_time = process->steady_time;
        block.frames = process->frames_count;
        // The transport record is taken over if its header names a core transport event of
        // sufficient size. Otherwise the block has none, and transport_of answers with its
        // defaults.
        block.transport = process->transport ? core_event<clap_event_transport>(&process->transport->header,
                                                                                CLAP_EVENT_TRANSPORT)
                                             : nullptr;
        if (process->audio_inputs_count) block.inputs = {process->audio_inputs, process->audio_inputs_count};
        if (process->audio_outputs_count)
            block.outputs = {process->audio_outputs, process->audio_outputs_count};
        // Either list may be null; the views then report no events and take none.
        block.in = InputEvents(process->in_events);
        block.out = OutputEvents(process->out_events);
        const ProcessResult result = in->processor->process(block);
        // An error from the processor is logged and becomes CLAP_PROCESS_ERROR, the same answer as
        // for a refused call or a throw.
        if (!result) {
            report(*in, result.error());
            return clap_process_status{CLAP_PROCESS_ERROR};
        }
        return *result;
    });
}

void plugin_on_main_thread(const clap_plugin* p) noexcept {
    Instance* in = check(p, "on_main_thread", Need::Ready);
    if (!in) return;
    shielded_void(*in, "on_main_thread", Thread::Main, [&] { in->main->on_main_thread(); });
}

// ---- clap.params ----

std::uint32_t params_count(const clap_plugin* p) noexcept {
    Instance* in = check(p, "params.count", Need::Ready);
    if (!in) return 0;
    // A count of 0 after a refusal or a throw tells the host that there is nothing to ask about.
    return shielded(*in, "params.count", Thread::Main, std::uint32_t{0},
                    [&] { return in->main->param_count(); });
}

bool params_get_info(const clap_plugin* p, std::uint32_t index, clap_param_info* info) noexcept {
    Instance* in = check(p, "params.get_info", Need::Ready);
    if (!in || missing(*in, "params.get_info", info)) return false;
    // The record is zeroed first, so fields the plug-in leaves alone do not carry over whatever
    // the host's memory held.
    return shielded(*in, "params.get_info", Thread::Main, false, [&] {
        *info = clap_param_info{};
        return in->main->param_info(index, *info);
    });
}

bool params_get_value(const clap_plugin* p, clap_id id, double* out) noexcept {
    Instance* in = check(p, "params.get_value", Need::Ready);
    // CLAP_INVALID_ID stands for no parameter, so it is turned away here and does not reach the
    // plug-in. Unlike a null pointer, it is not logged.
    if (!in || missing(*in, "params.get_value", out) || id == CLAP_INVALID_ID) return false;
    return shielded(*in, "params.get_value", Thread::Main, false, [&] {
        const auto value = in->main->param_value(id);
        // For an id without a value, the host's variable is left as it was.
        if (value) *out = *value;
        return value.has_value();
    });
}

bool params_value_to_text(const clap_plugin* p, clap_id id, double value, char* buffer,
                          std::uint32_t capacity) noexcept {
    Instance* in = check(p, "params.value_to_text", Need::Ready);
    // A capacity of 0 leaves no room for the terminator, and capacity - 1 below would wrap to a
    // huge number.
    if (!in || missing(*in, "params.value_to_text", buffer) || id == CLAP_INVALID_ID || capacity == 0)
        return false;
    return shielded(*in, "params.value_to_text", Thread::Main, false, [&] {
        // The text is kept in a local until it has been copied. With a capacity of 8, at most 7
        // bytes are copied and the null follows directly after them.
        const auto text = in->main->value_to_text(id, value);
        if (!text) return false;
        // Cut to the buffer, never inside a character: hosts get valid UTF-8.
        const std::size_t n = common::utf8::prefix_length(*text, capacity - 1);
        std::memcpy(buffer, text->data(), n);
        buffer[n] = '\0';
        return true;
    });
}

bool params_text_to_value(const clap_plugin* p, clap_id id, const char* text, double* out) noexcept {
    Instance* in = check(p, "params.text_to_value", Need::Ready);
    if (!in || missing(*in, "params.text_to_value", text) || missing(*in, "params.text_to_value", out) ||
        id == CLAP_INVALID_ID)
        return false;
    // The view measures the text up to its null, so the pointer had to be checked before this.
    // Text that is not UTF-8 is turned down before the plug-in sees it.
    const std::string_view view(text);
    if (!common::utf8::is_valid(view)) return false;
    return shielded(*in, "params.text_to_value", Thread::Main, false, [&] {
        const auto value = in->main->text_to_value(id, view);
        if (value) *out = *value;
        return value.has_value();
    });
}

void params_flush(const clap_plugin* p, const clap_input_events* in_events,
                  const clap_output_events* out_events) noexcept {
    Instance* in = check(p, "params.flush", Need::Ready);
    if (!in) return;
    const InputEvents events_in(in_events);
    const OutputEvents events_out(out_events);
    // While the instance is active the processor takes the parameter events, and otherwise the
    // main-thread part does, since there is no processor then. The thread label follows the same
    // choice.
    if (in->active.load(std::memory_order_acquire))
        shielded_void(*in, "params.flush", Thread::Audio,
                      [&] { in->processor->flush(events_in, events_out); });
    else
        shielded_void(*in, "params.flush", Thread::Main, [&] { in->main->flush(events_in, events_out); });
}

// The entries are matched to the record's members by position, so their order must follow
// clap_plugin_params.
const clap_plugin_params PARAMS = {params_count,         params_get_info,      params_get_value,
                                   params_value_to_text, params_text_to_value, params_flush};

// ---- clap.state ----

bool state_save(const clap_plugin* p, const clap_ostream* stream) noexcept {
    Instance* in = check(p, "state.save", Need::Ready);
    if (!in || missing(*in, "state.save", stream)) return false;
    return shielded(*in, "state.save", Thread::Main, false, [&] {
        // The stream is wrapped in a temporary that lasts for this call, so the part must finish
        // writing before it returns. An error is logged, and the host just learns false.
        const auto saved = in->main->save(OutputStream(*stream));
        if (!saved) report(*in, saved.error().c_str());
        return saved.has_value();
    });
}

bool state_load(const clap_plugin* p, const clap_istream* stream) noexcept {
    Instance* in = check(p, "state.load", Need::Ready);
    if (!in || missing(*in, "state.load", stream)) return false;
    return shielded(*in, "state.load", Thread::Main, false, [&] {
        // As with save, the reason for a failed load goes to the log and the host gets false. What
        // a failed load leaves behind is up to the main-thread part.
        const auto loaded = in->main->load(InputStream(*stream));
        if (!loaded) report(*in, loaded.error().c_str());
        return loaded.has_value();
    });
}

const clap_plugin_state STATE = {state_save, state_load};

// ---- clap.audio-ports, clap.note-ports, clap.latency ----

std::uint32_t audio_ports_count(const clap_plugin* p, bool is_input) noexcept {
    Instance* in = check(p, "audio_ports.count", Need::Ready);
    if (!in) return 0;
    return shielded(*in, "audio_ports.count", Thread::Main, std::uint32_t{0},
                    [&] { return in->main->audio_port_count(is_input); });
}

bool audio_ports_get(const clap_plugin* p, std::uint32_t index, bool is_input,
                     clap_audio_port_info* info) noexcept {
    Instance* in = check(p, "audio_ports.get", Need::Ready);
    if (!in || missing(*in, "audio_ports.get", info)) return false;
    // Zeroing comes before the plug-in's answer here as well, so an index it rejects leaves a
    // blank record and a false.
    return shielded(*in, "audio_ports.get", Thread::Main, false, [&] {
        *info = clap_audio_port_info{};
        return in->main->audio_port_info(index, is_input, *info);
    });
}

const clap_plugin_audio_ports AUDIO_PORTS = {audio_ports_count, audio_ports_get};

std::uint32_t note_ports_count(const clap_plugin* p, bool is_input) noexcept {
    Instance* in = check(p, "note_ports.count", Need::Ready);
    if (!in) return 0;
    return shielded(*in, "note_ports.count", Thread::Main, std::uint32_t{0},
                    [&] { return in->main->note_port_count(is_input); });
}

bool note_ports_get(const clap_plugin* p, std::uint32_t index, bool is_input,
                    clap_note_port_info* info) noexcept {
    Instance* in = check(p, "note_ports.get", Need::Ready);
    if (!in || missing(*in, "note_ports.get", info)) return false;
    return shielded(*in, "note_ports.get", Thread::Main, false, [&] {
        *info = clap_note_port_info{};
        return in->main->note_port_info(index, is_input, *info);
    });
}

const clap_plugin_note_ports NOTE_PORTS = {note_ports_count, note_ports_get};

std::uint32_t latency_get(const clap_plugin* p) noexcept {
    Instance* in = check(p, "latency.get", Need::Ready);
    if (!in) return 0;
    // A latency of 0 is also the answer when the call is refused or the part throws.
    return shielded(*in, "latency.get", Thread::Main, std::uint32_t{0}, [&] { return in->main->latency(); });
}

const clap_plugin_latency LATENCY = {latency_get};

// ---- clap.gui ----

bool gui_is_api_supported(const clap_plugin* p, const char* api, bool floating) noexcept {
    Instance* in = check(p, "gui.is_api_supported", Need::Ready);
    if (!in || missing(*in, "gui.is_api_supported", api)) return false;
    return shielded(*in, "gui.is_api_supported", Thread::Main, false,
                    [&] { return in->main->gui_is_api_supported(api, floating); });
}

bool gui_get_preferred_api(const clap_plugin* p, const char** api, bool* floating) noexcept {
    Instance* in = check(p, "gui.get_preferred_api", Need::Ready);
    // The tests stop at the first null pointer, so one refusal is logged even if both are missing.
    // The part gets references and may write through them.
    if (!in || missing(*in, "gui.get_preferred_api", api) || missing(*in, "gui.get_preferred_api", floating))
        return false;
    return shielded(*in, "gui.get_preferred_api", Thread::Main, false,
                    [&] { return in->main->gui_preferred_api(*api, *floating); });
}

bool gui_create(const clap_plugin* p, const char* api, bool floating) noexcept {
    Instance* in = check(p, "gui.create", Need::Ready);
    if (!in || missing(*in, "gui.create", api)) return false;
    return shielded(*in, "gui.create", Thread::Main, false,
                    [&] { return in->main->gui_create(api, floating); });
}

void gui_destroy(const clap_plugin* p) noexcept {
    Instance* in = check(p, "gui.destroy", Need::Ready);
    if (!in) return;
    shielded_void(*in, "gui.destroy", Thread::Main, [&] { in->main->gui_destroy(); });
}

bool gui_set_scale(const clap_plugin* p, double scale) noexcept {
    Instance* in = check(p, "gui.set_scale", Need::Ready);
    // Unlike the state calls, most window calls pass on a plain bool, so a false from the part
    // reaches the host without a log line.
    if (!in) return false;
    return shielded(*in, "gui.set_scale", Thread::Main, false,
                    [&] { return in->main->gui_set_scale(scale); });
}

bool gui_get_size(const clap_plugin* p, std::uint32_t* width, std::uint32_t* height) noexcept {
    Instance* in = check(p, "gui.get_size", Need::Ready);
    if (!in || missing(*in, "gui.get_size", width) || missing(*in, "gui.get_size", height)) return false;
    return shielded(*in, "gui.get_size", Thread::Main, false,
                    [&] { return in->main->gui_size(*width, *height); });
}

bool gui_can_resize(const clap_plugin* p) noexcept {
    Instance* in = check(p, "gui.can_resize", Need::Ready);
    if (!in) return false;
    return shielded(*in, "gui.can_resize", Thread::Main, false, [&] { return in->main->gui_can_resize(); });
}

bool gui_get_resize_hints(const clap_plugin* p, clap_gui_resize_hints* hints) noexcept {
    Instance* in = check(p, "gui.get_resize_hints", Need::Ready);
    if (!in || missing(*in, "gui.get_resize_hints", hints)) return false;
    return shielded(*in, "gui.get_resize_hints", Thread::Main, false, [&] {
        *hints = clap_gui_resize_hints{};
        return in->main->gui_resize_hints(*hints);
    });
}

bool gui_adjust_size(const clap_plugin* p, std::uint32_t* width, std::uint32_t* height) noexcept {
    // Width and height are both input and output here: the part sees the host's proposal and may
    // change it in place.
    Instance* in = check(p, "gui.adjust_size", Need::Ready);
    if (!in || missing(*in, "gui.adjust_size", width) || missing(*in, "gui.adjust_size", height))
        return false;
    return shielded(*in, "gui.adjust_size", Thread::Main, false,
                    [&] { return in->main->gui_adjust_size(*width, *height); });
}

bool gui_set_size(const clap_plugin* p, std::uint32_t width, std::uint32_t height) noexcept {
    Instance* in = check(p, "gui.set_size", Need::Ready);
    if (!in) return false;
    return shielded(*in, "gui.set_size", Thread::Main, false,
                    [&] { return in->main->gui_set_size(width, height); });
}

bool gui_set_parent(const clap_plugin* p, const clap_window* window) noexcept {
    Instance* in = check(p, "gui.set_parent", Need::Ready);
    if (!in || missing(*in, "gui.set_parent", window)) return false;
    return shielded(*in, "gui.set_parent", Thread::Main, false, [&] {
        // Opening the window yields a status with a text, so a failure can be logged with its
        // cause before it is reduced to false.
        const common::Status opened = in->main->gui_set_parent(*window);
        if (!opened)
            in->host.log(CLAP_LOG_ERROR,
                         Line().add("gui.set_parent failed: ").add(opened.error().c_str()).c_str());
        return opened.has_value();
    });
}

bool gui_set_transient(const clap_plugin* p, const clap_window* window) noexcept {
    Instance* in = check(p, "gui.set_transient", Need::Ready);
    if (!in || missing(*in, "gui.set_transient", window)) return false;
    return shielded(*in, "gui.set_transient", Thread::Main, false,
                    [&] { return in->main->gui_set_transient(*window); });
}

void gui_suggest_title(const clap_plugin* p, const char* title) noexcept {
    Instance* in = check(p, "gui.suggest_title", Need::Ready);
    if (!in || missing(*in, "gui.suggest_title", title)) return;
    // A bad title is logged as the host's mistake and dropped; the part receives valid UTF-8 only.
    if (!common::utf8::is_valid(title)) {
        refuse(*in, "gui.suggest_title", "the title is not valid UTF-8");
        return;
    }
    shielded_void(*in, "gui.suggest_title", Thread::Main, [&] { in->main->gui_suggest_title(title); });
}

bool gui_show(const clap_plugin* p) noexcept {
    Instance* in = check(p, "gui.show", Need::Ready);
    if (!in) return false;
    return shielded(*in, "gui.show", Thread::Main, false, [&] { return in->main->gui_show(); });
}

bool gui_hide(const clap_plugin* p) noexcept {
    Instance* in = check(p, "gui.hide", Need::Ready);
    if (!in) return false;
    return shielded(*in, "gui.hide", Thread::Main, false, [&] { return in->main->gui_hide(); });
}

// Filled by position, and several neighbours have the same signature. Swapping gui_show with
// gui_hide, or gui_set_parent with gui_set_transient, would still compile and would route the
// host's calls wrongly.
const clap_plugin_gui GUI = {
    gui_is_api_supported, gui_get_preferred_api, gui_create,           gui_destroy,     gui_set_scale,
    gui_get_size,         gui_can_resize,        gui_get_resize_hints, gui_adjust_size, gui_set_size,
    gui_set_parent,       gui_set_transient,     gui_suggest_title,    gui_show,        gui_hide};

// ---- clap.timer-support ----

void timer_on_timer(const clap_plugin* p, clap_id timer) noexcept {
    Instance* in = check(p, "timer_support.on_timer", Need::Ready);
    if (!in) return;
    shielded_void(*in, "timer_support.on_timer", Thread::Main, [&] { in->main->on_timer(timer); });
}

const clap_plugin_timer_support TIMER_SUPPORT = {timer_on_timer};

// The tables are constants with static lifetime, so a host may keep the pointer. They hold no
// instance data; the instance comes with the plug-in pointer of each call.
const void* table_of(Extension extension) noexcept {
    switch (extension) {
        case Extension::Params: return &PARAMS;
        case Extension::State: return &STATE;
        case Extension::AudioPorts: return &AUDIO_PORTS;
        case Extension::NotePorts: return &NOTE_PORTS;
        case Extension::Latency: return &LATENCY;
        case Extension::Gui: return &GUI;
        case Extension::TimerSupport: return &TIMER_SUPPORT;
    }
    return nullptr;
}

// Asks the plug-in which extension it offers for this id and returns the matching table. The parts
// are not touched, which is why the call is allowed while init is still under way.
const void* plugin_get_extension(const clap_plugin* p, const char* id) noexcept {
    Instance* in = check(p, "get_extension", Need::Begun);
    if (!in || missing(*in, "get_extension", id)) return nullptr;
    return shielded(*in, "get_extension", Thread::Main, static_cast<const void*>(nullptr),
                    [&]() -> const void* {
                        ExtensionBuilder builder;
                        // The plug-in sees the requested id while it declares, and the builder
                        // records what was chosen. No choice means the extension is not supported,
                        // and the host gets null.
                        in->plugin.declare_extensions(builder, id);
                        const auto chosen = builder.chosen();
                        // Only the extension that was asked for is handed out.
                        if (!chosen || std::strcmp(extension_id(*chosen), id) != 0) return nullptr;
                        return table_of(*chosen);
                    });
}

}  // namespace

// Gives the id string for an extension. plugin_get_extension compares it with the request, so this
// switch and the one in table_of must gain a case together when an extension is added.
const char* extension_id(Extension extension) noexcept {
    switch (extension) {
        case Extension::Params: return CLAP_EXT_PARAMS;
        case Extension::State: return CLAP_EXT_STATE;
        case Extension::AudioPorts: return CLAP_EXT_AUDIO_PORTS;
        case Extension::NotePorts: return CLAP_EXT_NOTE_PORTS;
        case Extension::Latency: return CLAP_EXT_LATENCY;
        case Extension::Gui: return CLAP_EXT_GUI;
        case Extension::TimerSupport: return CLAP_EXT_TIMER_SUPPORT;
    }
    return "";
}

// Reads once and passes a short count on, so a caller that needs more has to call again. For a
// request of 64 bytes, 40 stays 40, 0 stays 0 as the end, and both 100 and -5 become -1.
std::int64_t InputStream::read(std::span<std::uint8_t> into) const noexcept {
    if (!raw_.read) return -1;
    const std::int64_t n = raw_.read(&raw_, into.data(), into.size());
    // A host that claims more than it was asked for has broken the buffer's bounds: treat it as a failure.
    return n > static_cast<std::int64_t>(into.size()) ? -1 : (n < 0 ? -1 : n);
}

// Applies the same limits as read: a missing function, a negative count or a count above the
// request all give -1. A partial write is returned as it is, and the caller has to send the rest.
std::int64_t OutputStream::write(std::span<const std::uint8_t> from) const noexcept {
    if (!raw_.write) return -1;
    const std::int64_t n = raw_.write(&raw_, from.data(), from.size());
    return n > static_cast<std::int64_t>(from.size()) ? -1 : (n < 0 ? -1 : n);
}

// Makes an instance in stage Created; no plug-in code runs until the host calls init. The host
// owns the result and gives it up through destroy. The plug-in and the descriptor are kept by
// address, so they must outlive the instance.
const clap_plugin* create_instance(const Plugin& plugin, const clap_plugin_descriptor* descriptor,
                                   const clap_host* host) noexcept {
    if (!host || !clap_version_is_compatible(host->clap_version)) return nullptr;
    // Since this function is noexcept, the allocation uses the form that returns null when memory
    // runs out.
    Instance* in = new (std::nothrow) Instance(plugin, host);
    if (!in) return nullptr;
    in->clap.desc = descriptor;
    // The link that instance_of follows; without it the callbacks would find no instance.
    in->clap.plugin_data = in;
    in->clap.init = plugin_init;
    in->clap.destroy = plugin_destroy;
    in->clap.activate = plugin_activate;
    in->clap.deactivate = plugin_deactivate;
    in->clap.start_processing = plugin_start_processing;
    in->clap.stop_processing = plugin_stop_processing;
    in->clap.reset = plugin_reset;
    in->clap.process = plugin_process;
    in->clap.get_extension = plugin_get_extension;
    in->clap.on_main_thread = plugin_on_main_thread;
    return &in->clap;
}

}  // namespace loomwright_clap
