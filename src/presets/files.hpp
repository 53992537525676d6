#pragma once
// Careful file operations for the user preset folder. Each answers 0 or the
// errno of the first failure; none follows a symbolic link in the last
// component of a path it creates, replaces or deletes.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "common/error.hpp"

namespace loomwright_presets::files {

// "description (os error N)", the form of system errors in store messages.
std::string os_error(int err);
std::string os_error(const std::error_code& ec);
// A file named in a message: its final component between curly quotes
// ("“Pad.preset”", ill-formed UTF-8 replaced by U+FFFD), or the whole path
// (unquoted) when it has no final component. Messages are shown in narrow
// places (the preset field, the browser's status line), so the reason must
// come before a long folder path would push it out of sight.
std::string quoted_name(const std::filesystem::path& path);
// The same name unquoted.
std::string display_name(const std::filesystem::path& path);
// "“name”: description (os error N)".
std::string path_error(const std::filesystem::path& path, int err);
std::string path_error(const std::filesystem::path& path, const std::error_code& ec);

// The identity of a file system entry: its device and inode.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;

    friend bool operator==(const FileId&, const FileId&) = default;
};

// What a file written to replace another takes from it: its permission bits
// and its owner and group (where the system lets the writer give them).
struct Likeness {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};
// The likeness of the regular file at `path` (links followed); none when
// nothing or something else is there.
std::optional<Likeness> likeness_of(const std::filesystem::path& path) noexcept;

// The name of a temporary file written for the file `name`: hidden, so that
// no listing shows it, and distinct by `unique`: "." + name + "." + 16 hex
// digits + ".tmp", the name cut after its last whole character that keeps
// the whole within the 255 bytes a file name may have (TEMP_NAME_PART_MOST
// bytes of it at most), so that every file a folder can hold can be written.
inline constexpr std::size_t TEMP_NAME_PART_MOST = 255 - 22;
std::string temp_name(std::string_view name, std::uint64_t unique);
// The name part of a file name of that form (maybe cut), or none.
std::optional<std::string_view> temp_name_part(std::string_view file) noexcept;

// How a temporary file's text goes to the disk: Durable, flushed before the
// file is handed over; Started, only its write-back begun, for a batch of new
// files that is made durable once at its end.
enum class Flush : std::uint8_t { Durable, Started };

// A file written under a temporary name of its own beside the file it is
// to become. Each is made exclusively (O_EXCL, never through a link) under a
// name no other file in the folder has, so that writers of the same file,
// in this process or others, never meet in one temporary file. Until it is
// placed it is removed with its owner: a failure at any step leaves nothing.
class TempFile {
public:
    // Writes `text` into a fresh file in `dir` named temp_name(`name`, ...).
    // Without `like` the file is made 0666 less the umask; with it, 0600
    // until it is given the owner (where it can be) and the mode of `like`,
    // before any text is in it. 0 or the errno of the first failure.
    static std::expected<TempFile, int> write(const std::filesystem::path& dir, std::string_view name,
                                              std::string_view text, Flush flush,
                                              const std::optional<Likeness>& like = std::nullopt);
    // A link saying `words`, made in `dir` the same way.
    static std::expected<TempFile, int> link(const std::filesystem::path& dir, std::string_view name,
                                             const std::filesystem::path& words);
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const noexcept { return path_; }
    const FileId& id() const noexcept { return id_; }
    // The file's modification time in seconds: the time of its writing as
    // the clock of the file system that holds it tells it.
    std::int64_t stamped() const noexcept { return stamped_; }

    // Renames the file onto `target`, replacing whatever file is there
    // (place) or only where nothing is (place_new: EEXIST otherwise). 0, or
    // the errno, the file then removed.
    int place(const std::filesystem::path& target);
    int place_new(const std::filesystem::path& target);

private:
    TempFile(std::filesystem::path path, FileId id, std::int64_t stamped)
        : path_(std::move(path)), id_(id), stamped_(stamped) {}
    int placed(int err);

