#include "presets/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

std::optional<Likeness> likeness_of(const fs::path& path) noexcept {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Likeness{static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

std::string temp_name(std::string_view name, std::uint64_t unique) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(unique));
    std::string out = ".";
    out.append(name.substr(0, common::utf8::prefix_length(name, TEMP_NAME_PART_MOST)));
    out += '.';
    out += hex;
    out += ".tmp";
    return out;
}

std::optional<std::string_view> temp_name_part(std::string_view file) noexcept {
    constexpr std::size_t TAIL = 1 + 16 + 4;  // ".", the hex digits, ".tmp"
    if (file.size() < 1 + 1 + TAIL || file.front() != '.' || !file.ends_with(".tmp")) return std::nullopt;
    const std::string_view tail = file.substr(file.size() - TAIL);
    if (tail.front() != '.') return std::nullopt;
    for (const char c : tail.substr(1, 16))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    const std::string_view part = file.substr(1, file.size() - 1 - TAIL);
    if (part.size() > TEMP_NAME_PART_MOST) return std::nullopt;
    return part;
}

namespace {

// 64 bits that no other writer is likely to draw: from the system's random
// source, else from the process, a count and the clock; O_EXCL refuses the
// rare repeat and a new value is drawn.
std::uint64_t unique_part() noexcept {
    static std::atomic<std::uint64_t> drawn{0};
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        value = (static_cast<std::uint64_t>(::getpid()) << 40) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                (static_cast<std::uint64_t>(now.tv_sec) << 20);
    }
    // splitmix64 over the count: two draws of one process never repeat.
    std::uint64_t z = value + 0x9E3779B97F4A7C15ull * (drawn.fetch_add(1, std::memory_order_relaxed) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Gives a fresh file the owner, group and mode of the file it replaces: the
// owner only where the writer may (root, or the owner itself), else the
// group where the writer is in it; the mode last, as a change of owner
// clears the set-id bits. Best effort but for the mode.
int take_likeness(int fd, const Likeness& like) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (st.st_uid != like.owner || st.st_gid != like.group) {
        if (::fchown(fd, like.owner, like.group) != 0 && st.st_gid != like.group)
            (void)::fchown(fd, static_cast<uid_t>(-1), like.group);
    }
    return ::fchmod(fd, like.mode) == 0 ? 0 : errno;
}

}  // namespace

namespace {

// How often a name is drawn anew when the one drawn is taken already (by a
// file of another writer, or one a crash left): never reused.
constexpr int TRIES = 16;

}  // namespace

std::expected<TempFile, int> TempFile::write(const fs::path& dir, std::string_view name,
                                             std::string_view text, Flush flush,
                                             const std::optional<Likeness>& like) {
    fs::path path;
    int raw = -1;
    for (int tries = 0; raw < 0 && tries < TRIES; ++tries) {
        path = dir / temp_name(name, unique_part());
        raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, like ? 0600 : 0666);
        if (raw < 0 && errno != EEXIST) return std::unexpected(errno);
    }
    if (raw < 0) return std::unexpected(EEXIST);
    Fd fd(raw);
    // From here the file is this write's own: a failure takes it away again
    // (a full disk would otherwise keep an empty file for every preset tried).
    const auto failed = [&](int err) {
        fd.close();
        ::unlink(path.c_str());
        return std::unexpected(err);
    };
    if (like) {
        if (const int err = take_likeness(fd.get(), *like); err != 0) return failed(err);
    }
    if (const int err = write_all(fd.get(), text); err != 0) return failed(err);
    if (flush == Flush::Durable) {
        if (::fsync(fd.get()) != 0) return failed(errno);
    } else {
        // Starts the write-back without waiting for it, so that the data is
        // on its way to the disk long before the batch's end waits for it.
        // Only a hint: a file system without it is fine.
        (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failed(errno);
    if (const int err = fd.close(); err != 0) return failed(err);
    return TempFile(std::move(path), FileId{st.st_dev, st.st_ino},
                    static_cast<std::int64_t>(st.st_mtim.tv_sec));
}

std::expected<TempFile, int> TempFile::link(const fs::path& dir, std::string_view name,
                                            const fs::path& words) {
    for (int tries = 0; tries < TRIES; ++tries) {
        fs::path path = dir / temp_name(name, unique_part());
        if (::symlink(words.c_str(), path.c_str()) != 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(errno);
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            const int err = errno;
            ::unlink(path.c_str());
            return std::unexpected(err);
        }
        return TempFile(std::move(path), FileId{st.st_dev, st.st_ino},
                        static_cast<std::int64_t>(st.st_mtim.tv_sec));
    }
    return std::unexpected(EEXIST);
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, fs::path())), id_(other.id_), stamped_(other.stamped_) {}

TempFile::~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

int TempFile::placed(int err) {
    if (err != 0) ::unlink(path_.c_str());
    path_.clear();
    return err;
}

int TempFile::place(const fs::path& target) { return placed(rename_over(path_, target)); }

int TempFile::place_new(const fs::path& target) { return placed(rename_noreplace(path_, target)); }

