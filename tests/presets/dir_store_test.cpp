#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>

#include "presets/dir_store.hpp"
#include "presets/files.hpp"
#include "presets/store_helpers.hpp"
#include "support/special_files.hpp"

namespace fs = std::filesystem;
namespace ps = loomwright_presets;
using ps::PresetPath;
using store_helpers::error_of;
using store_helpers::in;
using store_helpers::top;

namespace {

// Sets or clears an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void put(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The temporary files in a directory: hidden, ending ".tmp".
std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') && name.ends_with(".tmp")) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A fresh data directory per test, used as XDG_DATA_HOME.
class DirStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "ql-presets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        base_ = tmpl;
        data_ = base_ / "data";
        outside_ = base_ / "outside";
        fs::create_directories(outside_);
        xdg_.emplace("XDG_DATA_HOME", data_.c_str());
        auto found = ps::DirStore::default_for("Orvane Labs", "Quorlander");
        ASSERT_TRUE(found);
        store_.emplace(std::move(*found));
        root_ = data_ / "Quorlander" / "presets";
    }
    void TearDown() override {
        xdg_.reset();
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    ps::DirStore& store() { return *store_; }

    fs::path base_, data_, outside_, root_;
    std::optional<EnvVar> xdg_;
    std::optional<ps::DirStore> store_;
};

TEST_F(DirStoreTest, RootFromEnvironment) {
    EXPECT_EQ(store().root_path(), root_);
    const struct {
        const char* xdg;
        const char* home;
        const char* root;  // nullptr: no store
    } cases[] = {
        {"/x/data", "/home/u", "/x/data/Quorlander/presets"},
        {"relative", "/home/u", "/home/u/.local/share/Quorlander/presets"},
        {"", "/home/u", "/home/u/.local/share/Quorlander/presets"},
        {nullptr, "/home/u", "/home/u/.local/share/Quorlander/presets"},
        {nullptr, nullptr, nullptr},
        {"", "", nullptr},
        {nullptr, "home/u", nullptr},
        {"relative", "", nullptr},
    };
    for (const auto& c : cases) {
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        const auto found = ps::DirStore::default_for("Orvane Labs", "Quorlander");
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
        ASSERT_EQ(found.has_value(), c.root != nullptr);
        if (found) {
            EXPECT_EQ(found->root_path(), fs::path(c.root));
        }
    }
}

TEST_F(DirStoreTest, ListingBeforeAnythingWasSaved) {
    EXPECT_EQ(store().tree(), (std::vector<ps::Folder>{{std::nullopt, {}}}));
    EXPECT_FALSE(store().read(top("Pad")));
    EXPECT_FALSE(store().exists(top("Pad")));
    EXPECT_FALSE(fs::exists(root_));
}

TEST_F(DirStoreTest, SaveListReplaceAndDelete) {
    ASSERT_TRUE(store().write(top(" Pad "), "pad 1\n"));
    EXPECT_EQ(slurp(root_ / "Pad.preset"), "pad 1\n");
    ASSERT_TRUE(store().write(top("Pad"), "pad 2\n"));
    EXPECT_EQ(store().read(top("Pad")), "pad 2\n");
    ASSERT_TRUE(store().write(in("Keys", "EP"), "ep\n"));  // makes the folder
    EXPECT_TRUE(fs::is_directory(root_ / "Keys"));
    ASSERT_TRUE(store().write(top("bass"), "b"));
    ASSERT_TRUE(store().add_folder("Arp"));
    const std::vector<ps::Folder> expect = {{std::nullopt, {"bass", "Pad"}}, {"Arp", {}}, {"Keys", {"EP"}}};
    EXPECT_EQ(store().tree(), expect);
    // No temporary file is left after a good write.
    EXPECT_EQ(temporaries(root_), std::vector<std::string>{});
    EXPECT_EQ(temporaries(root_ / "Keys"), std::vector<std::string>{});

    ASSERT_TRUE(store().remove(in("Keys", "EP")));
    EXPECT_FALSE(fs::exists(root_ / "Keys" / "EP.preset"));
    EXPECT_EQ(error_of(store().remove(in("Keys", "EP"))), "no preset \"Keys/EP\"");
    EXPECT_EQ(error_of(store().remove(top("a:b"))),
              "\"a:b\" can't be a preset name (no / \\ : or leading dot)");
    EXPECT_EQ(error_of(store().write(in("uncategorised", "X"), "x")),
              "\"uncategorised\" is the root's name; choose another");
}

