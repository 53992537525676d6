// Cost of the preset browser's work over a large user collection on disk.
//
// The collection: 5,000 user presets (each a full capture of the
// instrument's 238 values) in 50 folders of 100, under a temporary
// XDG_DATA_HOME, beside the 34 factory presets.
//
// BM_SearchKeystroke  one keystroke in the search field (a letter, then
//                     Backspace, alternately), with the rebuild it causes;
//                     "tick_share" is its time over the editor's 16 ms tick
//                     (the goal: below 1).
// BM_PresetStep       stepping to the next preset (the sequence is rebuilt
//                     from the listing, the file read, parsed and loaded).
// BM_Listing          the store's listing alone.
// BM_SortNames        sorting 10,000 names, lower-case keys made once, and
//                     side by side the same sort lower-casing inside the
//                     comparison; "ratio" is the latter over the former.
// BM_BrowserDraw      the whole browser drawn at scale 2.
// BM_HoverRepaint     a pointer move to the next row and the repaint of the
//                     rectangles it answers, each drawn as the compositor
//                     does (a scratch area of the rect, the panel drawn
//                     through a shifted transform), "hover_us", beside a
//                     whole draw, "whole_us"; "draw_share" is their ratio.
//
// A library of a musician who imported four large libraries: 40,000 user
// presets in 40 folders of 1,000. Each of these host calls has the goal of
// 30 ms; "ms" is the median of the run's calls, "longest_ms" the longest,
// "of_goal" the median over the goal:
// BM_LibraryStep      one press of the preset field's arrow: the next preset
//                     found, read, parsed and loaded.
// BM_LibrarySearchKey one key typed into the browser's search field, as
//                     BM_SearchKeystroke, after a first one.
// BM_LibrarySearchFirstKey the first key typed into a browser just made.
// The search keys have the goal of 20 ms.
// BM_LibraryOpen      the browser made for the session (its places and the
//                     current folder's presets) and drawn whole at scale 1.
// BM_LibraryChanged   a preset written into a folder by another program,
//                     then the step after it (timed), which must see it.
// BM_LibraryIdleTick  the instrument's editor with the browser open over the
//                     collection, a search typed and its matches listed, and
//                     nothing else happening: one tick of the view and its
//                     render, "ms" the median (the goal: 0.5 ms, a thirtieth
//                     of the tick), "drawing" the share of the ticks whose
//                     render drew anything.
//
// Idle editors: 64 instances of the instrument's editor open over one user
// folder of 200 folders, each view ticked every 16 ms as the window does,
// for two seconds; nothing else happens. "core_share" is the process's CPU
// time over the wall time (1: a whole core), "per_editor_pct" the same per
// editor in per cent of a core (the goal: 64 editors at most a few % of a
// core in all), "ticks" the ticks of each editor.
// BM_IdleEditorsUnwatched the folders' changes told by their stamps alone
//                     (a network or FUSE home folder, watches refused).
// BM_IdleEditorsWatched   the same with inotify, for comparison.
//
// BM_StepPastLargeFile one press of the preset field's arrow from a preset
//                     beside a 32 MiB file named like a preset (sparse: a
//                     copy gone wrong), "ms" the call (the goal: 30 ms).
//
// Ticks while a large tree is read or changes: the instrument's editor,
// settled, over a user folder on disk, ticked every 16 ms and rendered as the
// window's timer does; "longest_ms" is the longest tick of the run (the
// goal: 20 ms), "ms" the median, "ticks" those a listing took:
// BM_FirstListingTicks/F/P  the first listing of F folders of P presets
//                     (5,000 of 4; one of 50,000), read while the editor ticks.
// BM_ChangeUnderBrowser/S 1,000 presets written by another program (a
//                     thread, as fast as it can) into the folder an open
//                     browser shows, among 40,000 in 40 folders, then taken
//                     away again; every tick, 16 ms apart, until the browser
//                     shows each change. S = 1: the browser shows a
//                     search that finds every preset.
// BM_StepPastJunk     presses of the preset field's arrow from a preset whose
//                     next neighbours are 3,000 files named like presets that
//                     are not presets: "longest_ms" the longest press (the
//                     goal: about 10 ms), "presses" those it took to reach the
//                     preset after them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bridge/frame.hpp"
#include "core/pixmap.hpp"
#include "core/raster.hpp"
#include "editor/browser/browser.hpp"
#include "editor/state.hpp"
#include "editor/view.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "instrument/faceplate/palette.hpp"
#include "instrument/factory/factory_presets.hpp"
#include "instrument/params.hpp"
#include "instrument/state.hpp"
#include "presets/dir_listing.hpp"
#include "presets/dir_store.hpp"
#include "presets/store.hpp"
#include "recording_link.hpp"
#include "session.hpp"

