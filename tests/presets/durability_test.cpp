// What reaches the disk before a save, a move or an import is told done,
// and what a sync that fails does. This binary's fsync, syncfs and
// sync_file_range log what they are asked to make durable ("file", "dir",
// "fs" for a whole file system, "wait" for a file's data waited for) and the
// n-th of a kind can be made to fail; a syncfs can be held until the test
// lets it go on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "model/preset.hpp"
#include "presets/dir_store.hpp"
#include "presets/files.hpp"
#include "presets/library.hpp"
#include "presets/store_helpers.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
namespace ps = loomwright_presets;
namespace library = ps::library;
using store_helpers::error_of;
using store_helpers::in;
using store_helpers::top;

namespace {

struct Syncs {
    std::vector<std::string> log;
    std::string fail_kind;  // "file", "dir", "fs" or "wait": the `fail_at`-th of it fails
    int fail_at = 0;
    int err = EIO;
    int seen = 0;

    // Logs a call of `kind`: 0, or the errno it fails with.
    int call(const std::string& kind) {
        log.push_back(kind);
        if (kind != fail_kind || ++seen != fail_at) return 0;
        return err;
    }
    // The log as "file dir wait×50 fs".
    std::string runs() const {
        std::string out;
        for (std::size_t i = 0; i < log.size();) {
            std::size_t n = 1;
            while (i + n < log.size() && log[i + n] == log[i]) ++n;
            out += (out.empty() ? "" : " ") + log[i] + (n > 1 ? "\u00D7" + std::to_string(n) : "");
            i += n;
        }
        return out;
    }
};
Syncs syncs;

// Holds each syncfs of another thread than the one that closed it, while
// closed, so that a test can look at an import while its sync is under way;
// and tells on which thread the last one ran.
struct FsGate {
    std::atomic<bool> closed{false};
    std::atomic<bool> entered{false};  // a syncfs is held
    std::thread::id closer;            // written before `closed`
    std::thread::id thread;            // of the last syncfs (written before `entered`)

    void close() {
        entered = false;
        closer = std::this_thread::get_id();
        closed = true;
    }
    void open() {
        closed = false;
        closed.notify_all();
    }
    // Until a syncfs is held.
    void wait_entered() const { entered.wait(false); }
    void pass() {
        thread = std::this_thread::get_id();
        if (!closed || thread == closer) return;
        entered = true;
        entered.notify_all();
        closed.wait(true);
    }
};
FsGate gate;

bool is_dir(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::error_code ec;
    return fs::is_directory(fs::read_symlink(link, ec), ec);
}

int failed_with(int err) {
    errno = err;
    return -1;
}

}  // namespace

extern "C" int fsync(int fd) {
    if (const int err = syncs.call(is_dir(fd) ? "dir" : "file"); err != 0) return failed_with(err);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int syncfs(int fd) {
    gate.pass();
    if (const int err = syncs.call("fs"); err != 0) return failed_with(err);
    return static_cast<int>(::syscall(SYS_syncfs, fd));
}

extern "C" int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags) {
    if (flags & SYNC_FILE_RANGE_WAIT_AFTER) {
        if (const int err = syncs.call("wait"); err != 0) return failed_with(err);
    }
    return static_cast<int>(::syscall(SYS_sync_file_range, fd, offset, count, flags));
}

namespace {

const std::optional<loomwright_model::AppVersion> APP = loomwright_model::AppVersion{"Quorlander", "0.1.7"};

std::string preset_text(const std::string& name) {
    return "# loomwright preset\nformat = 1\nproduct = Quorlander\nversion = 0.1.7\nname = " + name +
           "\np0 = 0.5\n";
}

ps::Library numbered(std::size_t count, const std::optional<std::string>& folder = std::nullopt) {
    ps::Library out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "P" + std::to_string(i);
        out.presets.emplace_back(ps::PresetPath(folder, name), preset_text(name));
    }
    return out;
}

std::size_t stored(const ps::PresetStore& store) {
    std::size_t n = 0;
    for (const ps::Folder& f : store.tree()) n += f.presets.size();
    return n;
}

// Every entry under the root, hidden ones too.
std::vector<std::string> entries(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(e.path().lexically_relative(root).string());
    std::sort(out.begin(), out.end());
    return out;
}

struct Durability : ::testing::Test {
    test_support::TempDir dir{"ql-durability"};
    fs::path root = dir.path / "presets";
    ps::DirStore store{root};

    void SetUp() override {
        ASSERT_TRUE(store.write(top("Pad"), "old pad\n"));
        ASSERT_TRUE(store.add_folder("Keys"));
        syncs = {};
    }
    void TearDown() override {
        syncs = {};
        gate.open();
    }
    // The next `at`-th sync of `kind` fails with `err`.
    static void fail(const std::string& kind, int at, int err = EIO) {
        syncs.fail_kind = kind;
        syncs.fail_at = at;
        syncs.err = err;
    }
};

