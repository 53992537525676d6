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
    std::optional<Mapped> bytes;           // declared before the fonts, which read them and go first
    std::unique_ptr<Font> font;            // null when the file did not map or parse
    std::unique_ptr<ShapingFont> shaping;  // null without HarfBuzz
};

Engines Engines::system() { return Engines{Bidi::system(), Shaper::system(), FreeType::system()}; }

Fallback::Fallback(std::unique_ptr<FontFinder> finder, Engines engines)
    : finder_(std::move(finder)), engines_(engines) {}

Fallback::~Fallback() = default;

std::shared_ptr<Fallback> Fallback::system() {
    static const std::shared_ptr<Fallback> process = std::make_shared<Fallback>(fontconfig_finder());
    return process;
}

namespace {

// The emoji answers' keys lie above every character's.
constexpr std::uint32_t EMOJI_KEY = 0x200000;

}  // namespace

const Font* Fallback::found(const std::optional<FontFile>& file, char32_t c) {
    if (!file || (file->colour && !engines_.freetype)) return nullptr;
    // fontconfig's coverage and the font's own map can disagree (it reads
    // other cmap subtables): the font's map decides.
    const Font* font = load(*file);
    return font && font->glyph_index(c) != 0 ? font : nullptr;
}

const Font* Fallback::font_for(char32_t c, Presentation presentation) {
    const bool emoji = presentation == Presentation::Emoji ||
                       (presentation == Presentation::Default && emoji_presentation(c));
    const std::uint32_t key = static_cast<std::uint32_t>(c) + (emoji ? EMOJI_KEY : 0);
    const std::lock_guard lock(mutex_);
    if (const auto it = chars_.find(key); it != chars_.end()) return it->second;
    const Font* font = nullptr;
    if (finder_) {
        if (emoji) font = found(finder_->find_emoji(c), c);
        if (!font) font = found(finder_->find(c), c);
        if (!font && !emoji) font = found(finder_->find_emoji(c), c);
    }
    chars_.emplace(key, font);
    return font;
}

const ShapingFont* Fallback::shaping(const Font* font) const {
    if (!font) return nullptr;
    const std::lock_guard lock(mutex_);
    for (const auto& loaded : files_) {
        if (loaded->font.get() == font) return loaded->shaping.get();
    }
    return nullptr;
}

const Font* Fallback::load(const FontFile& file) {
    for (const auto& loaded : files_) {
        if (loaded->file == file) return loaded->font.get();
    }
    auto loaded = std::make_unique<Loaded>(Loaded{file, Mapped::open(file.path), nullptr, nullptr});
    if (loaded->bytes) {
        const std::span<const std::uint8_t> bytes = loaded->bytes->bytes();
        // A colour font goes to FreeType; an outline font to stb_truetype,
        // and to FreeType when stb refuses it.
        if (!file.colour) {
            if (auto font = parse_truetype(bytes, file.index)) loaded->font = std::move(*font);
        }
        if (!loaded->font && engines_.freetype) {
            if (auto font = engines_.freetype->parse(bytes, file.index)) loaded->font = std::move(*font);
        }
        if (loaded->font && engines_.shaper) loaded->shaping = engines_.shaper->font(loaded->font->data());
    }
    files_.push_back(std::move(loaded));
    return files_.back()->font.get();
}

std::size_t Fallback::files() const {
    const std::lock_guard lock(mutex_);
    return files_.size();
}

}  // namespace loomwright_text
