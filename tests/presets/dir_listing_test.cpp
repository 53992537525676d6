// The kept listing of a user preset folder: whatever another program does
// to the folders is seen at the next listing, whether inotify tells or the
// folders' stamps must (also with stamps of whole seconds, as some file
// systems keep them), and what did not change is not read again.
#include "presets/dir_listing.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "presets/dir_store.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace ps = loomwright_presets;
using Stamp = ps::DirListing::Stamp;
using Tree = std::vector<ps::Folder>;

constexpr std::int64_t SECOND = 1'000'000'000;

void put(const fs::path& p, std::string_view text = "preset\n") {
    std::ofstream(p, std::ios::binary) << text;
}

std::int64_t wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A directory's stamp from the file system, its times cut down to steps of
// `step` nanoseconds (1: as they are).
std::optional<Stamp> stamp_in_steps(const fs::path& p, bool follow, std::int64_t step) {
    struct stat st {};
    if ((follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    const auto ns = [&](const struct timespec& t) {
        const std::int64_t v = std::int64_t{t.tv_sec} * SECOND + t.tv_nsec;
        return v - v % step;
    };
    return Stamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                 static_cast<std::uint64_t>(st.st_nlink), ns(st.st_mtim), ns(st.st_ctim)};
}

// How the listing learns of changes.
enum class Mode { Watched, Stamps, WholeSeconds, TwoSeconds };

const char* name_of(Mode m) {
    switch (m) {
        case Mode::Watched: return "Watched";
        case Mode::Stamps: return "Stamps";
        case Mode::WholeSeconds: return "WholeSeconds";
        case Mode::TwoSeconds: return "TwoSeconds";
    }
    return "?";
}

ps::DirListing::Options options_for(Mode m) {
    ps::DirListing::Options o;
    o.watch = m == Mode::Watched;
    // A file system that keeps whole seconds, or steps of two (FAT).
    const std::int64_t step = m == Mode::WholeSeconds ? SECOND : m == Mode::TwoSeconds ? 2 * SECOND : 1;
    if (step > 1)
        o.stamp = [step](const fs::path& p, bool follow) { return stamp_in_steps(p, follow, step); };
    return o;
}

struct Folders {
    test_support::TempDir dir{"ql-listing"};
    fs::path root = dir.path / "presets";

    Folders() {
        fs::create_directories(root / "Keys");
        fs::create_directories(root / "Bass");
        put(root / "Pad.preset");
        put(root / "Keys" / "EP.preset");
        put(root / "Keys" / "Organ.preset");
        put(root / "Bass" / "Sub.preset");
    }
};

const Tree FIRST = {{std::nullopt, {"Pad"}}, {"Bass", {"Sub"}}, {"Keys", {"EP", "Organ"}}};

class ListingModes : public ::testing::TestWithParam<Mode> {};

// One change after another, each as another program makes it, each seen
// by the very next listing.
TEST_P(ListingModes, ChangesByAnotherProgramAreSeenAtTheNextListing) {
    Folders f;
    const fs::path& r = f.root;
    ps::DirListing listing(r, options_for(GetParam()));
    if (GetParam() == Mode::Watched && (listing.get(), !listing.watched())) GTEST_SKIP() << "no inotify here";
    ASSERT_EQ(listing.get()->tree(), FIRST);

    const struct {
        const char* what;
        std::function<void()> change;
        Tree expected;
    } steps[] = {
        {"a preset written at the top level through a temporary file",
         [&] {
             put(r / ".Lead.preset.tmp");
             fs::rename(r / ".Lead.preset.tmp", r / "Lead.preset");
         },
         {{std::nullopt, {"Lead", "Pad"}}, {"Bass", {"Sub"}}, {"Keys", {"EP", "Organ"}}}},
        {"a preset written straight into a folder",
         [&] { put(r / "Keys" / "Clav.preset"); },
         {{std::nullopt, {"Lead", "Pad"}}, {"Bass", {"Sub"}}, {"Keys", {"Clav", "EP", "Organ"}}}},
        {"a preset removed",
         [&] { fs::remove(r / "Keys" / "Organ.preset"); },
         {{std::nullopt, {"Lead", "Pad"}}, {"Bass", {"Sub"}}, {"Keys", {"Clav", "EP"}}}},
        {"a preset renamed in its folder",
         [&] { fs::rename(r / "Keys" / "EP.preset", r / "Keys" / "Rhodes.preset"); },
         {{std::nullopt, {"Lead", "Pad"}}, {"Bass", {"Sub"}}, {"Keys", {"Clav", "Rhodes"}}}},
        {"a preset renamed to other letter case",
         [&] { fs::rename(r / "Bass" / "Sub.preset", r / "Bass" / "SUB.preset"); },
         {{std::nullopt, {"Lead", "Pad"}}, {"Bass", {"SUB"}}, {"Keys", {"Clav", "Rhodes"}}}},
        {"a preset moved to another folder",
         [&] { fs::rename(r / "Keys" / "Clav.preset", r / "Bass" / "Clav.preset"); },
         {{std::nullopt, {"Lead", "Pad"}}, {"Bass", {"Clav", "SUB"}}, {"Keys", {"Rhodes"}}}},
        {"a folder made, then a preset in it",
         [&] {
             fs::create_directory(r / "Strings");
             put(r / "Strings" / "Cello.preset");
         },
         {{std::nullopt, {"Lead", "Pad"}},
          {"Bass", {"Clav", "SUB"}},
          {"Keys", {"Rhodes"}},
          {"Strings", {"Cello"}}}},
        {"a folder renamed",
         [&] { fs::rename(r / "Keys", r / "Pianos"); },
         {{std::nullopt, {"Lead", "Pad"}},
          {"Bass", {"Clav", "SUB"}},
          {"Pianos", {"Rhodes"}},
          {"Strings", {"Cello"}}}},
        {"a preset written into the renamed folder",
         [&] { put(r / "Pianos" / "Wurli.preset"); },
         {{std::nullopt, {"Lead", "Pad"}},
          {"Bass", {"Clav", "SUB"}},
          {"Pianos", {"Rhodes", "Wurli"}},
          {"Strings", {"Cello"}}}},
        {"a folder removed with its presets",
         [&] { fs::remove_all(r / "Strings"); },
         {{std::nullopt, {"Lead", "Pad"}}, {"Bass", {"Clav", "SUB"}}, {"Pianos", {"Rhodes", "Wurli"}}}},
        {"files that are not presets: nothing to list",
         [&] {
             put(r / "notes.txt");
             put(r / "Bass" / ".Hidden.preset");
             fs::create_directory(r / ".git");
         },
         {{std::nullopt, {"Lead", "Pad"}}, {"Bass", {"Clav", "SUB"}}, {"Pianos", {"Rhodes", "Wurli"}}}},
        {"a folder replaced by a file of its name",
         [&] {
             fs::remove_all(r / "Bass");
             put(r / "Bass");
         },
         {{std::nullopt, {"Lead", "Pad"}}, {"Pianos", {"Rhodes", "Wurli"}}}},
        {"a link to a preset file",
         [&] { fs::create_symlink(r / "Pad.preset", r / "Alias.preset"); },
         {{std::nullopt, {"Alias", "Lead", "Pad"}}, {"Pianos", {"Rhodes", "Wurli"}}}},
        {"the whole folder removed", [&] { fs::remove_all(r); }, {{std::nullopt, {}}}},
        {"the folder made again with a preset",
         [&] {
             fs::create_directories(r / "Keys");
             put(r / "Keys" / "EP.preset");
         },
         {{std::nullopt, {}}, {"Keys", {"EP"}}}},
    };
    for (const auto& s : steps) {
        s.change();
        EXPECT_EQ(listing.get()->tree(), s.expected) << name_of(GetParam()) << ": " << s.what;
    }
}

INSTANTIATE_TEST_SUITE_P(DirListing, ListingModes,
                         ::testing::Values(Mode::Watched, Mode::Stamps, Mode::WholeSeconds, Mode::TwoSeconds),
                         [](const auto& info) { return std::string(name_of(info.param)); });

// With inotify, a change is taken entry by entry: no folder is read again,
// the folders that did not change stay the very same snapshots, and a
// folder renamed keeps what was read of it.
TEST(DirListingKept, WatchedChangesAreTakenOneByOne) {
    Folders f;
    ps::DirListing listing(f.root);
    const ps::SharedListing first = listing.get();
    if (!listing.watched()) GTEST_SKIP() << "no inotify here";
    EXPECT_EQ(listing.reads(), 3u);  // the root and its two folders
    EXPECT_EQ(listing.get(), first) << "nothing changed: the same snapshot";

    put(f.root / "Keys" / "Clav.preset");
    const ps::SharedListing second = listing.get();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->folders[2]->presets, (std::vector<std::string>{"Clav", "EP", "Organ"}));
    EXPECT_EQ(second->folders[2]->keys, (std::vector<std::string>{"clav", "ep", "organ"}));
    EXPECT_EQ(second->folders[0], first->folders[0]) << "the top level is shared, not copied";
    EXPECT_EQ(second->folders[1], first->folders[1]) << "Bass is shared, not copied";

    fs::rename(f.root / "Keys", f.root / "Pianos");
    EXPECT_EQ(listing.get()->tree(),
              (Tree{{std::nullopt, {"Pad"}}, {"Bass", {"Sub"}}, {"Pianos", {"Clav", "EP", "Organ"}}}));
    EXPECT_EQ(listing.reads(), 3u) << "no folder was read again";
}

