#include "gui.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/error.hpp"
#include "common/utf8.hpp"
#include "core/pixmap.hpp"
#include "events.hpp"
#include "x11_client.hpp"

namespace test_host {

namespace {

// The keys the editor's panels answer, by their X keysym names.
constexpr std::pair<std::string_view, std::uint32_t> NAMED[] = {
    {"space", 0x20},       {"Return", 0xFF0D}, {"KP_Enter", 0xFF8D}, {"Escape", 0xFF1B},    {"Tab", 0xFF09},
    {"BackSpace", 0xFF08}, {"Delete", 0xFFFF}, {"Home", 0xFF50},     {"Left", 0xFF51},      {"Up", 0xFF52},
    {"Right", 0xFF53},     {"Down", 0xFF54},   {"Page_Up", 0xFF55},  {"Page_Down", 0xFF56}, {"End", 0xFF57},
};

std::optional<std::uint32_t> keysym_of(const std::string& name) {
    if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x20 &&
        static_cast<unsigned char>(name[0]) < 0x7F)
        return static_cast<unsigned char>(name[0]);  // Latin-1 keysyms are the characters' codes
    // One character beyond ASCII: its Latin-1 keysym, else its Unicode one.
    if (common::utf8::is_valid(name) && common::utf8::count(name) == 1) {
        std::size_t at = 0;
        const char32_t c = common::utf8::decode(name, at);
        if (c >= 0xA0) return c <= 0xFF ? std::uint32_t{c} : 0x1000000u + c;
    }
    for (const auto& [n, sym] : NAMED)
        if (n == name) return sym;
    return std::nullopt;
}

// The window's pixels, opaque, as a PNG file.
common::Status write_png(const std::string& path, const x11::Pixels& pixels) {
    auto image = loomwright_core::Pixmap::create(pixels.width, pixels.height);
    if (!image) return common::fail("the editor's window has no pixels");
    auto words = image->words();
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = 0xFF000000u | pixels.words[i];
    const auto png = loomwright_core::encode_png(image->view());
    if (!png) return common::pass_on(png);
    return write_file(path, *png);
}

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The process's peak resident memory in KiB (VmHWM), 0 when unknown.
std::uint64_t peak_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// The processor time the process has used so far, every thread's, in ms.
double cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) * 1e-3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The process's processor time over the time the timers are pumped, from
// the first tick a second in (the first second holds the first frame's
// work), or from the first tick in a run shorter than two seconds.
class CpuSpan {
public:
    explicit CpuSpan(double time_ms) : from_ms_(time_ms >= 2 * SETTLE_MS ? SETTLE_MS : 0.0) {}
    void tick(double now_ms) {
        if (started_ || now_ms < from_ms_) return;
        started_ = true;
        cpu0_ = cpu_ms();
        t0_ = Clock::now();
    }
    void end(GuiTimes& times) const {
        if (!started_) return;
        times.cpu_ms = cpu_ms() - cpu0_;
        times.wall_ms = ms_since(t0_);
    }

private:
    static constexpr double SETTLE_MS = 1000;
    double from_ms_;
    bool started_ = false;
    double cpu0_ = 0;
    Clock::time_point t0_{};
};

