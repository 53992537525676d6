#pragma once
// A command-line CLAP host for testing plug-ins: loads a library, offers a
// host with "clap.log" and "clap.params", and drives instances through their
// lifecycle, parameters, state and audio. Written against the project's own
// ABI declarations.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clap/abi/clap.h"
#include "common/error.hpp"

namespace test_host {

struct LogLine {
    clap_log_severity severity;
    std::string text;
};

// The host record handed to instances.
class Host {
public:
    Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    const clap_host* raw() const noexcept { return &raw_; }

    std::vector<LogLine> log;
    bool echo_log = false;  // also print each log line on standard error
    int rescans = 0;
    std::uint32_t rescan_flags = 0;
    int flush_requests = 0;

    // "clap.timer-support": the registered timers (id and period in ms).
    struct Timer {
        clap_id id;
        std::uint32_t period;
    };
    bool offer_timers = true;
    bool accept_timers = true;
    std::vector<Timer> timers;
    int timer_registrations = 0;
    int timer_unregistrations = 0;
    // Calls on_timer of `plugin` for every registered timer.
    void fire_timers(const clap_plugin* plugin) const;

    // "clap.gui": resize requests from the plug-in, and the answer to give.
    bool offer_gui = true;
    bool accept_resize = true;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resize_requests;

    // How many log lines contain `text`.
    std::size_t logged(std::string_view text) const;

private:
    clap_host raw_{};
};

// A loaded plug-in library. open() takes it through the entry's init unless
// told not to; the destructor deinits what it inited and unloads it.
class Library {
public:
    static common::Result<std::unique_ptr<Library>> open(const std::string& path, bool init = true);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const clap_plugin_entry& entry() const noexcept { return *entry_; }
    const std::string& path() const noexcept { return path_; }
    // The plug-in factory, or null.
    const clap_plugin_factory* factory() const;
    // Counted inits made through this object; each is undone on destruction.
    void count_init() noexcept { ++inits_; }
    void count_deinit() noexcept {
        if (inits_ > 0) --inits_;
    }

private:
    Library() = default;
    void* handle_ = nullptr;
    const clap_plugin_entry* entry_ = nullptr;
    std::string path_;
    int inits_ = 0;
};

struct ParamRow {
    clap_param_info info;
    std::optional<double> value;
    std::optional<std::string> text;  // the value as the plug-in writes it
};

// One instance: created and inited, destroyed (deactivated first) on destruction.
class Instance {
public:
    // The plug-in with this id, or the factory's first when id is empty.
    static common::Result<std::unique_ptr<Instance>> create(const Library& library, Host& host,
                                                            const std::string& id = {});
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin* raw() const noexcept { return plugin_; }
    template <class T>
    const T* extension(const char* id) const {
        return static_cast<const T*>(plugin_->get_extension(plugin_, id));
    }

    common::Status activate(double rate, std::uint32_t max_block);
    void deactivate();
    bool active() const noexcept { return active_; }

    std::vector<ParamRow> params() const;
    std::optional<std::string> format(clap_id id, double value) const;
    std::optional<double> parse(clap_id id, const std::string& text) const;
    // Applies parameter values through the params flush (no audio needed).
    void flush_params(std::span<const std::pair<clap_id, double>> values) const;

    // State through host streams that move at most `step` bytes per call (0: no limit).
    common::Result<std::vector<std::uint8_t>> save(std::size_t step = 0) const;
    common::Status load(std::span<const std::uint8_t> bytes, std::size_t step = 0) const;

private:
    Instance() = default;
    const clap_plugin* plugin_ = nullptr;
    bool active_ = false;
};

// A render script, one event per line ("#" starts a comment):
//   <frame> on <key> [velocity]     note on, velocity 0..1 (default 1)
//   <frame> off <key>               note off
//   <frame> param <id> <value>      parameter value (plain)
//   <frame> midi <status> <d1> <d2> a MIDI message, bytes in hexadecimal
//   <frame> end                     the length of the render
struct ScriptEvent {
    enum Kind : std::uint8_t { On, Off, Param, Midi };
    std::uint64_t frame = 0;
    Kind kind = On;
    int key = 0;
    double velocity = 1.0;
    clap_id id = 0;
    double value = 0.0;
    std::uint8_t midi[3] = {};
};

struct Script {
    std::vector<ScriptEvent> events;  // sorted by frame, stable
    std::optional<std::uint64_t> end;
};

common::Result<Script> parse_script(std::string_view text);

struct RenderOptions {
    double rate = 48000.0;
    std::uint32_t block = 256;
    std::optional<double> tempo;  // a playing transport at this tempo, else none
};

// Renders a script as interleaved stereo: activates the instance at the
// rate, processes blocks (the events placed at their frames) and deactivates
// it again. Without an end line the render lasts one second past the last event.
common::Result<std::vector<float>> render(Instance& instance, const Script& script,
                                          const RenderOptions& options);

// A 32-bit float WAV file of interleaved samples.
common::Status write_wav(const std::string& path, std::span<const float> samples, std::uint32_t rate,
                         std::uint16_t channels);
common::Result<std::vector<std::uint8_t>> read_file(const std::string& path);
common::Status write_file(const std::string& path, std::span<const std::uint8_t> bytes);

struct Check {
    std::string name;
    bool ok;
    std::string detail;
};

// Takes the library through its entry and an instance through its lifecycle,
// in and out of order, and reports each expectation.
std::vector<Check> lifecycle_checks(const std::string& path);

}  // namespace test_host
