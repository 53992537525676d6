// Writes to the user preset folder that the disk or the folder refuses: a
// file system that fills up, one that is read-only, a folder the user may
// not write to, a file that cannot grow. Each case runs in a child process
// of its own, which may take a mount namespace of its own for a small tmpfs
// (the case is skipped where the system allows none), or a limit or a user
// of its own; it reports what it found as "key=value" lines.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "model/preset.hpp"
#include "presets/dir_store.hpp"
#include "presets/files.hpp"
#include "presets/library.hpp"
#include "presets/store_helpers.hpp"
#include "support/child.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
namespace ps = loomwright_presets;
namespace library = ps::library;
using store_helpers::error_of;
using store_helpers::in;
using store_helpers::top;

namespace {

using test_support::Found;
using test_support::in_child;
using test_support::SKIP;
using test_support::small_tmpfs;

const std::optional<loomwright_model::AppVersion> APP = loomwright_model::AppVersion{"Quorlander", "0.1.7"};

// A preset text as the editor writes it, padded to about `size` bytes.
std::string preset_text(const std::string& name, std::size_t size = 0) {
    std::string text =
        "# loomwright preset\nformat = 1\nproduct = Quorlander\nversion = 0.1.7\nname = " + name + "\n";
    if (text.size() < size) text += "comment = " + std::string(size - text.size(), 'x') + "\n";
    return text + "p0 = 0.5  # Volume\n";
}

// Presets "Bank 000" on, `per_folder` in each of the folders.
ps::Library banks(std::size_t count, std::size_t per_folder, std::size_t size,
                  const std::optional<std::string>& only_folder = std::nullopt) {
    ps::Library out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = "Bank " + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
        const std::string folder = only_folder ? *only_folder : "F" + std::to_string(i / per_folder + 1);
        out.presets.emplace_back(in(folder, name), preset_text(name, size));
    }
    return out;
}

// What lies in the store's folder: temporary files, preset files, and how
// many of those hold exactly the text the library gave them.
void survey(const fs::path& root, const ps::Library& lib, std::map<std::string, std::string>& report) {
    std::map<std::string, std::string> expected;
    for (const auto& [path, text] : lib.presets)
        expected[(root / *path.folder / (path.name + ".preset")).string()] = text;
    std::size_t temps = 0, presets = 0, whole = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".tmp")) ++temps;
        if (!name.ends_with(".preset") || !entry.is_regular_file()) continue;
        ++presets;
        const auto text = ps::files::read_at_most(entry.path(), ps::DirStore::READ_LIMIT);
        const auto it = expected.find(entry.path().string());
        if (text && it != expected.end() && *text == it->second) ++whole;
    }
    report["temps"] = std::to_string(temps);
    report["presets"] = std::to_string(presets);
    report["whole"] = std::to_string(whole);
}

}  // namespace

// An import onto a disk that fills: the presets written before stay whole,
// the import stops at the first preset that no longer fits instead of
// trying every one after it, its summary says so, no temporary file stays,
// and the preset that was there before is untouched.
TEST(FullDisk, AnImportStopsAtTheFirstPresetThatNoLongerFitsAndLeavesNothingBehind) {
    test_support::TempDir base("ql-full-disk");
    Found found = in_child([&](std::map<std::string, std::string>& report) {
        if (!small_tmpfs(base.path, "256k", report)) return SKIP;
        ps::DirStore store(base.path / "presets");
        const std::string kept = preset_text("Keep", 700);
        if (!store.write(top("Keep"), kept)) return 3;
        const ps::Library lib = banks(300, 100, 700);  // one page of the tmpfs each: about 60 fit
        const ps::LibraryImport result = library::import_library(store, lib, APP);
        report["summary"] = result.summary();
        report["imported"] = std::to_string(result.imported);
        report["save"] = error_of(store.write(top("One more"), kept));
        // A name as long as a file name may be: its own reason too.
        report["long"] = error_of(store.write(top(std::string(248, 'L')), kept));
        report["keep"] = store.read(top("Keep")) == kept ? "whole" : "changed";
        survey(store.root_path(), lib, report);
        report["keep_listed"] =
            store.tree().front().presets == std::vector<std::string>{"Keep"} ? "yes" : "no";
        return 0;
    });
    SKIP_OR_ASSERT_RAN(found);
    auto report = found.report;
    const std::size_t imported = std::stoul(report["imported"]);
    EXPECT_GT(imported, 10u);
    EXPECT_LT(imported, 300u);
    EXPECT_EQ(report["summary"], "Imported " + std::to_string(imported) +
                                     " presets, then stopped: the disk is full (" +
                                     std::to_string(300 - imported) + " not imported)");
    EXPECT_EQ(report["save"], "Couldn't save: \u201COne more\u201D: the disk is full");
    EXPECT_EQ(report["long"], "Couldn't save: \u201C" + std::string(42, 'L') + "\u2026" +
                                  std::string(21, 'L') + "\u201D: the disk is full");
    EXPECT_EQ(report["temps"], "0");
    EXPECT_EQ(report["presets"], std::to_string(imported + 1));
    EXPECT_EQ(report["whole"], std::to_string(imported)) << "every imported preset is whole";
    EXPECT_EQ(report["keep"], "whole");
    EXPECT_EQ(report["keep_listed"], "yes");
}

