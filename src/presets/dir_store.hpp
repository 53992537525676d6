#pragma once
// The user preset folder: one preset is one text file "<name>.preset", a
// store folder is a sub-directory of the root, one level deep. Every
// operation but the listing looks at the disk afresh; the listing is kept
// for the root in the process and made fresh where the folders changed
// (presets/dir_listing.hpp), so changes made by another instance or by hand
// show at the next listing.
//
// Safety: each write goes to a hidden temporary file of its own (made
// exclusively under a name no other writer uses, files::TempFile) that is
// then renamed over the old preset in one step, the new text on disk before
// the rename, and a write, a replacement or a move is told done only once
// the file and its folder are on the disk; a saved-over preset keeps its
// mode and, where it can, its owner; a write that fails removes its own
// temporary file only, and one left by a crash (older than STRAY_AGE) goes
// with the next write into its folder; moves and
// renames never replace an entry they did not check; recursive deletion
// never follows symbolic links; every write, delete or move is refused
// when its directory resolves outside the root; a preset that is a link
// to a file elsewhere is written through, the link kept; and a move onto
// another file system never leaves the preset in neither place. Reads are
// bounded (READ_LIMIT) and never wait on a FIFO or a device.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "presets/files.hpp"
#include "presets/store.hpp"

namespace loomwright_presets {

class DirListing;

class DirStore final : public PresetStore {
public:
    static constexpr std::string_view extension = "preset";
    // How old a temporary file of the store's own form must be before a
    // write into its folder takes it for one left by a crash: far longer
    // than any write holds one (another instance may be writing right now).
    static constexpr std::chrono::seconds STRAY_AGE{600};
    // Presets larger than this are refused unread (a preset is a few kB;
    // a file of that name much larger is a copy gone wrong, or a sync
    // client's placeholder). Every read of the store holds to it.
    static constexpr std::uintmax_t READ_LIMIT = std::uintmax_t{1} << 20;

    // Where the file system syncs at a batch's end run: on a thread of
    // their own (Thread), so that no call waits while the disk commits what
    // this and every other program wrote there, which on a busy disk takes
    // seconds; or in the end_batch call (Here), for callers that count its
    // pieces.
    using BatchSync = files::FileSystemSync::Run;

    // Its listing is the one kept for the root in the process.
    explicit DirStore(std::filesystem::path root, BatchSync sync = BatchSync::Thread)
        : root_(std::move(root)), batch_sync_(sync) {}
    // A store over a listing of its own (one that tells changes otherwise).
    DirStore(std::filesystem::path root, std::shared_ptr<DirListing> listing,
             BatchSync sync = BatchSync::Thread)
        : root_(std::move(root)), listing_(std::move(listing)), batch_sync_(sync) {}
    // Ends a batch left open, waiting for its sync.
    ~DirStore() override;
    DirStore(DirStore&&) noexcept = default;
    DirStore& operator=(DirStore&&) noexcept = default;

    // The folder of user presets for a product: $XDG_DATA_HOME when it is an
    // absolute path, else $HOME/.local/share when HOME is an absolute path,
    // joined with the product name and "presets". None when neither is
    // usable. Creates nothing.
    static std::optional<DirStore> default_for(std::string_view vendor, std::string_view product);
    // Why default_for finds no folder, as the user reads it ("there is no
    // user folder (neither XDG_DATA_HOME nor HOME is set)").
    static std::string no_folder_reason();

    // The root exactly as built (not made canonical).
    const std::filesystem::path& root_path() const { return root_; }

    // Creates the root with its parents, then answers its canonical path.
    common::Result<std::filesystem::path> root() const;
    // The path must resolve to the root or below it.
    common::Status ensure_within(const std::filesystem::path& path) const;
    // A folder of the store: a valid folder name whose entry is a real
    // directory (not a link) strictly inside the root.
    common::Result<std::filesystem::path> existing_folder(std::string_view name) const;
    // The file of a preset path (not validated).
    std::filesystem::path file(const PresetPath& path) const;
    // The move behind rename and move_to, on validated paths, told done
    // once the preset's new folder is on the disk (a sync that fails puts
    // it back). Into a folder on another file system the preset is copied,
    // made durable, then removed (files::move_across); a failure there names
    // the preset where it was going ("“Other/Pad”: the disk is full").
    common::Status relocate(const PresetPath& from, const PresetPath& to);