TEST_F(DirStoreTest, ReadRefusesBadNamesAndBadFiles) {
    ASSERT_TRUE(store().write(top("Pad"), "pad"));
    put(root_ / "Latin1.preset", "caf\xE9");
    ::mkfifo((root_ / "Pipe.preset").c_str(), 0600);
    EXPECT_FALSE(store().read(top("Latin1")));  // not UTF-8
    EXPECT_FALSE(store().read(top("Pipe")));    // never blocks on a FIFO
    EXPECT_FALSE(store().read(top(".Pad")));
    EXPECT_FALSE(store().exists(top("a/Pad")));
    EXPECT_EQ(store().read(top("  Pad")), "pad");  // trimmed like every other operation
}

TEST_F(DirStoreTest, ListingShowsOnlyNamesThatAddressTheirFile) {
    ASSERT_TRUE(store().write(top("Pad"), "pad"));
    ASSERT_TRUE(store().add_folder("Keys"));
    put(root_ / "Loud.PRESET", "x");
    put(root_ / ".Hidden.preset", "x");
    put(root_ / ".Pad.preset.tmp", "x");
    put(root_ / " Pad.preset", "x");  // would address Pad.preset once trimmed
    put(root_ / "a:b.preset", "x");
    put(root_ / "notes.txt", "x");
    put(root_ / "bad\xFFname.preset", "x");
    fs::create_directory(root_ / ".git");
    fs::create_directory(root_ / " Keys");
    fs::create_directory(root_ / "UNCATEGORISED");
    fs::create_directory(root_ / "x:y");
    fs::create_directory(root_ / "Keys" / "Deeper");
    fs::create_symlink(root_ / "Pad.preset", root_ / "Linked.preset");
    fs::create_symlink(outside_, root_ / "LinkedDir");
    const std::vector<ps::Folder> expect = {{std::nullopt, {"Linked", "Pad"}}, {"Keys", {}}};
    EXPECT_EQ(store().tree(), expect);
}

TEST_F(DirStoreTest, CrashBetweenTempWriteAndRenameKeepsOldPreset) {
    ASSERT_TRUE(store().write(in("Keys", "EP"), "old text\n"));
    // A crash after the temporary file was written, before the rename.
    put(root_ / "Keys" / ".EP.preset.tmp", "new te");
    EXPECT_EQ(store().read(in("Keys", "EP")), "old text\n");
    EXPECT_EQ(store().tree()[1], (ps::Folder{"Keys", {"EP"}}));
    // The next save lands whole beside it; a leftover this young may be
    // another writer's save in progress, so it waits for the sweep of old ones.
    ASSERT_TRUE(store().write(in("Keys", "EP"), "new text\n"));
    EXPECT_EQ(store().read(in("Keys", "EP")), "new text\n");
    EXPECT_EQ(slurp(root_ / "Keys" / ".EP.preset.tmp"), "new te");
    EXPECT_EQ(store().tree()[1], (ps::Folder{"Keys", {"EP"}}));
}

// Whatever lies where a temporary file might go (a link out of the folder,
// a directory, a file of another writer under the name that writers once
// shared) neither blocks a save nor is followed, replaced or removed: each
// save writes a file of its own, made afresh.
TEST_F(DirStoreTest, WhatLiesAtATemporaryNameNeitherBlocksASaveNorIsTouched) {
    const fs::path victim = outside_ / "victim.txt";
    put(victim, "precious");
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::function<bool(const fs::path&)> kept;
    } cases[] = {
        {"a link out of the folder", [&](const fs::path& p) { fs::create_symlink(victim, p); },
         [&](const fs::path& p) { return fs::is_symlink(p) && slurp(victim) == "precious"; }},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); },
         [](const fs::path& p) { return fs::is_directory(fs::symlink_status(p)); }},
        {"another writer's file", [](const fs::path& p) { put(p, "theirs"); },
         [](const fs::path& p) { return slurp(p) == "theirs"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(store().write(top("Pad"), "old"));
        const fs::path shared = root_ / ".Pad.preset.tmp";
        c.make(shared);
        EXPECT_EQ(error_of(store().write(top("Pad"), "new")), "(ok)");
        EXPECT_EQ(store().read(top("Pad")), "new");
        EXPECT_FALSE(fs::is_symlink(root_ / "Pad.preset"));
        EXPECT_TRUE(c.kept(shared));
        EXPECT_EQ(temporaries(root_), std::vector<std::string>{".Pad.preset.tmp"})
            << "nothing of the save's own";
        fs::remove(shared);
    }
}

