#include "text/fallback.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>
#include <utility>

namespace loomwright_text {

namespace {

// A file mapped read-only into memory: a font collection of tens of
// megabytes costs only the pages its glyphs are read from.
class Mapped {
public:
    static std::optional<Mapped> open(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        struct stat st {};
        void* at = MAP_FAILED;
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            at = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        }
        ::close(fd);
        if (at == MAP_FAILED) return std::nullopt;
        return Mapped(at, static_cast<std::size_t>(st.st_size));
    }
    Mapped(Mapped&& o) noexcept : at_(std::exchange(o.at_, nullptr)), size_(o.size_) {}
    Mapped& operator=(Mapped&&) = delete;
    ~Mapped() {
        if (at_) munmap(at_, size_);
    }

    std::span<const std::uint8_t> bytes() const noexcept {
        return {static_cast<const std::uint8_t*>(at_), size_};
    }

private:
    Mapped(void* at, std::size_t size) noexcept : at_(at), size_(size) {}
    void* at_;
    std::size_t size_;
};

}  // namespace

struct Fallback::Loaded {
    FontFile file;
    std::optional<Mapped> bytes;  // declared before the font, which reads them and goes first
    std::unique_ptr<Font> font;   // null when the file did not map or parse
};

Fallback::Fallback(std::unique_ptr<FontFinder> finder) : finder_(std::move(finder)) {}

Fallback::~Fallback() = default;

std::shared_ptr<Fallback> Fallback::system() {
    static const std::shared_ptr<Fallback> process = std::make_shared<Fallback>(fontconfig_finder());
    return process;
}

const Font* Fallback::font_for(char32_t c) {
    const std::lock_guard lock(mutex_);
    if (const auto it = chars_.find(c); it != chars_.end()) return it->second;
    const Font* font = nullptr;
    if (finder_) {
        if (const std::optional<FontFile> file = finder_->find(c)) {
            // fontconfig's coverage and the font's own map can disagree (it
            // reads other cmap subtables): the font's map decides.
            const Font* found = load(*file);
            if (found && found->glyph_index(c) != 0) font = found;
        }
    }
    chars_.emplace(c, font);
    return font;
}

const Font* Fallback::load(const FontFile& file) {
    for (const auto& loaded : files_) {
        if (loaded->file == file) return loaded->font.get();
    }
    auto loaded = std::make_unique<Loaded>(Loaded{file, Mapped::open(file.path), nullptr});
    if (loaded->bytes) {
        if (auto font = parse_truetype(loaded->bytes->bytes(), file.index)) loaded->font = std::move(*font);
    }
    files_.push_back(std::move(loaded));
    return files_.back()->font.get();
}

std::size_t Fallback::files() const {
    const std::lock_guard lock(mutex_);
    return files_.size();
}

}  // namespace loomwright_text
