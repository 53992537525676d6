#pragma once
// The preset store interface: a two-level collection of named preset texts,
// one unnamed top level plus any number of named folders. Every consumer
// (the preset session, the browser, library import and export) goes through
// PresetStore; stores keep preset texts as opaque text and never parse them.
//
// Editor thread only.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace loomwright_presets {

// The address of one user preset; no folder means the top level.
// Construction copies and never fails; presets::valid_path validates.
struct PresetPath {
    std::string name;
    std::optional<std::string> folder;

    PresetPath() = default;
    PresetPath(std::optional<std::string> folder_name, std::string preset_name)
        : name(std::move(preset_name)), folder(std::move(folder_name)) {}

    // "folder/name", or the bare name at the top level.
    std::string text() const;

    friend bool operator==(const PresetPath&, const PresetPath&) = default;
};

// Why a write of a batch, or a folder made for one, failed: the reason,
// without the preset's or folder's name (the caller names the entry), and
// whether it stands, that is every later write to the store would fail the
// same way (a full disk, a used-up quota, a read-only disk, a folder the
// store may not write to), so that a run of writes stops at it instead of
// failing each remaining preset in turn.
struct BatchFailure {
    std::string reason;
    bool standing = false;

    friend bool operator==(const BatchFailure&, const BatchFailure&) = default;
};
using BatchStatus = std::expected<void, BatchFailure>;

// How far the end of a batch has come: pieces of it still to do (Working),
// the disk at work on it away from the caller's thread, nothing for the
// caller to do but look again later (Waiting), every write of the batch on
// the disk (Durable), or a failure to get them there (Failed, with why: it
// stands, and the presets the batch made new are gone again, as they may
// not be on the disk).
struct BatchEnd {
    enum class State : std::uint8_t { Working, Waiting, Durable, Failed };
    State state = State::Durable;
    BatchFailure failure;  // when Failed

    static BatchEnd working() { return {State::Working, {}}; }
    static BatchEnd waiting() { return {State::Waiting, {}}; }
    static BatchEnd durable() { return {State::Durable, {}}; }
    static BatchEnd failed(BatchFailure why) { return {State::Failed, std::move(why)}; }
    // Nothing left to do, durable or failed.
    bool finished() const noexcept { return state == State::Durable || state == State::Failed; }

    friend bool operator==(const BatchEnd&, const BatchEnd&) = default;
};

// Why a store gives no text for a preset: it is not there (gone since it
// was listed, or never was), or it is there and cannot be read; the reason
// is in plain words, without the preset's name ("it is larger than 1 MiB").
struct ReadFailure {
    enum class Kind : std::uint8_t { Missing, Unreadable };
    Kind kind = Kind::Missing;
    std::string reason;

    friend bool operator==(const ReadFailure&, const ReadFailure&) = default;
};
using ReadResult = std::expected<std::string, ReadFailure>;

// One element of a store listing; presets in presets::sort_names order.
struct Folder {
    std::optional<std::string> name;
    std::vector<std::string> presets;

    friend bool operator==(const Folder&, const Folder&) = default;
};

// One folder of a listing snapshot: beside each preset name its full
// lower-case form, the key of the sort order and what searches compare.
struct ListedFolder {
    std::optional<std::string> name;
    std::vector<std::string> presets;
    std::vector<std::string> keys;
};

// A store's listing as one snapshot that never changes: shared by whoever
// reads it, and replaced (not changed) when the store's content changes.
struct Listing {
    // The top level first, then the named folders in sort order.
    std::vector<std::shared_ptr<const ListedFolder>> folders;

    // Presets in all folders.
    std::size_t presets() const noexcept;
    // The same listing as plain folders.
    std::vector<Folder> tree() const;
    // A snapshot of folders in that order (keys made here).
    static std::shared_ptr<const Listing> of(std::vector<Folder> tree);
};

using SharedListing = std::shared_ptr<const Listing>;

class PresetStore {
public:
    virtual ~PresetStore() = default;

    // The listing as a snapshot: the unnamed folder first, then the named
    // folders in sort order. A store that keeps its listing answers the same
    // snapshot while its content stays the same.
    virtual SharedListing listing() const = 0;
    // The same listing as plain folders, copied out of the snapshot.
    std::vector<Folder> tree() const;
    // The preset's text; nothing when it is absent or unreadable.
    virtual std::optional<std::string> read(const PresetPath& path) const = 0;
    virtual common::Status write(const PresetPath& path, std::string_view text) = 0;
    virtual common::Status remove(const PresetPath& path) = 0;
    virtual common::Status add_folder(std::string_view name) = 0;
    virtual common::Status rename_folder(std::string_view old_name, std::string_view new_name) = 0;
    virtual common::Status remove_folder(std::string_view name) = 0;

