#pragma once
// Careful file operations for the user preset folder. Each answers 0 or the
// errno of the first failure; none follows a symbolic link in the last
// component of a path it creates, replaces or deletes.
#include <cstdint>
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
// "path: description (os error N)".
std::string path_error(const std::filesystem::path& path, int err);
std::string path_error(const std::filesystem::path& path, const std::error_code& ec);

// Writes `text` to `temp` (a fresh file, never through a link left there)
// and flushes it to disk. A stale file or link at `temp` is replaced.
int write_fresh(const std::filesystem::path& temp, std::string_view text);

// Flushes a directory's entries (after a rename into it); errors are ignored.
void sync_directory(const std::filesystem::path& dir) noexcept;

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

// The whole content of a regular file (following links); nothing for a
// missing, unreadable or special file. Never blocks on a FIFO.
std::optional<std::string> read_regular(const std::filesystem::path& file);

// Files given to the editor to import are refused above this size: they are
// read whole, on the host's main thread.
inline constexpr std::uintmax_t IMPORT_LIMIT = std::uintmax_t{64} << 20;

// A file chosen or dropped for import, whole, as UTF-8 text; else
// "{path}: {reason}" (missing, unreadable, not a regular file, larger than
// IMPORT_LIMIT, not UTF-8). Never blocks on a FIFO.
common::Result<std::string> read_import(const std::filesystem::path& file);

}  // namespace loomwright_presets::files
