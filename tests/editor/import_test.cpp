// Preset libraries imported across editor ticks: what lands on disk, what the
// flash shows meanwhile and after, a window closed in the middle, and a
// second import while one runs. The state's work clock is the test's: every
// look at it takes 1 ms, so a 10 ms slice does a few steps; and the user
// folder's store syncs in the call that ends a batch, not on a thread of its
// own (but where a test says otherwise), so no outcome depends on the
// machine's speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/raster.hpp"
#include "editor/import_job.hpp"
#include "editor/view.hpp"
#include "editor_fixture.hpp"
#include "presets/dir_store.hpp"
#include "presets/library.hpp"
#include "presets/memory_store.hpp"
#include "presets/store_helpers.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace editor_test;
namespace fs = std::filesystem;
namespace model = loomwright_model;
namespace ps = loomwright_presets;

#define LQ "\xE2\x80\x9C"
#define RQ "\xE2\x80\x9D"
#define ELLIPSIS "\xE2\x80\xA6"

constexpr int PRESETS = 60;

std::string preset_text(const std::string& name, float level) {
    model::Preset p;
    p.name = name;
    p.values = {{0, 0.25f}, {3, level}};
    return p.to_text(PARAMS);
}

// Sixty presets in two folders and the top level, one of them clashing with
// a preset already in the store (renamed) and one with a name the store
// refuses (skipped), and a declared empty folder.
std::string library_text() {
    ps::MemoryStore source;
    for (int i = 0; i < PRESETS; ++i) {
        const std::string name = "Preset " + std::to_string(i);
        const std::optional<std::string> folder =
            i % 3 == 0 ? std::nullopt : std::optional<std::string>(i % 3 == 1 ? "Keys" : "Pads");
        EXPECT_TRUE(
            source.write(ps::PresetPath(folder, name), preset_text(name, static_cast<float>(i % 10))));
    }
    EXPECT_TRUE(source.add_folder("Empty"));
    return ps::library::export_library(source, std::nullopt).text + "\n[Keys/.hidden]\n" +
           preset_text("X", 1.0f);
}