TEST_F(DirStoreTest, AMoveIntoPlaceThatFailsTakesItsTemporaryFileAway) {
    // A directory where the preset's file belongs: the text is written, the
    // rename onto the directory fails.
    fs::create_directories(root_ / "Keys" / "EP.preset");
    put(root_ / "Keys" / "EP.preset" / "inside", "kept");
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        if (batch) {
            const auto written = store().write_in_batch(in("Keys", "EP"), "ep");
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error(), (ps::BatchFailure{ps::files::os_error(EISDIR), false}));
            store().end_batch();
        } else {
            EXPECT_EQ(error_of(store().write(in("Keys", "EP"), "ep")),
                      "Couldn't save: \u201CEP\u201D: " + ps::files::os_error(EISDIR));
        }
        EXPECT_EQ(temporaries(root_ / "Keys"), std::vector<std::string>{});
        EXPECT_EQ(slurp(root_ / "Keys" / "EP.preset" / "inside"), "kept");
    }
}

// A temporary file of the store's form that a crash left goes with the next
// write into its folder, once it is old enough not to be another
// instance's write in progress; nothing else is touched.
TEST_F(DirStoreTest, TemporaryFilesLeftByACrashGoWithTheNextWriteIntoTheirFolder) {
    ASSERT_TRUE(store().add_folder("Keys"));
    const fs::path keys = root_ / "Keys";
    const auto day_old = [](const fs::path& p) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 86400, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
    };
    const struct {
        const char* name;
        bool old;
        bool goes;
    } entries[] = {
        {".Crashed.preset.tmp", true, true},
        {".Two words.preset.tmp", true, true},
        {".In progress.preset.tmp", false, false},  // another instance may be writing it
        {"Crashed.preset.tmp", true, false},        // not hidden: not the store's form
        {".notes.tmp", true, false},
        {".Crashed.preset.tmp.bak", true, false},
        {".a:b.preset.tmp", true, false},  // no name the store writes
        // Each write's own: its name, 16 hex digits.
        {".Crashed.preset.0123456789abcdef.tmp", true, true},
        {".Young.preset.0123456789abcdef.tmp", false, false},
        {".notes.0123456789abcdef.tmp", true, false},           // not a preset's
        {".Crashed.preset.0123456789ABCDEF.tmp", true, false},  // not the store's digits
        {".Crashed.preset.0123456789abcde.tmp", true, false},   // 15 of them
        {".a:b.preset.0123456789abcdef.tmp", true, false},
    };
    for (const auto& e : entries) {
        put(keys / e.name, "x");
        if (e.old) day_old(keys / e.name);
    }
    // A preset of the longest file name a folder holds: its temporary file's
    // name part is cut to fit, after a whole character.
    std::string longest(232, 'L');
    for (int i = 0; i < 8; ++i) longest += "\xC3\xA9";  // 248 bytes, an é across the cut
    const std::string cut = ps::files::temp_name(longest + ".preset", 0x1234);
    ASSERT_EQ(cut.size(), 254u) << "232 bytes of name: the é across byte 233 is left out whole";
    put(keys / cut, "x");
    day_old(keys / cut);
    fs::create_directory(keys / ".Dir.preset.tmp");
    day_old(keys / ".Dir.preset.tmp");
    put(outside_ / "target", "precious");
    fs::create_symlink(outside_ / "target", keys / ".Link.preset.tmp");
    day_old(keys / ".Link.preset.tmp");
    put(root_ / ".Top.preset.tmp", "x");  // in a folder not written to
    day_old(root_ / ".Top.preset.tmp");

    ASSERT_TRUE(store().write(in("Keys", "EP"), "ep"));
    for (const auto& e : entries) EXPECT_EQ(fs::exists(fs::symlink_status(keys / e.name)), !e.goes) << e.name;
    EXPECT_FALSE(fs::exists(keys / cut));
    EXPECT_TRUE(fs::is_directory(keys / ".Dir.preset.tmp"));
    EXPECT_TRUE(fs::is_symlink(keys / ".Link.preset.tmp"));
    EXPECT_EQ(slurp(outside_ / "target"), "precious");
    EXPECT_TRUE(fs::exists(root_ / ".Top.preset.tmp"));

    // A batch clears each folder it writes to.
    ASSERT_TRUE(store().write_in_batch(top("Pad"), "pad"));
    EXPECT_EQ(store().end_batch(), ps::BatchEnd::durable());
    EXPECT_FALSE(fs::exists(root_ / ".Top.preset.tmp"));
    EXPECT_EQ(store().tree()[0], (ps::Folder{std::nullopt, {"Pad"}}));
}

