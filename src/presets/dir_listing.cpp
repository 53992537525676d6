#include "presets/dir_listing.hpp"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/utf8.hpp"
#include "presets/dir_store.hpp"

namespace loomwright_presets {

namespace fs = std::filesystem;
namespace uc = common::utf8;

namespace {

using Stamp = DirListing::Stamp;

// (lower-case key, name): the sort order of presets::sort_names.
using Entry = std::pair<std::string, std::string>;

constexpr std::int64_t SECOND_NS = 1'000'000'000;
// The entries of a folder being read are sorted in runs of this many, each
// merged into those sorted before: no single step sorts a folder of 50,000.
constexpr std::size_t SORT_RUN = 4096;

// Where a slice of the work ends: once its clock (milliseconds) reaches
// `until`. Without a clock, never (a listing asked for finishes the work).
// The work asks before each small unit (a directory opened, an entry read,
// a run sorted, a stamp or a reported name looked at); the first unit of a
// slice is always done, so that slices end the work however slow the clock.
struct Slice {
    const std::function<double()>* clock = nullptr;
    double until = 0;
    bool begun = false;

    bool over() {
        if (!clock) return false;
        if (!begun) {
            begun = true;
            return false;
        }
        return (*clock)() >= until;
    }
};

constexpr std::uint32_t WATCHED_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK | IN_ONLYDIR;

// A preset file's listed name: "<name>.preset" whose name is valid UTF-8
// and exactly what the name rule keeps (so every listed name addresses
// the very file it came from).
std::optional<std::string_view> preset_name_of(std::string_view file) {
    const std::size_t suffix = DirStore::extension.size() + 1;  // ".preset"
    if (file.size() <= suffix || !file.ends_with(DirStore::extension) || file[file.size() - suffix] != '.')
        return std::nullopt;
    const std::string_view stem = file.substr(0, file.size() - suffix);
    if (!uc::is_valid(stem) || !presets::is_clean_name(stem)) return std::nullopt;
    return stem;
}

bool listed_folder_name(std::string_view name) {
    return uc::is_valid(name) && presets::is_clean_folder_name(name);
}

std::int64_t ns_of(const struct timespec& t) noexcept {
    return std::int64_t{t.tv_sec} * SECOND_NS + t.tv_nsec;
}

std::optional<Stamp> file_stamp(const fs::path& path, bool follow) {
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return Stamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                 static_cast<std::uint64_t>(st.st_nlink), ns_of(st.st_mtim), ns_of(st.st_ctim)};
}

std::int64_t wall_ns() {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return ns_of(t);
}

// File systems whose changes need not reach inotify: other machines write
// to them (network) or another program serves them (FUSE).
bool remote(const fs::path& path) {
    struct statfs s {};
    if (::statfs(path.c_str(), &s) != 0) return true;
    switch (static_cast<unsigned long>(s.f_type)) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x65735546:  // FUSE
        case 0x01021997:  // 9P
        case 0x00C36400:  // Ceph
        case 0x5346414F:  // AFS
        case 0x6B414653:  // kAFS
        case 0x73757245:  // Coda
        case 0x7461636F:  // OCFS2
        case 0x01161970:  // GFS2
        case 0x0BD00BD0:  // Lustre
            return true;
        default: return false;
    }
}

