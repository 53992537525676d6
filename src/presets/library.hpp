#pragma once
// Preset library files (".presetbank"): many user presets with their folders
// in one text file, to move a collection between machines or share it.
//
//   # loomwright preset library
//   library = 1
//   product = Quorlander          (when the running product is known)
//   version = 0.1.7
//
//   [Folder/Name]                 one section per preset: its preset text
//   ...
//
//   [Empty folder/]               a folder without presets
//
// Each section holds a preset in the single-preset text format, kept as
// text; the importer parses each one once to check it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "model/preset.hpp"
#include "presets/store.hpp"

namespace loomwright_presets {

struct Library {
    std::vector<std::string> empty_folders;                   // as written in their sections
    std::vector<std::pair<PresetPath, std::string>> presets;  // path as written, preset text
    std::optional<std::string> product;
    std::optional<std::string> version;
};

struct LibraryImport {
    std::vector<std::string> skipped;  // one complete message per entry not imported
    std::size_t imported = 0;
    std::size_t renamed = 0;  // imported under a new name
    // Why the import stopped before its end: a failure that every later
    // write would meet too (a full disk, a read-only folder), and the
    // presets it left, the one that met it among them.
    std::optional<std::string> stopped;
    std::size_t left = 0;

    // "Imported 3 presets (1 renamed, 2 skipped: …)"; after a stop
    // "Imported 511 presets, then stopped: the disk is full (9,489 not
    // imported)", or "Couldn't import: {why} (…)" when none was. Each count
    // has its thousands separated by commas ("Imported 10,000 presets").
    std::string summary() const;
};

namespace library {

inline constexpr std::string_view HEADER = "# loomwright preset library";
inline constexpr std::uint32_t FORMAT_VERSION = 1;

// Whether the first non-blank line, trimmed, is the library header.
bool is_library(std::string_view text);

// The library's folders, presets and header fields, or the first error.
common::Result<Library> parse_library(std::string_view text);

// parse_library in steps of lines, so that a large library is read across
// editor ticks. The text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text);

    // Reads at most `lines` more lines; true once the library or the error
    // is ready.
    bool step(std::size_t lines);
    bool done() const noexcept { return done_; }
    // The outcome, once done (common::Broken before).
    common::Result<Library> take();

private:
    struct Open {
        PresetPath path;
        std::size_t begin = 0;  // the section's first line
        std::size_t end = 0;    // the end of its last line (before the LF)
        bool empty = true;      // no line yet
    };
    void close_section();
    void fail(std::string message);

    std::string_view text_;
    std::size_t pos_ = 0;     // the start of the next line
    std::size_t number_ = 0;  // lines read
    std::optional<Open> open_;
    bool seen_version_ = false;
    bool done_ = false;
    Library out_;
    std::optional<std::string> error_;
};

struct Exported {
    std::string text;
    std::size_t count = 0;  // presets written
};

// Every preset the store lists and can read, and every named folder without
// presets; the product lines when the running product is known.
Exported export_library(const PresetStore& store, const std::optional<loomwright_model::AppVersion>& app);

// Writes every section that passes its checks; each entry that does not
// becomes one skipped message, until a write fails in a way that stands
// for every later one: the import stops there, keeping what it wrote.
// Never fails as a whole. The presets are
// written in batches (PresetStore::write_in_batch) of at most BATCH_PRESETS,
// each made durable before the next begins, the last one at the end; the
// presets are counted as imported once their batch is durable, and a batch
// that cannot be made durable stops the import (its presets not imported).
LibraryImport import_library(PresetStore& store, const Library& library,
                             const std::optional<loomwright_model::AppVersion>& app);

// One folder of the importer's working list: the store's spelling of its
// name and the lower-cased names of its presets.
struct WorkingFolder {
    std::optional<std::string> name;
    std::set<std::string> lower_names;
};

// The index of a section's folder in the working list, adding the folder to
// the store (and the list) when it is new; or why it cannot be used.
std::expected<std::size_t, BatchFailure> folder_index(PresetStore& store, std::vector<WorkingFolder>& list,
                                                      const std::optional<std::string>& folder);

// Presets written between two ends of the import's batch. A batch's end
// syncs the file system written to, which commits its journal for every
// entry made since the last one: bounding the batch bounds that one step,
// so that no editor tick is held by it.
inline constexpr std::size_t BATCH_PRESETS = 500;

// import_library in steps of entries, so that a large library is written
// across editor ticks. The store is passed to each step (it may be borrowed
// only for the step); every step must be given the same store.
class Importer {
public:
    // Takes the store's listing as it is now.
    Importer(const PresetStore& store, Library library, std::optional<loomwright_model::AppVersion> app);

    // Works through at most `entries` more entries (declared folders, then
    // preset sections, with the pieces of a batch's end after every
    // BATCH_PRESETS presets written and after the last entry); true once
    // all are done and the batch's end finished (durable, or failed and the
    // import stopped). A step stops early where the batch's end waits on the
    // disk (waiting_on_disk), except a step without bound (`entries`
    // SIZE_MAX), which waits for it.
    bool step(PresetStore& store, std::size_t entries);
    // Ends the batch of what was written so far, whole; no more is imported.
    // (The result counts what reached the disk.)
    void stop(PresetStore& store);
    bool done() const noexcept { return durable_; }
    // Whether the last step filled a batch (BATCH_PRESETS presets written)
    // and the batch's end has not begun: that end makes durable as
    // many new files as a batch holds, so a caller working in slices begins
    // it in a slice of its own. The end of a last batch that is not full
    // follows at once, so that a small library is imported in one slice.
    bool batch_full() const noexcept { return batch_ == Batch::Full; }
    // Whether the last step stopped because all that is left of the batch's
    // end for now is the disk's work (a sync running away from this
    // thread): a caller working in slices ends its slice there instead of
    // looking again and again until the slice's time is up.
    bool waiting_on_disk() const noexcept { return waiting_; }
    // Preset sections handled so far, and in all.
    std::size_t presets_done() const noexcept { return next_ > folders() ? next_ - folders() : 0; }
    std::size_t presets_total() const noexcept { return library_.presets.size(); }
    const LibraryImport& result() const noexcept { return out_; }

private:
    enum class Batch : std::uint8_t { Open, Full, Ending };
    std::size_t folders() const noexcept { return library_.empty_folders.size(); }
    std::size_t entry_count() const noexcept { return folders() + library_.presets.size(); }
    void import_one(PresetStore& store, std::size_t entry);
    // Skips the entry, or stops the import at it when the failure stands.
    void failed(std::size_t entry, std::string message, const BatchFailure& failure);
    // A batch's end finished: the presets it held are imported, or when it
    // failed they are not and the import stops there.
    void ended(const BatchEnd& end);
    // A piece of the batch's end (all of it for a step without bound).
    BatchEnd end_piece(PresetStore& store, std::size_t entries);

    Library library_;
    std::optional<loomwright_model::AppVersion> app_;
    std::vector<WorkingFolder> list_;
    std::size_t next_ = 0;            // the next entry: declared folders first, then preset sections
    std::size_t in_batch_ = 0;        // presets written since the batch's last end
    std::size_t unsure_ = 0;          // presets counted as imported whose batch is not durable yet
    std::size_t unsure_renamed_ = 0;  // of them, those imported under a new name
    Batch batch_ = Batch::Open;       // Full or Ending: the batch is ended before the next entry
    bool durable_ = false;            // every entry done and the batch ended
    bool waiting_ = false;            // the last step stopped at the disk's work
    LibraryImport out_;
};

}  // namespace library

}  // namespace loomwright_presets