    std::filesystem::path path_;  // empty once placed or handed on
    FileId id_;
    std::int64_t stamped_ = 0;
};

// Removes the regular files of a directory (links and anything else stay)
// whose names `stray` accepts and that were last changed at least `age`
// before both now and `now_there` (the time of a file just written there,
// as the file system stamped it: a file system whose clock is behind this
// machine's, a network disk, must not make another writer's file in
// progress look old); errors are ignored.
void remove_stale(const std::filesystem::path& dir, bool (*stray)(std::string_view name),
                  std::chrono::seconds age, std::int64_t now_there) noexcept;

// Flushes a directory's entries (after a rename into it): 0, or the errno
// of the failure. EINVAL, from a file system that cannot sync a directory
// (its entries are written through), is no failure: 0.
int sync_directory(const std::filesystem::path& dir) noexcept;
// Waits until the data of a file written with Flush::Started is on disk (its
// entry and size reach the disk with its file system's sync): 0, or the
// errno of the write-back's failure. A file gone meanwhile has nothing to wait for.
int wait_written(const std::filesystem::path& file) noexcept;

// A file system held from before a batch's first write to it, by a
// descriptor of a folder on it, so that its sync at the batch's end tells
// every write-back failure since (the kernel reports them once to each
// descriptor that was open when they happened, or opened while no one had
// seen them).
class HeldFileSystem {
public:
    static std::expected<HeldFileSystem, int> of(const std::filesystem::path& folder);
    HeldFileSystem(HeldFileSystem&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), device_(other.device_) {}
    HeldFileSystem& operator=(HeldFileSystem&&) = delete;
    HeldFileSystem(const HeldFileSystem&) = delete;
    ~HeldFileSystem();

    dev_t device() const noexcept { return device_; }
    // Everything written to the file system, data and entries, onto the
    // disk (syncfs), waited for: 0, or the errno of a failure. It writes out
    // whatever any program left unwritten there, so it comes after the
    // batch's own data was waited for.
    int sync() const noexcept;

private:
    friend class FileSystemSync;
    HeldFileSystem(int fd, dev_t device) : fd_(fd), device_(device) {}
    int fd_;
    dev_t device_;
};

// A held file system's sync (HeldFileSystem::sync) under way, so that the
// thread that asks for it need not wait while the disk works: with
// Run::Thread it runs on a thread of its own, through a descriptor of its
// own onto the same open folder (so that it is told the write-back errors
// the held one would be), and its outcome is there to look at once the
// sync has returned; with Run::Here (or where no thread or descriptor can
// be had) it runs in the constructor. The thread is always joined, never
// left to run on: the code it runs may be unloaded once its owner is gone.
// So the destructor waits for the sync's end, which on a busy disk may take
// a while: a rare wait, on closing in the middle of a batch's end.
class FileSystemSync {
public:
    enum class Run : std::uint8_t { Thread, Here };

    FileSystemSync(const HeldFileSystem& held, Run run);
    FileSystemSync(const FileSystemSync&) = delete;
    FileSystemSync& operator=(const FileSystemSync&) = delete;
    ~FileSystemSync();

    // Once the sync has ended, 0 or the errno of its failure; none while it
    // runs. Never waits.
    std::optional<int> outcome() const noexcept;
    // Waits for the sync's end: 0 or the errno of its failure.
    int wait() noexcept;

private:
    static constexpr int RUNNING = -1;
    std::atomic<int> outcome_{RUNNING};
    int fd_ = -1;  // the thread's own descriptor
    std::thread thread_;
};

