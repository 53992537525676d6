// Preset and library files dropped on the editor.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "presets/files.hpp"
#include "presets/store.hpp"
#include "toolkit/editor/state.hpp"
#include "common/utf8.hpp"

namespace loomwright::presets {

namespace {

// A file name as text, ill-formed bytes replaced by U+FFFD.
std::string decoded(std::string_view bytes) {
    std::string out;
    std::size_t pos = 0;
    while (pos < bytes.size()) common::utf8::append(out, common::utf8::decode(bytes, pos));
    return out;
}

// The whole file as UTF-8 text, or "{path}: {reason}".
common::Result<std::string> read_text(const std::filesystem::path& path) {
    // Non-blocking, so that a FIFO given a preset's name cannot hang the editor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return common::fail(loomwright_presets::files::path_error(path, errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return common::fail(loomwright_presets::files::path_error(path, errno));
    if (!S_ISREG(info.st_mode)) {
        return common::fail(
            loomwright_presets::files::path_error(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return common::fail(loomwright_presets::files::path_error(path, errno));
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (!common::utf8::is_valid(text)) {
        return common::fail(path.string() + ": the file is not UTF-8 text");
    }
    return text;
}

}  // namespace

bool import_drop(EditorState& state, const core::DropPayload& payload) {
    bool taken = false;
    for (const std::filesystem::path& path : payload.files) {
        if (!path.has_filename()) continue;
        if (!loomwright_presets::presets::is_import_file(decoded(path.filename().native()))) continue;
        taken = true;
        auto text = read_text(path);
        if (!text) {
            state.flash_preset(import_failed_text(text.error()));
            continue;
        }
        state.import_and_flash(*text);
    }
    return taken;
}

}  // namespace loomwright::presets
