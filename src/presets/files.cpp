#include "presets/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

std::string display_name(const fs::path& path) {
    if (!path.has_filename()) return path.string();
    const std::string name = path.filename().native();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    return common::utf8::decode_lossy({bytes, name.size()});
}

std::string quoted_name(const fs::path& path) {
    if (!path.has_filename()) return path.string();
    return common::utf8::curly_quoted(display_name(path));
}

std::string path_error(const fs::path& path, int err) { return quoted_name(path) + ": " + os_error(err); }

std::string path_error(const fs::path& path, const std::error_code& ec) {
    return quoted_name(path) + ": " + os_error(ec);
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
    void release() { fd_ = -1; }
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

int write_fresh(const fs::path& temp, std::string_view text, Flush flush) {
    // Whatever a crash or another program left at the temporary name goes
    // first; O_EXCL with O_NOFOLLOW then refuses anything that appears again.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) return errno;
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) return errno;
    // From here the file is this write's own: a failure takes it away again
    // (a full disk would otherwise keep an empty file for every preset tried).
    const auto failed = [&](int err) {
        fd.close();
        ::unlink(temp.c_str());
        return err;
    };
    if (const int err = write_all(fd.get(), text); err != 0) return failed(err);
    if (flush == Flush::Durable) {
        if (::fsync(fd.get()) != 0) return failed(errno);
    } else {
        // Starts the write-back without waiting for it, so that the data is
        // on its way to the disk long before the batch's folders are synced.
        // Only a hint: a file system without it is fine.
        (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    if (const int err = fd.close(); err != 0) {
        ::unlink(temp.c_str());
        return err;
    }
    return 0;
}

void remove_stale(const fs::path& dir, bool (*stray)(std::string_view name),
                  std::chrono::seconds age) noexcept {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* entries = ::fdopendir(fd);
    if (!entries) {
        ::close(fd);
        return;
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto before = static_cast<long long>(now.tv_sec) - static_cast<long long>(age.count());
    while (const dirent* entry = ::readdir(entries)) {
        if (!stray(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (static_cast<long long>(st.st_mtim.tv_sec) > before) continue;
        ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(entries);
}

int sync_directory(const fs::path& dir) noexcept {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

void wait_written(const fs::path& file) noexcept {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    (void)::sync_file_range(fd, 0, 0,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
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
    struct stat sa {
    }, sb{};
    if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool entry_exists(const fs::path& path) noexcept {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

int remove_tree(const fs::path& dir) { return remove_tree_at(AT_FDCWD, dir.c_str()); }

namespace {

// Opens a file for reading without blocking on a FIFO (or taking a
// terminal); -1 and errno when it cannot be opened, is not a regular file
// (EISDIR for a directory, EINVAL for another kind) or holds more than
// `limit` bytes (EFBIG). The kind and size are those of the file opened.
int open_regular(const fs::path& file, std::uintmax_t limit, std::size_t& size) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return -1;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > limit) {
        errno = EFBIG;
        return -1;
    }
    size = static_cast<std::size_t>(st.st_size);
    const int out = fd.get();
    fd.release();
    return out;
}

// Appends at most `bytes` more of the file to `out`: 0 and `end` true at its
// end, else the errno of the failure (EFBIG once it holds more than
// `limit`: a file that grows while it is read is held to the same limit).
int read_some(int fd, std::string& out, std::size_t bytes, std::uintmax_t limit, bool& end) {
    char buffer[65536];
    while (bytes > 0) {
        const ssize_t n = ::read(fd, buffer, std::min(bytes, sizeof buffer));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) {
            end = true;
            return 0;
        }
        if (out.size() + static_cast<std::size_t>(n) > limit) return EFBIG;
        out.append(buffer, static_cast<std::size_t>(n));
        bytes -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

std::expected<std::string, int> read_at_most(const fs::path& file, std::uintmax_t limit) {
    std::size_t size = 0;
    Fd fd(open_regular(file, limit, size));
    if (fd.get() < 0) return std::unexpected(errno);
    std::string out;
    // A file that grew since it was opened is read up to the limit and refused.
    out.reserve(size);
    for (bool end = false; !end;) {
        if (const int err = read_some(fd.get(), out, std::numeric_limits<std::size_t>::max(), limit, end);
            err != 0)
            return std::unexpected(err);
    }
    return out;
}

std::expected<fs::path, int> write_target(const fs::path& path) {
    // As many links as the system itself follows in one path.
    constexpr int MOST_LINKS = 40;
    fs::path at = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            // Nothing there (yet): the write makes the file.
            if (errno == ENOENT) return at;
            return std::unexpected(errno);
        }
        if (!S_ISLNK(st.st_mode)) {
            // What is not a link is replaced as it is; what a link reaches
            // must be a file, never a directory or a device.
            if (links == 0 || S_ISREG(st.st_mode)) return at;
            return std::unexpected(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        }
        if (links == MOST_LINKS) return std::unexpected(ELOOP);
        std::error_code ec;
        const fs::path target = fs::read_symlink(at, ec);
        if (ec) return std::unexpected(ec.value());
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
}

std::string write_target_error(int err) {
    if (err == EISDIR || err == EINVAL) return "it is a link to something that is not a file";
    return os_error(err);
}

void keep_mode(const fs::path& like, const fs::path& file) noexcept {
    struct stat st {};
    if (::stat(like.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(file.c_str(), st.st_mode & 07777);
}

namespace {

fs::path folder_of(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// A link at `temp` to the file `from` reaches, or to what `from` says when
// it reaches nothing (its words made absolute: a relative link would
// reach elsewhere from its new folder).
int copy_link(const fs::path& from, const fs::path& temp) {
    std::error_code ec;
    fs::path target = fs::canonical(from, ec);
    if (ec) {
        target = fs::read_symlink(from, ec);
        if (ec) return ec.value();
        if (target.is_relative()) target = fs::absolute(folder_of(from) / target, ec);
        if (ec) return ec.value();
    }
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return errno;
    return ::symlink(target.c_str(), temp.c_str()) == 0 ? 0 : errno;
}

// Why a file to import cannot be read: larger than IMPORT_LIMIT (EFBIG), or
// the system's words for `err`.
std::string import_error(const fs::path& file, int err) {
    if (err != EFBIG) return path_error(file, err);
    return quoted_name(file) + ": the file is larger than " + in_mib<IMPORT_LIMIT>();
}

}  // namespace

int move_across(const fs::path& from, const fs::path& to, const fs::path& temp, std::uintmax_t limit) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
        if (const int err = copy_link(from, temp); err != 0) return err;
    } else {
        auto text = read_at_most(from, limit);
        if (!text) return text.error();
        if (const int err = write_fresh(temp, *text); err != 0) return err;
        keep_mode(from, temp);
    }
    // From here a failure takes the copy away again: the original is whole.
    const auto undo = [&](const fs::path& made, int err) {
        ::unlink(made.c_str());
        (void)sync_directory(folder_of(made));
        return err;
    };
    if (const int err = rename_noreplace(temp, to); err != 0) return undo(temp, err);
    // EINVAL: a file system that cannot sync a folder (its entries are
    // written through).
    if (const int err = sync_directory(folder_of(to)); err != 0 && err != EINVAL) return undo(to, err);
    if (::unlink(from.c_str()) != 0) return undo(to, errno);
    (void)sync_directory(folder_of(from));
    return 0;
}

common::Result<std::string> read_import(const fs::path& file) {
    ImportReader reader(file);
    while (!reader.step(std::numeric_limits<std::size_t>::max())) {}
    return reader.take();
}

ImportReader::ImportReader(fs::path file) : file_(std::move(file)) {
    std::size_t size = 0;
    fd_ = open_regular(file_, IMPORT_LIMIT, size);
    if (fd_ < 0) {
        fail(import_error(file_, errno));
        return;
    }
    text_.reserve(size);
}

ImportReader::~ImportReader() {
    if (fd_ >= 0) ::close(fd_);
}

void ImportReader::fail(std::string message) {
    error_ = std::move(message);
    text_ = std::string();
    stage_ = Stage::Done;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ImportReader::step(std::size_t bytes) {
    if (stage_ == Stage::Reading) {
        bool end = false;
        if (const int err = read_some(fd_, text_, bytes, IMPORT_LIMIT, end); err != 0) {
            fail(import_error(file_, err));
        } else if (end) {
            ::close(fd_);
            fd_ = -1;
            stage_ = Stage::Checking;
        }
        return done();
    }
    if (stage_ == Stage::Checking) {
        // Well-formed UTF-8 splits cleanly before any byte that does not
        // continue a sequence, so the text is checked piece by piece.
        std::size_t end = checked_ + std::min(bytes, text_.size() - checked_);
        while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
        if (!common::utf8::is_valid(std::string_view(text_).substr(checked_, end - checked_))) {
            fail(quoted_name(file_) + ": the file is not UTF-8 text");
        } else if ((checked_ = end) == text_.size()) {
            stage_ = Stage::Done;
        }
    }
    return done();
}

common::Result<std::string> ImportReader::take() {
    if (!done()) throw common::Broken("the import reader was asked for its text before the end");
    if (error_) return common::fail(*error_);
    return std::move(text_);
}

}  // namespace loomwright_presets::files