// Renames `from` to `to` only when nothing exists at `to` (EEXIST if
// something does). Where the file system cannot refuse atomically, checks
// first and renames.
int rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Plain rename (replacing `to`); for a target already known to be `from`.
int rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether two paths name the same entry themselves (device and inode, links
// not followed).
bool same_entry(const std::filesystem::path& a, const std::filesystem::path& b) noexcept;

// Whether anything (a link included) exists at the path.
bool entry_exists(const std::filesystem::path& path) noexcept;

// Deletes a directory with everything in it. Links inside are removed as
// links, never followed; the directory itself must not be a link (ENOTDIR
// or ELOOP then).
int remove_tree(const std::filesystem::path& dir);

// The whole content of a regular file (following links) of at most `limit`
// bytes, or the errno of why not: EFBIG for a larger file (refused by its
// size before anything is read, and held to the limit while it is read),
// EISDIR for a directory, EINVAL for anything else that is not a regular
// file (a FIFO, a device), else the system's. Never blocks on a FIFO, never
// reserves more than the limit, never throws for the file's sake.
std::expected<std::string, int> read_at_most(const std::filesystem::path& file, std::uintmax_t limit);

// Where a write onto `path` lands so that a symbolic link there stays a
// link: the path itself when it is not a link (or nothing is there), else
// the file at the end of its chain of links, which must be a regular file
// or nothing yet. The errno otherwise: ELOOP for a chain that does not end,
// EISDIR or EINVAL for a link to a directory or to anything else.
std::expected<std::filesystem::path, int> write_target(const std::filesystem::path& path);
// Why write_target refused, as the user reads it ("it is a link to
// something that is not a file", else the system's words).
std::string write_target_error(int err);
// Moves `from` to `to` (nothing may exist there: EEXIST) where a rename
// cannot, from one file system to another: the file's text (at most
// `limit` bytes) is written to a temporary file beside `to` with the mode
// and owner of `from`, flushed to disk, renamed to `to` and its folder
// synced, and only then is `from` removed (and its folder synced). A link
// is moved as a link to the same file: words that are absolute stay as they
// are, relative ones are made relative to the new folder. A failure at any
// step removes what was made, so that `from` is still whole and nothing
// half-written stays; its errno, and whether it met the destination (making
// the copy there) or the source (reading it, removing it).
struct MoveFailure {
    int err = 0;
    bool at_target = false;
};
std::optional<MoveFailure> move_across(const std::filesystem::path& from, const std::filesystem::path& to,
                                       std::uintmax_t limit);

// Files given to the editor to import are refused above this size: they are
// read whole, on the host's main thread.
inline constexpr std::uintmax_t IMPORT_LIMIT = std::uintmax_t{64} << 20;

// A size bound of whole MiB as the messages tell it ("64 MiB").
template <std::uintmax_t BYTES>
std::string in_mib() {
    static_assert(BYTES % (std::uintmax_t{1} << 20) == 0, "the bound is told in whole MiB");
    return std::to_string(BYTES >> 20) + " MiB";
}

// A file chosen or dropped for import, whole, as UTF-8 text; else
// "“{name}”: {reason}" (missing, unreadable, not a regular file, larger
// than IMPORT_LIMIT, not UTF-8). Never blocks on a FIFO.
common::Result<std::string> read_import(const std::filesystem::path& file);

// read_import in steps, so that a large file is read and checked across
// editor ticks. The file is opened and its size checked when the reader is
// made; each step reads (then checks) at most a given number of bytes.
class ImportReader {
public:
    explicit ImportReader(std::filesystem::path file);
    ~ImportReader();
    ImportReader(const ImportReader&) = delete;
    ImportReader& operator=(const ImportReader&) = delete;

    // Works through at most `bytes` more; true once the text or the error
    // is ready.
    bool step(std::size_t bytes);
    bool done() const noexcept { return stage_ == Stage::Done; }
    // The outcome, once done (common::Broken before).
    common::Result<std::string> take();

private:
    enum class Stage : std::uint8_t { Reading, Checking, Done };
    void fail(std::string message);

    std::filesystem::path file_;
    int fd_ = -1;
    Stage stage_ = Stage::Reading;
    std::string text_;
    std::size_t checked_ = 0;  // bytes of text_ known to be well-formed UTF-8
    std::optional<std::string> error_;
};

}  // namespace loomwright_presets::files
