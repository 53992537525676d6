#pragma once
// The kept listing of a user preset folder: what DirStore::listing gives,
// read from the disk once and then made fresh only where the folders
// changed, so that stepping through 40,000 presets or searching them does
// not read 40,000 directory entries at every press.
//
// One listing is kept per root in the process and shared by every store of
// that root. What it answers is always what the disk holds: changes made by
// this store, by another instance or by any other program are seen at the
// next listing.
//
// How changes are seen:
// - inotify watches the root and each folder. An event names the entry that
//   changed, and only that entry is looked at again (a rename of a folder
//   keeps its presets: the watch follows the directory).
// - Every listing also compares each folder's stamp (device, inode,
//   modification and change times, link count) with the one it was read
//   at. A folder whose stamp moved without an event (a network file
//   system, a folder without a watch) is read again whole.
// - Between listings (prepare, at every editor tick) the stamps are
//   looked at once per STAMP_EVERY at most, whoever asks: every editor of
//   the process shares one listing per root, so idle editors over folders
//   without watches cost one look at the folders twice a second.
// - Without a watch, or on a network or FUSE file system, time stamps
//   alone must tell; they have a coarse granularity on some file systems
//   (whole seconds, two on FAT), so a second change within the same tick of
//   the clock leaves the stamp as it was. A folder read less than its
//   granularity (and a margin) after its last change is therefore read
//   again at the next listing, until a reading comes late enough.
// Symbolic links to preset files are listed as the files they reach; a link
// whose target goes away elsewhere is seen when its folder is next read.
//
// Reading a folder whole is the only costly work, and it can be sliced:
// prepare() reads in slices up to a deadline (the editor's ticks), and a
// listing asked for before the work is done finishes it at once.
//
// Thread-safe: instances on different threads may share one listing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "presets/store.hpp"

namespace loomwright_presets {

class DirListing {
public:
    // What tells that a directory changed.
    struct Stamp {
        std::uint64_t device = 0, inode = 0, links = 0;
        std::int64_t modified_ns = 0, changed_ns = 0;  // since the epoch
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

    // How often the stamps are looked at between listings at most.
    static constexpr std::int64_t STAMP_EVERY_NS = 500'000'000;

    struct Options {
        bool watch = true;  // inotify; false: stamps alone
        // The stamp of a directory (none when it is missing or not a
        // directory); by default from the file system. `follow`: the root
        // may be a symbolic link, a folder may not.
        std::function<std::optional<Stamp>(const std::filesystem::path&, bool follow)> stamp;
        // The wall clock in nanoseconds since the epoch, as stamps count.
        std::function<std::int64_t()> now;
        // How often prepare looks at the stamps at most, by that clock.
        std::int64_t stamp_every_ns = STAMP_EVERY_NS;
    };

    // The listing of `root` shared in the process (made on first use).
    static std::shared_ptr<DirListing> of(const std::filesystem::path& root);

    explicit DirListing(std::filesystem::path root);
    DirListing(std::filesystem::path root, Options options);
    ~DirListing();
    DirListing(const DirListing&) = delete;
    DirListing& operator=(const DirListing&) = delete;

    // What the disk holds now, as DirStore lists it. The same
    // snapshot as the last answer while nothing changed.
    SharedListing get();
    // Work towards the next listing until `clock` (milliseconds) reaches
    // `until`: the first reading, or the changes seen since. True when none
    // is left.
    bool prepare(const std::function<double()>& clock, double until);
    // What prepare has made current, looking at nothing: the last snapshot
    // while work is left (before the first reading is done, an empty one:
    // the top level alone, with no presets), else the listing with every
    // change seen so far.
    SharedListing ready();

    // Directories read whole so far (the root counts as one).
    std::uint64_t reads() const;
    // Whether a directory is watched by inotify (tests).
    bool watched() const;

    // How long after a directory's last change a reading of it can be
    // trusted by its stamp alone: the granularity of its time stamps (whole
    // seconds when they show no fraction), with a margin.
    static std::int64_t settle_ns(const Stamp& stamp) noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
    mutable std::mutex mutex_;
};

}  // namespace loomwright_presets
