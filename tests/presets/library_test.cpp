/*
 * Checks the text form of a preset library and the import of one into a store. A text goes through
 * `parse_library` into a `Library` of presets and empty folders, which `import_library` in one
 * call, or an `Importer` step by step, writes to a store in batches; `export_library` goes the
 * other way. The stores used are a plain memory store and ones over a memory store that log the
 * calls made or refuse some of them. Each test builds its own store, so no test depends on what
 * another left behind. Much of what is expected is the exact summary, error or call log, so a
 * change of wording or of batch size shows up here.
 */
#include <gtest/gtest.h>

#include "presets/library.hpp"
#include "presets/memory_store.hpp"
#include "presets/store_helpers.hpp"

namespace ps = loomwright_presets;
namespace library = loomwright_presets::library;
using loomwright_model::AppVersion;
using store_helpers::in;
using store_helpers::top;

namespace {

// Folds both outcomes into one string, so that accepted and refused texts can be compared in the
// same way and a text accepted by mistake shows up as "(ok)".
std::string parse_error(std::string_view text) {
    auto parsed = library::parse_library(text);
    return parsed ? std::string("(ok)") : parsed.error();
}

// The heading has to be the first line that is not blank. Spaces and a carriage return around it
// don't matter, but more words after it do, and a `library = 1` line above it makes the text
// something else.
TEST(LibraryText, IsLibrary) {
    struct Case {
        const char* text;
        bool yes;
    };
    // clang-format off
    const Case cases[] = {
        {"# loomwright preset library\nlibrary = 1\n", true},
        {"\n  \r\n  # loomwright preset library  \r\nlibrary = 1", true},
        {"# loomwright preset\nname = Pad\n", false},
        {"# loomwright preset library, more\n", false},
        {"library = 1\n# loomwright preset library\n", false},
        {"", false},
        {"\n\n", false},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(library::is_library(c.text), c.yes) << c.text;
}

// One text with the odd forms side by side: mixed line ends, a signed and zero-padded number with
// a comment after it, a header key given twice, and section names that are empty, nested or
// spaced.
TEST(LibraryText, ParseSectionsAndHeader) {
    const char* text =
        "# loomwright preset library\r\n"
        "library = +01   # a comment\r\n"
        "product = Quorlander\n"
        "version = 0.1.0\n"
        "version = 0.1.7\n"
        "\n"
        "[Pad]\n"
        "# loomwright preset\n"
        "name = Pad\n"
        "\n"
        "p1 = 0.5\n"
        "\n"
        "\n"
        "[Keys/]\n"
        "product = Other\n"
        "\n"
        "[Bass/Sub/Low]\n"
        "name = Sub\r\n"
        "[]\n"
        "[/]\n"
        "[ Spaced / Name ]   \n"
        "text";
    auto parsed = library::parse_library(text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->product, "Other");  // a key line after an empty-folder section is read again
    // Of two `version` lines the later one counts.
    EXPECT_EQ(parsed->version, "0.1.7");
    // A name ending in a slash is a folder without presets. `[]` and `[/]` together leave one
    // empty folder name and no preset, and neither line ends up in the text of the section before
    // them.
    EXPECT_EQ(parsed->empty_folders, (std::vector<std::string>{"Keys", ""}));
    ASSERT_EQ(parsed->presets.size(), 3u);
    EXPECT_EQ(parsed->presets[0].first, top("Pad"));
    // The blank line inside the preset is kept, while the two before the next section are dropped,
    // so the text ends in a single newline.
    EXPECT_EQ(parsed->presets[0].second, "# loomwright preset\nname = Pad\n\np1 = 0.5\n");
    // The split is at the first slash, so the rest, slash included, is the preset's name. The
    // parser doesn't judge names; the import does, and skips the ones it can't use.
    EXPECT_EQ(parsed->presets[1].first, in("Bass", "Sub/Low"));
    // The carriage return is gone: a preset's lines end in a plain newline whatever the library's
    // line ends were.
    EXPECT_EQ(parsed->presets[1].second, "name = Sub\n");
    // Spaces inside the brackets belong to the names; those after the closing bracket are dropped.
    EXPECT_EQ(parsed->presets[2].first, in(" Spaced ", " Name "));
    // The library's last line has no newline, yet the preset's text is given one.
    EXPECT_EQ(parsed->presets[2].second, "text\n");
}

TEST(LibraryText, ParseErrors) {
    const std::string head = "# loomwright preset library\n";
    struct Case {
        std::string text;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"# loomwright preset\nname = Pad\n",
         "not a preset library (its first line isn't \"# loomwright preset library\")"},
        {head, "no `library = ...` line"},
        {head + "[Pad]\nname = Pad\n", "no `library = ...` line"},
        {head + "library = 2\n", "line 2: preset library version \"2\" is not supported (this build reads version 1)"},
        {head + "\nlibrary = one\n", "line 3: preset library version \"one\" is not supported (this build reads version 1)"},
        {head + "library = -1\n", "line 2: preset library version \"-1\" is not supported (this build reads version 1)"},
        {head + "library =\n", "line 2: preset library version \"\" is not supported (this build reads version 1)"},
        {head + "library = 4294967297\n",
         "line 2: preset library version \"4294967297\" is not supported (this build reads version 1)"},
        {head + "library = 1\nauthor = me # who\n",
         "line 3: expected `library = 1` or a `[folder/name]` section, found \"author = me\""},
        {head + "library = 1\n[Keys/]\njunk\n",
         "line 4: expected `library = 1` or a `[folder/name]` section, found \"junk\""},
        {head + "Library = 1\n",
         "line 2: expected `library = 1` or a `[folder/name]` section, found \"Library = 1\""},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
    EXPECT_EQ(parse_error(head + "library = 1\n"), "(ok)");
    // The version is compared as a number, not as text, so leading zeros do no harm. The case
    // 4294967297 above is 2^32 + 1, which would pass for 1 if it were cut to 32 bits.
    EXPECT_EQ(parse_error(head + "library = 001\n"), "(ok)");
}

TEST(LibraryText, Summary) {
    struct Case {
        // Filled by position: the skipped messages, the presets imported, how many of them were
        // renamed, the reason the import stopped, and how many were not imported because of that.
        ps::LibraryImport import;
        std::string text;
    };
    // No reason means that the import ran to its end; the summary then has no "not imported" part.
    const std::optional<std::string> none;
    const std::string read_only = "the folder \u201CUncategorised\u201D is read-only";
    // clang-format off
    const Case cases[] = {
        {{{}, 1, 0, none, 0}, "Imported 1 preset"},
        {{{}, 0, 0, none, 0}, "Imported 0 presets"},
        {{{}, 3, 1, none, 0}, "Imported 3 presets (1 renamed)"},
        {{{"\xE2\x80\x9C" "A\xE2\x80\x9D: bad", "\xE2\x80\x9C" "B\xE2\x80\x9D: worse"}, 0, 0, none, 0},
         "Imported 0 presets (2 skipped: \xE2\x80\x9C" "A\xE2\x80\x9D: bad)"},
        {{{"x"}, 2, 2, none, 0}, "Imported 2 presets (2 renamed, 1 skipped: x)"},
        // Stopped: the reason first, then what it left.
        {{{}, 511, 0, "the disk is full", 9489}, "Imported 511 presets, then stopped: the disk is full (9,489 not imported)"},
        {{{}, 1, 0, "the disk is full", 1}, "Imported 1 preset, then stopped: the disk is full (1 not imported)"},
        {{{}, 0, 0, read_only, 10000}, "Couldn't import: " + read_only + " (10,000 not imported)"},
        {{{"x"}, 4, 2, "the disk quota is used up", 3},
         "Imported 4 presets, then stopped: the disk quota is used up (3 not imported, 2 renamed, 1 skipped: x)"},
        // Counts grouped like the progress before them ("10,000 of 10,000").
        {{{}, 10000, 10000, none, 0}, "Imported 10,000 presets (10,000 renamed)"},
        {{{}, 1234567, 999, none, 0}, "Imported 1,234,567 presets (999 renamed)"},
        {{std::vector<std::string>(1000, "y"), 0, 0, none, 0}, "Imported 0 presets (1,000 skipped: y)"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(c.import.summary(), c.text);
}

// A preset text as the editor writes it.
std::string preset_text(std::string_view name, std::string_view extra = "") {
    // `extra` is put straight before the `p0` line, so it must be made of whole lines, each with
    // its own newline.
    return "# loomwright preset\nformat = 1\nproduct = Quorlander\nversion = 0.1.7\nname = " +
           std::string(name) + "\n" + std::string(extra) + "p0 = 0.5  # Volume\n";
}

// What imports are checked against: presets of another product are skipped, and so is one made by
// 0.2.0, as this version reads 0.1.x.
const std::optional<AppVersion> APP = AppVersion{"Quorlander", "0.1.7"};

// A store over a memory store that cannot read or write chosen presets.
class FlakyStore final : public store_helpers::OverMemory {
public:
    std::string unreadable;  // preset name whose read gives nothing
    std::string unwritable;  // preset name whose write fails

    std::optional<std::string> read(const ps::PresetPath& p) const override {
        // Compares the name alone, so a preset of that name is unreadable in whatever folder it
        // is.
        if (p.name == unreadable) return std::nullopt;
        return inner.read(p);
    }
    common::Status write(const ps::PresetPath& p, std::string_view text) override {
        // A plain failure like this one costs only the preset it hits: the import lists it as
        // skipped and goes on with the next.
        if (p.name == unwritable) return common::fail("disk full");
        return inner.write(p, text);
    }
};

// A library of `count` presets at the top level.
ps::Library numbered(std::size_t count) {
    ps::Library out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "P" + std::to_string(i);
        // The name in the path and the one in the text agree, and the names differ from each
        // other, so in an empty store none is skipped or renamed.
        out.presets.emplace_back(top(name), preset_text(name));
    }
    return out;
}

TEST(LibraryImport, EachBatchIsMadeDurableBeforeTheNextBegins) {
    // The logs and counts below are written out for batches of 500; with another size they would
    // all be wrong, so the test stops here first.
    ASSERT_EQ(library::BATCH_PRESETS, 500u);
    // Step by step, as the editor's slices run it: a batch's end is a step
    // like any write, and no write comes before the batch is durable.
    {
        store_helpers::BatchLog store;
        library::Importer importer(store, numbered(1007), APP);
        std::size_t steps = 0;
        while (!importer.step(store, 1)) ASSERT_LT(++steps, 2000u);
        // Each full batch is 500 writes and three calls that end it, the last of which completes
        // it; the 7 presets left over get an end of their own.
        EXPECT_EQ(store.runs(), "w500 e2 E1 w500 e2 E1 w7 e2 E1");
        EXPECT_EQ(importer.result().imported, 1007u);
        EXPECT_EQ(store.inner.tree().front().presets.size(), 1007u);
    }
    // In one call: the same batches.
    {
        store_helpers::BatchLog store;
        EXPECT_EQ(library::import_library(store, numbered(1000), APP).imported, 1000u);
        EXPECT_EQ(store.runs(), "w500 e2 E1 w500 e2 E1");
    }
    // Stopped in the middle: what was written is ended whole, at once.
    {
        store_helpers::BatchLog store;
        library::Importer importer(store, numbered(1007), APP);
        // With one thing done per step, 700 steps are 500 writes, the 3 calls that end the first
        // batch and 197 writes of the second. That is why 697 presets are imported, not 700.
        for (int i = 0; i < 700; ++i) ASSERT_FALSE(importer.step(store, 1));
        importer.stop(store);
        EXPECT_TRUE(importer.done());
        EXPECT_EQ(store.runs(), "w500 e2 E1 w197 E1");
        EXPECT_EQ(importer.result().imported, 697u);
    }
    // Entries that write nothing count for no batch.
    {
        store_helpers::BatchLog store;
        ps::Library lib = numbered(600);
        // Every other text is refused, which leaves 300 writes. If the refused entries counted
        // towards a batch, the first would end after 500 entries, with only 250 presets written.
        for (std::size_t i = 0; i < 600; i += 2) lib.presets[i].second = "not a preset";
        EXPECT_EQ(library::import_library(store, lib, APP).imported, 300u);
        EXPECT_EQ(store.runs(), "w300 e2 E1");
    }
}

// Where all that is left of a batch's end is the disk's work (a sync under
// way on a thread of the store's), a step looks once and stops there, so
// that a slice does not spend its time looking again; a step without bound
// and a stop wait for the disk instead.
TEST(LibraryImport, AStepStopsWhereOnlyTheDiskIsAtWork) {
    {
        store_helpers::BatchLog store;
        // The store's batch end reports three times that the disk is still at work before it
        // completes.
        store.waits = 3;
        library::Importer importer(store, numbered(7), APP);
        std::vector<bool> waited;
        // A step of 100 has room for the 7 writes and the whole end, so what cuts it short is the
        // wait for the disk, not its bound.
        while (!importer.step(store, 100)) {
            // Marks in the log where one step ended, so that `runs()` shows a single look at the
            // disk per step.
            store.mark();
            waited.push_back(importer.waiting_on_disk());
            ASSERT_LT(waited.size(), 100u);
        }
        EXPECT_FALSE(importer.waiting_on_disk());
        EXPECT_EQ(store.runs(), "w7 e2 d1 |1 d1 |1 d1 |1 E1");
        // Three steps came back unfinished, and after each the importer said it was waiting for
        // the disk; the fourth completed the batch.
        EXPECT_EQ(waited, std::vector<bool>(3, true));
        EXPECT_EQ(importer.result().summary(), "Imported 7 presets");
    }
    {
        store_helpers::BatchLog store;
        store.waits = 3;
        EXPECT_EQ(library::import_library(store, numbered(1000), APP).imported, 1000u);
        // One look at the disk, then the completed end: the call without bound waits instead of
        // using up the three looks the store was set to.
        EXPECT_EQ(store.runs(), "w500 e2 d1 E1 w500 e2 d1 E1");
    }
    {
        store_helpers::BatchLog store;
        store.waits = 3;
        library::Importer importer(store, numbered(7), APP);
        ASSERT_FALSE(importer.step(store, 100));
        ASSERT_TRUE(importer.waiting_on_disk());
        importer.stop(store);
        EXPECT_TRUE(importer.done());
        // The first step had already written all 7 presets and looked once, so the stop adds only
        // the completed end.
        EXPECT_EQ(store.runs(), "w7 e2 d1 E1");
        EXPECT_EQ(importer.result().summary(), "Imported 7 presets");
    }
}

// The product and version lines are written only when the app is given. A folder without presets
// gets a section but adds nothing to the count, which is of presets.
TEST(LibraryExport, EmptyStores) {
    ps::MemoryStore store;
    auto bare = library::export_library(store, std::nullopt);
    EXPECT_EQ(bare.text, "# loomwright preset library\nlibrary = 1\n");
    EXPECT_EQ(bare.count, 0u);
    auto with_app = library::export_library(store, APP);
    EXPECT_EQ(with_app.text,
              "# loomwright preset library\nlibrary = 1\nproduct = Quorlander\nversion = 0.1.7\n");

    ASSERT_TRUE(store.add_folder("Keys"));
    auto one_folder = library::export_library(store, std::nullopt);
    EXPECT_EQ(one_folder.text, "# loomwright preset library\nlibrary = 1\n\n[Keys/]\n");
    EXPECT_EQ(one_folder.count, 0u);
}

// The presets are written in another order than they are listed: the export gives the top level
// first, then the folders by name. Blank space at the end of a text is cut down to one newline.
TEST(LibraryExport, SectionsInListingOrder) {
    FlakyStore store;
    ASSERT_TRUE(store.write(in("Pads", "Air"), "air text  \n\n"));
    ASSERT_TRUE(store.write(top("Lead"), "lead text\n"));
    ASSERT_TRUE(store.write(in("Gone", "Ghost"), "ghost"));
    ASSERT_TRUE(store.add_folder("Arp"));
    // The folder still lists its preset, so it isn't an empty folder to be told as `[Gone/]`, and
    // the preset has no text to write.
    store.unreadable = "Ghost";
    auto out = library::export_library(store, std::nullopt);
    EXPECT_EQ(out.text,
              "# loomwright preset library\nlibrary = 1\n"
              "\n[Lead]\nlead text\n"
              "\n[Arp/]\n"
              "\n[Pads/Air]\nair text\n");  // the unreadable folder gives no section at all
    // Lead and Air; the preset that could not be read is not counted.
    EXPECT_EQ(out.count, 2u);
}

TEST(LibraryRoundTrip, ExportThenImportReproducesTheStore) {
    ps::MemoryStore source;
    ASSERT_TRUE(source.write(top("Init"), preset_text("Init")));
    ASSERT_TRUE(source.write(top("Glass Pad"), preset_text("Glass Pad", "comment = # not a comment\n")));
    // Blank and comment lines inside a preset must survive, as only a section line ends its text.
    ASSERT_TRUE(source.write(in("Bass", "Sub"), preset_text("Sub", "\n# a comment line\n\n")));
    ASSERT_TRUE(source.write(in("Keys", "EP"), preset_text("EP")));
    ASSERT_TRUE(source.add_folder("Empty"));
    ASSERT_TRUE(source.add_folder("Also Empty"));

    const auto exported = library::export_library(source, APP);
    EXPECT_EQ(exported.count, 4u);
    auto parsed = library::parse_library(exported.text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->product, "Quorlander");
    EXPECT_EQ(parsed->version, "0.1.7");

    ps::MemoryStore target;
    const auto result = library::import_library(target, *parsed, APP);
    // The message is evaluated only when the check fails, and then the list has a first entry, so
    // `front()` is not called on an empty list.
    EXPECT_TRUE(result.skipped.empty()) << result.skipped.front();
    EXPECT_EQ(result.imported, 4u);
    EXPECT_EQ(result.summary(), "Imported 4 presets");

    // Covers the two empty folders as well, which the loop over the presets below would not
    // notice.
    EXPECT_EQ(target.tree(), source.tree());
    for (const ps::Folder& folder : source.tree()) {
        for (const std::string& name : folder.presets) {
            const ps::PresetPath path(folder.name, name);
            EXPECT_EQ(target.read(path), source.read(path)) << path.text();
        }
    }
}

// Names are matched without regard to case. `pad` meets `Pad` and becomes `pad 2`; the second
// `Saw` becomes `Saw 2`, and `new/saw` goes into `New` as `saw 3`. These are the 3 renamed. `EP`
// lands in the existing `KEYS`, which is no rename, and `[keys/]` makes no second folder.
TEST(LibraryImport, NameClashesAndFolders) {
    ps::MemoryStore store;
    ASSERT_TRUE(store.write(top("Pad"), preset_text("Pad")));
    ASSERT_TRUE(store.add_folder("KEYS"));
    const std::string text =
        "# loomwright preset library\nlibrary = 1\n"
        "\n[pad]\n" +
        preset_text("pad") + "\n[New/Saw]\n" + preset_text("Saw") + "\n[New/Saw]\n" + preset_text("Saw") +
        "\n[new/saw]\n" + preset_text("saw") + "\n[keys/EP]\n" + preset_text("EP") + "\n[keys/]\n";
    auto parsed = library::parse_library(text);
    ASSERT_TRUE(parsed) << parsed.error();
    const auto result = library::import_library(store, *parsed, APP);
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_EQ(result.imported, 5u);
    EXPECT_EQ(result.renamed, 3u);
    const std::vector<ps::Folder> expect = {
        {std::nullopt, {"Pad", "pad 2"}}, {"KEYS", {"EP"}}, {"New", {"Saw", "Saw 2", "saw 3"}}};
    EXPECT_EQ(store.tree(), expect);
}

TEST(LibraryImport, MalformedSectionsAreSkippedAndNothingElseLost) {
    FlakyStore store;
    store.unwritable = "Full";
    ASSERT_TRUE(store.write(top("Kept"), "kept"));
    const std::string text =
        "# loomwright preset library\nlibrary = 1\n"
        "\n[First]\n" +
        preset_text("First") +
        "\n[No Name]\nformat = 1\np0 = 1\n"
        "\n[Bad Line]\nname = X\nwhat\n"
        "\n[Other/Thing]\n# loomwright preset\nproduct = Elsewhere\nname = Thing\n"
        "\n[Old]\nname = Old\nversion = 0.2.0\n"
        "\n[Uncategorised/Pad]\n" +
        preset_text("Pad") + "\n[a:b]\n" + preset_text("a:b") + "\n[Full]\n" + preset_text("Full") +
        "\n[.hidden/]\n"
        "\n[Last]\n" +
        preset_text("Last");
    auto parsed = library::parse_library(text);
    ASSERT_TRUE(parsed) << parsed.error();
    const auto result = library::import_library(store, *parsed, APP);
    // In the order the import meets them: the empty folders are made before any preset is written,
    // so `.hidden` comes first although its section is near the end of the text.
    const std::vector<std::string> skipped = {
        "folder \u201C.hidden\u201D: \".hidden\" can't be a folder name (no / \\ : or leading dot)",
        "\u201CNo Name\u201D: no `name = ...` line",
        "\u201C"
        "Bad Line\u201D: line 2: expected `key = value`, found \"what\"",
        "\u201COther/Thing\u201D: it is a Elsewhere preset, not Quorlander",
        "\u201COld\u201D: it was made by Quorlander 0.2.0; this is 0.1.7, which reads 0.1.x",
        "\u201CUncategorised/Pad\u201D: \"Uncategorised\" is the root's name; choose another",
        "\u201C"
        "a:b\u201D: \"a:b\" can't be a preset name (no / \\ : or leading dot)",
        "\u201C"
        "Full\u201D: disk full",
    };
    EXPECT_EQ(result.skipped, skipped);
    EXPECT_EQ(result.imported, 2u);
    EXPECT_EQ(result.summary(), "Imported 2 presets (8 skipped: " + skipped.front() + ")");
    // `Other` is not there: a folder is not made for a preset that is refused.
    const std::vector<ps::Folder> expect = {{std::nullopt, {"First", "Kept", "Last"}}};
    EXPECT_EQ(store.tree(), expect);
    EXPECT_EQ(store.read(top("Kept")), "kept");
    EXPECT_EQ(store.read(top("Last")), preset_text("Last"));
}

// A memory store whose writes of a batch, and folders made for one, fail
// from the n-th on (counting both), as a full disk or a read-only folder
// would make them fail.
class FailsFrom final : public store_helpers::OverMemory {
public:
    // `n` counts from 1, so with 1 the very first attempt fails.
    FailsFrom(std::size_t n, ps::BatchFailure failure) : n_(n), failure_(std::move(failure)) {}
    // Counts the refused attempt too, so an import that stops at the first failure leaves it at
    // exactly `n`.
    std::size_t attempts = 0;
    bool ended = false;

    ps::BatchStatus write_in_batch(const ps::PresetPath& p, std::string_view text) override {
        if (++attempts >= n_) return std::unexpected(failure_);
        return inner.write_in_batch(p, text);
    }
    // Shares the count with the writes, so a folder made for a preset moves the failing point one
    // preset earlier.
    ps::BatchStatus add_folder_in_batch(std::string_view name) override {
        if (++attempts >= n_) return std::unexpected(failure_);
        return inner.add_folder_in_batch(name);
    }
    ps::BatchEnd end_batch(std::size_t) override {
        ended = true;
        // Durable at the first call, so the importer has no unfinished end to come back to.
        return ps::BatchEnd::durable();
    }

private:
    std::size_t n_;
    ps::BatchFailure failure_;
};

// A failure that every later write would meet stops the import at once; one
// that does not is skipped and the import goes on. What was there before and
// what was written before the failure stay.
TEST(LibraryImport, AStandingFailureStopsTheImportWhereItHappens) {
    const std::string full = "the disk is full";
    const std::string read_only = "the folder \u201CUncategorised\u201D is read-only";
    // clang-format off
    const struct {
        const char* name;
        std::size_t fails_from;  // the n-th write or folder made
        // The flag after the reason says whether the failure stands, that is, whether later writes
        // would meet it as well.
        ps::BatchFailure failure;
        bool folders;  // an empty folder is made first, then the presets go into a new one
        // With folders, the empty one and the presets' own take the first two attempts. Failing at
        // the 12th therefore means 9 presets written, the 10th refused and 1 not imported. The
        // failure that does not stand hits attempts 9 and 10, P8 and P9, and both are skipped.
        std::size_t attempts, imported;
        std::string summary;
    } cases[] = {
        {"full at the 4th", 4, {full, true}, false, 4, 3,
         "Imported 3 presets, then stopped: the disk is full (7 not imported)"},
        {"full at the 1st", 1, {full, true}, false, 1, 0, "Couldn't import: the disk is full (10 not imported)"},
        {"read-only at the empty folder", 1, {read_only, true}, true, 1, 0,
         "Couldn't import: " + read_only + " (10 not imported)"},
        {"read-only at the presets' folder", 2, {read_only, true}, true, 2, 0,
         "Couldn't import: " + read_only + " (10 not imported)"},
        {"full at the last preset", 12, {full, true}, true, 12, 9,
         "Imported 9 presets, then stopped: the disk is full (1 not imported)"},
        {"a failure that does not stand", 9, {"Input/output error (os error 5)", false}, false, 10, 8,
         "Imported 8 presets (2 skipped: \u201CP8\u201D: Input/output error (os error 5))"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FailsFrom store(c.fails_from, c.failure);
        ASSERT_TRUE(store.write(top("Kept"), "kept"));
        ps::Library lib = numbered(10);
        if (c.folders) {
            // All ten go into the same new folder, so it is made once and costs one attempt.
            for (auto& [path, text] : lib.presets) path.folder = "New";
            lib.empty_folders.push_back("Empty");
        }
        const auto result = library::import_library(store, lib, APP);
        EXPECT_EQ(result.summary(), c.summary);
        EXPECT_EQ(result.imported, c.imported);
        EXPECT_EQ(store.attempts, c.attempts) << "nothing is tried after a standing failure";
        // Holds as well where the first attempt failed and there was nothing written to end.
        EXPECT_TRUE(store.ended) << "what was written is made durable";
        EXPECT_EQ(store.read(top("Kept")), "kept");
        std::size_t stored = 0;
        for (const ps::Folder& f : store.tree()) stored += f.presets.size();
        // The one more is `Kept`, which was there before the import.
        EXPECT_EQ(stored, 1 + c.imported);
    }
}

// A memory store whose batch's end fails at the n-th end, taking the
// presets of that batch away as the store on disk does (they may not be on
// the disk); its writes may fail from the m-th on, as on a full disk.
class EndFails final : public store_helpers::OverMemory {
public:
    // Both count from 1. An `end` of 0 is not reached by the count, so no end fails, and SIZE_MAX
    // as `full_from` leaves the writes alone.
    EndFails(std::size_t end, std::size_t full_from) : end_(end), full_from_(full_from) {}

    ps::BatchStatus write_in_batch(const ps::PresetPath& p, std::string_view text) override {
        // Returns before the path is noted, so a refused write is not among those taken away
        // later.
        if (++writes_ >= full_from_) return std::unexpected(ps::BatchFailure{"the disk is full", true});
        batch_.push_back(p);
        return inner.write_in_batch(p, text);
    }
    ps::BatchEnd end_batch(std::size_t) override {
        // Emptied at each end, whether it succeeds or not, so a failing end takes away its own
        // batch and leaves the earlier ones.
        std::vector<ps::PresetPath> written = std::exchange(batch_, {});
        if (++ends_ != end_) return ps::BatchEnd::durable();
        // The paths are those the presets were written under, new names included, so the presets
        // that held the names before stay.
        for (const ps::PresetPath& p : written) (void)inner.remove(p);
        return ps::BatchEnd::failed({"Input/output error (os error 5)", true});
    }

private:
    std::size_t end_, full_from_, writes_ = 0, ends_ = 0;
    std::vector<ps::PresetPath> batch_;
};

// A batch whose end fails is not imported: its presets (renamed ones among
// them) leave the count, the import stops there, and the summary tells the
// first reason the import met.
TEST(LibraryImport, ABatchThatDoesNotReachTheDiskIsNotCounted) {
    const std::string io = "Input/output error (os error 5)";
    const struct {
        const char* what;
        std::size_t end, full_from;
        std::string summary;
        std::size_t stored;
    } cases[] = {
        {"the second batch's end", 2, SIZE_MAX,
         "Imported 500 presets, then stopped: " + io + " (507 not imported, 2 renamed)", 500},
        {"the first batch's end", 1, SIZE_MAX, "Couldn't import: " + io + " (1,007 not imported)", 0},
        {"after the disk filled up", 2, 520,
         "Imported 500 presets, then stopped: the disk is full (507 not imported, 2 renamed)", 500},
        {"none", 0, SIZE_MAX, "Imported 1,007 presets (4 renamed)", 1007},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EndFails store(c.end, c.full_from);
        // Two names of each batch are taken already: imported under new names.
        for (const char* taken : {"P1", "P2", "P501", "P502"}) ASSERT_TRUE(store.write(top(taken), "taken"));
        const auto result = library::import_library(store, numbered(1007), APP);
        EXPECT_EQ(result.summary(), c.summary);
        // The 4 are the presets that held the names beforehand; they remain in every case.
        EXPECT_EQ(store.tree().front().presets.size(), 4 + c.stored);
    }
}

// Without an app there is nothing to compare the product with, so the preset is taken and its text
// stored as it stands.
TEST(LibraryImport, WithoutAppVersionAnyProductIsTaken) {
    ps::MemoryStore store;
    auto parsed = library::parse_library(
        "# loomwright preset library\nlibrary = 1\n[X]\nproduct = Elsewhere\nname = X\n");
    ASSERT_TRUE(parsed);
    const auto result = library::import_library(store, *parsed, std::nullopt);
    EXPECT_EQ(result.summary(), "Imported 1 preset");
    EXPECT_EQ(store.read(top("X")), "product = Elsewhere\nname = X\n");
}

}  // namespace
