#pragma once
// The parts of a plug-in instance as the binding layer calls them.
//
// The binding layer (instance.cpp) owns one record per instance that holds a
// SharedPart (read by every thread), a MainThreadPart and, between activate
// and deactivate, an AudioProcessor. Every host callback is checked against
// the instance's lifecycle and then becomes one call below; whatever these
// calls throw is caught before it reaches the host. Default bodies answer as
// an instance without the extension would.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "clap/abi/clap.h"
#include "clap/events.hpp"
#include "clap/host.hpp"
#include "common/error.hpp"

namespace loomwright_clap {

// One block as the binding layer hands it to the audio processor.
struct Block {
    std::int64_t steady_time = -1;
    std::uint32_t frames = 0;
    const clap_event_transport* transport = nullptr;  // a core-space transport event, or null
    std::span<const clap_audio_buffer> inputs;
    std::span<clap_audio_buffer> outputs;
    InputEvents in;
    OutputEvents out;
};

// A process answer: the status, or the text of the failure (a static text:
// the audio thread builds no strings).
using ProcessResult = std::expected<clap_process_status, const char*>;

class AudioProcessor {
public:
    virtual ~AudioProcessor() = default;
    virtual ProcessResult process(const Block& block) = 0;
    virtual void reset() {}
    // The host's params flush while the instance is active (audio thread).
    virtual void flush(InputEvents, OutputEvents) {}
};

class SharedPart {
public:
    virtual ~SharedPart() = default;
    // Audio thread, only while the instance is active.
    virtual void start_processing() {}
    virtual void stop_processing() {}
};

// Host streams for the state extension.
class InputStream {
public:
    explicit InputStream(const clap_istream& raw) noexcept : raw_(raw) {}
    // Bytes read into `into` (at most its size), 0 at the end, or -1 when the read failed.
    std::int64_t read(std::span<std::uint8_t> into) const noexcept;

private:
    const clap_istream& raw_;
};

class OutputStream {
public:
    explicit OutputStream(const clap_ostream& raw) noexcept : raw_(raw) {}
    // Bytes taken from `from` (at most its size), or -1 when the write failed.
    std::int64_t write(std::span<const std::uint8_t> from) const noexcept;

private:
    const clap_ostream& raw_;
};

class MainThreadPart {
public:
    virtual ~MainThreadPart() = default;

    // Lifecycle. activate builds the audio processor; deactivate gets it back.
    virtual common::Result<std::unique_ptr<AudioProcessor>> activate(double sample_rate,
                                                                     std::uint32_t min_frames,
                                                                     std::uint32_t max_frames) = 0;
    virtual void deactivate(std::unique_ptr<AudioProcessor> processor) = 0;
    virtual void on_main_thread() {}

    // "clap.params". Ids of all ones are refused before these are called.
    virtual std::uint32_t param_count() { return 0; }
    virtual bool param_info(std::uint32_t /*index*/, clap_param_info& /*out*/) { return false; }
    virtual std::optional<double> param_value(clap_id) { return std::nullopt; }
    virtual std::optional<std::string> value_to_text(clap_id, double) { return std::nullopt; }
    virtual std::optional<double> text_to_value(clap_id, std::string_view /*valid UTF-8*/) {
        return std::nullopt;
    }
    // The host's params flush while the instance is inactive.
    virtual void flush(InputEvents, OutputEvents) {}

    // "clap.state".
    virtual common::Status save(const OutputStream&) { return common::fail("state is not supported"); }
    virtual common::Status load(const InputStream&) { return common::fail("state is not supported"); }

    // "clap.audio-ports", "clap.note-ports", "clap.latency".
    virtual std::uint32_t audio_port_count(bool /*is_input*/) { return 0; }
    virtual bool audio_port_info(std::uint32_t, bool, clap_audio_port_info&) { return false; }
    virtual std::uint32_t note_port_count(bool /*is_input*/) { return 0; }
    virtual bool note_port_info(std::uint32_t, bool, clap_note_port_info&) { return false; }
    virtual std::uint32_t latency() { return 0; }

    // "clap.gui". A failed set_parent's text goes to the host's log
    // ("gui.set_parent failed: {}", severity ERROR) with the false.
    virtual bool gui_is_api_supported(std::string_view /*api*/, bool /*floating*/) { return false; }
    virtual bool gui_preferred_api(const char*& /*api*/, bool& /*floating*/) { return false; }
    virtual bool gui_create(std::string_view /*api*/, bool /*floating*/) { return false; }
    virtual void gui_destroy() {}
    virtual bool gui_set_scale(double) { return false; }
    virtual bool gui_size(std::uint32_t& /*width*/, std::uint32_t& /*height*/) { return false; }
    virtual bool gui_can_resize() { return false; }
    virtual bool gui_resize_hints(clap_gui_resize_hints&) { return false; }
    virtual bool gui_adjust_size(std::uint32_t& /*width*/, std::uint32_t& /*height*/) { return false; }
    virtual bool gui_set_size(std::uint32_t /*width*/, std::uint32_t /*height*/) { return false; }
    virtual common::Status gui_set_parent(const clap_window&) { return common::fail("no editor"); }
    virtual bool gui_set_transient(const clap_window&) { return false; }
    virtual void gui_suggest_title(std::string_view /*valid UTF-8*/) {}
    virtual bool gui_show() { return false; }
    virtual bool gui_hide() { return false; }

    // "clap.timer-support".
    virtual void on_timer(clap_id) {}
};

// The extensions the binding layer can present.
enum class Extension : std::uint8_t { Params, State, AudioPorts, NotePorts, Latency, Gui, TimerSupport };

// The CLAP id of an extension ("clap.params", ...).
const char* extension_id(Extension extension) noexcept;

// Collects the answer to one get_extension request: at most one extension.
class ExtensionBuilder {
public:
    void register_extension(Extension extension) noexcept {
        if (!chosen_) chosen_ = extension;
    }
    std::optional<Extension> chosen() const noexcept { return chosen_; }

private:
    std::optional<Extension> chosen_;
};

// The plug-in as the binding layer sees it: how to make an instance's parts
// and which extensions it offers.
class Plugin {
public:
    virtual ~Plugin() = default;
    // Runs first in the host's init; an error text fails the init and goes to the host's log.
    virtual common::Result<std::unique_ptr<SharedPart>> new_shared() const = 0;
    // Runs next; a thrown failure fails the init.
    virtual std::unique_ptr<MainThreadPart> new_main_thread(const Host& host, SharedPart& shared) const = 0;
    // Registers the extension whose id equals `id`, if it is offered.
    virtual void declare_extensions(ExtensionBuilder& builder, std::string_view id) const = 0;
};

}  // namespace loomwright_clap