// Age by the file system's clock too: a folder on a disk whose clock is
// behind this machine's (a network disk) stamps a file written there just
// now with a time that looks old here; it is not taken for a leftover.
TEST_F(DirStoreTest, TheStaleSweepAgesFilesByTheFileSystemsClockToo) {
    fs::create_directories(root_);
    const fs::path file = root_ / ".Pad.preset.0123456789abcdef.tmp";
    const auto any = [](std::string_view) { return true; };
    const std::int64_t now = ::time(nullptr);
    const struct {
        const char* what;
        std::int64_t stamp;  // the file's
        std::int64_t there;  // the file system's now
        bool goes;
    } cases[] = {
        {"old by both clocks", now - 700, now, true},
        {"young by both", now - 10, now, false},
        {"old here, written just now on a disk 1000 s behind", now - 700, now - 1000 + 5, false},
        {"a disk ahead of this machine", now - 700, now + 1000, true},
    };
    for (const auto& c : cases) {
        put(file, "x");
        const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(c.stamp), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        ps::files::remove_stale(root_, +any, ps::DirStore::STRAY_AGE, c.there);
        EXPECT_EQ(fs::exists(file), !c.goes) << c.what;
    }
}

TEST_F(DirStoreTest, RenameAndMovePresets) {
    ASSERT_TRUE(store().write(top("Pad"), "pad"));
    ASSERT_TRUE(store().write(top("Lead"), "lead"));
    ASSERT_TRUE(store().add_folder("Keys"));

    EXPECT_TRUE(store().rename(top("Pad"), " Pad "));
    ASSERT_TRUE(store().rename(top("Pad"), "Warm Pad"));
    EXPECT_EQ(store().read(top("Warm Pad")), "pad");
    EXPECT_FALSE(fs::exists(root_ / "Pad.preset"));
    EXPECT_EQ(error_of(store().rename(top("Warm Pad"), "Lead")), "a preset called \"Lead\" already exists");
    EXPECT_EQ(error_of(store().rename(top("Nope"), "X")), "no preset \"Nope\"");
    EXPECT_EQ(error_of(store().rename(top("Lead"), "a/b")),
              "\"a/b\" can't be a preset name (no / \\ : or leading dot)");

    ASSERT_TRUE(store().move_to(top("Warm Pad"), std::string_view("Keys")));
    EXPECT_EQ(store().read(in("Keys", "Warm Pad")), "pad");
    EXPECT_EQ(error_of(store().move_to(top("Lead"), std::string_view("Nowhere"))), "no folder \"Nowhere\"");
    EXPECT_TRUE(fs::exists(root_ / "Lead.preset"));
    ASSERT_TRUE(store().write(top("Warm Pad"), "other"));
    EXPECT_EQ(error_of(store().move_to(in("Keys", "Warm Pad"), std::nullopt)),
              "a preset called \"Warm Pad\" already exists");
    ASSERT_TRUE(store().move_to(in("Keys", "Warm Pad"), std::string_view("Keys")));  // same place
}

TEST_F(DirStoreTest, CaseOnlyRenameNeverReplacesAnotherPreset) {
    ASSERT_TRUE(store().write(top("Pad"), "pad"));
    ASSERT_TRUE(store().rename(top("Pad"), "PAD"));
    EXPECT_EQ(store().read(top("PAD")), "pad");

    // Two presets differing only in case: renaming one onto the other is refused.
    ASSERT_TRUE(store().write(top("pad"), "other"));
    EXPECT_EQ(error_of(store().rename(top("pad"), "PAD")), "a preset called \"PAD\" already exists");
    EXPECT_EQ(store().read(top("PAD")), "pad");
    EXPECT_EQ(store().read(top("pad")), "other");
}

