// Stepping and the preset browser over a user folder on disk as real
// machines have it: files named like presets that are far too large (a
// copy gone wrong, a sync client's placeholder), presets the user may not
// read, and links to presets kept elsewhere whose file has become a FIFO or
// a device since the folder was listed (nothing in the folder changed, so
// it is still listed). Each is passed over by a step in either
// direction and refused by a pick, with a message that names it and says
// why, without being read: no wait, no read of its size (each case runs in
// a child process of its own, which reports how far its peak memory grew).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "browser_fixture.hpp"
#include "presets/dir_listing.hpp"
#include "presets/dir_store.hpp"
#include "support/child.hpp"
#include "support/special_files.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace browser_test;
namespace fs = std::filesystem;

// The peak memory of this process so far, in KiB.
long peak_kib() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(BrowserDisk, FilesThatCannotBeReadArePassedOverAndRefusedUnreadWithWhy) {
    const struct {
        const char* what;
        std::function<bool(const fs::path&)> make;  // makes the file at the path given
        const char* why;
        bool as_user;  // root may read anything: the child leaves it first
        bool linked;   // "M.preset" links to a file elsewhere, made the file above once listed
    } cases[] = {
        {"32 MiB, sparse", [](const fs::path& p) { return test_support::sparse_file(p, off_t{32} << 20); },
         "it is larger than 1 MiB", false, false},
        {"1 TiB, sparse", [](const fs::path& p) { return test_support::sparse_file(p, off_t{1} << 40); },
         "it is larger than 1 MiB", false, false},
        // A FIFO whose writer never writes: a read would wait for ever.
        {"a FIFO with a writer",
         [](const fs::path& p) {
             return ::mkfifo(p.c_str(), 0644) == 0 && ::open(p.c_str(), O_RDWR | O_NONBLOCK) >= 0;
         },
         "it is not a regular file", false, true},
        // A read would never end.
        {"a link to /dev/zero",
         [](const fs::path& p) {
             std::error_code ec;
             fs::create_symlink("/dev/zero", p, ec);
             return !ec;
         },
         "it is not a regular file", false, true},
        {"a preset the user may not read",
         [](const fs::path& p) {
             std::ofstream(p) << user_text("M", 1);
             return ::chmod(p.c_str(), 0) == 0;
         },
         "you have no permission to read it", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir dir("ql-browser-disk");
        fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        const fs::path root = dir.path / "presets";
        fs::create_directories(root);
        std::ofstream(root / "A.preset") << user_text("A", 1);
        std::ofstream(root / "Z.preset") << user_text("Z", 2);
        const fs::path elsewhere = dir.path / "synced.preset";
        if (c.linked) {
            std::ofstream(elsewhere) << user_text("M", 3);
            fs::create_symlink(elsewhere, root / "M.preset");
        }
        const test_support::Found found = test_support::in_child([&](test_support::Report& report) {
            BrowserRig t(std::make_unique<ps::DirStore>(root));
            if (c.linked) {
                // Listed while it reaches a preset; then that file changes.
                if (t.store()->tree().front().presets.size() != 3) return 3;
                fs::remove(elsewhere);
            }
            if (!c.make(c.linked ? elsewhere : root / "M.preset")) {
                report["why"] = std::string("cannot make the file here: ") + std::strerror(errno);
                return test_support::SKIP;
            }
            if (c.as_user && !test_support::leave_root(report)) return test_support::SKIP;
            const long before = peak_kib();
            for (const bool forward : {true, false}) {
                const char* from = forward ? "A" : "Z";
                t.current(from, Place::user(std::nullopt));
                t.state().preset_state.flash.reset();
                const common::Status stepped = t.state().step_preset(forward);
                const std::string key = forward ? "forward" : "back";
                report[key] = stepped ? t.state().preset_state.name.value_or("(none)") : stepped.error();
                report[key + "_flash"] = t.state().preset_state.flash.value_or("(none)");
            }
            t.current("A", Place::user(std::nullopt));
            PresetBrowser& b = t.open();
            report["rows"] = std::to_string(t.entry_labels().size());
            t.click(t.entry_point(t.entry_row("M")));
            report["pick"] = b.status().value_or("(none)");
            const std::optional<std::size_t> lit = b.presets().selected;
            report["highlight"] = lit ? t.entry_labels()[*lit] : "(none)";
            report["current"] = t.state().preset_state.name.value_or("(none)");
            report["grew_kib"] = std::to_string(peak_kib() - before);
            return 0;
        });
        if (found.status == test_support::SKIP) {
            RecordProperty(c.what, found.text);
            continue;
        }
        ASSERT_EQ(found.status, 0) << found.text;
        auto report = found.report;
        const std::string passed = "Passed over " LQ "M" RQ ": " + std::string(c.why);
        EXPECT_EQ(report["forward"], "Z");
        EXPECT_EQ(report["forward_flash"], passed);
        EXPECT_EQ(report["back"], "A");
        EXPECT_EQ(report["back_flash"], passed);
        EXPECT_EQ(report["rows"], "3") << "it is listed";
        EXPECT_EQ(report["pick"], LQ "M" RQ " can't be read: " + std::string(c.why));
        EXPECT_EQ(report["current"], "A") << "a refused pick loads nothing";
        EXPECT_EQ(report["highlight"], "A") << "the row of the preset loaded stays lit, not the one refused";
        EXPECT_LT(std::stol(report["grew_kib"]), 8 * 1024) << "nothing of the file's size was held";
    }
}

// What another program changes under an open browser moves no row the user
// sees: each list keeps its first row in sight where it stood (by the row,
// not by the pixels), whatever came or went above it, and a list whose rows
// did not change is not rebuilt at all (a program writing into one folder
// costs nothing to the view of another).
TEST(BrowserDisk, AChangeOnDiskKeepsTheFirstRowInSightWhereItStood) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool places;   // the list looked at: the places, else the presets
        bool rebuilt;  // its rows change
    } cases[] = {
        {"presets above the view",
         [](const fs::path& root) {
             for (int i = 0; i < 10; ++i)
                 std::ofstream(root / ("P 0" + std::to_string(i) + ".preset")) << "x\n";
         },
         false, true},
        {"presets above the view gone",
         [](const fs::path& root) {
             for (int i = 100; i < 106; ++i) fs::remove(root / ("P " + std::to_string(i) + ".preset"));
         },
         false, true},
        {"the first row in sight gone", [](const fs::path& root) { fs::remove(root / "P 120.preset"); },
         false, true},
        {"folders above the view",
         [](const fs::path& root) {
             for (int i = 0; i < 5; ++i) fs::create_directory(root / ("A " + std::to_string(i)));
         },
         true, true},
        {"a preset in another folder",
         [](const fs::path& root) { std::ofstream(root / "F 130" / "New.preset") << "x\n"; }, false, false},
        {"a preset in another folder, the places",
         [](const fs::path& root) { std::ofstream(root / "F 130" / "New.preset") << "x\n"; }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir dir("ql-browser-anchor");
        const fs::path root = dir.path / "presets";
        for (int i = 100; i < 180; ++i) {
            fs::create_directories(root / ("F " + std::to_string(i)));
            std::ofstream(root / ("P " + std::to_string(i) + ".preset")) << user_text("P", 1);
        }
        BrowserRig t(std::make_unique<ps::DirStore>(root));
        t.current("P 150", Place::user(std::nullopt));
        PresetBrowser& b = t.open();
        const auto list = [&]() -> const List& { return c.places ? b.places() : b.presets(); };
        // Scrolled back to rows 20 and a half.
        const float to = 20.5f * List::ROW_H;
        const core::Rect area = list().rect();
        t.send(raw::wheel(area.x + 20, area.y + 20, (list().scroll - to) / List::ROW_H));
        ASSERT_EQ(list().scroll, to);
        // Where a row stands in the list's view (its top, from the rows' top).
        const auto y_of = [&](const std::string& label) {
            const auto& rows = list().rows;
            const auto at = std::find(rows.begin(), rows.end(), label);
            EXPECT_NE(at, rows.end()) << label;
            return static_cast<float>(at - rows.begin()) * List::ROW_H - list().scroll;
        };
        const std::string seen = list().rows[20], next = list().rows[21];
        const float seen_y = y_of(seen), next_y = y_of(next);
        const std::string* rows = list().rows.data();

        c.change(root);
        const std::function<double()> clock = [] { return 0.0; };
        while (!t.store()->prepare(clock, std::numeric_limits<double>::infinity())) {}
        EXPECT_EQ(t.update().kind(), Refresh::Kind::Whole);
        // The first row in sight stands where it stood, or the next when it is gone.
        if (std::string(c.what) == "the first row in sight gone") {
            EXPECT_EQ(y_of(next), next_y);
        } else {
            EXPECT_EQ(y_of(seen), seen_y);
        }
        if (!c.rebuilt) {
            EXPECT_EQ(list().rows.data(), rows) << "the rows were made again";
            EXPECT_EQ(list().scroll, to);
        }
    }
}