// By stamps alone, only the folder whose stamp moved is read again.
TEST(DirListingKept, StampsReadAgainOnlyTheFolderThatChanged) {
    Folders f;
    ps::DirListing::Options o;
    o.watch = false;
    // Every reading comes long after the folders' last change.
    o.now = [] { return wall_ns() + 3600 * SECOND; };
    ps::DirListing listing(f.root, o);
    const ps::SharedListing first = listing.get();
    EXPECT_EQ(listing.reads(), 3u);
    EXPECT_EQ(listing.get(), first);
    EXPECT_EQ(listing.reads(), 3u);

    put(f.root / "Keys" / "Clav.preset");
    // Its modification time surely moves (a change within the same tick of
    // the file system's clock might not move it).
    const struct timespec times[2] = {{0, UTIME_OMIT}, {wall_ns() / SECOND + 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (f.root / "Keys").c_str(), times, 0), 0);
    EXPECT_EQ(listing.get()->folders[2]->presets, (std::vector<std::string>{"Clav", "EP", "Organ"}));
    EXPECT_EQ(listing.reads(), 4u) << "Keys alone was read again";
}

// Stamps of whole seconds: a folder read within its stamp's second can
// change again without its stamp moving. Such a reading is not trusted: the
// folder is read again at each listing until a reading comes late enough,
// and only then kept.
TEST(DirListingKept, AReadingTooSoonAfterAChangeIsReadAgain) {
    Folders f;
    std::int64_t now = 100 * SECOND + SECOND / 2;
    ps::DirListing::Options o;
    o.watch = false;
    o.now = [&] { return now; };
    // Every folder's stamp says it last changed at 100 s, and stays so.
    o.stamp = [&](const fs::path& p, bool follow) -> std::optional<Stamp> {
        auto s = stamp_in_steps(p, follow, 1);
        if (!s) return s;
        s->modified_ns = s->changed_ns = 100 * SECOND;
        s->links = 0;
        return s;
    };
    ps::DirListing listing(f.root, o);
    ASSERT_EQ(listing.get()->tree(), FIRST);
    EXPECT_EQ(listing.reads(), 3u);

    // Renamed within the same second: the stamp does not tell.
    fs::rename(f.root / "Keys" / "EP.preset", f.root / "Keys" / "Rhodes.preset");
    now += SECOND / 10;
    EXPECT_EQ(listing.get()->folders[2]->presets, (std::vector<std::string>{"Organ", "Rhodes"}));
    EXPECT_EQ(listing.reads(), 6u);

    // Late enough: read once more, and from then on kept.
    now = 100 * SECOND + ps::DirListing::settle_ns(Stamp{0, 0, 0, 100 * SECOND, 100 * SECOND});
    const ps::SharedListing settled = listing.get();
    EXPECT_EQ(listing.reads(), 9u);
    EXPECT_EQ(listing.get(), settled);
    EXPECT_EQ(listing.reads(), 9u);
}