#include "timing.hpp"

namespace core = loomwright_core;
namespace fs = std::filesystem;
namespace toolkit = loomwright;
namespace ed = loomwright_editor;
namespace ps = loomwright_presets;

namespace {

using bench_timing::nanoseconds;

constexpr int FOLDERS = 50;
constexpr int PER_FOLDER = 100;
using bench_timing::TICK_NS;
constexpr int LIBRARY_FOLDERS = 40;
constexpr int LIBRARY_PER_FOLDER = 1000;
constexpr double LIBRARY_GOAL_MS = 30;
constexpr double SEARCH_KEY_GOAL_MS = 20;

std::vector<float> defaults() {
    std::vector<float> out;
    for (const auto& row : quorlander::PARAMS) out.push_back(row.default_value());
    return out;
}

// The instrument's editor state over a collection on disk, made once per
// run and removed with its folder at the end.
struct Collection {
    // `folders` folders "Folder 100", ... of `per_folder` presets each;
    // `xdg`: the store found through XDG_DATA_HOME (set to the temporary
    // folder), else a store over the root itself.
    Collection(int folders, int per_folder, bool xdg) {
        std::string pattern = (fs::temp_directory_path() / "ql-browser-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        base = pattern;
        if (xdg) ::setenv("XDG_DATA_HOME", base.c_str(), 1);
        auto [ui, audio] = loomwright_bridge::native::bridge_with_frame(defaults(), 1024, 0);
        engine = std::make_unique<loomwright_bridge::EngineEnd>(std::move(audio));
        state = std::make_unique<ed::EditorState>(
            quorlander::state(std::make_unique<loomwright_bridge::UiLink>(std::move(ui))));
        const fs::path root = base / "Quorlander" / "presets";
        const std::string text = state->current_preset_text().second;
        std::mt19937 words(7);
        const char* syllables[] = {"ka", "ro", "mi", "cel", "tor", "an", "vex", "lu", "dor", "pe"};
        for (int f = 0; f < folders; ++f) {
            const fs::path folder = root / ("Folder " + std::to_string(100 + f));
            fs::create_directories(folder);
            for (int p = 0; p < per_folder; ++p) {
                std::string name;
                for (int s = 0; s < 3; ++s) name += syllables[words() % 10];
                name[0] = static_cast<char>(name[0] - 'a' + 'A');
                name += " " + std::to_string(p);
                std::ofstream(folder / (name + ".preset"), std::ios::binary) << text;
            }
        }
        std::unique_ptr<ps::PresetStore> store;
        if (xdg) {
            auto found = ps::DirStore::default_for("Orvane Labs", "Quorlander");
            if (!found || found->root_path() != root) std::abort();
            store = std::make_unique<ps::DirStore>(std::move(*found));
        } else {
            store = std::make_unique<ps::DirStore>(root);
        }
        state->set_presets(std::move(store), quorlander::FACTORY_PRESETS);
        // The current preset is in the middle of the collection.
        const std::string middle = "Folder " + std::to_string(100 + folders / 2);
        state->preset_state.place = ed::Place::user(middle);
        state->preset_state.name = state->preset_setup()
                                       ->first->tree()[static_cast<std::size_t>(folders / 2 + 1)]
                                       .presets[static_cast<std::size_t>(per_folder / 2)];
    }
    ~Collection() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    fs::path base;
    std::unique_ptr<loomwright_bridge::EngineEnd> engine;
    std::unique_ptr<ed::EditorState> state;
};

Collection& collection() {
    static Collection c(FOLDERS, PER_FOLDER, true);
    return c;
}

Collection& library() {
    static Collection c(LIBRARY_FOLDERS, LIBRARY_PER_FOLDER, false);
    return c;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median and the longest of the run's calls, against their goal.
void report_calls(benchmark::State& state, const std::vector<double>& ms, double goal_ms = LIBRARY_GOAL_MS) {
    state.counters["ms"] = median(ms);
    state.counters["longest_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["of_goal"] = median(ms) / goal_ms;
}

void drain(Collection& c) {
    while (c.engine->pop()) {}
}

core::RawEvent key(core::Key k) { return {core::RawKind::Key{k, {}, true}}; }

void BM_SearchKeystroke(benchmark::State& state) {
    Collection& c = collection();
    auto browser = ed::preset_ui::browser_for(*c.state);
    browser->input(key(core::Key::character(U'c')), *c.state);
    bool typed = false;
    double ns = 0;
    for (auto _ : state) {
        const core::Key k = typed ? core::Key::named(core::Key::Kind::Backspace) : core::Key::character(U'e');
        ns += nanoseconds([&] { benchmark::DoNotOptimize(browser->input(key(k), *c.state)); });
        typed = !typed;
    }
    state.counters["entries"] = static_cast<double>(browser->entries().size());
    state.counters["tick_share"] = ns / static_cast<double>(state.iterations()) / TICK_NS;
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_PresetStep(benchmark::State& state) {
    Collection& c = collection();
    for (auto _ : state) {
        if (!c.state->step_preset(true)) state.SkipWithError("step failed");
        drain(c);
    }
}
BENCHMARK(BM_PresetStep)->Unit(benchmark::kMillisecond);

void BM_Listing(benchmark::State& state) {
    Collection& c = collection();
    auto store = std::move(c.state->preset_setup()->first);
    std::size_t presets = 0;
    for (auto _ : state) {
        const std::vector<ps::Folder> tree = store->tree();
        presets = 0;
        for (const ps::Folder& f : tree) presets += f.presets.size();
        benchmark::DoNotOptimize(presets);
    }
    state.counters["presets"] = static_cast<double>(presets);
}
BENCHMARK(BM_Listing)->Unit(benchmark::kMillisecond);

void BM_SortNames(benchmark::State& state) {
    std::mt19937 words(11);
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i) {
        std::string n;
        for (int s = 0; s < 12; ++s) n += static_cast<char>((words() % 2 ? 'A' : 'a') + words() % 26);
        names.push_back(std::move(n));
    }
    double once_ns = 0, inside_ns = 0;
    for (auto _ : state) {
        std::vector<std::string> a = names, b = names;
        once_ns += nanoseconds([&] { ps::presets::sort_names(a); });
        inside_ns += nanoseconds([&] { std::stable_sort(b.begin(), b.end(), ps::presets::name_less); });
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["keys_once_ms"] = once_ns / n / 1e6;
    state.counters["keys_inside_ms"] = inside_ns / n / 1e6;
    state.counters["ratio"] = inside_ns / once_ns;
}
BENCHMARK(BM_SortNames)->Unit(benchmark::kMillisecond);

struct Drawn {
    Drawn() : browser(ed::preset_ui::browser_for(*collection().state)) {
        frame = *core::Pixmap::create(1120 * 2, 570 * 2);
    }
    std::unique_ptr<ed::PresetBrowser> browser;
    core::Pixmap frame;
};

double draw_whole(Drawn& d) {
    core::PixmapMut target = d.frame.as_mut();
    const core::Transform t = core::Transform::scale(2, 2);
    return nanoseconds([&] { d.browser->draw(target, t); });
}

void BM_BrowserDraw(benchmark::State& state) {
    Drawn d;
    draw_whole(d);
    for (auto _ : state) {
        draw_whole(d);
        benchmark::DoNotOptimize(d.frame.words().data());
    }
}
BENCHMARK(BM_BrowserDraw)->Unit(benchmark::kMicrosecond);

void BM_HoverRepaint(benchmark::State& state) {
    Drawn d;
    Collection& c = collection();
    const toolkit::List& list = d.browser->presets();
    std::vector<std::uint32_t> scratch;
    std::size_t row = 0;
    double hover_ns = 0, whole_ns = 0;
    std::size_t rects = 0;
    for (auto _ : state) {
        // Rows in sight: the list is scrolled to the current preset.
        row = (row + 1) % 8;
        const auto first = static_cast<std::size_t>(list.scroll / toolkit::List::ROW_H) + 1;
        const core::Rect r = ed::PresetBrowser::row_rect(list, first + row);
        hover_ns += nanoseconds([&] {
            toolkit::Reply reply = d.browser->input({core::RawKind::Move{{}, {r.x + 40, r.y + 9}}}, *c.state);
            const auto* redraw = reply.as<toolkit::Reply::Redraw>();
            if (!redraw) return;
            rects += redraw->rects.size();
            for (const core::Rect& damaged : redraw->rects) {
                const core::PixelRect p = damaged.to_physical(2);
                scratch.resize(static_cast<std::size_t>(p.w + 2) * static_cast<std::size_t>(p.h + 2));
                auto area = core::PixmapMut::over(scratch, static_cast<std::uint32_t>(p.w + 2),
                                                  static_cast<std::uint32_t>(p.h + 2));
                if (!area) continue;
                const core::Transform t = core::Transform::scale_translate(2, -static_cast<float>(p.x - 1),
                                                                           -static_cast<float>(p.y - 1));
                d.browser->draw(*area, t);
            }
        });
        whole_ns += draw_whole(d);
        benchmark::DoNotOptimize(scratch.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rects"] = static_cast<double>(rects) / n;
    state.counters["hover_us"] = hover_ns / n / 1e3;
    state.counters["whole_us"] = whole_ns / n / 1e3;
    state.counters["draw_share"] = hover_ns / whole_ns;
}
BENCHMARK(BM_HoverRepaint)->Unit(benchmark::kMicrosecond);

void BM_LibraryStep(benchmark::State& state) {
    Collection& c = library();
    // The first listing of the collection is not a step's.
    if (!c.state->step_preset(true)) state.SkipWithError("step failed");
    drain(c);
    std::vector<double> ms;
    for (auto _ : state) {
        ms.push_back(nanoseconds([&] {
                         if (!c.state->step_preset(true)) state.SkipWithError("step failed");
                     }) /
                     1e6);
        drain(c);
    }
    report_calls(state, ms);
}
BENCHMARK(BM_LibraryStep)->Unit(benchmark::kMillisecond);

void BM_LibrarySearchKey(benchmark::State& state) {
    Collection& c = library();
    auto browser = ed::preset_ui::browser_for(*c.state);
    browser->input(key(core::Key::character(U'c')), *c.state);
    bool typed = false;
    std::vector<double> ms;
    for (auto _ : state) {
        const core::Key k = typed ? core::Key::named(core::Key::Kind::Backspace) : core::Key::character(U'e');
        ms.push_back(nanoseconds([&] { benchmark::DoNotOptimize(browser->input(key(k), *c.state)); }) / 1e6);
        typed = !typed;
    }
    state.counters["entries"] = static_cast<double>(browser->entries().size());
    report_calls(state, ms, SEARCH_KEY_GOAL_MS);
}
BENCHMARK(BM_LibrarySearchKey)->Unit(benchmark::kMillisecond);

void BM_LibrarySearchFirstKey(benchmark::State& state) {
    Collection& c = library();
    std::vector<double> ms;
    std::size_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto browser = ed::preset_ui::browser_for(*c.state);
        state.ResumeTiming();
        ms.push_back(nanoseconds([&] {
                         benchmark::DoNotOptimize(browser->input(key(core::Key::character(U'c')), *c.state));
                     }) /
                     1e6);
        entries = browser->entries().size();
        state.PauseTiming();
        browser.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(entries);
    report_calls(state, ms, SEARCH_KEY_GOAL_MS);
}
BENCHMARK(BM_LibrarySearchFirstKey)->Unit(benchmark::kMillisecond);

void BM_LibraryOpen(benchmark::State& state) {
    Collection& c = library();
    core::Pixmap frame = *core::Pixmap::create(1120, 570);
    (void)ed::preset_ui::browser_for(*c.state);
    std::vector<double> ms;
    for (auto _ : state) {
        std::unique_ptr<ed::PresetBrowser> browser;
        ms.push_back(nanoseconds([&] {
                         browser = ed::preset_ui::browser_for(*c.state);
                         core::PixmapMut target = frame.as_mut();
                         browser->draw(target, core::Transform::scale(1, 1));
                     }) /
                     1e6);
        benchmark::DoNotOptimize(frame.words().data());
    }
    report_calls(state, ms);
}
BENCHMARK(BM_LibraryOpen)->Unit(benchmark::kMillisecond);

void BM_LibraryChanged(benchmark::State& state) {
    Collection& c = library();
    const fs::path folder =
        c.base / "Quorlander" / "presets" / ("Folder " + std::to_string(100 + LIBRARY_FOLDERS / 2));
    const std::string text = c.state->current_preset_text().second;
    if (!c.state->step_preset(true)) state.SkipWithError("step failed");
    drain(c);
    std::vector<double> ms;
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Written as another program would: a temporary file renamed into place.
        const std::string name = "Fresh " + std::to_string(written++);
        std::ofstream(folder / ".fresh.tmp", std::ios::binary) << text;
        fs::rename(folder / ".fresh.tmp", folder / (name + ".preset"));
        state.ResumeTiming();
        ms.push_back(nanoseconds([&] {
                         if (!c.state->step_preset(true)) state.SkipWithError("step failed");
                     }) /
                     1e6);
        drain(c);
    }
    // What the run wrote goes, so that every run begins with the same collection.
    for (int i = 0; i < written; ++i) fs::remove(folder / ("Fresh " + std::to_string(i) + ".preset"));
    report_calls(state, ms);
}
BENCHMARK(BM_LibraryChanged)->Unit(benchmark::kMillisecond);

void BM_LibraryIdleTick(benchmark::State& state) {
    Collection& c = library();
    // The session's editor finds the collection as the plug-in does.
    ::setenv("XDG_DATA_HOME", c.base.c_str(), 1);
    std::string report;
    auto opened = offscreen::Session::open(offscreen::Options{true, 1.0f, true}, report);
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    offscreen::Session& session = **opened;
    double now = 0;
    // What the line answered ("drawn: none" for a render that drew nothing).
    const auto run = [&](const std::string& line) -> std::string {
        auto ran = session.run(line);
        if (!ran) {
            state.SkipWithError((line + ": " + ran.error()).c_str());
            return {};
        }
        return std::move(*ran);
    };
    run("tick @0");
    run("render");
    run("click browse @16");
    run("key c @32");
    // Settled: the listing read, the matches drawn, and the folders just
    // written read again once their stamps can tell (the listing does that
    // in slices of a few ms a tick): ticks until 200 in a row are short.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    int short_ticks = 0;
    for (now = 48; short_ticks < 200 && now < 48 + 16 * 20000; now += 16) {
        const double took = nanoseconds([&] {
            run("tick @" + std::to_string(now));
            run("render");
        });
        short_ticks = took < 1e6 ? short_ticks + 1 : 0;
    }
    std::vector<double> ms;
    std::size_t drawing = 0;
    for (auto _ : state) {
        now += 16;
        const std::string tick = "tick @" + std::to_string(now);
        std::string rendered;
        ms.push_back(nanoseconds([&] {
                         run(tick);
                         rendered = run("render");
                     }) /
                     1e6);
        if (rendered.find("drawn: none") == std::string::npos) ++drawing;
    }
    state.counters["ms"] = median(ms);
    state.counters["longest_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["of_goal"] = median(ms) / 0.5;
    state.counters["drawing"] =
        static_cast<double>(drawing) / static_cast<double>(std::max<std::size_t>(ms.size(), 1));
}
BENCHMARK(BM_LibraryIdleTick)->Unit(benchmark::kMillisecond);

constexpr int IDLE_EDITORS = 64;
constexpr int IDLE_FOLDERS = 200;
constexpr double IDLE_SECONDS = 2;

double process_cpu_s() {
    struct timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A user folder of 200 folders of five presets each, made once per run.
struct IdleFolder {
    IdleFolder() {
        std::string pattern = (fs::temp_directory_path() / "ql-idle-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        base = pattern;
        root = base / "presets";
        for (int f = 0; f < IDLE_FOLDERS; ++f) {
            const fs::path folder = root / ("Folder " + std::to_string(f));
            fs::create_directories(folder);
            for (int p = 0; p < 5; ++p)
                std::ofstream(folder / ("Preset " + std::to_string(p) + ".preset"), std::ios::binary)
                    << "# loomwright preset\nformat = 1\nname = x\n";
        }
    }
    ~IdleFolder() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    fs::path base, root;
};

IdleFolder& idle_folder() {
    static IdleFolder f;
    return f;
}

// One open editor of the instrument over the user folder.
struct IdleEditor {
    explicit IdleEditor(std::unique_ptr<ps::PresetStore> store) {
        cell = ed::editor::share(quorlander::state(std::move(pair.link)));
        const auto s = cell.write();
        s->set_presets(std::move(store), quorlander::FACTORY_PRESETS);
        auto made =
            ed::EditorView::create(cell, *s,
                                   std::make_unique<core::EmbeddedRaster>(quorlander::faceplate::FACEPLATE,
                                                                          quorlander::palette::BACKGROUND));
        if (!made) std::abort();
        view = std::move(*made);
    }
    void tick(double now) { view->tick(*cell.write(), now); }

    offscreen::LinkPair pair = offscreen::LinkPair::make(loomwright_bridge::frame::FRAME_LEN);
    ed::editor::Cell cell;
    std::unique_ptr<ed::EditorView> view;
};

// 64 editors ticked every 16 ms for two seconds; `watched`: the root's
// listing shared in the process (inotify), else one listing shared by every
// store without watches.
void idle_editors(benchmark::State& state, bool watched) {
    const fs::path& root = idle_folder().root;
    ps::DirListing::Options options;
    options.watch = false;
    const auto unwatched = std::make_shared<ps::DirListing>(root, options);
    std::vector<std::unique_ptr<IdleEditor>> editors;
    for (int i = 0; i < IDLE_EDITORS; ++i) {
        editors.push_back(
            std::make_unique<IdleEditor>(watched ? std::make_unique<ps::DirStore>(root)
                                                 : std::make_unique<ps::DirStore>(root, unwatched)));
    }
    // Opened and settled: the first listing read, the first frames made.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point origin = Clock::now();
    const auto ms_since = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - origin).count();
    };
    for (int warm = 0; warm < 30; ++warm)
        for (auto& e : editors) e->tick(ms_since());

    double share = 0;
    double ticks = 0;
    for (auto _ : state) {
        const double cpu0 = process_cpu_s();
        const Clock::time_point wall0 = Clock::now();
        Clock::time_point next = wall0;
        int rounds = 0;
        while (Clock::now() - wall0 < std::chrono::duration<double>(IDLE_SECONDS)) {
            const double now = ms_since();
            for (auto& e : editors) e->tick(now);
            ++rounds;
            next += std::chrono::milliseconds(16);
            std::this_thread::sleep_until(next);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        share = (process_cpu_s() - cpu0) / wall;
        ticks = rounds;
        state.SetIterationTime(wall);
    }
    state.counters["core_share"] = share;
    state.counters["per_editor_pct"] = share * 100 / IDLE_EDITORS;
    state.counters["ticks"] = ticks;
    state.counters["folders"] = IDLE_FOLDERS;
}

void BM_IdleEditorsUnwatched(benchmark::State& state) { idle_editors(state, false); }
BENCHMARK(BM_IdleEditorsUnwatched)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_IdleEditorsWatched(benchmark::State& state) { idle_editors(state, true); }
BENCHMARK(BM_IdleEditorsWatched)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The instrument's editor over an engine end, with two presets of its
// current sound, "A" and "C", at the top of `root`: a step from "A" lands
// on "C" past whatever lies between.
struct StepRig {
    explicit StepRig(const fs::path& root)
        : StepRig(root, loomwright_bridge::native::bridge_with_frame(defaults(), 1024, 0)) {}

    loomwright_bridge::EngineEnd engine;
    ed::EditorState editor;
    std::string text;

private:
    StepRig(const fs::path& root, std::pair<loomwright_bridge::UiLink, loomwright_bridge::EngineEnd> ends)
        : engine(std::move(ends.second)),
          editor(quorlander::state(std::make_unique<loomwright_bridge::UiLink>(std::move(ends.first)))),
          text(editor.current_preset_text().second) {
        std::ofstream(root / "A.preset", std::ios::binary) << text;
        std::ofstream(root / "C.preset", std::ios::binary) << text;
    }
};

void BM_StepPastLargeFile(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "ql-large-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    const fs::path base = pattern;
    const fs::path root = base / "presets";
    fs::create_directories(root);
    StepRig rig(root);
    auto& [engine, editor, text] = rig;
    {
        const int fd = ::open((root / "Big.preset").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, off_t{32} << 20) != 0) std::abort();
        ::close(fd);
    }
    editor.set_presets(std::make_unique<ps::DirStore>(root), quorlander::FACTORY_PRESETS);
    std::vector<double> ms;
    for (auto _ : state) {
        editor.preset_state.name = "A";
        editor.preset_state.place = ed::Place::user(std::nullopt);
        ms.push_back(nanoseconds([&] { (void)editor.step_preset(true); }) / 1e6);
        while (engine.pop()) {}
    }
    state.counters["landed_on_c"] = editor.preset_state.name == "C" ? 1 : 0;
    report_calls(state, ms);
    std::error_code ec;
    fs::remove_all(base, ec);
}
BENCHMARK(BM_StepPastLargeFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- ticks over large trees ---------------------------------------------------------

constexpr double TREE_GOAL_MS = 20;
constexpr const char* SMALL_PRESET = "# loomwright preset\nformat = 1\nname = x\n";

// A temporary folder of the run, removed with what it holds.
struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "ql-tree-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// `folders` folders "Folder 100", ... of `per_folder` presets "Preset 0", ...
void write_tree(const fs::path& root, int folders, int per_folder) {
    for (int f = 0; f < folders; ++f) {
        const fs::path folder = root / ("Folder " + std::to_string(100 + f));
        fs::create_directories(folder);
        for (int p = 0; p < per_folder; ++p)
            std::ofstream(folder / ("Preset " + std::to_string(p) + ".preset"), std::ios::binary)
                << SMALL_PRESET;
    }
}

// The instrument's editor, settled (its pictures exact), whose ticks then do
// what the benchmark brings: each one a tick and a render.
struct TickedEditor {
    TickedEditor() {
        std::string report;
        auto opened = offscreen::Session::open(offscreen::Options{true, 1.0f, false}, report);
        if (!opened) std::abort();
        session = std::move(*opened);
        run("settle @0");
        now = 1e6;
    }
    std::string run(const std::string& line) {
        auto ran = session->run(line);
        if (!ran) std::abort();
        return std::move(*ran);
    }
    // A store over `root` whose listing is read afresh.
    void use(const fs::path& root) {
        session->cell().write()->set_presets(
            std::make_unique<ps::DirStore>(root, std::make_shared<ps::DirListing>(root)),
            quorlander::FACTORY_PRESETS);
    }
    double tick_ms() {
        now += 16;
        const std::string tick = "tick @" + std::to_string(now);
        return nanoseconds([&] {
                   run(tick);
                   run("render");
               }) /
               1e6;
    }
    // The presets of the listing the editor's ticks have made ready.
    std::size_t ready_presets() {
        const auto state = session->cell().read();
        const ps::SharedListing ready = (*state->preset_state.presets->store.read())->ready_listing();
        return ready ? ready->presets() : 0;
    }

    std::unique_ptr<offscreen::Session> session;
    double now = 0;
};

void report_ticks(benchmark::State& state, const std::vector<double>& ms, double ticks) {
    state.counters["ms"] = median(ms);
    state.counters["longest_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["of_goal"] = state.counters["longest_ms"] / TREE_GOAL_MS;
    state.counters["ticks"] = ticks;
}

void BM_FirstListingTicks(benchmark::State& state) {
    const int folders = static_cast<int>(state.range(0));
    const int per_folder = static_cast<int>(state.range(1));
    const auto presets = static_cast<std::size_t>(folders * per_folder);
    TickedEditor editor;
    std::vector<double> ms;
    double ticks = 0;
    for (auto _ : state) {
        Scratch scratch;
        write_tree(scratch.path, folders, per_folder);
        editor.use(scratch.path);
        double total = 0;
        int n = 0;
        for (; editor.ready_presets() < presets && n < 100000; ++n) {
            ms.push_back(editor.tick_ms());
            total += ms.back();
        }
        ticks += n;
        state.SetIterationTime(total / 1e3);
        editor.use(scratch.path / "gone");  // the next listing is of another tree
    }
    report_ticks(state, ms, ticks / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FirstListingTicks)
    ->Args({5000, 4})
    ->Args({1, 50000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

void BM_ChangeUnderBrowser(benchmark::State& state) {
    Scratch scratch;
    write_tree(scratch.path, LIBRARY_FOLDERS, LIBRARY_PER_FOLDER);
    TickedEditor editor;
    editor.use(scratch.path);
    const std::string shown = "Folder " + std::to_string(100 + LIBRARY_FOLDERS / 2);
    {
        auto s = editor.session->cell().write();
        (void)(*s->preset_state.presets->store.read())->listing();
        s->preset_state.place = ed::Place::user(shown);
        s->preset_state.name = "Preset 500";
    }
    editor.now += 16;
    editor.run("click browse @" + std::to_string(editor.now));
    // With a search, every preset of the collection is a row.
    if (state.range(0) != 0) editor.run("key p @" + std::to_string(editor.now += 16));
    for (int i = 0; i < 10; ++i) editor.tick_ms();
    const std::size_t before = editor.ready_presets();
    std::vector<double> ms;
    double ticks = 0;
    // Ticks until the listing has the change, and 30 more for the browser's rows.
    // Ticks at the window's pace while `change` runs in another thread (as
    // another program copying files), until the listing has `presets` and
    // 30 more for the browser's rows.
    const auto follow = [&](std::size_t presets, const std::function<void()>& change) {
        std::thread other(change);
        double total = 0;
        int n = 0;
        auto next = std::chrono::steady_clock::now();
        for (int after = 0; after < 30 && n < 100000; ++n) {
            ms.push_back(editor.tick_ms());
            total += ms.back();
            if (editor.ready_presets() == presets) ++after;
            next += std::chrono::milliseconds(16);
            std::this_thread::sleep_until(next);
        }
        other.join();
        ticks += n;
        return total;
    };
    const auto added = [&](int i) {
        return scratch.path / shown / ("Preset " + std::to_string(i) + " new.preset");
    };
    for (auto _ : state) {
        // Named between the folder's own, so that rows come above the view and below.
        double total = follow(before + 1000, [&] {
            for (int i = 0; i < 1000; ++i) std::ofstream(added(i), std::ios::binary) << SMALL_PRESET;
        });
        total += follow(before, [&] {
            for (int i = 0; i < 1000; ++i) fs::remove(added(i));
        });
        state.SetIterationTime(total / 1e3);
    }
    report_ticks(state, ms, ticks / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ChangeUnderBrowser)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

void BM_StepPastJunk(benchmark::State& state) {
    Scratch scratch;
    const fs::path root = scratch.path / "presets";
    fs::create_directories(root);
    StepRig rig(root);
    auto& [engine, editor, text] = rig;
    // What a later version keeps under the same extension: a whole preset
    // of a format this one does not read.
    std::string newer = text;
    const std::size_t format = newer.find("format = ");
    if (format == std::string::npos) std::abort();
    newer.replace(format, 10, "format = 9");
    for (int i = 0; i < 3000; ++i)
        std::ofstream(root / ("B " + std::to_string(1000 + i) + ".preset"), std::ios::binary) << newer;
    editor.set_presets(std::make_unique<ps::DirStore>(root), quorlander::FACTORY_PRESETS);
    (void)editor.preset_setup()->first->listing();
    std::vector<double> ms;
    double presses = 0;
    for (auto _ : state) {
        editor.preset_state.name = "A";
        editor.preset_state.place = ed::Place::user(std::nullopt);
        double total = 0;
        int n = 0;
        for (; editor.preset_state.name != "C" && n < 10000; ++n) {
            ms.push_back(nanoseconds([&] { (void)editor.step_preset(true); }) / 1e6);
            total += ms.back();
            while (engine.pop()) {}
        }
        presses += n;
        state.SetIterationTime(total / 1e3);
    }
    state.counters["ms"] = median(ms);
    state.counters["longest_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["presses"] = presses / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StepPastJunk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