// Whether an entry is a preset file: a regular file, through a link too.
bool is_preset_file(const fs::path& dir, std::string_view name, unsigned char type) {
    if (type == DT_REG) return true;
    if (type != DT_LNK && type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::stat((dir / name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether an entry of the root is a folder of the store: a directory by its
// own type (a link to one is not).
bool is_folder(const fs::path& dir, std::string_view name, unsigned char type) {
    if (type == DT_DIR) return true;
    if (type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::lstat((dir / name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Entry entry_of(std::string_view name) { return Entry{uc::lower(name), std::string(name)}; }

// Whether a reading at `at_ns` comes late enough after the directory's last
// change (as its stamp gives it) for the stamp alone to tell the next one.
bool settled_at(const Stamp& stamp, std::int64_t at_ns) noexcept {
    return at_ns >= std::max(stamp.modified_ns, stamp.changed_ns) + DirListing::settle_ns(stamp);
}

// Whether a stamp was taken of the same directory as another: the same
// inode on the same device (a rename keeps both).
bool same_directory(const std::optional<Stamp>& stamp, const Stamp& other) noexcept {
    return stamp && stamp->inode == other.inode && stamp->device == other.device;
}

}  // namespace

struct DirListing::State {
    // One directory of the store: the root or a folder.
    struct Dir {
        std::optional<std::string> name;  // none: the root
        std::string key;                  // the name in lower case: folders sort by (key, name)
        fs::path path;
        std::vector<Entry> entries;  // sorted
        std::shared_ptr<const ListedFolder> snapshot;
        // Must be read whole (never read yet, or its changes were not seen one by one).
        bool stale = true;
        int wd = -1;            // its inotify watch
        bool reliable = false;  // watched on a local file system: every change comes as an event
        std::optional<Stamp> stamp;
        std::int64_t read_ns = 0;  // when its last reading began
        bool settled = false;      // read late enough after its last change for the stamp to tell the next
        std::set<std::string> touched;  // names events reported, to look at again
        // Presets looked at again and found changed (true: there now, not
        // listed; false: gone, listed), merged into the entries at once when
        // every reported name was looked at.
        std::map<Entry, bool> looked;
        // A reading in slices.
        DIR* stream = nullptr;
        std::vector<Entry> reading;
        std::size_t sorted = 0;  // of `reading`, the first ones are in order
        // The root: the folders read, each new one made as it is read (a
        // name already listed keeps its own, taken at the end).
        std::vector<std::pair<std::string, std::unique_ptr<Dir>>> found;

        ~Dir() {
            if (stream) ::closedir(stream);
        }
    };

    fs::path root;
    Options options;
    int fd = -1;
    bool fd_tried = false;
    Dir top;
    std::vector<std::unique_ptr<Dir>> folders;  // in folder order
    std::unordered_map<int, Dir*> by_watch;
    SharedListing snapshot;
    bool changed = true;  // since the snapshot
    std::uint64_t reads = 0;
    std::optional<std::int64_t> stamps_looked;  // when prepare last began to look at the stamps
    std::size_t work_at = 0;                    // the folder where the last slice of the work stopped
    // Where prepare's look at the stamps goes on (0: the root, i: folders[i - 1]); none between looks.
    std::optional<std::size_t> stamp_cursor;

    State(fs::path r, Options o) : root(std::move(r)), options(std::move(o)) {
        top.path = root;
        if (!options.stamp) options.stamp = file_stamp;
        if (!options.now) options.now = wall_ns;
    }

    ~State() {
        if (fd >= 0) ::close(fd);
    }

    // The root, then every folder (nothing allocated: idle ticks look).
    template <class F>
    void each(F&& f) {
        f(top);
        for (auto& d : folders) f(*d);
    }

    void open_watch() {
        if (fd_tried) return;
        fd_tried = true;
        if (options.watch) fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }

    // The directory has no watch any more (inotify dropped it, or we did).
    void forget_watch(Dir& d) {
        by_watch.erase(d.wd);
        d.wd = -1;
        d.reliable = false;
    }

    void drop_watch(Dir& d) {
        if (d.wd < 0) return;
        if (fd >= 0) ::inotify_rm_watch(fd, d.wd);
        forget_watch(d);
    }

    // The directory is read whole again, from its start.
    static void restart(Dir& d) {
        if (d.stream) ::closedir(d.stream);
        d.stream = nullptr;
        d.stale = true;
        d.touched.clear();
        d.looked.clear();
    }

    // Takes what inotify reported since the last look.
    void poll() {
        if (fd < 0) return;
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return;  // EAGAIN: nothing more
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                if (ev->mask & IN_Q_OVERFLOW) {
                    // Events were lost: everything is read again from the start.
                    each([](Dir& d) { restart(d); });
                    continue;
                }
                const auto it = by_watch.find(ev->wd);
                if (it == by_watch.end()) continue;
                Dir& d = *it->second;
                if (ev->mask & IN_IGNORED) {
                    // The watch is gone with its directory (or its file system).
                    forget_watch(d);
                    if (!d.name) restart(d);
                    continue;
                }
                // The root itself went or moved: its path is read again.
                // A folder's own going shows as an event of the root.
                if ((ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && !d.name) restart(d);
                // A reading under way may have passed the name already.
                if (ev->len > 0 && (!d.stale || d.stream)) d.touched.emplace(ev->name);
            }
        }
    }

    // Directories whose changes are told by stamps alone: the changed ones
    // become stale, and so do those read too soon after a change to tell.
    // `later`: only those that can now be read late enough (prepare leaves
    // the others for a listing that needs them).
    void check_stamp(Dir& d, bool later, std::int64_t now) {
        if (d.reliable || d.stale) return;
        const std::optional<Stamp> stamp = options.stamp(d.path, !d.name);
        if (stamp != d.stamp) {
            d.stale = true;
        } else if (stamp && !d.settled) {
            if (!later || settled_at(*stamp, now)) d.stale = true;
        }
    }

    void check_stamps(bool later) {
        const std::int64_t now = options.now();
        each([&](Dir& d) { check_stamp(d, later, now); });
    }

    // prepare's look at the stamps, from where the last slice left it; true
    // once every directory was looked at. Folders that came or went between
    // two slices are looked at in the next round at the latest.
    bool check_stamps_in(Slice& slice) {
        const std::int64_t now = options.now();
        while (stamp_cursor && *stamp_cursor <= folders.size()) {
            Dir& d = *stamp_cursor == 0 ? top : *folders[*stamp_cursor - 1];
            if (!d.reliable && !d.stale && slice.over()) return false;
            check_stamp(d, true, now);
            ++*stamp_cursor;
        }
        stamp_cursor.reset();
        return true;
    }

    void begin_read(Dir& d) {
        // The watch first: whatever changes after it is reported, whatever
        // changed before it is in the reading.
        int wd = -1;
        if (fd >= 0)
            wd = ::inotify_add_watch(fd, d.path.c_str(), WATCHED_EVENTS | (d.name ? IN_DONT_FOLLOW : 0));
        if (d.wd >= 0 && d.wd != wd) drop_watch(d);
        if (wd >= 0) {
            d.wd = wd;
            by_watch[wd] = &d;
        }
        d.reliable = d.wd >= 0 && !remote(d.path);
        d.touched.clear();
        d.looked.clear();
        d.stamp = options.stamp(d.path, !d.name);
        d.read_ns = options.now();
        d.reading.clear();
        d.sorted = 0;
        d.found.clear();
        d.stream = ::opendir(d.path.c_str());
    }

    // The entries read since the last run sorted, merged into the run before.
    static void sort_reading(Dir& d) {
        const auto middle = d.reading.begin() + static_cast<std::ptrdiff_t>(d.sorted);
        std::sort(middle, d.reading.end());
        std::inplace_merge(d.reading.begin(), middle, d.reading.end());
        d.sorted = d.reading.size();
    }

    // Reads entries until the slice is over; true once the directory is read whole.
    bool read_some(Dir& d, Slice& slice) {
        if (!d.stream) return true;
        for (;;) {
            if (slice.over()) return false;
            if (d.reading.size() - d.sorted >= SORT_RUN) {
                sort_reading(d);
                continue;
            }
            errno = 0;
            const dirent* e = ::readdir(d.stream);
            if (!e) return true;  // the end, or an error: what was read is the listing
            const std::string_view name = e->d_name;
            if (const auto preset = preset_name_of(name); preset && is_preset_file(d.path, name, e->d_type)) {
                d.reading.push_back(entry_of(*preset));
            } else if (!d.name && listed_folder_name(name) && is_folder(d.path, name, e->d_type)) {
                std::string folder(name);
                std::unique_ptr<Dir> made;
                if (find_folder(folder) == folders.end()) made = new_folder(folder);
                d.found.emplace_back(std::move(folder), std::move(made));
            }
        }
    }

    void finish_read(Dir& d) {
        if (d.stream) ::closedir(d.stream);
        d.stream = nullptr;
        sort_reading(d);
        d.entries = std::move(d.reading);
        d.reading = {};
        d.sorted = 0;
        d.settled = d.stamp && settled_at(*d.stamp, d.read_ns);
        d.stale = false;
        d.snapshot.reset();
        changed = true;
        ++reads;
        if (!d.name) take_folders(std::exchange(d.found, {}));
    }

    // The root's folders become those read: same names keep their Dir.
    void take_folders(std::vector<std::pair<std::string, std::unique_ptr<Dir>>> read) {
        std::unordered_map<std::string_view, std::size_t> had;
        had.reserve(folders.size());
        for (std::size_t i = 0; i < folders.size(); ++i) had.emplace(*folders[i]->name, i);
        std::vector<std::unique_ptr<Dir>> kept;
        kept.reserve(read.size());
        for (auto& [name, made] : read) {
            const auto at = made ? had.end() : had.find(name);
            if (at != had.end() && folders[at->second]) {
                kept.push_back(std::move(folders[at->second]));
            } else {
                kept.push_back(made ? std::move(made) : new_folder(std::move(name)));
            }
        }
        for (auto& gone : folders)
            if (gone) drop_watch(*gone);
        folders = std::move(kept);
        std::sort(folders.begin(), folders.end(),
                  [](const auto& a, const auto& b) { return folder_less(*a, *b); });
        changed = true;
    }

    std::unique_ptr<Dir> new_folder(std::string name) {
        auto d = std::make_unique<Dir>();
        name_folder(*d, std::move(name));
        return d;
    }

    void name_folder(Dir& d, std::string name) {
        d.path = root / name;
        d.key = uc::lower(name);
        d.name = std::move(name);
    }

    // The order of presets::name_less, by the keys made once.
    static bool folder_less(const Dir& a, const Dir& b) {
        return std::tie(a.key, *a.name) < std::tie(b.key, *b.name);
    }

    // Where a folder of that name is, or goes, in the sorted folders.
    std::vector<std::unique_ptr<Dir>>::iterator folder_place(const std::string& key,
                                                             const std::string& name) {
        return std::lower_bound(
            folders.begin(), folders.end(), std::tie(key, name),
            [](const std::unique_ptr<Dir>& d, const auto& k) { return std::tie(d->key, *d->name) < k; });
    }

    std::vector<std::unique_ptr<Dir>>::iterator find_folder(const std::string& name) {
        const std::string key = uc::lower(name);
        const auto at = folder_place(key, name);
        return at != folders.end() && *(*at)->name == name ? at : folders.end();
    }

    void insert_folder(std::unique_ptr<Dir> d) {
        const auto at = folder_place(d->key, *d->name);
        folders.insert(at, std::move(d));
        changed = true;
    }

    // Looks at one preset of a directory as the disk has it now: a change
    // waits in `looked` for the merge.
    static void look_at(Dir& d, std::string_view name) {
        const auto preset = preset_name_of(name);
        if (!preset) return;
        struct stat st {};
        const bool present = ::stat((d.path / name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        Entry e = entry_of(*preset);
        if (present == std::binary_search(d.entries.begin(), d.entries.end(), e)) {
            d.looked.erase(e);
        } else {
            d.looked.insert_or_assign(std::move(e), present);
        }
    }

    // The presets looked at, into the entries in one pass: taken one by
    // one, each would move those after it (another program copying 1,000
    // presets into a folder of 40,000).
    void merge_looked(Dir& d) {
        if (d.looked.empty()) return;
        auto gone = d.looked.begin();
        const auto next_gone = [&] {
            while (gone != d.looked.end() && gone->second) ++gone;
        };
        next_gone();
        auto out = d.entries.begin();
        for (auto in = d.entries.begin(); in != d.entries.end(); ++in) {
            while (gone != d.looked.end() && gone->first < *in) {
                ++gone;
                next_gone();
            }
            if (gone != d.looked.end() && gone->first == *in) continue;
            if (out != in) *out = std::move(*in);
            ++out;
        }
        d.entries.erase(out, d.entries.end());
        const auto before = static_cast<std::ptrdiff_t>(d.entries.size());
        for (auto& [e, present] : d.looked)
            if (present) d.entries.push_back(e);
        std::inplace_merge(d.entries.begin(), d.entries.begin() + before, d.entries.end());
        d.looked.clear();
        d.snapshot.reset();
        changed = true;
    }

    // A name of the root that events reported: a folder that came, went or
    // took this name (a rename keeps what was read of it), and a preset.
    void recheck_root_name(const std::string& name, std::vector<std::unique_ptr<Dir>>& gone) {
        look_at(top, name);
        if (!listed_folder_name(name)) return;
        const std::optional<Stamp> now = options.stamp(root / name, false);
        const auto named = find_folder(name);
        if (!now) {
            if (named != folders.end()) {
                gone.push_back(std::move(*named));
                folders.erase(named);
                changed = true;
            }
            return;
        }
        if (named != folders.end()) {
            // Another directory under the same name is read afresh.
            if (!same_directory((*named)->stamp, *now)) (*named)->stale = true;
            return;
        }
        // A folder renamed: its watch followed it, and what was read stays.
        const auto same = [&](const std::unique_ptr<Dir>& f) {
            return f->wd >= 0 && same_directory(f->stamp, *now);
        };
        std::unique_ptr<Dir> d;
        if (const auto moved = std::find_if(gone.begin(), gone.end(), same); moved != gone.end()) {
            d = std::move(*moved);
            gone.erase(moved);
        } else if (const auto other = std::find_if(folders.begin(), folders.end(), same);
                   other != folders.end()) {
            // Its old name is looked at in turn, or was already (and is
            // gone from the disk then): it moves here.
            d = std::move(*other);
            folders.erase(other);
        } else {
            d = std::make_unique<Dir>();
        }
        name_folder(*d, name);
        d->snapshot.reset();
        insert_folder(std::move(d));
    }

    // Applies the names events reported, until the slice is over; true when done.
    bool apply_touched(Dir& d, Slice& slice) {
        std::vector<std::unique_ptr<Dir>> gone;
        while (!d.touched.empty()) {
            if (slice.over()) break;
            const std::string name = std::move(d.touched.extract(d.touched.begin()).value());
            if (d.name) {
                look_at(d, name);
            } else {
                recheck_root_name(name, gone);
            }
        }
        for (auto& g : gone) drop_watch(*g);
        if (!d.touched.empty() || (!d.looked.empty() && slice.over())) return false;
        merge_looked(d);
        return true;
    }

    // One directory brought up to date; false when the slice was over first.
    bool refresh(Dir& d, Slice& slice) {
        if (d.stale && !d.stream) {
            if (slice.over()) return false;
            begin_read(d);
        }
        if (d.stale) {
            if (!read_some(d, slice)) return false;
            finish_read(d);
        }
        return apply_touched(d, slice);
    }

    // Whether prepare is due to look at the stamps: once per interval, or at
    // once when the clock went back.
    bool stamps_due() {
        const std::int64_t now = options.now();
        if (stamps_looked && now >= *stamps_looked && now - *stamps_looked < options.stamp_every_ns)
            return false;
        stamps_looked = now;
        return true;
    }

    // Whether a directory has work left: a reading to make or to finish,
    // names to look at again.
    bool pending() {
        bool any = false;
        each([&](Dir& d) { any = any || d.stale || d.stream || !d.touched.empty() || !d.looked.empty(); });
        return any;
    }

    bool work(Slice& slice) {
        if (!refresh(top, slice)) return false;
        // From the folder where the last slice stopped, round to it again:
        // a slice does not walk again over every folder done before it, and
        // only a walk over all of them in one slice ends the work.
        const std::size_t n = folders.size();
        const std::size_t start = work_at < n ? work_at : 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (start + k) % n;
            if (!refresh(*folders[i], slice)) {
                work_at = i;
                return false;
            }
        }
        work_at = 0;
        // Reading the folders took time: events may have come meanwhile,
        // for the next look.
        return true;
    }

    SharedListing listing() {
        if (!changed && snapshot) return snapshot;
        auto out = std::make_shared<Listing>();
        out->folders.reserve(folders.size() + 1);
        each([&](Dir& d) {
            if (!d.snapshot) {
                auto f = std::make_shared<ListedFolder>();
                f->name = d.name;
                f->presets.reserve(d.entries.size());
                f->keys.reserve(d.entries.size());
                for (const Entry& e : d.entries) {
                    f->keys.push_back(e.first);
                    f->presets.push_back(e.second);
                }
                d.snapshot = std::move(f);
            }
            out->folders.push_back(d.snapshot);
        });
        snapshot = std::move(out);
        changed = false;
        return snapshot;
    }
};

std::int64_t DirListing::settle_ns(const Stamp& stamp) noexcept {
    const bool whole_seconds = stamp.modified_ns % SECOND_NS == 0 && stamp.changed_ns % SECOND_NS == 0;
    // FAT keeps modification times in steps of two seconds.
    return whole_seconds ? 2 * SECOND_NS + SECOND_NS / 10 : SECOND_NS / 10;
}

std::shared_ptr<DirListing> DirListing::of(const fs::path& root) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<DirListing>> listings;
    const std::lock_guard lock(mutex);
    std::erase_if(listings, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<DirListing>& slot = listings[root.string()];
    std::shared_ptr<DirListing> kept = slot.lock();
    if (!kept) {
        kept = std::make_shared<DirListing>(root);
        slot = kept;
    }
    return kept;
}

DirListing::DirListing(fs::path root) : DirListing(std::move(root), Options{}) {}

DirListing::DirListing(fs::path root, Options options)
    : state_(std::make_unique<State>(std::move(root), std::move(options))) {}

DirListing::~DirListing() = default;

SharedListing DirListing::get() {
    const std::lock_guard lock(mutex_);
    State& s = *state_;
    s.open_watch();
    s.poll();
    s.check_stamps(false);
    s.stamp_cursor.reset();
    Slice whole;
    s.work(whole);
    return s.listing();
}

bool DirListing::prepare(const std::function<double()>& clock, double until) {
    const std::lock_guard lock(mutex_);
    State& s = *state_;
    s.open_watch();
    s.poll();
    Slice slice{&clock, until};
    if (s.stamps_due()) s.stamp_cursor = 0;
    if (!s.check_stamps_in(slice)) return false;
    // The snapshot is made by the listing that asks for it: while folders
    // change (an import), a snapshot per tick would be thrown away unread.
    return s.work(slice);
}

SharedListing DirListing::ready() {
    const std::lock_guard lock(mutex_);
    State& s = *state_;
    if (!s.pending()) return s.listing();
    if (s.snapshot) return s.snapshot;
    static const SharedListing unread = [] {
        auto empty = std::make_shared<Listing>();
        empty->folders.push_back(std::make_shared<const ListedFolder>());
        return SharedListing(std::move(empty));
    }();
    return unread;
}

std::uint64_t DirListing::reads() const {
    const std::lock_guard lock(mutex_);
    return state_->reads;
}

bool DirListing::watched() const {
    const std::lock_guard lock(mutex_);
    return state_->top.reliable;
}

}  // namespace loomwright_presets
