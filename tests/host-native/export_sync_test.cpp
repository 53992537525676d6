// An exported file is told written only once it and its folder are on the
// disk. This binary's fsync logs what it is asked to sync ("file" or "dir")
// and can be made to fail for one of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host-native/native_io.hpp"
#include "presets/files.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
namespace hn = loomwright_host_native;

namespace {

std::vector<std::string> synced;
std::string fail_kind;  // the first fsync of this kind fails with EIO

}  // namespace

extern "C" int fsync(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::error_code ec;
    const std::string kind = fs::is_directory(fs::read_symlink(link, ec), ec) ? "dir" : "file";
    synced.push_back(kind);
    if (kind == fail_kind) {
        fail_kind.clear();
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// The file's text and the folder's entry reach the disk before the export
// is done; a sync that fails is the export's failure, with its reason.
// Over a file, its mode and owner stay, also for the longest file name.
TEST(ExportSync, AnExportIsDoneOnlyOnceTheFileAndItsFolderAreOnTheDisk) {
    const std::string io = loomwright_presets::files::os_error(EIO);
    const std::string longest = std::string(248, 'x') + ".preset";
    const struct {
        const char* what;
        std::string name, fail;
        std::string said, text;  // the file's text after
    } cases[] = {
        {"over a file", "Pad.preset", "", "(ok)", "new"},
        {"over the longest file name", longest, "", "(ok)", "new"},
        {"the file's sync fails", "Pad.preset", "file", "\u201CPad.preset\u201D: " + io, "old"},
        {"the folder's sync fails", "Pad.preset", "dir", "\u201CPad.preset\u201D: " + io, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir dir("ql-export-sync");
        const fs::path target = dir.path / c.name;
        std::ofstream(target) << "old";
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        }
        synced.clear();
        fail_kind = c.fail;
        const auto written = hn::write_export(target, "new");
        EXPECT_EQ(written ? std::string("(ok)") : written.error(), c.said);
        const std::vector<std::string> expected_syncs =
            c.fail == "file" ? std::vector<std::string>{"file"} : std::vector<std::string>{"file", "dir"};
        EXPECT_EQ(synced, expected_syncs);
        EXPECT_EQ(slurp(target), c.text);
        EXPECT_EQ(entries(dir.path), 1u) << "no temporary file left";
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
        }
    }
}

}  // namespace
