/*
 * Checks the rules for preset and folder names, the sort order and the import filter through free
 * functions, then runs stores that apply such rules to real operations. Results are turned into
 * text by outcome and error_of, so a case pins the exact message a user would see as well as
 * success or failure. Each store test builds its own store, but the steps inside it build on one
 * another and can't be reordered freely. The shared store is tested through the cell it wraps,
 * where holding a read or write guard decides which calls get through. A minimal file service at
 * the end exercises the bodies its base class supplies.
 */
#include <gtest/gtest.h>

#include "presets/memory_store.hpp"
#include "presets/preset_io.hpp"
#include "presets/shared_store.hpp"
#include "presets/store_helpers.hpp"

namespace ps = loomwright_presets;
using ps::PresetPath;
using store_helpers::error_of;
using store_helpers::in;
using store_helpers::top;

namespace {

// Folds a result into one string so that a table can hold successes and failures in a single
// column. The "ok:" prefix keeps a value apart from an error with the same text. T must be
// something that can be appended to a string.
template <class T>
std::string outcome(const common::Result<T>& r) {
    return r ? "ok:" + *r : r.error();
}

// Trimming comes before the checks: " .hidden " is refused with the trimmed name in the message,
// and "   " counts as no name at all. A tab at the end is trimmed away, but one inside the name is
// refused. A dot is refused only in front, so "v1.2 Lead" passes. Literals such as "a\x7F" "b"
// must stay split, because a hex escape would otherwise take the b as another digit.
TEST(NameRules, PresetNames) {
    struct Case {
        const char* in;
        const char* out;  // "ok:" + trimmed name, or the message
    };
    // clang-format off
    const Case cases[] = {
        {"Pad", "ok:Pad"},
        {"  Warm Pad \t", "ok:Warm Pad"},
        {"v1.2 Lead", "ok:v1.2 Lead"},
        {"\xC2\xA0" "Pad", "ok:Pad"},
        {"", "a preset needs a name"},
        {"   ", "a preset needs a name"},
        {".hidden", "\".hidden\" can't be a preset name (no / \\ : or leading dot)"},
        {" .hidden ", "\".hidden\" can't be a preset name (no / \\ : or leading dot)"},
        {"a/b", "\"a/b\" can't be a preset name (no / \\ : or leading dot)"},
        {"a\\b", "\"a\\b\" can't be a preset name (no / \\ : or leading dot)"},
        {"a:b", "\"a:b\" can't be a preset name (no / \\ : or leading dot)"},
        {"a\tb", "\"a\tb\" can't be a preset name (no / \\ : or leading dot)"},
        {"a\x7F" "b", "\"a\x7F" "b\" can't be a preset name (no / \\ : or leading dot)"},
        {"a\xC2\x85" "b", "\"a\xC2\x85" "b\" can't be a preset name (no / \\ : or leading dot)"},
        {"..", "\"..\" can't be a preset name (no / \\ : or leading dot)"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(outcome(ps::presets::valid_name(c.in)), c.out) << c.in;
}

// Folder names follow the same trimming and character rules, plus one reserved word:
// "Uncategorised" is refused in any letter case, after trimming. The spelling with a z is an
// ordinary name and passes.
TEST(NameRules, FolderNames) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {" Bass ", "ok:Bass"},
        {"Uncategorized", "ok:Uncategorized"},
        {"", "a folder needs a name"},
        {" \n", "a folder needs a name"},
        {".", "\".\" can't be a folder name (no / \\ : or leading dot)"},
        {"a/..", "\"a/..\" can't be a folder name (no / \\ : or leading dot)"},
        {"x:y", "\"x:y\" can't be a folder name (no / \\ : or leading dot)"},
        {"Uncategorised", "\"Uncategorised\" is the root's name; choose another"},
        {" UNCATEGORISED ", "\"UNCATEGORISED\" is the root's name; choose another"},
        {"uncategorised", "\"uncategorised\" is the root's name; choose another"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(ps::presets::valid_folder_name(c.in)), c.out) << c.in;
}

TEST(NameRules, PathsCheckFolderFirst) {
    // Both parts are empty here, so the message shows which one is checked first.
    auto both_bad = ps::presets::valid_path(in("", ""));
    ASSERT_FALSE(both_bad);
    EXPECT_EQ(both_bad.error(), "a folder needs a name");
    auto ok = ps::presets::valid_path(in(" Bass ", " Sub "));
    ASSERT_TRUE(ok);
    // The path handed back holds the trimmed parts, not the ones passed in.
    EXPECT_EQ(*ok, in("Bass", "Sub"));
    EXPECT_EQ(ok->text(), "Bass/Sub");
    EXPECT_EQ(top("Sub").text(), "Sub");
    EXPECT_EQ(ps::presets::valid_path(top("a:b")).error(),
              "\"a:b\" can't be a preset name (no / \\ : or leading dot)");
}

// A name is clean only if the rule accepts it and leaves it unchanged. " Pad" is valid after
// trimming, yet not clean.
TEST(NameRules, CleanNamesAreThoseTheRuleKeeps) {
    EXPECT_TRUE(ps::presets::is_clean_name("Pad"));
    EXPECT_FALSE(ps::presets::is_clean_name(" Pad"));
    EXPECT_FALSE(ps::presets::is_clean_name("Pad:"));
    EXPECT_TRUE(ps::presets::is_clean_folder_name("Bass"));
    EXPECT_FALSE(ps::presets::is_clean_folder_name("uncategorised"));
    EXPECT_FALSE(ps::presets::is_clean_folder_name("Bass "));
}

// Letter case is ignored first and only breaks ties, capitals ahead: "b" is given before "B" but
// must come out after it, and "abc" still precedes "B". Names starting with a non-ASCII byte go
// after "Zed".
TEST(SortNames, Order) {
    std::vector<std::string> names = {
        "b", "B", "a", "A", "abc", "ab", "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "Zed"};
    ps::presets::sort_names(names);
    const std::vector<std::string> expect = {
        "A", "a", "ab", "abc", "B", "b", "Zed", "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"};
    EXPECT_EQ(names, expect);
}

// The extension counts in any letter case and only at the very end. The dot is required, but
// nothing need stand before it: ".Preset" is accepted and "preset" is not.
TEST(ImportFiles, Extensions) {
    struct Case {
        const char* name;
        bool yes;
    };
    const Case cases[] = {
        {"Pad.preset", true},          {"Lib.PRESETBANK", true}, {".Preset", true},
        {"Lib.presetbank.txt", false}, {"preset", false},        {"Pad.presets", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ps::presets::is_import_file(c.name), c.yes) << c.name;
}

TEST(MemoryStore, StartsWithEmptyTopLevel) {
    ps::MemoryStore store;
    // The top level is listed even when empty, as the entry without a folder name.
    EXPECT_EQ(store.tree(), (std::vector<ps::Folder>{{std::nullopt, {}}}));
    EXPECT_FALSE(store.problem());
}

TEST(MemoryStore, WriteReadRemove) {
    ps::MemoryStore store;
    // One write does two extra things: it creates the missing folder "Keys" and trims the name to
    // "EP".
    ASSERT_TRUE(store.write(in("Keys", "  EP  "), "one"));
    EXPECT_TRUE(store.has_folder("Keys"));
    EXPECT_EQ(store.read(in("Keys", "EP")), "one");
    EXPECT_FALSE(store.read(in("Keys", "  EP  ")));  // lookups are exact
    ASSERT_TRUE(store.write(in("Keys", "EP"), "two"));
    EXPECT_EQ(store.read(in("Keys", "EP")), "two");
    ASSERT_TRUE(store.write(top("b"), "b"));
    ASSERT_TRUE(store.write(top("A"), "a"));
    ASSERT_TRUE(store.add_folder("bass"));
    // Folders sort without regard to case, as presets do: by bytes "Keys" would come before
    // "bass".
    const std::vector<ps::Folder> expect = {{std::nullopt, {"A", "b"}}, {"bass", {}}, {"Keys", {"EP"}}};
    EXPECT_EQ(store.tree(), expect);

    EXPECT_EQ(error_of(store.write(top("a/b"), "x")),
              "\"a/b\" can't be a preset name (no / \\ : or leading dot)");
    EXPECT_EQ(error_of(store.remove(in("Keys", "Nope"))), "no preset \"Keys/Nope\"");
    // A missing folder gives the same message as a missing preset, with the whole path in it.
    EXPECT_EQ(error_of(store.remove(in("Gone", "EP"))), "no preset \"Gone/EP\"");
    ASSERT_TRUE(store.remove(in("Keys", "EP")));
    EXPECT_FALSE(store.exists(in("Keys", "EP")));
}

TEST(MemoryStore, FolderMessages) {
    ps::MemoryStore store;
    ASSERT_TRUE(store.add_folder(" Pads "));
    ASSERT_TRUE(store.write(in("Pads", "Air"), "t"));
    EXPECT_EQ(error_of(store.add_folder("Pads")), "a folder called \"Pads\" already exists");
    EXPECT_EQ(error_of(store.add_folder("Uncategorised")),
              "\"Uncategorised\" is the root's name; choose another");
    ASSERT_TRUE(store.add_folder("Leads"));
    EXPECT_EQ(error_of(store.rename_folder("Pads", "Leads")), "a folder called \"Leads\" already exists");
    EXPECT_EQ(error_of(store.rename_folder("Nope", "X")), "no folder \"Nope\"");
    // The new name is checked before the old folder is looked up, so the empty name is reported
    // and not the missing "Nope".
    EXPECT_EQ(error_of(store.rename_folder("Nope", "")), "a folder needs a name");
    // Trimmed, the new name equals the old one; that succeeds instead of clashing with the folder
    // itself.
    ASSERT_TRUE(store.rename_folder("Pads", " Pads "));
    ASSERT_TRUE(store.rename_folder("Pads", "Ambient"));
    EXPECT_EQ(store.read(in("Ambient", "Air")), "t");
    EXPECT_FALSE(store.has_folder("Pads"));
    EXPECT_EQ(error_of(store.remove_folder("Pads")), "no folder \"Pads\"");
    // Removing a folder takes the presets inside with it.
    ASSERT_TRUE(store.remove_folder("Ambient"));
    EXPECT_FALSE(store.read(in("Ambient", "Air")));
}

TEST(MemoryStore, ProvidedRenameAndMove) {
    ps::MemoryStore store;
    ASSERT_TRUE(store.write(top("Pad"), "pad"));
    ASSERT_TRUE(store.write(top("Lead"), "lead"));
    ASSERT_TRUE(store.add_folder("Keys"));

    // Renaming to the same name succeeds and isn't treated as a clash.
    EXPECT_TRUE(store.rename(top("Pad"), "Pad"));
    EXPECT_EQ(error_of(store.rename(top("Pad"), "Lead")), "a preset called \"Lead\" already exists");
    EXPECT_EQ(error_of(store.rename(top("Nope"), "Other")), "no preset \"Nope\"");
    EXPECT_EQ(error_of(store.rename(top("Pad"), " ")), "a preset needs a name");
    ASSERT_TRUE(store.rename(top("Pad"), "PAD"));  // exact keys: a case-only rename is a plain rename
    EXPECT_EQ(store.read(top("PAD")), "pad");
    EXPECT_FALSE(store.exists(top("Pad")));

    EXPECT_EQ(error_of(store.move_to(top("PAD"), std::string_view("uncategorised"))),
              "\"uncategorised\" is the root's name; choose another");
    ASSERT_TRUE(store.move_to(top("PAD"), std::string_view(" Keys ")));
    EXPECT_EQ(store.read(in("Keys", "PAD")), "pad");
    // Puts a second "PAD" at the top level, so that moving the first one back meets a taken name
    // and is refused.
    ASSERT_TRUE(store.write(top("PAD"), "other"));
    EXPECT_EQ(error_of(store.move_to(in("Keys", "PAD"), std::nullopt)),
              "a preset called \"PAD\" already exists");
}

TEST(MemoryStore, CreateFolderPicksFirstFreeName) {
    ps::MemoryStore store;
    // The first name carries no number, and counting starts at 2.
    EXPECT_EQ(outcome(store.create_folder()), "ok:New Folder");
    ASSERT_TRUE(store.add_folder("new folder 2"));
    EXPECT_EQ(outcome(store.create_folder()), "ok:New Folder 3");
    EXPECT_EQ(outcome(store.create_folder()), "ok:New Folder 4");  // "new folder 2" is taken in any case
}

TEST(SharedStore, ForwardsToTheCell) {
    auto cell = ps::StoreCell::make(std::make_unique<ps::MemoryStore>());
    ps::SharedStore shared(cell);
    ASSERT_TRUE(shared.write(in("Keys", "EP"), "ep"));
    ASSERT_TRUE(shared.rename(in("Keys", "EP"), "Rhodes"));
    ASSERT_TRUE(shared.move_to(in("Keys", "Rhodes"), std::nullopt));
    EXPECT_EQ(outcome(shared.create_folder()), "ok:New Folder");
    // This read guard is still held when shared.tree() runs below, which works because readers
    // share the cell.
    const auto inner = cell.read();
    EXPECT_EQ((*inner)->read(top("Rhodes")), "ep");
    EXPECT_EQ((*inner)->tree(), shared.tree());
}

TEST(SharedStore, BusyCellIsBrokenWiring) {
    auto cell = ps::StoreCell::make_named("editor state is busy", std::make_unique<ps::MemoryStore>());
    ps::SharedStore shared(cell);
    {
        // The guard lives only to the end of this block, so the read is over before the write
        // guard is taken below.
        const auto reading = cell.read();
        EXPECT_NO_THROW(shared.tree());  // readers share
        EXPECT_THROW(shared.write(top("x"), "x"), common::Broken);
    }
    const auto writing = cell.write();
    try {
        // A write guard shuts out readers too, and the exception carries the text given to
        // make_named.
        shared.read(top("x"));
        FAIL() << "expected Broken";
    } catch (const common::Broken& e) {
        EXPECT_STREQ(e.what(), "editor state is busy");
    }
}

// A file service that implements only what a dialog layer must.
class QuietIo final : public ps::PresetIo {
public:
    void export_file(std::string_view, std::string_view) override {}
    void import_file() override {}
    std::optional<ps::IoEvent> take_event() override { return std::nullopt; }
};

TEST(PresetIo, ProvidedBodies) {
    QuietIo io;
    // QuietIo overrides neither can_share nor share, so both answers come from PresetIo: sharing
    // is off, and a share call returns an error.
    EXPECT_FALSE(io.can_share());
    EXPECT_EQ(error_of(io.share("# loomwright preset\nname = Pad\n")), "sharing isn't available here");
    EXPECT_FALSE(io.take_event());
}

}  // namespace