TEST_F(DirStoreTest, Folders) {
    ASSERT_TRUE(store().add_folder(" Pads "));
    EXPECT_TRUE(fs::is_directory(root_ / "Pads"));
    EXPECT_EQ(error_of(store().add_folder("Pads")), "a folder called \"Pads\" already exists");
    put(root_ / "file", "x");
    EXPECT_EQ(error_of(store().add_folder("file")), "a folder called \"file\" already exists");
    EXPECT_EQ(error_of(store().add_folder(".git")),
              "\".git\" can't be a folder name (no / \\ : or leading dot)");

    ASSERT_TRUE(store().write(in("Pads", "Air"), "air"));
    ASSERT_TRUE(store().rename_folder("Pads", "Pads"));
    ASSERT_TRUE(store().rename_folder("Pads", "PADS"));  // case only, no other folder there
    EXPECT_EQ(store().read(in("PADS", "Air")), "air");
    ASSERT_TRUE(store().add_folder("Leads"));
    EXPECT_EQ(error_of(store().rename_folder("PADS", "Leads")), "a folder called \"Leads\" already exists");
    ASSERT_TRUE(store().add_folder("pads"));
    EXPECT_EQ(error_of(store().rename_folder("pads", "PADS")), "a folder called \"PADS\" already exists");
    EXPECT_EQ(store().read(in("PADS", "Air")), "air");
    EXPECT_EQ(error_of(store().rename_folder("Nope", "New")), "no folder \"Nope\"");
    EXPECT_EQ(error_of(store().rename_folder("file", "New")), "\"file\" is not a folder");
    EXPECT_EQ(error_of(store().rename_folder("PADS", "uncategorised")),
              "\"uncategorised\" is the root's name; choose another");

    ASSERT_TRUE(store().write(in("Leads", "Saw"), "saw"));
    put(root_ / "Leads" / "readme.txt", "x");
    fs::create_directory(root_ / "Leads" / "sub");
    put(root_ / "Leads" / "sub" / "deep.txt", "x");
    ASSERT_TRUE(store().remove_folder("Leads"));
    EXPECT_FALSE(fs::exists(root_ / "Leads"));
    EXPECT_EQ(error_of(store().remove_folder("Leads")), "no folder \"Leads\"");
}

TEST_F(DirStoreTest, CreateFolderUsesTheListing) {
    EXPECT_EQ(store().create_folder().value_or("?"), "New Folder");
    EXPECT_EQ(store().create_folder().value_or("?"), "New Folder 2");
    EXPECT_TRUE(fs::is_directory(root_ / "New Folder 2"));
}

TEST_F(DirStoreTest, RootIsNeverAFolder) {
    ASSERT_TRUE(store().write(top("Pad"), "pad"));
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"", "a folder needs a name"},
        {".", "\".\" can't be a folder name (no / \\ : or leading dot)"},
        {"..", "\"..\" can't be a folder name (no / \\ : or leading dot)"},
        {"a/..", "\"a/..\" can't be a folder name (no / \\ : or leading dot)"},
        {"/", "\"/\" can't be a folder name (no / \\ : or leading dot)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(store().remove_folder(c.name)), c.message) << c.name;
        EXPECT_EQ(error_of(store().rename_folder(c.name, "Moved")), c.message) << c.name;
    }
    EXPECT_EQ(store().read(top("Pad")), "pad");
    EXPECT_FALSE(fs::exists(data_ / "Quorlander" / "Moved"));
}

TEST_F(DirStoreTest, LinksOutOfTheRootAreRefused) {
    ASSERT_TRUE(store().write(top("Pad"), "pad"));
    put(outside_ / "keep.txt", "keep");
    fs::create_symlink(outside_, root_ / "Away");
    EXPECT_EQ(error_of(store().remove_folder("Away")), "\"Away\" is not a folder");
    EXPECT_EQ(error_of(store().write(in("Away", "X"), "x")),
              "Couldn't save: \u201CX\u201D: " + (root_ / "Away").string() +
                  " is outside the preset folder " + fs::canonical(root_).string());
    EXPECT_FALSE(fs::exists(outside_ / "X.preset"));
    EXPECT_EQ(error_of(store().move_to(top("Pad"), std::string_view("Away"))), "\"Away\" is not a folder");
    EXPECT_TRUE(fs::exists(outside_ / "keep.txt"));
}