// Every file under a folder, by its path below it, with its content.
std::map<std::string, std::string> files_under(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        out[fs::relative(entry.path(), root).string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// A plain faceplate of the fixture's size.
std::unique_ptr<core::RasterSource> faceplate() {
    static const core::Raster plain{0, {}, 1120, 570};
    return std::make_unique<core::EmbeddedRaster>(plain, core::Colour::rgba8(0, 0, 0, 255));
}

class ImportTest : public ::testing::Test {
protected:
    ImportTest() {
        text = library_text();
        library = dir.path / "Library.presetbank";
        std::ofstream(library, std::ios::binary) << text;
    }

    // A state over a user folder of its own, which already holds "Preset 1"
    // in "Keys" (so the library's is renamed), its clock the test's.
    void attach(EditorState& s, const fs::path& root,
                ps::DirStore::BatchSync sync = ps::DirStore::BatchSync::Here) {
        auto store = std::make_unique<ps::DirStore>(root, sync);
        ASSERT_TRUE(store->write(ps::PresetPath("Keys", "Preset 1"), preset_text("Mine", 9.0f)));
        s.set_presets(std::move(store), {});
        s.work_clock = [this] { return work += 1; };
    }

    test_support::TempDir dir{"ql-import"};
    std::string text;
    fs::path library;
    double work = 0;
};

const std::string SUMMARY = "Imported 60 presets (1 renamed, 1 skipped: " LQ "Keys/.hidden" RQ
                            ": \".hidden\" can't be a preset name (no / \\ : or leading dot))";

TEST_F(ImportTest, ADropEndsAcrossTicksWithTheFilesOfTheOneCallImport) {
    Rig whole, sliced;
    attach(whole.state, dir.path / "whole");
    attach(sliced.state, dir.path / "sliced");
    whole.state.import_and_flash(text);
    EXPECT_EQ(whole.state.preset_state.flash, SUMMARY);
    EXPECT_FALSE(whole.state.importing());

    ASSERT_TRUE(preset_ui::import_drop(sliced.state, core::DropPayload{{library}}));
    std::vector<std::string> shown{*sliced.state.preset_state.flash};
    while (sliced.state.importing()) {
        sliced.state.import_slice(preset_ui::IMPORT_SLICE_MS);
        shown.push_back(sliced.state.preset_state.flash.value_or(""));
        ASSERT_LT(shown.size(), 1000u) << "the import never ends";
    }
    EXPECT_GT(shown.size(), 10u) << "the work is spread across ticks";
    EXPECT_EQ(shown.back(), SUMMARY);
    EXPECT_EQ(files_under(dir.path / "sliced"), files_under(dir.path / "whole"));
    EXPECT_EQ(files_under(dir.path / "sliced").size(), PRESETS + 1u);
    EXPECT_TRUE(fs::is_directory(dir.path / "sliced" / "Empty"));
    EXPECT_EQ(files_under(dir.path / "sliced").at("Keys/Preset 1 2.preset"), preset_text("Preset 1", 1.0f));

    // The progress, counted once the library is parsed.
    const std::string counted = "Importing presets" ELLIPSIS " ";
    std::vector<std::string> counts;
    for (const std::string& text : shown) {
        if (text.starts_with(counted)) counts.push_back(text.substr(counted.size()));
    }
    ASSERT_GT(counts.size(), 3u);
    EXPECT_NE(counts.front(), "61 of 61");
    EXPECT_TRUE(counts.back().ends_with(" of 61")) << counts.back();
}

// With the batch's sync on a thread of its own, as in the plug-in, the
// slices go on until it has ended, to the same files and summary.
TEST_F(ImportTest, ADropWhoseSyncRunsOnAThreadEndsTheSame) {
    Rig whole, sliced;
    attach(whole.state, dir.path / "whole");
    attach(sliced.state, dir.path / "sliced", ps::DirStore::BatchSync::Thread);
    whole.state.import_and_flash(text);
    ASSERT_TRUE(preset_ui::import_drop(sliced.state, core::DropPayload{{library}}));
    for (int slices = 0; sliced.state.import_slice(preset_ui::IMPORT_SLICE_MS); ++slices) {
        ASSERT_LT(slices, 1000000) << "the import never ends";
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_EQ(sliced.state.preset_state.flash, SUMMARY);
    EXPECT_EQ(files_under(dir.path / "sliced"), files_under(dir.path / "whole"));
}

TEST(ImportProgress, CountsWithThousandsSeparated) {
    EXPECT_EQ(preset_ui::with_commas(0), "0");
    EXPECT_EQ(preset_ui::with_commas(999), "999");
    EXPECT_EQ(preset_ui::with_commas(4000), "4,000");
    EXPECT_EQ(preset_ui::with_commas(1234567), "1,234,567");
    EXPECT_EQ(preset_ui::import_progress_text(4000, 10000), "Importing presets" ELLIPSIS " 4,000 of 10,000");
}

// The editor closes in the middle: nothing half written is left, and the
// import either goes on (from the host's timer) or stops with what it did.
TEST_F(ImportTest, AWindowClosedInTheMiddleLeavesOnlyWholeFiles) {
    for (const bool goes_on : {true, false}) {
        SCOPED_TRACE(goes_on ? "going on" : "stopped");
        Rig rig(FLAT);
        const fs::path root = dir.path / (goes_on ? "on" : "stopped");
        attach(rig.state, root);
        editor::Cell cell = editor::share(std::move(rig.state));
        auto view = EditorView::create(cell, faceplate());
        ASSERT_TRUE(view) << view.error();
        double now = 0;
        ASSERT_EQ(
            (*view)->handle(core::RawEvent{core::RawKind::Drop{core::DropPayload{{library}}, {10, 10}}, now}),
            core::StateUse::Done);
        for (int i = 0; i < 3; ++i) ASSERT_EQ((*view)->tick(now += 16), core::StateUse::Done);
        view->reset();

        const auto state = cell.write();
        EditorState& s = *state;
        ASSERT_TRUE(s.importing());
        const auto written = files_under(root);
        EXPECT_GT(written.size(), 1u);
        EXPECT_LT(written.size(), PRESETS + 1u);
        for (const auto& [name, content] : written) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
            const std::string stem = fs::path(name).stem().string();
            if (name != "Keys/Preset 1.preset" && name != "Keys/Preset 1 2.preset") {
                EXPECT_EQ(content, preset_text(stem, static_cast<float>(std::stoi(stem.substr(7)) % 10)))
                    << name;
            }
        }
        if (goes_on) {
            s.finish_import();
            EXPECT_EQ(s.preset_state.flash, SUMMARY);
            EXPECT_EQ(files_under(root).size(), PRESETS + 1u);
        } else {
            s.stop_import();
            EXPECT_FALSE(s.importing());
            EXPECT_EQ(files_under(root), written) << "a stop writes nothing more";
            const bool renamed = written.contains("Keys/Preset 1 2.preset");
            EXPECT_EQ(s.preset_state.flash, "Imported " + std::to_string(written.size() - 1) + " presets" +
                                                (renamed ? " (1 renamed)" : ""));
        }
    }
}

// A full batch's end syncs the folders of 500 new files, which may take a
// while: it begins a slice of its own instead of coming after a slice's full
// budget of writes.
TEST_F(ImportTest, EachBatchsEndBeginsASlice) {
    ASSERT_EQ(ps::library::BATCH_PRESETS, 500u);
    Rig rig;
    auto owned = std::make_unique<store_helpers::BatchLog>();
    store_helpers::BatchLog& store = *owned;
    rig.state.set_presets(std::move(owned), {});
    rig.state.work_clock = [this] { return work += 1; };
    ps::MemoryStore source;
    for (int i = 0; i < 1100; ++i) {
        const std::string name = "Preset " + std::to_string(i);
        ASSERT_TRUE(source.write(ps::PresetPath(std::nullopt, name), preset_text(name, 1.0f)));
    }
    rig.state.start_import_text(ps::library::export_library(source, std::nullopt).text);
    for (int slices = 0; rig.state.import_slice(preset_ui::IMPORT_SLICE_MS); ++slices) {
        store.mark();
        ASSERT_LT(slices, 10000) << "the import never ends";
    }
    EXPECT_EQ(rig.state.preset_state.flash, "Imported 1,100 presets") << "grouped like the progress";
    const std::string& calls = store.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 'w'), 1100);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 'E'), 3);
    // The two full batches' ends each begin a slice; the last batch (100
    // presets) is ended at once, so a small library ends in one slice.
    std::vector<std::size_t> right_after_writes, after_a_slice;
    for (std::size_t i = 1; i < calls.size(); ++i) {
        if (calls[i] != 'e' && calls[i] != 'E') continue;
        if (calls[i - 1] == 'w') right_after_writes.push_back(i);
        if (calls[i - 1] == '|' && calls[i - 2] == 'w') after_a_slice.push_back(i);
    }
    EXPECT_EQ(after_a_slice.size(), 2u) << store.runs();
    ASSERT_EQ(right_after_writes.size(), 1u) << store.runs();
    EXPECT_GT(right_after_writes.front(), calls.rfind('w'));
}

