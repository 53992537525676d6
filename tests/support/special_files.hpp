#pragma once
// Files that are not what their names suggest, for tests of code that must
// refuse them without reading them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace test_support {

// A file of `size` bytes that takes no room (a hole); false where the file
// system cannot hold one that large.
inline bool sparse_file(const std::filesystem::path& p, off_t size) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool made = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return made;
}

// A FIFO with a writer that never writes, held open for the object's life:
// a read that waited on it would wait for ever. `fd` is -1 when it could not
// be made.
struct HeldFifo {
    explicit HeldFifo(const std::filesystem::path& p) {
        if (::mkfifo(p.c_str(), 0644) == 0) fd = ::open(p.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~HeldFifo() {
        if (fd >= 0) ::close(fd);
    }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;
    int fd = -1;
};

}  // namespace test_support