// A note held on an audio thread of the host's, as a DAW plays one: a
// block processed every block's length of real time (slept up to each
// deadline; after a late block the next one follows a block's length after
// it), the note on in the first block. What the thread uses is made before
// it starts, so that it allocates nothing of the host's.
class Player {
public:
    Player(const clap_plugin* plugin, int key, double rate, std::uint32_t block)
        : plugin_(plugin), rate_(rate), block_(block), left_(block), right_(block) {
        on_.add_note(0, CLAP_EVENT_NOTE_ON, key, 0.8);
        out_.events.reserve(4096);
        thread_ = std::thread([this] { run(); });
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player() { stop(); }

    // Stops and joins the thread (its processing stopped).
    void stop() {
        stop_.store(true, std::memory_order_relaxed);
        if (thread_.joinable()) thread_.join();
    }
    // After stop: the blocks processed and whether one failed.
    std::uint64_t blocks() const noexcept { return blocks_; }
    bool failed() const noexcept { return failed_; }

private:
    void run() {
        plugin_->start_processing(plugin_);
        float* channels[] = {left_.data(), right_.data()};
        clap_audio_buffer output{channels, nullptr, 2, 0, 0};
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(block_) / rate_));
        auto deadline = Clock::now();
        while (!stop_.load(std::memory_order_relaxed)) {
            const clap_process process{
                static_cast<std::int64_t>(blocks_ * block_), block_,    nullptr, nullptr, &output, 0, 1,
                blocks_ == 0 ? on_.raw() : none_.raw(),      out_.raw()};
            if (plugin_->process(plugin_, &process) == CLAP_PROCESS_ERROR) failed_ = true;
            out_.events.clear();
            ++blocks_;
            deadline += period;
            const auto now = Clock::now();
            if (now < deadline)
                std::this_thread::sleep_until(deadline);
            else
                deadline = now;
        }
        plugin_->stop_processing(plugin_);
    }

    const clap_plugin* plugin_;
    double rate_;
    std::uint32_t block_;
    std::vector<float> left_, right_;
    InputList on_, none_;
    OutputList out_;
    std::uint64_t blocks_ = 0;
    bool failed_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The note of the options played for as long as this lives (nothing
// without one): the instance activated, then processed on the audio
// thread; deactivated at the end.
class Playing {
public:
    static common::Result<std::unique_ptr<Playing>> start(Instance& instance, const GuiOptions& options) {
        auto playing = std::unique_ptr<Playing>(new Playing(instance));
        if (!options.play) return playing;
        if (options.block == 0) return common::fail("the block size must be at least 1");
        if (!(options.rate >= 1.0 && options.rate <= 1e6))
            return common::fail("the sample rate must be 1 to 1000000");
        if (auto ok = instance.activate(options.rate, options.block); !ok) return common::pass_on(ok);
        playing->player_ =
            std::make_unique<Player>(instance.raw(), *options.play, options.rate, options.block);
        return playing;
    }
    ~Playing() { stop(); }
    Playing(const Playing&) = delete;
    Playing& operator=(const Playing&) = delete;

    // Stops the note, and gives the report its blocks.
    void stop(GuiReport* report = nullptr) {
        if (!player_) return;
        player_->stop();
        if (report) {
            report->blocks = player_->blocks();
            report->process_failed = player_->failed();
        }
        player_.reset();
        instance_.deactivate();
    }

private:
    explicit Playing(Instance& instance) : instance_(instance) {}
    Instance& instance_;
    std::unique_ptr<Player> player_;
};

// Pumps the timers with the editor closed for the options' time, the note
// playing.
common::Result<GuiReport> run_closed(Instance& instance, Host& host, const GuiOptions& options) {
    auto playing = Playing::start(instance, options);
    if (!playing) return common::pass_on(playing);
    GuiReport report;
    const auto start = Clock::now();
    CpuSpan cpu(options.time_ms);
    for (;;) {
        cpu.tick(ms_since(start));
        host.fire_timers(instance.raw());
        ++report.times.opening.ticks;
        if (ms_since(start) >= options.time_ms) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    cpu.end(report.times);
    report.times.peak_kib = peak_kib();
    (*playing)->stop(&report);
    report.timers = report.timers_after = host.timers.size();
    return report;
}

std::string fixed(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// Runs the host calls of a size or scale step: the editor's new size, and
// the host's window made that size.
common::Status resize_step(const GuiStep& s, const clap_plugin_gui& gui, const clap_plugin* plugin,
                           x11::Display& d, xcb_window_t parent) {
    std::uint32_t w = s.width, h = s.height;
    if (s.kind == GuiStep::Scale) {
        if (!gui.set_scale(plugin, s.scale)) return common::fail("gui set_scale refused the scale " + s.text);
        if (!gui.get_size(plugin, &w, &h)) return common::fail("gui get_size failed");
    } else if (!gui.adjust_size(plugin, &w, &h)) {
        return common::fail("gui adjust_size failed");
    }
    if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF)
        return common::fail("the editor's size does not make a window");
    d.resize(parent, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
    if (!gui.set_size(plugin, w, h)) return common::fail("gui set_size failed");
    return {};
}

}  // namespace

std::string key_name(std::uint32_t keysym) {
    for (const auto& [n, sym] : NAMED)
        if (sym == keysym) return std::string(n);
    if (keysym > 0x20 && keysym < 0x7F) return std::string(1, static_cast<char>(keysym));
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", keysym);
    return text;
}

std::string format_times(const GuiTimes& t) {
    const auto ticks = [](const GuiTimes::Step& s) {
        return std::to_string(s.ticks) + " ticks, the first " + fixed(s.first_tick_ms, 2) +
               " ms, the longest after it " + fixed(s.longest_later_ms, 2) + " ms";
    };
    std::string out = "open " + fixed(t.open_ms, 2) + " ms; then " + ticks(t.opening) + "\n";
    for (const GuiTimes::Step& s : t.steps) {
        out += "step at " + fixed(s.at, 0) + " ms (" + s.text + "): ";
        if (s.calls) out += "host calls " + fixed(s.calls_ms, 2) + " ms, ";
        out += "then " + ticks(s) + "; the longest host call " + fixed(s.longest_ms(), 2) + " ms\n";
    }
    out += "peak memory " + fixed(static_cast<double>(t.peak_kib) / 1024.0, 1) + " MiB\n";
    out += "processor time " + fixed(t.cpu_ms, 1) + " ms in " + fixed(t.wall_ms, 1) +
           " ms: " + fixed(t.cpu_share() * 100.0, 2) + " % of a core\n";
    return out;
}

common::Result<std::vector<GuiStep>> parse_gui_script(std::string_view text) {
    std::vector<GuiStep> steps;
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        GuiStep s;
        std::string kind;
        if (!(words >> s.at)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            return common::fail("gui script line " + std::to_string(number) + ": no time");
        }
        const auto after_time = static_cast<std::size_t>(words.tellg());
        words >> kind;
        bool ok = true;
        int button = 1;
        if (kind == "other") {
            s.other = true;
            words >> kind;
            if (kind != "move" && kind != "click") kind.clear();
        }
        if (kind == "move" || kind == "click") {
            s.kind = kind == "move" ? GuiStep::Move : GuiStep::Click;
            ok = static_cast<bool>(words >> s.x >> s.y);
        } else if (kind == "down" || kind == "up") {
            s.kind = kind == "down" ? GuiStep::Down : GuiStep::Up;
            ok = static_cast<bool>(words >> button) && button >= 1 && button <= 9;
            s.button = static_cast<std::uint8_t>(button);
        } else if (kind == "wheel") {
            std::string way;
            words >> way;
            s.kind = GuiStep::Wheel;
            s.button = way == "up" ? 4 : way == "down" ? 5 : 0;
            ok = s.button != 0;
        } else if (kind == "size") {
            s.kind = GuiStep::Size;
            ok = static_cast<bool>(words >> s.width >> s.height);
        } else if (kind == "scale") {
            s.kind = GuiStep::Scale;
            ok = static_cast<bool>(words >> s.scale);
        } else if (kind == "key") {
            std::string name;
            words >> name;
            s.kind = GuiStep::Key;
            const auto sym = keysym_of(name);
            ok = sym.has_value();
            s.keysym = sym.value_or(0);
        } else {
            ok = false;
        }
        if (!ok)
            return common::fail("gui script line " + std::to_string(number) + ": cannot read \"" + line +
                                "\"");
        const std::size_t from = line.find_first_not_of(" \t", after_time);
        const std::size_t to = line.find_last_not_of(" \t\r");
        s.text = from == std::string::npos ? std::string() : line.substr(from, to + 1 - from);
        steps.push_back(s);
    }
    return steps;
}

common::Result<GuiReport> run_gui(Instance& instance, Host& host, const GuiOptions& options) {
    if (options.closed) return run_closed(instance, host, options);
    const clap_plugin* plugin = instance.raw();
    const auto* gui = instance.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    if (!gui) return common::fail("the plug-in has no gui extension");
    if (!gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false))
        return common::fail("the plug-in's gui is not x11");
    auto display = x11::Display::open();
    if (!display) return common::pass_on(display);
    x11::Display& d = **display;
    // The note plays from before the editor opens to after it closes.
    auto playing = Playing::start(instance, options);
    if (!playing) return common::pass_on(playing);

    const auto opening = Clock::now();
    if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) return common::fail("gui create failed");
    if (!gui->set_scale(plugin, options.scale)) return common::fail("gui set_scale refused the scale");
    if (options.size) {
        std::uint32_t w = options.size->first, h = options.size->second;
        if (!gui->adjust_size(plugin, &w, &h) || !gui->set_size(plugin, w, h))
            return common::fail("gui set_size failed");
    }
    std::uint32_t width = 0, height = 0;
    if (!gui->get_size(plugin, &width, &height)) return common::fail("gui get_size failed");
    const xcb_window_t parent =
        d.create_window(0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    // The host's other window, below the editor's, when the script plays in it.
    std::unique_ptr<x11::FocusWindow> other;
    if (std::any_of(options.steps.begin(), options.steps.end(), [](const GuiStep& s) { return s.other; })) {
        auto made = x11::FocusWindow::open(
            0, static_cast<std::int32_t>(std::min<std::uint32_t>(height, 30000)) + 16, 320, 120);
        if (!made) {
            d.destroy(parent);
            return common::pass_on(made);
        }
        other = std::move(*made);
    }
    clap_window window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    if (!gui->set_parent(plugin, &window)) {
        gui->destroy(plugin);
        return common::fail("gui set_parent failed");
    }
    gui->show(plugin);

    GuiReport report;
    report.times.open_ms = ms_since(opening);
    report.times.opening.calls_ms = report.times.open_ms;
    report.timers = host.timers.size();
    // Each tick counts towards the step before it.
    GuiTimes::Step* current = &report.times.opening;
    report.times.steps.reserve(options.steps.size());
    const auto start = std::chrono::steady_clock::now();
    CpuSpan cpu(options.time_ms);
    // The plug-in's timers, timed for the step before them; then a round
    // trip, so that what the plug-in asked of the server in them (a focus
    // it took, say) is done before the host's next input.
    const auto run_timers = [&] {
        const auto t0 = Clock::now();
        host.fire_timers(plugin);
        const double took = ms_since(t0);
        if (current->ticks++ == 0) {
            current->first_tick_ms = took;
        } else if (took > current->longest_later_ms) {
            current->longest_later_ms = took;
        }
        d.sync();
    };
    std::size_t next = 0;
    xcb_window_t child = 0;
    for (;;) {
        const double now =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!child) {
            const auto children = d.children(parent);
            if (!children.empty()) child = children.front();
        }
        for (const std::size_t first = next; next < options.steps.size() && options.steps[next].at <= now;
             ++next) {
            // Steps due together (the host was late) go one at a time: the
            // plug-in reads and answers what one did before the next comes,
            // as it does when the steps come at their times. (Every input
            // is on the server, its events sent, before this.)
            if (next > first) run_timers();
            const GuiStep& s = options.steps[next];
            report.times.steps.push_back(GuiTimes::Step{s.at, s.text, false, 0, 0, 0, 0});
            current = &report.times.steps.back();
            if (s.kind == GuiStep::Size || s.kind == GuiStep::Scale) {
                const auto t0 = Clock::now();
                if (auto resized = resize_step(s, *gui, plugin, d, parent); !resized) {
                    gui->destroy(plugin);
                    d.destroy(parent);
                    return common::pass_on(resized);
                }
                current->calls = true;
                current->calls_ms = ms_since(t0);
                continue;
            }
            if (s.kind == GuiStep::Move || s.kind == GuiStep::Click) {
                const xcb_window_t in = s.other ? other->window() : child ? child : parent;
                const auto [rx, ry] = d.on_root(in, s.x, s.y);
                d.move_pointer(rx, ry);
            }
            if (s.kind == GuiStep::Down || s.kind == GuiStep::Click || s.kind == GuiStep::Wheel)
                d.button(s.button, true);
            if (s.kind == GuiStep::Up || s.kind == GuiStep::Click || s.kind == GuiStep::Wheel)
                d.button(s.button, false);
            // The other window takes the focus before the next step types.
            if (other) other->poll();
            if (s.kind == GuiStep::Key) {
                auto code = d.keycode_of(s.keysym);
                if (!code) {
                    // As typing tools do: a spare key is given the keysym.
                    code = d.spare_keycode();
                    if (!code) return common::fail("no key types that keysym, and no key is spare");
                    d.remap(*code, {s.keysym});
                }
                d.key(*code, true);
                d.key(*code, false);
            }
        }
        if (other) other->poll();
        cpu.tick(now);
        run_timers();
        if (now >= options.time_ms) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    cpu.end(report.times);

    if (child) {
        if (const auto g = d.geometry(child)) {
            report.width = g->width;
            report.height = g->height;
        }
        if (!options.screenshot.empty()) {
            auto pixels = d.pixels(child);
            if (!pixels)
                return common::fail("could not read the editor's window (it must lie wholly on the screen)");
            if (auto written = write_png(options.screenshot, *pixels); !written)
                return common::pass_on(written);
        }
    }
    report.times.peak_kib = peak_kib();
    if (other) {
        other->poll();
        report.other_keys = other->keys();
    }
    gui->destroy(plugin);
    report.timers_after = host.timers.size();
    d.destroy(parent);
    (*playing)->stop(&report);
    if (!child) return common::fail("the plug-in made no window in the host's window");
    return report;
}

}  // namespace test_host