TEST_F(DirStoreTest, FolderDeletionDoesNotFollowLinks) {
    ASSERT_TRUE(store().add_folder("Keys"));
    put(outside_ / "keep.txt", "keep");
    fs::create_directory(outside_ / "dir");
    put(outside_ / "dir" / "inner.txt", "inner");
    fs::create_symlink(outside_ / "dir", root_ / "Keys" / "dirlink");
    fs::create_symlink(outside_ / "keep.txt", root_ / "Keys" / "filelink.preset");
    ASSERT_TRUE(store().remove_folder("Keys"));
    EXPECT_FALSE(fs::exists(root_ / "Keys"));
    EXPECT_EQ(slurp(outside_ / "keep.txt"), "keep");
    EXPECT_EQ(slurp(outside_ / "dir" / "inner.txt"), "inner");
}

TEST_F(DirStoreTest, RootThatCannotBeMade) {
    fs::create_directories(data_);
    put(data_ / "Quorlander", "a file where the product folder belongs");
    const std::string msg = error_of(store().write(top("Pad"), "pad"));
    EXPECT_EQ(msg, "Couldn't save: \u201CPad\u201D: the preset folder can't be made: " +
                       ps::files::os_error(ENOTDIR));
    EXPECT_EQ(error_of(store().add_folder("Keys")), "\u201Cpresets\u201D: " + ps::files::os_error(ENOTDIR));
    EXPECT_EQ(store().tree(), (std::vector<ps::Folder>{{std::nullopt, {}}}));
}

}  // namespace

// What the store refuses to read, and why; each refusal is made from the
// file's kind and size before anything is read, so none of these waits,
// reads for ever or takes memory of its size. Each is still there for
// saving over (Save As asks before replacing it).
TEST_F(DirStoreTest, ReadsAreBoundedAndSayWhyAFileCannotBeRead) {
    using Kind = ps::ReadFailure::Kind;
    fs::create_directories(root_);
    const std::string within(ps::DirStore::READ_LIMIT, 'x');
    put(root_ / "Limit.preset", within);
    put(root_ / "Over.preset", within + "x");
    ASSERT_TRUE(test_support::sparse_file(root_ / "Big.preset", off_t{32} << 20));
    const bool huge = test_support::sparse_file(root_ / "Huge.preset", off_t{1} << 40);
    const test_support::HeldFifo fifo(root_ / "Pipe.preset");
    ASSERT_GE(fifo.fd, 0);
    fs::create_symlink("/dev/zero", root_ / "Zero.preset");
    put(root_ / "Latin1.preset", "caf\xE9");
    fs::create_symlink(root_ / "Nowhere.preset", root_ / "Dangling.preset");

    const struct {
        const char* name;
        std::optional<Kind> kind;  // none: read whole
        const char* reason;
    } cases[] = {
        {"Limit", std::nullopt, ""},
        {"Over", Kind::Unreadable, "it is larger than 1 MiB"},
        {"Big", Kind::Unreadable, "it is larger than 1 MiB"},
        {"Huge", Kind::Unreadable, "it is larger than 1 MiB"},
        {"Pipe", Kind::Unreadable, "it is not a regular file"},
        {"Zero", Kind::Unreadable, "it is not a regular file"},
        {"Latin1", Kind::Unreadable, "it is not UTF-8 text"},
        {"Dangling", Kind::Missing, ""},
        {"Absent", Kind::Missing, ""},
    };
    for (const auto& c : cases) {
        if (std::string_view(c.name) == "Huge" && !huge) continue;  // no file of 1 TiB here
        const ps::ReadResult got = store().fetch(top(c.name));
        if (!c.kind) {
            ASSERT_TRUE(got) << c.name;
            EXPECT_EQ(got->size(), ps::DirStore::READ_LIMIT) << c.name;
            continue;
        }
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), (ps::ReadFailure{*c.kind, c.reason})) << c.name;
        EXPECT_FALSE(store().read(top(c.name))) << c.name;
        EXPECT_EQ(store().exists(top(c.name)), *c.kind == Kind::Unreadable) << c.name;
    }
}