    // The preset's text, or why there is none. By default read, its
    // nothing told as missing.
    virtual ReadResult fetch(const PresetPath& path) const;
    // Standing trouble for the browser's status line; none by default.
    virtual std::optional<std::string> problem() const;
    // Why nothing written here outlives the host's process (a store kept in
    // memory, and why no folder on disk holds it); none by default.
    virtual std::optional<std::string> ephemeral() const;
    // Whether read gives a text.
    virtual bool exists(const PresetPath& path) const;
    // The name rule on the new name, then presets::relocate within the folder.
    virtual common::Status rename(const PresetPath& path, std::string_view new_name);
    // The folder rule on a given folder, then presets::relocate keeping the name.
    virtual common::Status move_to(const PresetPath& path, std::optional<std::string_view> folder);
    // Adds the first free "New Folder" name and answers it.
    virtual common::Result<std::string> create_folder();

    // Does the work the next listing would otherwise do at once (reading
    // folders the first time, or again after they changed on disk) until
    // `clock` (milliseconds: the caller's work clock) reaches `until`, so
    // that it can be spread across ticks; true when none is left. By
    // default there is none.
    virtual bool prepare(const std::function<double()>& clock, double until);
    // The listing as prepare last made it current, without looking at the
    // disk: an open browser compares it with what it shows, so that what
    // other programs change shows without input. By default none: a store
    // that keeps no listing changes only through its callers.
    virtual SharedListing ready_listing() const;

    // A write that is one of many (a library import): what write does, but
    // the store may put off making it durable until end_batch. By default
    // it is write, its failures never standing.
    virtual BatchStatus write_in_batch(const PresetPath& path, std::string_view text);
    // A folder made for a batch: add_folder, its failures told as those of
    // write_in_batch. By default add_folder, its failures never standing.
    virtual BatchStatus add_folder_in_batch(std::string_view name);
    // Makes the writes of write_in_batch since the batch began (after the
    // last end_batch that finished) durable, at most `pieces` pieces of that
    // work at a time (a file's data, a file system), so that it can be
    // spread across ticks; finished once the batch is durable or has failed.
    // Work the store hands to the disk away from the caller's thread is
    // only looked at by a call with a bound (Waiting while it goes on); the
    // whole end (`pieces` SIZE_MAX) waits for it. No write of the batch
    // comes between the first call and the one that finishes it. By
    // default there is nothing to do: durable.
    virtual BatchEnd end_batch(std::size_t pieces = SIZE_MAX);
};

namespace presets {

// The label under which the top level is shown.
inline constexpr std::string_view TOP_LEVEL_LABEL = "Uncategorised";

// The preset-name rule: the trimmed name, or the message of what is wrong.
common::Result<std::string> valid_name(std::string_view text);
// The folder-name rule: the preset-name rule in folder wording, and the
// root's label "Uncategorised" (any ASCII case) is refused.
common::Result<std::string> valid_folder_name(std::string_view text);
// Folder first, then name; the result carries both trimmed parts.
common::Result<PresetPath> valid_path(const PresetPath& path);

// Whether a name is exactly what the rule would keep (passes it untrimmed).
bool is_clean_name(std::string_view name);
bool is_clean_folder_name(std::string_view name);

// Stable sort: full Unicode lower-case forms byte by byte, then the names.
void sort_names(std::vector<std::string>& names);
// The same order as a comparison (the unnamed folder before every named one).
bool name_less(std::string_view a, std::string_view b);
bool folder_less(const std::optional<std::string>& a, const std::optional<std::string>& b);

// Whether a file name ends with ".preset" or ".presetbank", in any case.
bool is_import_file(std::string_view file_name);

// The default move behind rename and move_to: refuses a taken target and a
// missing source; writes the target, then removes the source.
common::Status relocate(PresetStore& store, const PresetPath& from, const PresetPath& to);

// Messages shared by the stores.
std::string no_preset(const PresetPath& path);
std::string no_folder(std::string_view name);
std::string preset_exists(const PresetPath& path);
std::string folder_exists(std::string_view name);
// "Couldn't save: “{name}”: {reason}": a write that the store could not make.
std::string save_failed(const PresetPath& path, std::string_view reason);
// The lead of every message of an import that failed, wherever it failed
// (the file dialog, reading the file, writing its presets): "Couldn't
// import: {reason}".
inline constexpr std::string_view IMPORT_FAILED = "Couldn't import: ";

}  // namespace presets

}  // namespace loomwright_presets
