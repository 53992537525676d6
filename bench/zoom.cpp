// How long the instrument's editor holds the host's main thread when it opens
// and when its zoom changes: Quorlander.clap loaded by the test host and
// driven through "clap.gui" and "clap.timer-support" as a host drives it, in
// an X server (DISPLAY, or an Xvfb of the benchmark's own).
//
//   BM_FirstFrame/zoom: a fresh process (forked for each measurement, so
//     nothing is loaded or decoded yet) loads the plug-in and makes an
//     instance; timed from gui create to the return of set_parent, which
//     presents the editor's first frame. Goal: 100 ms at zoom 1, 150 ms at 2.
//   BM_SecondEditor/zoom: with one editor open, a second instance opens its
//     editor in the same process, and closes it again. Goal: 50 ms.
//   BM_ZoomStep/host_scale/from/to: in a fresh process, the editor open at
//     zoom `from` and settled (REFINE_TICKS timer ticks); timed from the host's set_size for zoom `to` to the end of
//     the timer tick after it, which resizes the window, renders the whole
//     frame and presents it. Goal: 60 ms at host scale 1, 200 ms at 2.
//     The images of the new scale may show as stand-ins first; the ticks
//     after the step make them exact. Counters of those ticks (the next
//     REFINE_TICKS timer ticks, more than making the largest frame exact
//     takes): "longest_tick_ms", the longest of them, and "refine_ms", all of
//     them together (medians over the run).
//   BM_ZoomCycle/host_scale: one process walks the zoom steps up and down
//     again and again (from the smallest to the largest and back); each step
//     timed as above. Same goals.
//   BM_ScaleChange/zoom/from/to: in a fresh process, the editor open at the
//     zoom and host scale `from` and settled; timed from set_scale(to),
//     get_size, the host's window resized to that size and set_size, to the
//     end of the timer tick after it. Counters as BM_ZoomStep's.
//   BM_PeakMemory/zoom: in a fresh process the editor opened at host scale 1
//     and ticked every 16 ms for 3 s, as a small host keeps it open:
//     "peak_mib", the process's peak resident memory (VmHWM), against its
//     goal of 30 MiB at zoom 1 and 75 MiB at zoom 2 ("of_goal").
//
// Goals for a step or a scale change: 60 ms at host scale 1, 200 ms at 2
// and 400 ms at 4, and the same for each of the ticks after it
// ("longest_tick_ms" over "tick_goal_ms" is "tick_of_goal").
//
// Zooms and host scales are given in hundredths. Counters: "ms", the median
// of the run's measurements in milliseconds, and "of_goal", that median over
// the goal. The plug-in is the one built beside the benchmark, or the one
// named by QUORLANDER_CLAP.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host-native/zoom.hpp"
#include "host/host.hpp"
#include "host/x11_client.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "support/xvfb.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The faceplate's size: the editor's base size, in logical units.
constexpr float BASE_W = quorlander::faceplate::WIDTH, BASE_H = quorlander::faceplate::HEIGHT;
using loomwright_host_native::zoom::ZOOM_STEPS;
// Timer ticks after a zoom step that BM_ZoomStep measures: more than making
// the images of the largest frame exact takes, one slice a tick, with the
// ticks that come less than 8 ms after the last skipped by the editor.
constexpr int REFINE_TICKS = 500;

std::string plugin_path() {
    const char* given = std::getenv("QUORLANDER_CLAP");
    return given != nullptr && *given != '\0' ? std::string(given) : std::string(QUORLANDER_CLAP);
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The pixel length of a base length at a zoom and host scale, as the plug-in sizes its window.
std::uint32_t pixels(float base, float zoom, double host_scale) {
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(base * zoom) * host_scale));
}

// The X server, the plug-in library and the host record of one process.
struct Process {
    std::unique_ptr<test_host::x11::Display> display;
    std::unique_ptr<test_host::Library> library;
    test_host::Host host;

    std::string open() {
        auto d = test_host::x11::Display::open();
        if (!d) return d.error();
        display = std::move(*d);
        auto lib = test_host::Library::open(plugin_path());
        if (!lib) return lib.error();
        library = std::move(*lib);
        return {};
    }
};

// One instance and its editor, in a host window of its own.
class Editor {
public:
    explicit Editor(Process& p) : p_(p) {}
    ~Editor() { close(); }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    std::string create() {
        auto made = test_host::Instance::create(*p_.library, p_.host);
        if (!made) return made.error();
        instance_ = std::move(*made);
        return {};
    }

    // Creates the instance, then opens its editor at the zoom and host scale.
    std::string open(float zoom, double host_scale) {
        if (auto e = create(); !e.empty()) return e;
        return open_editor(zoom, host_scale);
    }

