// Cost of importing a large preset library dropped on the editor.
//
// The library: 10,000 user presets (each a full capture of the
// instrument's 238 values, its comments left out: about 31 MB in all) in 20
// folders, written once to a file in a temporary folder. Each iteration drops it on a fresh
// editor (the instrument's state and view over a user preset folder of its
// own, empty) as the window does, then ticks the view 16 ms apart on the
// window clock, each tick 16 ms after the one before began, or at once when
// that one took longer, as the host's timer calls them, until the summary is
// flashed. (The store syncs each batch on a thread of its own meanwhile.)
//
// BM_DropLibrary  "total_ms": the main thread's time from the drop to the
//                 summary (the drop's handling and every tick), against its
//                 goal "goal_total_ms" (2 s) as "total_ratio"; "longest_ms":
//                 the longest single call (the drop or one tick), against
//                 "goal_longest_ms" (30 ms) as "longest_ratio"; "ticks": how
//                 many ticks it took; "wall_ms": the time from the drop to
//                 the summary; "presets": how many were imported (a check:
//                 10,000).
//                 Each round begins with the disk's pending work committed,
//                 so that its first sync does not pay for the library files
//                 just made or for the removal of the round before.
// BM_ReadAndParse a library just below the 64 MiB import limit (the same
//                 presets, repeated) read whole and parsed, each as one call
//                 ("read_ms" and "parse_ms"), for scale.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bridge/frame.hpp"
#include "editor/view.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "instrument/faceplate/palette.hpp"
#include "instrument/state.hpp"
#include "presets/dir_store.hpp"
#include "presets/files.hpp"
#include "presets/library.hpp"
#include "presets/memory_store.hpp"
#include "recording_link.hpp"
#include "timing.hpp"

namespace {

using bench_timing::nanoseconds;
using Clock = std::chrono::steady_clock;

namespace core = loomwright_core;
namespace fs = std::filesystem;
namespace ed = loomwright_editor;
namespace ps = loomwright_presets;

constexpr int PRESETS = 10000;
constexpr int FOLDERS = 20;
constexpr double GOAL_TOTAL_MS = 2000;
constexpr double GOAL_LONGEST_MS = 30;

std::unique_ptr<core::RasterSource> faceplate() {
    return std::make_unique<core::EmbeddedRaster>(quorlander::faceplate::FACEPLATE,
                                                  quorlander::palette::BACKGROUND);
}

// A captured preset's text without its comments ("  # Cutoff: ..."), as a
// user might write one by hand.
std::string bare(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        if (const std::size_t hash = line.find("  # ");
            hash != std::string_view::npos && line.starts_with('p'))
            line = line.substr(0, hash);
        out.append(line);
        out += '\n';
        pos = end + 1;
    }
    return out;
}

// The temporary folder with the library files; removed at the end of the run.
struct Library {
    Library() {
        std::string pattern = (fs::temp_directory_path() / "ql-import-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        base = pattern;
        offscreen::LinkPair pair = offscreen::LinkPair::make(loomwright_bridge::frame::FRAME_LEN);
        ed::EditorState state = quorlander::state(std::move(pair.link));
        ps::MemoryStore source;
        for (int i = 0; i < PRESETS; ++i) {
            const std::string name = "Preset " + std::to_string(i);
            const std::string folder = "Folder " + std::to_string(i % FOLDERS);
            if (!source.write(ps::PresetPath(folder, name),
                              bare(state.capture_preset(name).to_text(state.params()))))
                std::abort();
        }
        const std::string text = ps::library::export_library(source, state.preset_state.app).text;
        file = base / "User presets.presetbank";
        std::ofstream(file, std::ios::binary) << text;
        // The same sections again under other names up to just below the limit.
        std::string big = text;
        const std::size_t body = text.find("\n[");
        while (big.size() + (text.size() - body) < ps::files::IMPORT_LIMIT)
            big += std::string_view(text).substr(body);
        // Then section by section up to the limit.
        for (std::size_t at = body; at != std::string::npos;) {
            const std::size_t next = text.find("\n[", at + 1);
            const std::string_view section =
                std::string_view(text).substr(at, next == std::string::npos ? text.size() - at : next - at);
            if (big.size() + section.size() > ps::files::IMPORT_LIMIT) break;
            big += section;
            at = next;
        }
        large = base / "Large.presetbank";
        std::ofstream(large, std::ios::binary) << big;
    }
    ~Library() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    fs::path base;
    fs::path file;   // 10,000 presets
    fs::path large;  // just below 64 MiB
};

Library& library() {
    static Library l;
    return l;
}

struct Editor {
    explicit Editor(const fs::path& root) {
        cell = ed::editor::share(quorlander::state(std::move(pair.link)));
        const auto state = cell.write();
        state->set_presets(std::make_unique<ps::DirStore>(root), {});
        auto made = ed::EditorView::create(cell, *state, faceplate());
        if (!made) std::abort();
        view = std::move(*made);
    }
    offscreen::LinkPair pair = offscreen::LinkPair::make(loomwright_bridge::frame::FRAME_LEN);
    ed::editor::Cell cell;
    std::unique_ptr<ed::EditorView> view;
};

// Commits whatever is waiting to be written on the file system of `dir`.
void settle(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) std::abort();
    (void)::syncfs(fd);
    ::close(fd);
}