// A save is told done once the file's text and the folder's entry are on
// the disk; either sync failing is the save's failure, with its reason. When
// the file's own sync fails, the earlier preset stays as it was.
TEST_F(Durability, ASaveIsDoneOnlyOnceTheFileAndItsFolderAreOnTheDisk) {
    const std::string io = ps::files::os_error(EIO);
    const struct {
        const char* what;
        ps::PresetPath path;
        std::string fail_kind;
        int fail_at, err;
        std::string said, syncs, text;  // the preset's text after
    } cases[] = {
        {"a new preset", top("Lead"), "", 0, 0, "(ok)", "file dir", "new"},
        {"over a preset", top("Pad"), "", 0, 0, "(ok)", "file dir", "new"},
        {"into a folder made for it", in("Bass", "Sub"), "", 0, 0, "(ok)", "file dir\u00D72", "new"},
        {"the file's sync fails", top("Pad"), "file", 1, EIO, "Couldn't save: \u201CPad\u201D: " + io, "file",
         "old pad\n"},
        {"the folder's sync fails", top("Pad"), "dir", 1, EIO, "Couldn't save: \u201CPad\u201D: " + io,
         "file dir", "new"},
        {"the new folder's entry fails", in("Strings", "Cello"), "dir", 2, EIO,
         "Couldn't save: \u201C"
         "Cello\u201D: " +
             io,
         "file dir\u00D72", "new"},
        {"a folder that cannot be synced", top("Pad"), "dir", 1, EINVAL, "(ok)", "file dir", "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(store.write(top("Pad"), "old pad\n"));
        syncs = {};
        fail(c.fail_kind, c.fail_at, c.err);
        EXPECT_EQ(error_of(store.write(c.path, "new")), c.said);
        EXPECT_EQ(syncs.runs(), c.syncs);
        EXPECT_EQ(store.read(c.path).value_or("(none)"), c.text);
        for (const std::string& e : entries(root)) EXPECT_FALSE(e.ends_with(".tmp")) << e;
    }
}

// A move is told done once its new folder's entry is on the disk; when that
// sync fails, the preset is put back where it was and the move fails.
TEST_F(Durability, AMoveIsDoneOnlyOnceItsNewFolderIsOnTheDisk) {
    syncs = {};
    ASSERT_EQ(error_of(store.rename(top("Pad"), "Warm Pad")), "(ok)");
    EXPECT_EQ(syncs.runs(), "dir");
    ASSERT_EQ(error_of(store.move_to(top("Warm Pad"), std::string_view("Keys"))), "(ok)");
    EXPECT_EQ(syncs.runs(), "dir\u00D73") << "the new folder, then the one it left";

    fail("dir", 1);
    EXPECT_EQ(error_of(store.move_to(in("Keys", "Warm Pad"), std::nullopt)),
              "\u201CWarm Pad\u201D: " + ps::files::os_error(EIO));
    EXPECT_EQ(store.read(in("Keys", "Warm Pad")), "old pad\n");
    EXPECT_EQ(store.tree(), (std::vector<ps::Folder>{{std::nullopt, {}}, {"Keys", {"Warm Pad"}}}));
}

// An import's batch waits for its files' data and then syncs the file
// system once, instead of syncing each file: the count is told once that
// succeeded. A failure of either stops the import: the presets of the
// batch it met are taken away again and told not imported.
TEST_F(Durability, AnImportIsCountedOnlyOnceItsBatchIsOnTheDisk) {
    const std::string io = ps::files::os_error(EIO);
    // A name longer than a string holds in place: a reason told from a
    // batch already forgotten would read freed memory.
    const std::string folder = "Electric Pianos and Keys";
    const struct {
        const char* what;
        std::size_t presets;
        std::string fail_kind;
        int fail_at;
        std::string summary, syncs;
        std::size_t stored;
        int err = EIO;
    } cases[] = {
        {"50 presets", 50, "", 0, "Imported 50 presets", "wait\u00D750 fs", 50},
        {"two batches", 600, "", 0, "Imported 600 presets", "wait\u00D7500 fs wait\u00D7100 fs", 600},
        {"the file system's sync fails", 50, "fs", 1, "Couldn't import: " + io + " (50 not imported)",
         "wait\u00D750 fs", 0},
        {"a file's data fails", 50, "wait", 20, "Couldn't import: " + io + " (50 not imported)",
         "wait\u00D720", 0},
        {"the second batch fails", 600, "fs", 2,
         "Imported 500 presets, then stopped: " + io + " (100 not imported)",
         "wait\u00D7500 fs wait\u00D7100 fs", 500},
        // Reasons that name the folder written to.
        {"a file's data fails on a read-only disk", 50, "wait", 20,
         "Couldn't import: the folder \u201C" + folder + "\u201D is on a read-only disk (50 not imported)",
         "wait\u00D720", 0, EROFS},
        {"the file system's sync is refused", 50, "fs", 1,
         "Couldn't import: the folder \u201C" + folder + "\u201D is read-only (50 not imported)",
         "wait\u00D750 fs", 0, EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir fresh("ql-durability-import");
        ps::DirStore target(fresh.path / "presets");
        ASSERT_TRUE(target.add_folder(folder));
        syncs = {};
        fail(c.fail_kind, c.fail_at, c.err);
        const ps::LibraryImport result = library::import_library(target, numbered(c.presets, folder), APP);
        EXPECT_EQ(result.summary(), c.summary);
        EXPECT_EQ(syncs.runs(), c.syncs);
        EXPECT_EQ(stored(target), c.stored);
        for (const std::string& e : entries(fresh.path / "presets")) EXPECT_FALSE(e.ends_with(".tmp")) << e;
    }
}

// Stopped in the middle (the editor closing), an import still waits for
// what it wrote, and a failure then is told as the import's.
TEST_F(Durability, AnImportStoppedInTheMiddleCountsWhatReachedTheDisk) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "its sync fails" : "its sync succeeds");
        test_support::TempDir fresh("ql-durability-stop");
        ps::DirStore target(fresh.path / "presets");
        library::Importer importer(target, numbered(30), APP);
        for (int i = 0; i < 10; ++i) ASSERT_FALSE(importer.step(target, 1));
        syncs = {};
        if (fails) fail("fs", 1);
        importer.stop(target);
        EXPECT_TRUE(importer.done());
        EXPECT_EQ(syncs.runs(), "wait\u00D710 fs");
        EXPECT_EQ(importer.result().summary(),
                  fails ? "Couldn't import: " + ps::files::os_error(EIO) + " (10 not imported)"
                        : "Imported 10 presets");
        EXPECT_EQ(stored(target), fails ? 0u : 10u);
    }
}