void remove_stale(const fs::path& dir, bool (*stray)(std::string_view name), std::chrono::seconds age,
                  std::int64_t now_there) noexcept {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* entries = ::fdopendir(fd);
    if (!entries) {
        ::close(fd);
        return;
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto before =
        std::min(static_cast<std::int64_t>(now.tv_sec), now_there) - static_cast<std::int64_t>(age.count());
    while (const dirent* entry = ::readdir(entries)) {
        if (!stray(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (static_cast<std::int64_t>(st.st_mtim.tv_sec) > before) continue;
        ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(entries);
}

int sync_directory(const fs::path& dir) noexcept {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return err;
}

int wait_written(const fs::path& file) noexcept {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    const int err = ::sync_file_range(fd, 0, 0,
                                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                          SYNC_FILE_RANGE_WAIT_AFTER) == 0 ||
                            errno == ENOSYS || errno == EINVAL
                        ? 0
                        : errno;
    ::close(fd);
    return err;
}

std::expected<HeldFileSystem, int> HeldFileSystem::of(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(err);
    }
    return HeldFileSystem(fd, st.st_dev);
}

HeldFileSystem::~HeldFileSystem() {
    if (fd_ >= 0) ::close(fd_);
}

int HeldFileSystem::sync() const noexcept { return ::syncfs(fd_) == 0 ? 0 : errno; }

FileSystemSync::FileSystemSync(const HeldFileSystem& held, Run run) {
    if (run == Run::Thread) fd_ = ::fcntl(held.fd_, F_DUPFD_CLOEXEC, 0);
    if (fd_ >= 0) {
        try {
            // Released once the sync has returned: whoever sees the outcome
            // sees everything the sync did.
            thread_ = std::thread(
                [this] { outcome_.store(::syncfs(fd_) == 0 ? 0 : errno, std::memory_order_release); });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the sync runs here.
        }
    }
    outcome_.store(held.sync(), std::memory_order_relaxed);
}

FileSystemSync::~FileSystemSync() {
    (void)wait();
    if (fd_ >= 0) ::close(fd_);
}

std::optional<int> FileSystemSync::outcome() const noexcept {
    const int outcome = outcome_.load(std::memory_order_acquire);
    if (outcome == RUNNING) return std::nullopt;
    return outcome;
}

int FileSystemSync::wait() noexcept {
    if (thread_.joinable()) thread_.join();
    return outcome_.load(std::memory_order_acquire);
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

namespace {

fs::path folder_of(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// What a link moved from `from` into `dir` says: absolute words as they
// are; relative ones made relative to `dir`, so that the link reaches from
// there what it reached (or would reach) from its old folder, else (a
// folder on the way that is itself a link) the file it reaches, absolute.
std::expected<fs::path, int> moved_link_words(const fs::path& from, const fs::path& dir) {
    std::error_code ec;
    const fs::path words = fs::read_symlink(from, ec);
    if (ec) return std::unexpected(ec.value());
    if (words.is_absolute()) return words;
    const fs::path old_dir = fs::canonical(folder_of(from), ec);
    if (ec) return std::unexpected(ec.value());
    const fs::path new_dir = fs::canonical(dir, ec);
    if (ec) return std::unexpected(ec.value());
    const fs::path reached = (old_dir / words).lexically_normal();
    fs::path relative = reached.lexically_relative(new_dir);
    if (relative.empty()) relative = reached;
    struct stat before {
    }, after{};
    if (::stat(from.c_str(), &before) != 0) return relative;  // it reaches nothing yet: by its words
    if (::stat((new_dir / relative).c_str(), &after) == 0 && before.st_dev == after.st_dev &&
        before.st_ino == after.st_ino)
        return relative;
    fs::path file = fs::canonical(from, ec);
    if (ec) return std::unexpected(ec.value());
    return file;
}

// Why a file to import cannot be read: larger than IMPORT_LIMIT (EFBIG), or
// the system's words for `err`.
std::string import_error(const fs::path& file, int err) {
    if (err != EFBIG) return path_error(file, err);
    return quoted_name(file) + ": the file is larger than " + in_mib<IMPORT_LIMIT>();
}

}  // namespace

std::optional<MoveFailure> move_across(const fs::path& from, const fs::path& to, std::uintmax_t limit) {
    const auto at_source = [](int err) { return MoveFailure{err, false}; };
    const auto at_target = [](int err) { return MoveFailure{err, true}; };
    const fs::path dir = folder_of(to);
    const std::string name = to.filename().native();
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return at_source(errno);
    // What is read at the source; the copy is made at the target.
    std::expected<fs::path, int> words = fs::path();
    std::expected<std::string, int> text = std::string();
    if (S_ISLNK(st.st_mode)) {
        words = moved_link_words(from, dir);
        if (!words) return at_source(words.error());
    } else {
        text = read_at_most(from, limit);
        if (!text) return at_source(text.error());
    }
    auto copy = S_ISLNK(st.st_mode) ? TempFile::link(dir, name, *words)
                                    : TempFile::write(dir, name, *text, Flush::Durable, likeness_of(from));
    if (!copy) return at_target(copy.error());
    if (const int err = copy->place_new(to); err != 0) return at_target(err);
    // From here a failure takes the copy away again: the original is whole.
    const auto undo = [&](MoveFailure failure) {
        ::unlink(to.c_str());
        (void)sync_directory(dir);
        return failure;
    };
    if (const int err = sync_directory(dir); err != 0) return undo(at_target(err));
    if (::unlink(from.c_str()) != 0) return undo(at_source(errno));
    // The copy is on the disk: a removal that a crash undoes leaves a
    // second copy, never a loss, so this sync's failure fails nothing.
    (void)sync_directory(folder_of(from));
    return std::nullopt;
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