// The summary is in the flash ("Imported 10,000 presets", not the progress).
bool summarised(const ed::EditorState& state) {
    const auto& flash = state.preset_state.flash;
    return flash && flash->starts_with("Imported ");
}

void BM_DropLibrary(benchmark::State& state) {
    Library& lib = library();
    double total_ms = 0, longest_ms = 0, ticks = 0, wall_ms = 0, presets = 0;
    int round = 0;
    for (auto _ : state) {
        settle(lib.base);
        const fs::path root = lib.base / ("presets-" + std::to_string(round++));
        Editor editor(root);
        const auto borrowed = editor.cell.write();
        ed::EditorState& s = *borrowed;
        double now = bench_timing::TICK_MS;
        editor.view->tick(s, now);
        const core::RawEvent drop{core::RawKind::Drop{core::DropPayload{{lib.file}}, {560, 285}}, now};
        const auto dropped = Clock::now();
        auto due = dropped;
        double ms = nanoseconds([&] { editor.view->handle(s, drop); }) / 1e6;
        double sum = ms, worst = ms;
        int n = 0;
        while (!summarised(s)) {
            now += bench_timing::TICK_MS;
            due += std::chrono::microseconds(static_cast<int>(bench_timing::TICK_MS * 1000));
            std::this_thread::sleep_until(due);
            due = std::max(due, Clock::now());
            ms = nanoseconds([&] { editor.view->tick(s, now); }) / 1e6;
            sum += ms;
            worst = std::max(worst, ms);
            if (++n > 100000) {
                state.SkipWithError("the import never ended");
                return;
            }
        }
        total_ms += sum;
        longest_ms = std::max(longest_ms, worst);
        ticks += n;
        wall_ms += std::chrono::duration<double, std::milli>(Clock::now() - dropped).count();
        state.SetIterationTime(sum / 1e3);
        state.PauseTiming();
        std::size_t count = 0;
        for (const ps::Folder& f : ps::DirStore(root).tree()) count += f.presets.size();
        presets = static_cast<double>(count);
        std::error_code ec;
        fs::remove_all(root, ec);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["total_ms"] = total_ms / n;
    state.counters["goal_total_ms"] = GOAL_TOTAL_MS;
    state.counters["total_ratio"] = total_ms / n / GOAL_TOTAL_MS;
    state.counters["longest_ms"] = longest_ms;
    state.counters["goal_longest_ms"] = GOAL_LONGEST_MS;
    state.counters["longest_ratio"] = longest_ms / GOAL_LONGEST_MS;
    state.counters["ticks"] = ticks / n;
    state.counters["wall_ms"] = wall_ms / n;
    state.counters["presets"] = presets;
}
BENCHMARK(BM_DropLibrary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ReadAndParse(benchmark::State& state) {
    Library& lib = library();
    double read_ms = 0, parse_ms = 0;
    for (auto _ : state) {
        common::Result<std::string> text;
        read_ms += nanoseconds([&] { text = ps::files::read_import(lib.large); }) / 1e6;
        if (!text) {
            state.SkipWithError("the library could not be read");
            return;
        }
        parse_ms += nanoseconds([&] {
                        auto parsed = ps::library::parse_library(*text);
                        benchmark::DoNotOptimize(parsed);
                    }) /
                    1e6;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(fs::file_size(lib.large));
    state.counters["read_ms"] = read_ms / n;
    state.counters["parse_ms"] = parse_ms / n;
}
BENCHMARK(BM_ReadAndParse)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
