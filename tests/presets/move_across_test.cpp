// A move into a folder on another file system, where the system refuses to
// rename across (EXDEV), on any machine: this binary's own renameat2 says
// EXDEV for moves into a folder named "Other", and a step of the copy can
// be made to fail (the file's or the folder's sync, the removal of the
// original). The copy must land whole, and a failure at any step must lose
// nothing and leave nothing half-written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "presets/dir_store.hpp"
#include "presets/files.hpp"
#include "presets/store_helpers.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
namespace ps = loomwright_presets;
using store_helpers::error_of;
using store_helpers::in;
using store_helpers::top;

namespace {

// What the fakes do; all off between tests.
struct Fakes {
    bool cross = false;               // renames into ".../Other/..." fail with EXDEV
    int fail_fsync = 0;               // the n-th fsync from now fails with EIO (0: none)
    std::string fail_unlink;          // unlinking this path fails with EACCES
    std::vector<std::string> synced;  // "file" or "dir", per fsync
};
Fakes fakes;

bool into_other(const char* path) { return std::string(path).find("/Other/") != std::string::npos; }

}  // namespace

// The system calls of the store, as the test arranges them.
extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                         unsigned int flags) {
    if (fakes.cross && (into_other(newpath) != into_other(oldpath))) {
        errno = EXDEV;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
}

extern "C" int rename(const char* oldpath, const char* newpath) {
    return renameat2(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0);
}

extern "C" int fsync(int fd) {
    char link[64];
    char where[4096] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, where, sizeof where - 1);
    fakes.synced.push_back(
        n > 0 && fs::is_directory(std::string(where, static_cast<std::size_t>(n))) ? "dir" : "file");
    if (fakes.fail_fsync > 0 && --fakes.fail_fsync == 0) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int unlink(const char* path) {
    if (!fakes.fail_unlink.empty() && fakes.fail_unlink == path) {
        errno = EACCES;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct OtherDisk : ::testing::Test {
    test_support::TempDir dir{"ql-move-across"};
    fs::path root = dir.path / "presets";
    ps::DirStore store{root};

    void SetUp() override {
        ASSERT_TRUE(store.write(top("Pad"), "pad text\n"));
        ASSERT_TRUE(store.add_folder("Other"));
        fs::permissions(root / "Pad.preset", fs::perms::owner_read | fs::perms::owner_write);
        fakes = {};
        fakes.cross = true;
    }
    void TearDown() override { fakes = {}; }

    // Every entry of the two folders, by name.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const fs::path& d : {root, root / "Other"})
            for (const auto& e : fs::directory_iterator(d))
                if (e.path().filename() != "Other") out.push_back(e.path().lexically_relative(root).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(OtherDisk, AMoveCopiesSyncsTheFileAndItsFolderThenRemovesTheOriginal) {
    ASSERT_EQ(error_of(store.rename(top("Pad"), "Pad 2")), "(ok)") << "a rename within a disk is a rename";
    fakes.synced.clear();
    ASSERT_EQ(error_of(store.move_to(top("Pad 2"), std::string_view("Other"))), "(ok)");
    EXPECT_EQ(entries(), std::vector<std::string>{"Other/Pad 2.preset"});
    EXPECT_EQ(slurp(root / "Other" / "Pad 2.preset"), "pad text\n");
    EXPECT_EQ(fs::status(root / "Other" / "Pad 2.preset").permissions(),
              fs::perms::owner_read | fs::perms::owner_write)
        << "the copy keeps the original's permissions";
    // The copy's data, then its folder, then the folder it left.
    EXPECT_EQ(fakes.synced, (std::vector<std::string>{"file", "dir", "dir"}));
    EXPECT_EQ(store.tree(), (std::vector<ps::Folder>{{std::nullopt, {}}, {"Other", {"Pad 2"}}}));

    // Back again, and a preset of that name already there is never replaced.
    ASSERT_TRUE(store.write(top("Pad 2"), "another\n"));
    EXPECT_EQ(error_of(store.move_to(in("Other", "Pad 2"), std::nullopt)),
              "a preset called \"Pad 2\" already exists");
    EXPECT_EQ(slurp(root / "Pad 2.preset"), "another\n");
    EXPECT_EQ(slurp(root / "Other" / "Pad 2.preset"), "pad text\n");
}

// A failure at each step after the copy was begun: the original stays,
// whole, and no copy or temporary file is left.
TEST_F(OtherDisk, AFailureHalfwayLosesNothingAndLeavesNoHalfWrittenFile) {
    // A failure where the copy goes names the preset there; one where it
    // comes from, the file it comes from.
    const struct {
        const char* step;
        int fail_fsync;
        bool fail_unlink;
        std::string message;
    } cases[] = {
        {"the copy's data reaching the disk", 1, false, "\u201COther/Pad\u201D: " + ps::files::os_error(EIO)},
        {"the copy's folder reaching the disk", 2, false,
         "\u201COther/Pad\u201D: " + ps::files::os_error(EIO)},
        {"the original's removal", 0, true, "\u201CPad.preset\u201D: " + ps::files::os_error(EACCES)},
    };
    for (const auto& c : cases) {
        fakes.fail_fsync = c.fail_fsync;
        fakes.fail_unlink = c.fail_unlink ? (root / "Pad.preset").string() : "";
        EXPECT_EQ(error_of(store.move_to(top("Pad"), std::string_view("Other"))), c.message) << c.step;
        EXPECT_EQ(entries(), std::vector<std::string>{"Pad.preset"}) << c.step;
        EXPECT_EQ(slurp(root / "Pad.preset"), "pad text\n") << c.step;
        fakes.fail_unlink.clear();
    }
    EXPECT_EQ(store.tree(), (std::vector<ps::Folder>{{std::nullopt, {"Pad"}}, {"Other", {}}}));
}

// A preset that is a link moves as a link to the same file: absolute words
// stay as they are, relative ones are made relative to the new folder (a
// synced tree of links keeps working wherever it is put).
TEST_F(OtherDisk, ALinkMovedAcrossSaysWhatReachesTheSameFileFromItsNewFolder) {
    { std::ofstream(dir.path / "kept.preset") << "kept\n"; }
    const struct {
        const char* name;
        fs::path words, moved;
    } cases[] = {
        {"Relative", "../kept.preset", "../../kept.preset"},
        {"Absolute", dir.path / "kept.preset", dir.path / "kept.preset"},
        {"Beside", "Pad.preset", "../Pad.preset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_symlink(c.words, root / (std::string(c.name) + ".preset"));
        const auto before = store.read(top(c.name));
        ASSERT_EQ(error_of(store.move_to(top(c.name), std::string_view("Other"))), "(ok)");
        const fs::path moved = root / "Other" / (std::string(c.name) + ".preset");
        ASSERT_TRUE(fs::is_symlink(moved));
        EXPECT_EQ(fs::read_symlink(moved), c.moved);
        EXPECT_EQ(store.read(in("Other", c.name)), before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / (std::string(c.name) + ".preset"))));
    }
    EXPECT_EQ(store.read(in("Other", "Relative")), "kept\n");
}

// A preset larger than the store reads is not copied: refused by its size.
TEST_F(OtherDisk, APresetTooLargeToReadIsNotMoved) {
    ASSERT_EQ(::truncate((root / "Pad.preset").c_str(), 32 << 20), 0);
    EXPECT_EQ(error_of(store.move_to(top("Pad"), std::string_view("Other"))),
              "\u201CPad.preset\u201D: it is larger than 1 MiB");
    EXPECT_EQ(entries(), std::vector<std::string>{"Pad.preset"});
}

}  // namespace