    // gui create to set_parent and show, on an instance that has no editor open.
    std::string open_editor(float zoom, double host_scale) {
        const clap_plugin* plugin = instance_->raw();
        gui_ = instance_->extension<clap_plugin_gui>(CLAP_EXT_GUI);
        if (!gui_) return "the plug-in has no gui";
        scale_ = host_scale;
        if (!gui_->create(plugin, CLAP_WINDOW_API_X11, false)) return "gui create failed";
        if (!gui_->set_scale(plugin, host_scale)) return "gui set_scale refused the scale";
        if (!gui_->set_size(plugin, pixels(BASE_W, zoom, host_scale), pixels(BASE_H, zoom, host_scale)))
            return "gui set_size failed";
        std::uint32_t w = 0, h = 0;
        if (!gui_->get_size(plugin, &w, &h)) return "gui get_size failed";
        parent_ =
            p_.display->create_window(0, 0, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
        p_.display->sync();
        clap_window window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent_;
        if (!gui_->set_parent(plugin, &window)) return "gui set_parent failed";
        gui_->show(plugin);
        open_ = true;
        return {};
    }

    // The host resizes the editor to a zoom step; its next timer tick
    // brings the frame at the new size to the window.
    void zoom_to(float zoom) {
        const clap_plugin* plugin = instance_->raw();
        gui_->set_size(plugin, pixels(BASE_W, zoom, scale_), pixels(BASE_H, zoom, scale_));
        p_.host.fire_timers(plugin);
    }

    // One host timer tick, in milliseconds.
    double tick() {
        const auto t0 = Clock::now();
        p_.host.fire_timers(instance_->raw());
        return ms_since(t0);
    }

    // Whether the editor's window has the size of the zoom step, or when the
    // plug-in offers a smaller step at this scale, the size it answers.
    bool shows(float zoom) {
        const auto children = p_.display->children(parent_);
        if (children.empty()) return false;
        const auto g = p_.display->geometry(children.front());
        if (!g) return false;
        std::uint32_t w = pixels(BASE_W, zoom, scale_), h = pixels(BASE_H, zoom, scale_);
        std::uint32_t agreed_w = 0, agreed_h = 0;
        if (gui_->get_size(instance_->raw(), &agreed_w, &agreed_h) && agreed_w <= w && agreed_h <= h) {
            w = agreed_w;
            h = agreed_h;
        }
        return g->width == w && g->height == h;
    }

    // The host's scale changes: set_scale, then the host's window and the
    // editor to the size the plug-in answers; the next timer tick brings the
    // new frame to the window. False when the scale is refused.
    bool scale_to(double host_scale) {
        const clap_plugin* plugin = instance_->raw();
        if (!gui_->set_scale(plugin, host_scale)) return false;
        scale_ = host_scale;
        std::uint32_t w = 0, h = 0;
        if (!gui_->get_size(plugin, &w, &h)) return false;
        p_.display->resize(parent_, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
        gui_->set_size(plugin, w, h);
        p_.host.fire_timers(plugin);
        return true;
    }

    // Whether the editor's window has the size the plug-in answers.
    bool shows_its_size() {
        const auto children = p_.display->children(parent_);
        if (children.empty()) return false;
        const auto g = p_.display->geometry(children.front());
        std::uint32_t w = 0, h = 0;
        return g && gui_->get_size(instance_->raw(), &w, &h) && g->width == w && g->height == h;
    }

    void close_editor() {
        if (!open_) return;
        gui_->destroy(instance_->raw());
        p_.display->destroy(parent_);
        p_.display->sync();
        open_ = false;
    }

    void close() {
        close_editor();
        instance_.reset();
    }

private:
    Process& p_;
    std::unique_ptr<test_host::Instance> instance_;
    const clap_plugin_gui* gui_ = nullptr;
    xcb_window_t parent_ = 0;
    double scale_ = 1.0;
    bool open_ = false;
};

// Runs `measure` in a forked child and hands back the milliseconds it
// measured, or its complaint. The child leaves without running this
// process's exit handlers (the Xvfb belongs to the parent).
struct Measured {
    double ms = 0;
    std::string error;
    // The ticks after a zoom step: the longest, and all of them.
    double longest_tick_ms = 0;
    double refine_ms = 0;
};

// The process's peak resident memory in MiB (VmHWM), 0 when unknown.
double peak_mib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtod(line + 6, nullptr);
    }
    std::fclose(status);
    return kib / 1024.0;
}