TEST(DirListing, SettleTimeFollowsTheStampsGranularity) {
    const struct {
        std::int64_t modified, changed, settle;
    } cases[] = {
        {100 * SECOND, 100 * SECOND, 2 * SECOND + SECOND / 10},  // whole seconds: FAT keeps steps of two
        {100 * SECOND + 1, 100 * SECOND, SECOND / 10},
        {100 * SECOND, 100 * SECOND + 250'000'000, SECOND / 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ps::DirListing::settle_ns(Stamp{1, 2, 3, c.modified, c.changed}), c.settle)
            << c.modified << " " << c.changed;
    }
}

// Reading a folder of many presets in slices: each prepare stops at its
// deadline; a change made in the middle is seen; a listing asked for before
// the end finishes the work at once.
TEST(DirListing, PrepareReadsInSlicesAndAListingFinishesTheRest) {
    for (const bool watch : {true, false}) {
        Folders f;
        for (int i = 0; i < 300; ++i) put(f.root / "Keys" / ("Many " + std::to_string(i) + ".preset"));
        ps::DirListing::Options o;
        o.watch = watch;
        ps::DirListing listing(f.root, o);
        // A clock standing at the deadline: each slice is over at its first look.
        const std::function<double()> clock = [] { return 0.0; };
        int slices = 0;
        while (!listing.prepare(clock, 0)) {
            ASSERT_LT(++slices, 1000) << watch;
            if (slices == 3) put(f.root / "Keys" / "Zither.preset");
        }
        EXPECT_GT(slices, 3) << watch;
        const Tree tree = listing.get()->tree();
        ASSERT_EQ(tree.size(), 3u);
        EXPECT_EQ(tree[2].presets.size(), 303u) << watch;
        EXPECT_EQ(tree[2].presets.back(), "Zither") << watch;

        ps::DirListing halfway(f.root, o);
        EXPECT_FALSE(halfway.prepare(clock, 0));
        EXPECT_EQ(halfway.get()->tree(), tree) << watch;
    }
}