    // The kept listing of the root (the same snapshot while nothing changed).
    SharedListing listing() const override;
    // Reads what the next listing needs, in slices, until `clock` reaches `until`.
    bool prepare(const std::function<double()>& clock, double until) override;
    // Changes that prepare has seen, as a listing, reading nothing.
    SharedListing ready_listing() const override;
    // Read within READ_LIMIT, from a descriptor whose kind and size are
    // checked before anything is read (a FIFO or a device is refused, never
    // waited on); the reason in plain words where it is a common one.
    ReadResult fetch(const PresetPath& path) const override;
    std::optional<std::string> read(const PresetPath& path) const override;
    // A preset file that is there, readable or not (saving over one that
    // cannot be read still asks first), looked at without reading it. A
    // path that cannot reach a file (a folder on the way missing, not a
    // folder or a link that never ends, a name too long) has none.
    bool exists(const PresetPath& path) const override;
    // A failure of the disk or the folder: "Couldn't save: “{name}”: {reason}",
    // the reason in plain words where it is one that stands ("the disk is
    // full", "the folder “Pads” is read-only", "the preset folder can't be
    // made: the folder “share” is read-only"). A preset that is a symbolic
    // link stays one: the file it reaches is written (files::write_target).
    // Told done only once the file and its folder are on the disk: a sync
    // that fails is the write's failure (the earlier preset stays when the
    // file's own sync fails, before the rename).
    common::Status write(const PresetPath& path, std::string_view text) override;
    common::Status remove(const PresetPath& path) override;
    common::Status add_folder(std::string_view name) override;
    common::Status rename_folder(std::string_view old_name, std::string_view new_name) override;
    common::Status remove_folder(std::string_view name) override;
    common::Status rename(const PresetPath& path, std::string_view new_name) override;
    common::Status move_to(const PresetPath& path, std::optional<std::string_view> folder) override;
    // A write of a batch: like write, except that a new file (one that
    // replaces nothing) is not waited for on its way to the disk (its
    // write-back is only started), and its file system is synced once, at
    // the batch's end, instead of after every file. A file that replaces a
    // preset is still on disk before the rename, so no existing preset can
    // be left empty or cut short by a crash.
    BatchStatus write_in_batch(const PresetPath& path, std::string_view text) override;
    BatchStatus add_folder_in_batch(std::string_view name) override;
    // The batch's end, a piece at a time: first each new file's data is
    // waited for, then each file system written to is synced (syncfs, once
    // for all the files and folders on it), a piece that with
    // BatchSync::Thread begins the sync and is done once a later call finds
    // it ended (Waiting until then). A failure of either is the batch's,
    // standing: the new presets of the batch are taken away again (they
    // may not be on the disk), those that replaced one stay.
    BatchEnd end_batch(std::size_t pieces = SIZE_MAX) override;

private:
    // On a validated path.
    BatchStatus write_file(const PresetPath& path, std::string_view text, bool batch);
    // The root made and resolved, or the errno of the failure.
    std::expected<std::filesystem::path, int> made_root() const;
    // Makes the folder of a valid name in the root: 0, or the errno of the
    // failure (EEXIST when anything is there already).
    int make_folder(const std::string& name) const;
    common::Result<std::filesystem::path> resolve_within(const std::filesystem::path& path) const;
    // The same against a root already made canonical by root().
    static common::Result<std::filesystem::path> resolve_within(const std::filesystem::path& path,
                                                                const std::filesystem::path& canonical_root);
    std::filesystem::path directory_of(const PresetPath& path) const;

    DirListing& kept_listing() const;

    // A new file of the batch, and the folder it is in as the user knows it.
    struct Made {
        std::filesystem::path file;
        files::FileId id;
        std::string where;
    };
    // A file system the batch wrote to, and a folder on it as the user knows it.
    struct Held {
        files::HeldFileSystem file_system;
        std::string where;
    };
    // Holds the file system of `dir` (the folder known as `where`) for the
    // batch, before its first write there: 0, or the errno of the failure.
    int hold(const std::filesystem::path& dir, const std::string& where);
    // Forgets the batch.
    void clear_batch() noexcept;
    // The batch's end failed: its new files go, the failure stands.
    BatchEnd lose_batch(int err, const std::string& where);

    std::filesystem::path root_;
    mutable std::shared_ptr<DirListing> listing_;  // made at the first listing
    BatchSync batch_sync_;
    std::vector<Made> made_;                          // new files of a batch, their data maybe not on disk
    std::size_t waited_ = 0;                          // of made_, those whose data is on disk
    std::vector<Held> held_;                          // file systems a batch wrote to
    std::size_t synced_ = 0;                          // of held_, those synced
    std::unique_ptr<files::FileSystemSync> syncing_;  // the sync of held_[synced_], once begun
    std::set<std::filesystem::path> held_dirs_;       // folders a batch wrote to (their file system held)
    std::set<std::filesystem::path> swept_;           // folders a batch cleared of stale temporary files
};

}  // namespace loomwright_presets