// Under a search, a change on disk makes only the rows it brought: the
// rows of the presets still there are the old ones moved over (their texts
// keep their buffers), and the rows are those a browser opened afresh over
// the same search shows.
TEST(BrowserDisk, AChangeOnDiskUnderASearchMakesOnlyTheRowsItBrought) {
    test_support::TempDir dir("ql-browser-search");
    const fs::path root = dir.path / "presets";
    const auto put = [](const fs::path& p) { std::ofstream(p) << user_text("P", 1); };
    for (int f = 100; f < 110; ++f) {
        fs::create_directories(root / ("F " + std::to_string(f)));
        for (int p = 0; p < 20; ++p)
            put(root / ("F " + std::to_string(f)) /
                ("Preset of a long name " + std::to_string(p) + ".preset"));
    }
    put(root / "Preset at the top.preset");
    BrowserRig t(std::make_unique<ps::DirStore>(root));
    t.open();
    t.type(U"long");

    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a preset added to a folder", [&] { put(root / "F 103" / "Preset of a long name 5b.preset"); }},
        {"presets gone from a folder",
         [&] {
             for (const char* gone : {"0", "7", "19"})
                 fs::remove(root / "F 105" / ("Preset of a long name " + std::string(gone) + ".preset"));
         }},
        {"a folder gone, another made",
         [&] {
             fs::remove_all(root / "F 101");
             fs::create_directory(root / "F 1000");
             put(root / "F 1000" / "Preset of a long name 1.preset");
         }},
        {"a preset the search does not find, and one it does, at the top",
         [&] {
             put(root / "Short.preset");
             put(root / "Preset of a long name at the top.preset");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, const char*> buffers;
        for (const std::string& row : t.browser->presets().rows) buffers[row] = row.data();
        c.change();
        const std::function<double()> clock = [] { return 0.0; };
        while (!t.store()->prepare(clock, std::numeric_limits<double>::infinity())) {}
        t.update();

        std::unique_ptr<PresetBrowser> fresh = preset_ui::browser_for(t.state());
        for (const char32_t ch : std::u32string_view(U"long")) fresh->input(raw::ch(ch), t.state());
        ASSERT_EQ(t.entry_labels(), fresh->presets().rows);
        int kept = 0;
        for (const std::string& row : t.browser->presets().rows) {
            const auto was = buffers.find(row);
            if (was == buffers.end()) continue;
            EXPECT_EQ(row.data(), was->second) << row << ": made again";
            ++kept;
        }
        EXPECT_GT(kept, 150);
    }
}

// The browser follows the disk with the listing the editor's tick made
// ready: what came since (here another program's 100 new presets) waits for
// the next ticks' slices, and the update that shows the first change reads
// nothing itself.
TEST(BrowserDisk, AChangeOnDiskIsShownAsTheTickMadeItReady) {
    test_support::TempDir dir("ql-browser-ready");
    const fs::path root = dir.path / "presets";
    fs::create_directories(root / "Keys");
    for (const char* name : {"A", "B"}) std::ofstream(root / (std::string(name) + ".preset")) << "x\n";
    const auto listing = std::make_shared<ps::DirListing>(root);
    BrowserRig t(std::make_unique<ps::DirStore>(root, listing));
    t.current("A", Place::user(std::nullopt));
    t.open();
    const std::function<double()> clock = [] { return 0.0; };
    const double forever = std::numeric_limits<double>::infinity();

    std::ofstream(root / "C.preset") << "x\n";
    while (!t.store()->prepare(clock, forever)) {}
    for (int i = 0; i < 100; ++i) std::ofstream(root / ("D " + std::to_string(i) + ".preset")) << "x\n";
    const std::uint64_t reads = listing->reads();
    EXPECT_EQ(t.update().kind(), Refresh::Kind::Whole);
    EXPECT_EQ(t.entry_labels(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(listing->reads(), reads) << "the update read the folder";

    while (!t.store()->prepare(clock, forever)) {}
    t.update();
    EXPECT_EQ(t.entry_labels().size(), 103u);
}

// A browser opened while the first reading of a large tree is under way
// (here on a work clock whose every look costs 30 ms) does a tick's share of
// it and shows what is read so far; the ticks read the rest, and the lists
// follow with no input.
TEST(BrowserDisk, OpenedDuringTheFirstReadingItDoesATicksShareAndFollows) {
    test_support::TempDir dir("ql-browser-first");
    const fs::path root = dir.path / "presets";
    for (int f = 100; f < 140; ++f) {
        fs::create_directories(root / ("F " + std::to_string(f)));
        for (int p = 0; p < 4; ++p)
            std::ofstream(root / ("F " + std::to_string(f)) / ("P " + std::to_string(p) + ".preset"))
                << "x\n";
    }
    const auto listing = std::make_shared<ps::DirListing>(root);
    BrowserRig t(std::make_unique<ps::DirStore>(root, listing));
    double now = 0;
    t.state().work_clock = [&] { return now += 30; };
    PresetBrowser& b = t.open();
    EXPECT_LE(listing->reads(), 1u) << "the browser read the tree at once";
    EXPECT_LT(b.rows().size(), 40u);

    int ticks = 0;
    while (t.state().listing_slice(4)) ASSERT_LT(++ticks, 10000);
    EXPECT_GT(ticks, 40);
    EXPECT_EQ(t.update().kind(), Refresh::Kind::Whole);
    EXPECT_EQ(t.place_labels().size(), b.rows().size());
    EXPECT_EQ(t.place_row("   F 139"), b.rows().size() - 2) << "every folder, then + New Folder";
    t.state().work_clock = [] { return 0.0; };  // the test's clock is gone
}

}  // namespace