// While all that is left of a batch's end is the disk's work, a slice looks
// at it once and ends, instead of looking again until its time is up.
TEST_F(ImportTest, ASliceEndsWhereOnlyTheDiskIsAtWork) {
    Rig rig;
    auto owned = std::make_unique<store_helpers::BatchLog>();
    store_helpers::BatchLog& store = *owned;
    store.waits = 5;
    ASSERT_TRUE(store.write(ps::PresetPath("Keys", "Preset 1"), preset_text("Mine", 9.0f)));
    rig.state.set_presets(std::move(owned), {});
    rig.state.work_clock = [this] { return work += 1; };
    rig.state.start_import_text(library_text());
    for (int slices = 0; rig.state.import_slice(preset_ui::IMPORT_SLICE_MS); ++slices) {
        store.mark();
        ASSERT_LT(slices, 1000) << "the import never ends";
    }
    EXPECT_EQ(rig.state.preset_state.flash, SUMMARY);
    const std::string& calls = store.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 'd'), 5);
    for (std::size_t at = calls.find('d'); at != std::string::npos; at = calls.find('d', at + 1))
        EXPECT_EQ(calls[at + 1], '|') << store.runs();
}

TEST_F(ImportTest, ASecondImportWhileOneRunsIsRefused) {
    Rig rig;
    attach(rig.state, dir.path / "store");
    EditorState& s = rig.state;
    ASSERT_TRUE(preset_ui::import_drop(s, core::DropPayload{{library}}));
    ASSERT_TRUE(s.importing());
    const std::string refused = "Couldn't import: another import is running";

    const fs::path single = dir.path / "Single.preset";
    std::ofstream(single, std::ios::binary) << preset_text("Single", 7.0f);
    EXPECT_TRUE(preset_ui::import_drop(s, core::DropPayload{{single}}));
    EXPECT_EQ(s.preset_state.flash, refused);
    s.import_and_flash(preset_text("Typed", 6.0f));
    EXPECT_EQ(s.preset_state.flash, refused);
    EXPECT_EQ(s.preset_state.name, std::nullopt) << "nothing was loaded";
    s.start_import_text(text);
    EXPECT_EQ(s.preset_state.flash, refused);

    // The refusal stays (for 1500 ms, longer than this import takes) in
    // place of the progress; the summary comes all the same.
    const double refused_at = work;
    while (s.import_slice(preset_ui::IMPORT_SLICE_MS)) EXPECT_EQ(s.preset_state.flash, refused);
    EXPECT_LT(work - refused_at, preset_ui::IMPORT_REFUSAL_MS);
    EXPECT_EQ(s.preset_state.flash, SUMMARY);
    EXPECT_FALSE(fs::exists(dir.path / "store" / "Single.preset"));
}

