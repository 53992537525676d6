#include "presets/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expected>
#include <limits>

#include "common/utf8.hpp"

namespace loomwright_presets::files {

namespace fs = std::filesystem;

std::string os_error(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::string os_error(const std::error_code& ec) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

std::string path_error(const fs::path& path, int err) { return path.string() + ": " + os_error(err); }

std::string path_error(const fs::path& path, const std::error_code& ec) {
    return path.string() + ": " + os_error(ec);
}

namespace {

// Closes a descriptor at the end of a scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and answers the close's errno (0 when fine).
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

int write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int remove_tree_at(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    int err = 0;
    while (err == 0) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            err = errno;
            break;
        }
        const char* child = entry->d_name;
        if (std::strcmp(child, ".") == 0 || std::strcmp(child, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(fd, child, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) err = errno;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            err = remove_tree_at(fd, child);
        } else if (::unlinkat(fd, child, 0) != 0 && errno != ENOENT) {
            err = errno;
        }
    }
    ::closedir(dir);
    if (err != 0) return err;
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

int write_fresh(const fs::path& temp, std::string_view text) {
    // Whatever a crash or another program left at the temporary name goes
    // first; O_EXCL with O_NOFOLLOW then refuses anything that appears again.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) return errno;
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) return errno;
    if (const int err = write_all(fd.get(), text); err != 0) return err;
    if (::fsync(fd.get()) != 0) return errno;
    return fd.close();
}

void sync_directory(const fs::path& dir) noexcept {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

int rename_noreplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // No atomic refusal on this file system: check, then rename.
    if (entry_exists(to)) return EEXIST;
    return rename_over(from, to);
}

int rename_over(const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool same_entry(const fs::path& a, const fs::path& b) noexcept {
    struct stat sa {}, sb {};
    if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool entry_exists(const fs::path& path) noexcept {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

int remove_tree(const fs::path& dir) { return remove_tree_at(AT_FDCWD, dir.c_str()); }

namespace {

// The whole content of a regular file, or the errno of the failure (EFBIG
// when it holds more than `limit` bytes, EISDIR or EINVAL when it is a
// directory or another kind of file).
std::expected<std::string, int> read_file(const fs::path& file, std::uintmax_t limit) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
    if (!S_ISREG(st.st_mode)) return std::unexpected(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (static_cast<std::uintmax_t>(st.st_size) > limit) return std::unexpected(EFBIG);
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (out.size() + static_cast<std::size_t>(n) > limit) return std::unexpected(EFBIG);
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace

std::optional<std::string> read_regular(const fs::path& file) {
    auto text = read_file(file, std::numeric_limits<std::uintmax_t>::max());
    if (!text) return std::nullopt;
    return std::move(*text);
}

common::Result<std::string> read_import(const fs::path& file) {
    auto text = read_file(file, IMPORT_LIMIT);
    if (!text) {
        if (text.error() == EFBIG) return common::fail(file.string() + ": the file is larger than 64 MiB");
        return common::fail(path_error(file, text.error()));
    }
    if (!common::utf8::is_valid(*text)) return common::fail(file.string() + ": the file is not UTF-8 text");
    return std::move(*text);
}

}  // namespace loomwright_presets::files