// On a slow clock, whose every look costs 30 ms against a deadline 4 ms
// away, each prepare does one small unit of work (a folder opened, an entry
// read, a run of entries sorted, a stamp looked at) and stops at its first
// look: no folder of a few presets, and no pass over every folder, goes
// unchecked. The slices still end with the whole listing, in order.
TEST(DirListing, PrepareStopsAtItsDeadlineBetweenEntriesAndFolders) {
    const struct {
        const char* what;
        int folders, per_folder, top;
    } cases[] = {
        {"many folders of a few presets", 40, 4, 0},
        {"presets at the top level", 0, 0, 200},
        {"one folder of more than a run of the sort", 1, 9000, 0},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir("ql-listing-slow");
        const fs::path root = dir.path / "presets";
        fs::create_directories(root);
        Tree expected{{std::nullopt, {}}};
        for (int i = 0; i < c.top; ++i) {
            put(root / ("Top " + std::to_string(i) + ".preset"));
            expected[0].presets.push_back("Top " + std::to_string(i));
        }
        for (int f = 0; f < c.folders; ++f) {
            const std::string folder = "Folder " + std::to_string(f);
            fs::create_directories(root / folder);
            expected.push_back({folder, {}});
            for (int p = 0; p < c.per_folder; ++p) {
                put(root / folder / ("Preset " + std::to_string(p) + ".preset"));
                expected.back().presets.push_back("Preset " + std::to_string(p));
            }
        }
        std::sort(expected.begin() + 1, expected.end(), [](const ps::Folder& a, const ps::Folder& b) {
            return ps::presets::name_less(*a.name, *b.name);
        });
        for (ps::Folder& folder : expected) ps::presets::sort_names(folder.presets);
        const int entries = c.top + c.folders * (1 + c.per_folder);

        for (const bool watch : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (watch ? ", watched" : ", stamps alone"));
            std::int64_t wall = wall_ns() + 3600 * SECOND;  // every reading long after the last change
            int stamps = 0;
            ps::DirListing::Options o;
            o.watch = watch;
            o.now = [&] { return wall; };
            o.stamp = [&](const fs::path& p, bool follow) {
                ++stamps;
                return stamp_in_steps(p, follow, 1);
            };
            ps::DirListing listing(root, o);
            double now = 0;
            int looks = 0;
            const std::function<double()> clock = [&] {
                ++looks;
                return now += 30;
            };
            // Slices until the listing is ready, each looking at the clock once at most.
            const auto slices = [&] {
                int n = 0, most_looks = 0, most_stamps = 0;
                for (bool done = false; !done;) {
                    const int looked = looks, stamped = stamps;
                    done = listing.prepare(clock, now + 4);
                    most_looks = std::max(most_looks, looks - looked);
                    most_stamps = std::max(most_stamps, stamps - stamped);
                    if (++n > 100 * (entries + 10)) break;
                }
                EXPECT_LE(most_looks, 1);
                EXPECT_LE(most_stamps, 1) << "a directory opened or a stamp looked at per slice";
                return n;
            };
            EXPECT_GE(slices(), entries) << "an entry a slice";
            ASSERT_NE(listing.ready(), nullptr);
            EXPECT_EQ(listing.ready()->tree(), expected);
            if (watch) continue;
            // The next look at every directory's stamp, in slices too.
            wall += ps::DirListing::STAMP_EVERY_NS;
            EXPECT_GE(slices(), c.folders + 1);
            EXPECT_EQ(listing.ready()->tree(), expected);
            EXPECT_EQ(listing.reads(), static_cast<std::uint64_t>(c.folders + 1)) << "nothing read again";
        }
    }
}