// A file service whose one export takes 2000 ms of the work clock.
class SlowExport : public ps::PresetIo {
public:
    explicit SlowExport(double& work) : work_(work) {}
    void export_file(std::string_view, std::string_view) override {}
    void import_file() override {}
    std::optional<ps::IoEvent> take_event() override {
        if (done_) return std::nullopt;
        done_ = true;
        work_ += 2000;
        return ps::IoEvent{ps::IoEvent::Exported{"all.presetbank"}};
    }

private:
    double& work_;
    bool done_ = false;
};

// The summary appears after the last slice and stays its full 1500 ms from
// then; a flash set by slow work is not taken away by the next tick.
TEST_F(ImportTest, TheSummaryStaysItsFullTimeAfterTheLastSlice) {
    Rig rig(FLAT);
    attach(rig.state, dir.path / "store");
    editor::Cell cell = editor::share(std::move(rig.state));
    auto view = EditorView::create(cell, faceplate());
    ASSERT_TRUE(view) << view.error();
    EditorView& v = **view;
    const auto state = cell.write();
    EditorState& s = *state;

    double now = 0;
    v.handle(s, core::RawEvent{core::RawKind::Drop{core::DropPayload{{library}}, {10, 10}}, now});
    while (s.importing()) {
        v.tick(s, now += 16);
        ASSERT_LT(now, 100000);
    }
    ASSERT_EQ(v.flash_shown(), SUMMARY);
    EXPECT_GE(v.flash_deadline(), now + view::FLASH_MS);
    const double shown_at = now;
    while (now + 16 < shown_at + view::FLASH_MS) {
        v.tick(s, now += 16);
        ASSERT_EQ(s.preset_state.flash, SUMMARY) << "at " << now - shown_at << " ms";
    }

    // Slow work in one tick (an export of 2 s): the flash it sets counts
    // from the end of it.
    s.work_clock = [this] { return work; };
    s.set_preset_io(std::make_shared<SlowExport>(work));
    v.tick(s, now = 100000);
    EXPECT_EQ(v.flash_shown(), "Exported " LQ "all.presetbank" RQ);
    EXPECT_EQ(v.flash_deadline(), 100000 + 2000 + view::FLASH_MS);
    v.tick(s, now += 1600);
    EXPECT_TRUE(s.preset_state.flash);
    v.tick(s, now = 103500);
    EXPECT_EQ(s.preset_state.flash, std::nullopt);
}

}  // namespace
