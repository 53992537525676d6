#pragma once
// Careful file operations for the user preset folder. Each answers 0 or the
// errno of the first failure; none follows a symbolic link in the last
// component of a path it creates, replaces or deletes.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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

// Writes `text` to `temp` (a fresh file, never through a link left there).
// A stale file or link at `temp` is replaced. Durable: flushed to disk
// before the answer. Otherwise only its write-back is started, for a batch
// of new files whose folders are synced once at the end. A write that fails
// once the file was made removes it again.
enum class Flush : std::uint8_t { Durable, Started };
int write_fresh(const std::filesystem::path& temp, std::string_view text, Flush flush = Flush::Durable);

// Removes the regular files of a directory (links and anything else stay)
// whose names `stray` accepts and that were last changed at least `age`
// ago; errors are ignored.
void remove_stale(const std::filesystem::path& dir, bool (*stray)(std::string_view name),
                  std::chrono::seconds age) noexcept;

// Flushes a directory's entries (after a rename into it): 0, or the errno
// of the failure (callers that need not know ignore it).
int sync_directory(const std::filesystem::path& dir) noexcept;
// Waits until the data of a file written with Flush::Started is on disk (its
// entry and size reach the disk with its directory's sync); errors are ignored.
void wait_written(const std::filesystem::path& file) noexcept;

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
// Gives `file` the permission bits of `like` when that is a regular file
// (a file written to replace it keeps them); errors are ignored.
void keep_mode(const std::filesystem::path& like, const std::filesystem::path& file) noexcept;

// Moves `from` to `to` (nothing may exist there: EEXIST) where a rename
// cannot, from one file system to another: the file's text (at most
// `limit` bytes) is written to `temp`, a fresh file beside `to`, flushed to
// disk, renamed to `to` and its folder synced, and only then is `from`
// removed (and its folder synced). A link is moved as a link to the same
// file. A failure at any step removes what was made, so that `from` is
// still whole and nothing half-written stays; 0 or the errno.
int move_across(const std::filesystem::path& from, const std::filesystem::path& to,
                const std::filesystem::path& temp, std::uintmax_t limit);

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