// Another program copying many presets into a folder, and taking some away
// again while the listing is still taking the names it reported, on a slow
// clock: the names are looked at in slices and merged at once, and the
// listing ends as the disk is, with no folder read again.
TEST(DirListingKept, ManyNamesReportedAtOnceAreMergedAsTheDiskEnds) {
    Folders f;
    ps::DirListing listing(f.root);
    listing.get();
    if (!listing.watched()) GTEST_SKIP() << "no inotify here";
    const std::uint64_t reads = listing.reads();
    double now = 0;
    const std::function<double()> clock = [&] { return now += 30; };
    const auto name = [](int i) { return "Copy " + std::to_string(i); };
    for (int i = 0; i < 300; ++i) put(f.root / "Keys" / (name(i) + ".preset"));
    put(f.root / "Top.preset");
    int slices = 0;
    for (; !listing.prepare(clock, now + 4); ++slices) {
        // Halfway, some go again, one of them already looked at; and one comes back.
        if (slices == 150) {
            for (int i = 0; i < 300; i += 3) fs::remove(f.root / "Keys" / (name(i) + ".preset"));
            fs::remove(f.root / "Keys" / "EP.preset");
        }
        if (slices == 160) put(f.root / "Keys" / (name(0) + ".preset"));
        ASSERT_LT(slices, 10000);
    }
    EXPECT_GT(slices, 300) << "a name a slice";
    std::vector<std::string> keys{"Organ", name(0)};
    for (int i = 0; i < 300; ++i)
        if (i % 3 != 0) keys.push_back(name(i));
    ps::presets::sort_names(keys);
    const Tree tree = listing.ready()->tree();
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].presets, (std::vector<std::string>{"Pad", "Top"}));
    EXPECT_EQ(tree[2].presets, keys);
    EXPECT_EQ(tree, ps::DirListing(f.root).get()->tree()) << "as a fresh reading has it";
    EXPECT_EQ(listing.reads(), reads) << "no folder was read again";
}