Measured in_child(const std::function<Measured()>& measure) {
    int fds[2];
    if (pipe(fds) != 0) return {0, "no pipe"};
    const pid_t pid = fork();
    if (pid < 0) return {0, "no fork"};
    if (pid == 0) {
        close(fds[0]);
        const Measured m = measure();
        std::string out = m.error.empty()
                              ? "ok " + std::to_string(m.ms) + " " + std::to_string(m.longest_tick_ms) + " " +
                                    std::to_string(m.refine_ms)
                              : "error " + m.error;
        (void)!write(fds[1], out.data(), out.size());
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got.rfind("ok ", 0) == 0) {
        Measured m;
        std::istringstream in(got.substr(3));
        in >> m.ms >> m.longest_tick_ms >> m.refine_ms;
        return m;
    }
    if (got.rfind("error ", 0) == 0) return {0, got.substr(6)};
    return {0, "the measuring process ended without a result (status " + std::to_string(status) + ")"};
}

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Median of the run's measurements, and its ratio to the goal.
void report(benchmark::State& state, const std::vector<double>& ms, double goal_ms) {
    if (ms.empty()) return;
    const double median = median_of(ms);
    state.counters["ms"] = median;
    state.counters["of_goal"] = median / goal_ms;
}

bool x_server(benchmark::State& state) {
    const char* name = std::getenv("DISPLAY");
    if ((name && *name) || test_support::xvfb().running()) return true;
    state.SkipWithError("no X server: DISPLAY is not set and Xvfb did not start");
    return false;
}

float zoom_arg(std::int64_t hundredths) { return static_cast<float>(hundredths) / 100.0f; }

// Each measurement in a process of its own, forked for it: `measure` gets
// the process's X connection and plug-in library in an editor not yet made.
void in_fresh_processes(benchmark::State& state, const std::function<Measured(Editor&)>& measure,
                        double goal_ms) {
    if (!x_server(state)) return;
    std::vector<double> ms, longest, refine;
    for (auto _ : state) {
        const Measured m = in_child([&]() -> Measured {
            Process p;
            if (auto e = p.open(); !e.empty()) return {0, e};
            Editor editor(p);
            return measure(editor);
        });
        if (!m.error.empty()) {
            state.SkipWithError(m.error.c_str());
            return;
        }
        state.SetIterationTime(m.ms / 1e3);
        ms.push_back(m.ms);
        longest.push_back(m.longest_tick_ms);
        refine.push_back(m.refine_ms);
    }
    report(state, ms, goal_ms);
    if (!refine.empty() && median_of(refine) > 0) {
        state.counters["longest_tick_ms"] = median_of(longest);
        state.counters["refine_ms"] = median_of(refine);
    }
}

// The ticks after a step or a scale change: the longest and all of them.
void ticks_after(Editor& editor, Measured& m) {
    for (int n = 0; n < REFINE_TICKS; ++n) {
        const double tick = editor.tick();
        m.longest_tick_ms = std::max(m.longest_tick_ms, tick);
        m.refine_ms += tick;
    }
}

double step_goal(double host_scale) { return host_scale > 2.0 ? 400.0 : host_scale > 1.0 ? 200.0 : 60.0; }

void tick_goal(benchmark::State& state, double host_scale) {
    const double goal = step_goal(host_scale);
    state.counters["tick_goal_ms"] = goal;
    if (state.counters.find("longest_tick_ms") != state.counters.end())
        state.counters["tick_of_goal"] = state.counters["longest_tick_ms"] / goal;
}

void BM_FirstFrame(benchmark::State& state) {
    const float zoom = zoom_arg(state.range(0));
    in_fresh_processes(
        state,
        [&](Editor& editor) -> Measured {
            const auto t0 = Clock::now();
            if (auto e = editor.open(zoom, 1.0); !e.empty()) return {0, e};
            const double took = ms_since(t0);
            if (!editor.shows(zoom)) return {0, "the editor's window does not have the zoom's size"};
            return {took, {}};
        },
        zoom >= 2.0f ? 150.0 : 100.0);
}