// A preset that is a symbolic link (to a file kept in a synced or versioned
// folder) stays a link when it is saved over: the file it reaches gets the
// text, through a temporary file beside it, and keeps its permissions. A
// link to something that is not a file is refused and left alone.
TEST_F(DirStoreTest, SavingOverALinkWritesTheFileItReachesAndKeepsTheLink) {
    ASSERT_TRUE(store().add_folder("Keys"));
    const fs::path synced = outside_ / "synced";
    fs::create_directories(synced / "deeper");
    put(synced / "Pad.preset", "old pad");
    fs::permissions(synced / "Pad.preset",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    put(synced / "deeper" / "EP.preset", "old ep");
    fs::create_symlink(synced / "Pad.preset", root_ / "Pad.preset");
    // Relative, and a chain of two links.
    fs::create_symlink("synced/deeper/EP.preset", outside_ / "ep-link");
    fs::create_symlink("../../../../outside/ep-link", root_ / "Keys" / "EP.preset");
    fs::create_symlink(synced / "Later.preset", root_ / "Later.preset");  // reaches nothing yet
    fs::create_symlink("/dev/null", root_ / "Null.preset");

    const struct {
        ps::PresetPath path;
        fs::path link, reached;
    } cases[] = {
        {top("Pad"), root_ / "Pad.preset", synced / "Pad.preset"},
        {in("Keys", "EP"), root_ / "Keys" / "EP.preset", synced / "deeper" / "EP.preset"},
        {top("Later"), root_ / "Later.preset", synced / "Later.preset"},
    };
    for (const auto& c : cases) {
        const std::string text = "new text of " + c.path.text();
        ASSERT_EQ(error_of(store().write(c.path, text)), "(ok)") << c.path.text();
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.path.text();
        EXPECT_EQ(slurp(c.reached), text) << c.path.text();
        EXPECT_EQ(store().read(c.path), text) << c.path.text();
    }
    EXPECT_EQ(fs::status(synced / "Pad.preset").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (const fs::path& dir : {root_, root_ / "Keys", synced, synced / "deeper"})
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();

    EXPECT_EQ(error_of(store().write(top("Null"), "x")),
              "Couldn't save: \u201CNull\u201D: it is a link to something that is not a file");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_symlink(root_ / "Null.preset"));
}

// Why there is no user folder, as a store kept only in memory says.
TEST_F(DirStoreTest, NoFolderReasonNamesTheVariables) {
    const struct {
        const char* xdg;
        const char* home;
        const char* why;
    } cases[] = {
        {nullptr, nullptr, "there is no user folder (neither XDG_DATA_HOME nor HOME is set)"},
        {"", "", "there is no user folder (neither XDG_DATA_HOME nor HOME is set)"},
        {nullptr, "home/u",
         "there is no user folder (XDG_DATA_HOME is not set and HOME is not an absolute path)"},
        {"relative", nullptr,
         "there is no user folder (XDG_DATA_HOME is not an absolute path and HOME is not set)"},
    };
    for (const auto& c : cases) {
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        EXPECT_FALSE(ps::DirStore::default_for("Orvane Labs", "Quorlander"));
        EXPECT_EQ(ps::DirStore::no_folder_reason(), c.why);
    }
}

// A preset whose file name is as long as a folder holds (255 bytes) is
// saved, saved over and renamed like any other: its temporary file's name
// is cut to fit. One a byte longer fails for its own name's length, the
// message shortening the name so that the reason shows.
TEST_F(DirStoreTest, PresetsOfTheLongestFileNameAreSavedAgainLikeAnyOther) {
    std::string kanji;
    for (int i = 0; i < 82; ++i) kanji += "\xE6\xBC\xA2";  // 246 bytes
    const std::string names[] = {std::string(248, 'x'), kanji + "ab", "a" + kanji + "b"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 12));
        ASSERT_EQ((name + ".preset").size(), 255u);
        ASSERT_EQ(error_of(store().write(top(name), "first")), "(ok)");
        ASSERT_EQ(error_of(store().write(top(name), "second")), "(ok)") << "saved over";
        ASSERT_EQ(error_of(store().write(in("Long", name), "in a folder")), "(ok)");
        ASSERT_TRUE(store().write_in_batch(in("Long", name), "from a batch"));
        ASSERT_EQ(store().end_batch(), ps::BatchEnd::durable());
        EXPECT_EQ(store().read(top(name)), "second");
        EXPECT_EQ(store().read(in("Long", name)), "from a batch");
        EXPECT_EQ(temporaries(root_), std::vector<std::string>{});
        EXPECT_EQ(temporaries(root_ / "Long"), std::vector<std::string>{});
        ASSERT_TRUE(store().remove(top(name)));
    }
    const std::string too_long(249, 'y');
    EXPECT_EQ(error_of(store().write(top(too_long), "x")),
              "Couldn't save: \u201C" + std::string(42, 'y') + "\u2026" + std::string(21, 'y') +
                  "\u201D: " + ps::files::os_error(ENAMETOOLONG));
    EXPECT_EQ(temporaries(root_), std::vector<std::string>{});
}