// On a read-only disk a save names the preset and the folder, and an import
// stops at its first preset, whether its folder exists or would be made.
TEST(ReadOnlyDisk, ASaveNamesThePresetAndItsFolderAndAnImportStopsAtOnce) {
    test_support::TempDir base("ql-read-only-disk");
    Found found = in_child([&](std::map<std::string, std::string>& report) {
        if (!small_tmpfs(base.path, "256k", report)) return SKIP;
        ps::DirStore store(base.path / "presets");
        if (!store.write(top("Keep"), preset_text("Keep")) || !store.add_folder("Pads")) return 3;
        if (::mount(nullptr, base.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            report["why"] = std::string("no read-only remount: ") + std::strerror(errno);
            return SKIP;
        }
        report["save_top"] = error_of(store.write(top("RO Test"), preset_text("RO Test")));
        report["save_pads"] = error_of(store.write(in("Pads", "RO Test"), preset_text("RO Test")));
        report["import_pads"] = library::import_library(store, banks(5, 5, 0, "Pads"), APP).summary();
        report["import_new"] = library::import_library(store, banks(5, 5, 0, "New"), APP).summary();
        report["keep"] = store.read(top("Keep")) == preset_text("Keep") ? "whole" : "changed";
        return 0;
    });
    SKIP_OR_ASSERT_RAN(found);
    auto report = found.report;
    EXPECT_EQ(
        report["save_top"],
        "Couldn't save: \u201CRO Test\u201D: the folder \u201CUncategorised\u201D is on a read-only disk");
    EXPECT_EQ(report["save_pads"],
              "Couldn't save: \u201CRO Test\u201D: the folder \u201CPads\u201D is on a read-only disk");
    EXPECT_EQ(report["import_pads"],
              "Couldn't import: the folder \u201CPads\u201D is on a read-only disk (5 not imported)");
    EXPECT_EQ(
        report["import_new"],
        "Couldn't import: the folder \u201CUncategorised\u201D is on a read-only disk (5 not imported)");
    EXPECT_EQ(report["keep"], "whole");
}

// Folders the user may not write to: the messages name the preset and the
// folder, never a temporary file. Root may write anywhere, so as root the
// child takes the identity of "nobody" first.
TEST(ReadOnlyFolder, ASaveNamesThePresetAndItsFolderAndAnImportStopsAtOnce) {
    test_support::TempDir base("ql-read-only-folder");
    const fs::path root = base.path / "presets";
    ps::DirStore setup(root);
    ASSERT_TRUE(setup.write(top("Keep"), preset_text("Keep")));
    ASSERT_TRUE(setup.add_folder("Pads"));
    fs::permissions(base.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(root, read_only);
    fs::permissions(root / "Pads", read_only);
    Found found = in_child([&](std::map<std::string, std::string>& report) {
        if (!test_support::leave_root(report)) return SKIP;
        ps::DirStore store(root);
        report["save_top"] = error_of(store.write(top("RO Test"), preset_text("RO Test")));
        report["save_pads"] = error_of(store.write(in("Pads", "RO Test"), preset_text("RO Test")));
        report["import_pads"] = library::import_library(store, banks(3, 3, 0, "Pads"), APP).summary();
        report["keep"] = store.read(top("Keep")) == preset_text("Keep") ? "whole" : "changed";
        return 0;
    });
    fs::permissions(root, fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(root / "Pads", fs::perms::owner_write, fs::perm_options::add);
    SKIP_OR_ASSERT_RAN(found);
    auto report = found.report;
    EXPECT_EQ(report["save_top"],
              "Couldn't save: \u201CRO Test\u201D: the folder \u201CUncategorised\u201D is read-only");
    EXPECT_EQ(report["save_pads"],
              "Couldn't save: \u201CRO Test\u201D: the folder \u201CPads\u201D is read-only");
    EXPECT_EQ(report["import_pads"],
              "Couldn't import: the folder \u201CPads\u201D is read-only (3 not imported)");
    EXPECT_EQ(report["keep"], "whole");
    EXPECT_EQ(setup.tree(), (std::vector<ps::Folder>{{std::nullopt, {"Keep"}}, {"Pads", {}}}));
}

// A file that cannot grow past a few bytes: the write fails part-way, after
// its temporary file was made; that file goes, and the preset it was to
// replace keeps its text. Runs everywhere (a limit of the child's own).
TEST(WriteFailure, AWriteThatFailsPartWayTakesItsTemporaryFileAway) {
    test_support::TempDir base("ql-write-failure");
    const fs::path root = base.path / "presets";
    Found found = in_child([&](std::map<std::string, std::string>& report) {
        ps::DirStore store(root);
        if (!store.write(in("Keys", "Big"), "old")) return 3;
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        report["save"] = error_of(store.write(in("Keys", "Big"), std::string(1000, 'x')));
        const ps::BatchStatus batch = store.write_in_batch(in("Keys", "Bigger"), std::string(1000, 'x'));
        report["batch"] =
            batch ? "(ok)" : batch.error().reason + (batch.error().standing ? " (standing)" : "");
        store.end_batch();
        report["big"] = store.read(in("Keys", "Big")).value_or("(gone)");
        return 0;
    });
    ASSERT_EQ(found.status, 0) << found.text;
    auto report = found.report;
    EXPECT_EQ(report["save"],
              "Couldn't save: \u201C"
              "Big\u201D: " +
                  ps::files::os_error(EFBIG));
    EXPECT_EQ(report["batch"], ps::files::os_error(EFBIG));
    EXPECT_EQ(report["big"], "old");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root / "Keys"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Big.preset"});
}

// A home folder the user may not write to: the preset folder cannot be
// made, and a save says exactly that (not that a folder inside it is
// read-only), naming the folder it would be made in.
TEST(ReadOnlyHome, ASaveSaysThePresetFolderCannotBeMade) {
    test_support::TempDir base("ql-read-only-home");
    const fs::path home = base.path / "home";
    fs::create_directories(home);
    fs::permissions(base.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    Found found = in_child([&](std::map<std::string, std::string>& report) {
        if (!test_support::leave_root(report)) return SKIP;
        ps::DirStore store(home / ".local" / "share" / "Quorlander" / "presets");
        report["save"] = error_of(store.write(top("Env Test"), preset_text("Env Test")));
        report["folder"] = error_of(store.write(in("Pads", "Env Test"), preset_text("Env Test")));
        return 0;
    });
    fs::permissions(home, fs::perms::owner_write, fs::perm_options::add);
    SKIP_OR_ASSERT_RAN(found);
    EXPECT_EQ(found.report["save"],
              "Couldn't save: \u201C"
              "Env Test\u201D: the preset folder can't be made: the folder \u201Chome\u201D is read-only");
    EXPECT_EQ(found.report["folder"], found.report["save"]);
    EXPECT_FALSE(fs::exists(home / ".local"));
}

// A folder of the store that is another file system (a disk mounted
// there): a move into it copies the preset, makes the copy durable and only
// then removes the original, a link moving as a link to the same file. A
// disk too small for the copy refuses the move and loses nothing: the
// original is whole and nothing half-written is left on either side.
TEST(OtherDisk, AMoveOntoAnotherFileSystemCopiesThenRemovesAndAFailureLosesNothing) {
    test_support::TempDir base("ql-other-disk");
    const fs::path root = base.path / "presets";
    Found found = in_child([&](std::map<std::string, std::string>& report) {
        ps::DirStore store(root);
        if (!store.write(top("Pad"), preset_text("Pad")) || !store.add_folder("Other") ||
            !store.add_folder("Tiny") || !store.write(top("Wide"), preset_text("Wide", 40000)))
            return 3;
        if (!small_tmpfs(root / "Other", "256k", report)) return SKIP;
        if (::mount("tmpfs", (root / "Tiny").c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8k") != 0) {
            report["why"] = std::string("no second tmpfs: ") + std::strerror(errno);
            return SKIP;
        }
        std::ofstream(base.path / "kept.preset") << preset_text("Kept");
        fs::create_symlink(base.path / "kept.preset", root / "Linked.preset");

        report["move"] = error_of(store.move_to(top("Pad"), std::string_view("Other")));
        report["moved"] = store.read(in("Other", "Pad")) == preset_text("Pad") ? "whole" : "not whole";
        report["source_left"] = fs::exists(root / "Pad.preset") ? "yes" : "no";
        report["link"] = error_of(store.move_to(top("Linked"), std::string_view("Other")));
        report["link_kept"] = fs::is_symlink(root / "Other" / "Linked.preset") ? "yes" : "no";
        report["link_reads"] = store.read(in("Other", "Linked")) == preset_text("Kept") ? "yes" : "no";
        report["back"] = error_of(store.move_to(in("Other", "Pad"), std::nullopt));

        report["full"] = error_of(store.move_to(top("Wide"), std::string_view("Tiny")));
        report["wide"] = store.read(top("Wide")) == preset_text("Wide", 40000) ? "whole" : "changed";
        std::string left;
        for (const auto& dir : {root / "Other", root / "Tiny"})
            for (const auto& entry : fs::directory_iterator(dir))
                left += entry.path().filename().string() + " ";
        report["left"] = left;
        return 0;
    });
    SKIP_OR_ASSERT_RAN(found);
    auto report = found.report;
    EXPECT_EQ(report["move"], "(ok)");
    EXPECT_EQ(report["moved"], "whole");
    EXPECT_EQ(report["source_left"], "no");
    EXPECT_EQ(report["link"], "(ok)");
    EXPECT_EQ(report["link_kept"], "yes");
    EXPECT_EQ(report["link_reads"], "yes");
    EXPECT_EQ(report["back"], "(ok)") << "and back onto the first disk";
    EXPECT_EQ(report["full"], "\u201CTiny/Wide\u201D: the disk is full") << "named where it did not fit";
    EXPECT_EQ(report["wide"], "whole");
    EXPECT_EQ(report["left"], "Linked.preset ") << "no copy or temporary file on either disk";
}