// One listing per root in the process: a second store of the same folder
// finds it read already.
TEST(DirListing, SharedByEveryStoreOfTheSameRoot) {
    Folders f;
    test_support::TempDir other("ql-listing-other");
    EXPECT_EQ(ps::DirListing::of(f.root), ps::DirListing::of(f.root));
    EXPECT_NE(ps::DirListing::of(f.root), ps::DirListing::of(other.path));
    ps::DirStore first(f.root), second(f.root);
    const ps::SharedListing listed = first.listing();
    EXPECT_EQ(second.listing(), listed);
    EXPECT_EQ(second.tree(), FIRST);
}

}  // namespace

namespace {

// Idle editors prepare the listing at every tick. Without watches the
// folders' stamps are looked at once per interval however many stores of
// the root prepare, and a change is seen at the first look after it, with
// no listing asked for: ready() then answers it.
TEST(DirListing, StampsAreLookedAtOncePerIntervalWhoeverPreparesAndReadyShowsTheChange) {
    Folders f;
    std::int64_t now = wall_ns() + 3600 * SECOND;  // every reading long after the folders' last change
    int looks = 0;
    ps::DirListing::Options o;
    o.watch = false;
    o.now = [&] { return now; };
    o.stamp = [&](const fs::path& p, bool follow) {
        ++looks;
        return stamp_in_steps(p, follow, 1);
    };
    auto shared = std::make_shared<ps::DirListing>(f.root, o);
    ps::DirStore first(f.root, shared), second(f.root, shared);
    const ps::SharedListing before = first.listing();
    const std::function<double()> clock = [] { return 0.0; };
    const double forever = std::numeric_limits<double>::infinity();

    looks = 0;
    const struct {
        std::int64_t after_ns;  // since the first prepare
        int looks;              // stamps looked at by that prepare
    } ticks[] = {{0, 3},
                 {0, 0},
                 {16'000'000, 0},
                 {ps::DirListing::STAMP_EVERY_NS - 1, 0},
                 {ps::DirListing::STAMP_EVERY_NS, 3},
                 {ps::DirListing::STAMP_EVERY_NS + 16'000'000, 0}};
    const std::int64_t start = now;
    for (const auto& t : ticks) {
        now = start + t.after_ns;
        for (ps::DirStore* store : {&first, &second}) {
            const int was = looks;
            EXPECT_TRUE(store->prepare(clock, forever));
            EXPECT_EQ(looks - was, store == &first ? t.looks : 0) << t.after_ns;
        }
    }
    EXPECT_EQ(first.ready_listing(), before) << "nothing changed: the same snapshot";

    // Another program adds a preset (its folder's time surely moves).
    put(f.root / "Keys" / "Clav.preset");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {wall_ns() / SECOND + 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (f.root / "Keys").c_str(), times, 0), 0);
    now += ps::DirListing::STAMP_EVERY_NS / 2;
    second.prepare(clock, forever);
    EXPECT_EQ(second.ready_listing(), before) << "not looked at yet";
    now += ps::DirListing::STAMP_EVERY_NS / 2;
    second.prepare(clock, forever);
    const ps::SharedListing after = first.ready_listing();
    ASSERT_NE(after, before);
    EXPECT_EQ(after->folders[2]->presets, (std::vector<std::string>{"Clav", "EP", "Organ"}));
    EXPECT_EQ(first.listing(), after) << "the listing asked for is the one made ready";

    // The clock set back: looked at again at once.
    const int was = looks;
    now -= 3600 * SECOND;
    first.prepare(clock, forever);
    EXPECT_EQ(looks - was, 3);
}

}  // namespace