// Saving over a preset keeps its mode, and its owner and group where the
// writer may give them (as root here; as another user only the mode and a
// group the user is in). A new preset is made as any new file is.
TEST_F(DirStoreTest, ASavedOverPresetKeepsItsModeAndOwner) {
    ASSERT_TRUE(store().write(top("Probe"), "x"));
    const fs::perms fresh = fs::status(root_ / "Probe.preset").permissions();
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fresh), 0666 & ~mask) << "a new preset: 0666 less the umask";
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        mode_t mode;
        bool others;  // owned by nobody (as root only)
        bool batch;
    } cases[] = {
        {"private", 0600, false, false},
        {"shared with the group", 0640, false, false},
        {"read-only", 0444, false, false},
        {"another user's", 0640, true, false},
        {"private, in a batch", 0600, false, true},
    };
    for (const auto& c : cases) {
        if (c.others && !root) continue;
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(store().write(top("Pad"), "old"));
        const fs::path file = root_ / "Pad.preset";
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (c.others) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        if (c.batch) {
            ASSERT_TRUE(store().write_in_batch(top("Pad"), "new"));
            ASSERT_EQ(store().end_batch(), ps::BatchEnd::durable());
        } else {
            ASSERT_EQ(error_of(store().write(top("Pad"), "new")), "(ok)");
        }
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(slurp(file), "new");
        EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    }
}

// Whether a preset is there is looked at, never read: Save As asks before
// replacing only what is there, and a path that reaches no file (the
// preset folder a link to itself, a name too long) has none.
TEST_F(DirStoreTest, ExistsLooksAtTheEntryWithoutReadingIt) {
    fs::create_directories(root_ / "Keys");
    put(root_ / "Big.preset", std::string(ps::DirStore::READ_LIMIT, 'x'));
    put(root_ / "Latin1.preset", "caf\xE9");
    fs::create_directory(root_ / "Dir.preset");
    ASSERT_EQ(::mkfifo((root_ / "Pipe.preset").c_str(), 0600), 0);
    fs::create_symlink("Loop.preset", root_ / "Loop.preset");
    fs::create_symlink("Self", root_ / "Self");  // a folder that is a link to itself
    fs::create_symlink(root_ / "Nowhere.preset", root_ / "Dangling.preset");
    const struct {
        ps::PresetPath path;
        bool there;
    } cases[] = {
        {top("Big"), true},
        {top("Latin1"), true},
        {top("Dir"), true},
        {top("Pipe"), true},
        {top("Loop"), true},  // a link that never ends is an entry there
        {top("Absent"), false},
        {top("Dangling"), false},
        {in("Keys", "Absent"), false},
        {in("Nowhere", "Pad"), false},
        {in("Self", "Pad"), false},
        {top(std::string(300, 'n')), false},
    };
    const auto read_so_far = [] {
        std::ifstream io("/proc/self/io");
        std::string key;
        std::uint64_t value = 0;
        while (io >> key >> value)
            if (key == "rchar:") return value;
        return std::uint64_t{0};
    };
    for (const auto& c : cases) {
        const std::uint64_t before = read_so_far();
        EXPECT_EQ(store().exists(c.path), c.there) << c.path.text().substr(0, 20);
        EXPECT_LT(read_so_far() - before, 4096u)
            << c.path.text().substr(0, 20) << ": nothing of the file read";
    }
    // The whole preset folder a link to itself.
    fs::remove_all(root_);
    fs::create_symlink("presets", root_);
    EXPECT_FALSE(store().exists(top("Pad")));
    EXPECT_EQ(
        error_of(store().write(top("Pad"), "pad")),
        "Couldn't save: \u201CPad\u201D: the preset folder can't be made: " + ps::files::os_error(ELOOP));
}