// The instance is made before the clock starts: the time is the editor's.
void BM_SecondEditor(benchmark::State& state) {
    if (!x_server(state)) return;
    const float zoom = zoom_arg(state.range(0));
    Process p;
    if (auto e = p.open(); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    Editor first(p);
    if (auto e = first.open(zoom, 1.0); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        Editor editor(p);
        if (auto e = editor.create(); !e.empty()) {
            state.SkipWithError(e.c_str());
            return;
        }
        const auto t0 = Clock::now();
        if (auto e = editor.open_editor(zoom, 1.0); !e.empty()) {
            state.SkipWithError(e.c_str());
            return;
        }
        const double took = ms_since(t0);
        state.SetIterationTime(took / 1e3);
        ms.push_back(took);
    }
    report(state, ms, 50.0);
}

void BM_ZoomStep(benchmark::State& state) {
    const double host_scale = static_cast<double>(state.range(0)) / 100.0;
    const float from = zoom_arg(state.range(1)), to = zoom_arg(state.range(2));
    in_fresh_processes(
        state,
        [&](Editor& editor) -> Measured {
            if (auto e = editor.open(from, host_scale); !e.empty()) return {0, e};
            // The opened editor settles first: its own stand-ins made exact.
            for (int n = 0; n < REFINE_TICKS; ++n) (void)editor.tick();
            const auto t0 = Clock::now();
            editor.zoom_to(to);
            const double took = ms_since(t0);
            if (!editor.shows(to)) return {0, "the editor's window does not have the new zoom's size"};
            Measured m{took, {}};
            ticks_after(editor, m);
            return m;
        },
        step_goal(host_scale));
    tick_goal(state, host_scale);
}

void BM_ScaleChange(benchmark::State& state) {
    const float zoom = zoom_arg(state.range(0));
    const double from = static_cast<double>(state.range(1)) / 100.0,
                 to = static_cast<double>(state.range(2)) / 100.0;
    in_fresh_processes(
        state,
        [&](Editor& editor) -> Measured {
            if (auto e = editor.open(zoom, from); !e.empty()) return {0, e};
            for (int n = 0; n < REFINE_TICKS; ++n) (void)editor.tick();
            const auto t0 = Clock::now();
            if (!editor.scale_to(to)) return {0, "gui set_scale refused the scale"};
            const double took = ms_since(t0);
            if (!editor.shows_its_size()) return {0, "the editor's window does not have the size it answers"};
            Measured m{took, {}};
            ticks_after(editor, m);
            return m;
        },
        step_goal(to));
    tick_goal(state, to);
}

void BM_PeakMemory(benchmark::State& state) {
    const float zoom = zoom_arg(state.range(0));
    in_fresh_processes(
        state,
        [&](Editor& editor) -> Measured {
            if (auto e = editor.open(zoom, 1.0); !e.empty()) return {0, e};
            const auto t0 = Clock::now();
            while (ms_since(t0) < 3000) {
                (void)editor.tick();
                ::usleep(16000);
            }
            return {peak_mib(), {}};
        },
        zoom >= 2.0f ? 75.0 : 30.0);
    // The figure is memory, not time.
    if (state.counters.find("ms") != state.counters.end()) {
        state.counters["peak_mib"] = state.counters["ms"];
        state.counters.erase("ms");
    }
}

void BM_ZoomCycle(benchmark::State& state) {
    if (!x_server(state)) return;
    const double host_scale = static_cast<double>(state.range(0)) / 100.0;
    Process p;
    if (auto e = p.open(); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    Editor editor(p);
    if (auto e = editor.open(ZOOM_STEPS[0], host_scale); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    // Up and down the steps: the first, the second, ... the last, the one
    // before it, ... the first, the second, ...
    std::size_t at = 0;
    int way = 1;
    std::vector<double> ms;
    for (auto _ : state) {
        if (at + way >= ZOOM_STEPS.size()) way = -way;
        at += way;
        const auto t0 = Clock::now();
        editor.zoom_to(ZOOM_STEPS[at]);
        const double took = ms_since(t0);
        state.SetIterationTime(took / 1e3);
        ms.push_back(took);
        if (!editor.shows(ZOOM_STEPS[at])) {
            state.SkipWithError("the editor's window does not have the new zoom's size");
            return;
        }
    }
    report(state, ms, step_goal(host_scale));
}

}  // namespace

BENCHMARK(BM_FirstFrame)
    ->ArgName("zoom")
    ->Arg(100)
    ->Arg(200)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondEditor)
    ->ArgName("zoom")
    ->Arg(100)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomStep)
    ->ArgNames({"host_scale", "from", "to"})
    ->Args({100, 100, 75})
    ->Args({100, 100, 125})
    ->Args({100, 100, 150})
    ->Args({100, 100, 200})
    ->Args({100, 200, 100})
    ->Args({200, 100, 75})
    ->Args({200, 100, 125})
    ->Args({200, 100, 150})
    ->Args({200, 100, 200})
    ->Args({200, 200, 100})
    ->Args({400, 100, 150})
    ->Args({400, 100, 200})
    ->Args({400, 200, 100})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleChange)
    ->ArgNames({"zoom", "from", "to"})
    ->Args({100, 100, 200})
    ->Args({100, 100, 400})
    ->Args({100, 200, 400})
    ->Args({200, 100, 400})
    ->Args({200, 400, 100})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory)
    ->ArgName("zoom")
    ->Arg(100)
    ->Arg(200)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomCycle)
    ->ArgName("host_scale")
    ->Arg(100)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