// A batch's sync runs on a thread of the store's own: while it is held
// there, a step only looks at it and the import is not done; the count, or
// the failure with its reason and the batch's presets taken away, comes
// once the sync has returned, whether the steps find it so or a stop waits
// for it. A store told to sync in the call does so on the caller's thread.
TEST_F(Durability, AnImportsSyncRunsAwayFromTheMainThread) {
    using Sync = ps::DirStore::BatchSync;
    const std::string io = ps::files::os_error(EIO);
    const struct {
        const char* what;
        Sync run;
        bool fails, stopped;
    } cases[] = {
        {"on a thread", Sync::Thread, false, false},
        {"on a thread, failing", Sync::Thread, true, false},
        {"on a thread, stopped while it runs", Sync::Thread, false, true},
        {"on a thread, failing, stopped while it runs", Sync::Thread, true, true},
        {"in the call", Sync::Here, false, false},
        {"in the call, failing", Sync::Here, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir fresh("ql-durability-thread");
        ps::DirStore target(fresh.path / "presets", c.run);
        library::Importer importer(target, numbered(50, "Keys"), APP);
        syncs = {};
        if (c.fails) fail("fs", 1);
        const bool away = c.run == Sync::Thread;
        if (away) gate.close();
        // Open again before the store goes, whatever the case's end: the
        // store's end waits for its sync.
        const struct Opens {
            ~Opens() { gate.open(); }
        } opens;
        std::size_t steps = 0;
        while (!importer.done() && !importer.waiting_on_disk()) {
            importer.step(target, 1);
            ASSERT_LT(++steps, 1000u);
        }
        if (away) {
            ASSERT_TRUE(importer.waiting_on_disk()) << "the sync ran in the step";
            gate.wait_entered();
            EXPECT_NE(gate.thread, std::this_thread::get_id());
            for (int i = 0; i < 3; ++i) EXPECT_FALSE(importer.step(target, 1));
            EXPECT_TRUE(importer.waiting_on_disk());
            EXPECT_FALSE(importer.done());
            EXPECT_EQ(syncs.runs(), "wait\u00D750") << "the sync is held before it is logged";
            gate.open();
            if (c.stopped) {
                importer.stop(target);
            } else {
                for (steps = 0; !importer.step(target, 1); ++steps) {
                    ASSERT_LT(steps, 100000000u) << "the sync never ends";
                    std::this_thread::yield();
                }
            }
        } else {
            EXPECT_EQ(gate.thread, std::this_thread::get_id());
        }
        EXPECT_TRUE(importer.done());
        EXPECT_FALSE(importer.waiting_on_disk());
        EXPECT_EQ(syncs.runs(), "wait\u00D750 fs");
        EXPECT_EQ(importer.result().summary(),
                  c.fails ? "Couldn't import: " + io + " (50 not imported)" : "Imported 50 presets");
        EXPECT_EQ(stored(target), c.fails ? 0u : 50u);
        for (const std::string& e : entries(fresh.path / "presets")) EXPECT_FALSE(e.ends_with(".tmp")) << e;
    }
}

}  // namespace
