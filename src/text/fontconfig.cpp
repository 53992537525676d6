// The system's fonts through fontconfig, opened at run time: the plug-in
// links no fontconfig and letters with the box where there is none. Only the
// header's types and constants are used at build time.
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <string_view>

#include "common/library.hpp"
#include "text/fallback.hpp"

namespace loomwright_text {

namespace {

#define QL_FONTCONFIG_FUNCTIONS(F)                          \
    F(init_load_config_and_fonts, FcInitLoadConfigAndFonts) \
    F(config_destroy, FcConfigDestroy)                      \
    F(config_substitute, FcConfigSubstitute)                \
    F(default_substitute, FcDefaultSubstitute)              \
    F(pattern_create, FcPatternCreate)                      \
    F(pattern_destroy, FcPatternDestroy)                    \
    F(pattern_add_string, FcPatternAddString)               \
    F(pattern_get_string, FcPatternGetString)               \
    F(pattern_get_integer, FcPatternGetInteger)             \
    F(pattern_get_bool, FcPatternGetBool)                   \
    F(pattern_get_char_set, FcPatternGetCharSet)            \
    F(font_sort, FcFontSort)                                \
    F(font_set_destroy, FcFontSetDestroy)                   \
    F(char_set_create, FcCharSetCreate)                     \
    F(char_set_copy, FcCharSetCopy)                         \
    F(char_set_destroy, FcCharSetDestroy)                   \
    F(char_set_merge, FcCharSetMerge)                       \
    F(char_set_subtract_count, FcCharSetSubtractCount)      \
    F(char_set_has_char, FcCharSetHasChar)

struct Functions {
    QL_FONTCONFIG_FUNCTIONS(QL_TABLE_FIELD)
};

common::Result<Functions> look_up(const common::Library& library) {
    Functions table;
    QL_FONTCONFIG_FUNCTIONS(QL_LOOK_UP)
    return table;
}

// One candidate of the chain: a font file and the characters it has.
struct Candidate {
    FontFile file;
    FcCharSet* chars;  // a reference of our own
};

class FontconfigFinder final : public FontFinder {
public:
    explicit FontconfigFinder(const char* library) : name_(library) {}

    ~FontconfigFinder() override {
        if (!fc_) return;
        for (const std::vector<Candidate>* chain : {&chain_, &emoji_chain_}) {
            for (const Candidate& c : *chain) fc_->char_set_destroy(c.chars);
        }
        if (config_) fc_->config_destroy(config_);
    }

    std::optional<FontFile> find(char32_t c) override {
        if (!started_) start();
        return first_with(chain_, c);
    }

    std::optional<FontFile> find_emoji(char32_t c) override {
        if (!started_) start();
        if (!emoji_started_) {
            emoji_started_ = true;
            if (config_) build_chain("emoji", true, emoji_chain_);
        }
        return first_with(emoji_chain_, c);
    }

private:
    std::optional<FontFile> first_with(const std::vector<Candidate>& chain, char32_t c) const {
        for (const Candidate& candidate : chain) {
            if (fc_->char_set_has_char(candidate.chars, c)) return candidate.file;
        }
        return std::nullopt;
    }

    // Opens the library and builds the chain once; on any failure the chain
    // stays empty.
    void start() {
        started_ = true;
        auto library = common::Library::open(name_);
        if (!library) return;
        auto table = look_up(*library);
        if (!table) return;
        // Kept for the process: the host may use fontconfig too, and fonts'
        // character sets stay referenced until the finder ends.
        library->keep();
        fc_ = *table;
        config_ = fc_->init_load_config_and_fonts();
        if (!config_) return;
        build_chain("sans-serif", false, chain_);
    }

    // The fonts fontconfig ranks for `family`, each adding characters to
    // those before it; colour fonts only when `colour`.
    void build_chain(const char* family, bool colour, std::vector<Candidate>& chain) {
        FcPattern* want = fc_->pattern_create();
        if (!want) return;
        fc_->pattern_add_string(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        fc_->config_substitute(config_, want, FcMatchPattern);
        fc_->default_substitute(want);
        FcResult result = FcResultNoMatch;
        FcFontSet* sorted = fc_->font_sort(config_, want, FcFalse, nullptr, &result);
        fc_->pattern_destroy(want);
        if (!sorted) return;
        FcCharSet* covered = fc_->char_set_create();
        for (int i = 0; covered && i < sorted->nfont; ++i) {
            const FcPattern* font = sorted->fonts[i];
            FcBool in_colour = FcFalse;
            (void)fc_->pattern_get_bool(font, FC_COLOR, 0, &in_colour);
            if (!drawable(font, colour)) continue;
            FcChar8* path = nullptr;
            FcCharSet* chars = nullptr;
            if (fc_->pattern_get_string(font, FC_FILE, 0, &path) != FcResultMatch || !path) continue;
            if (fc_->pattern_get_char_set(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) continue;
            if (fc_->char_set_subtract_count(chars, covered) == 0) continue;  // nothing new
            int index = 0;
            (void)fc_->pattern_get_integer(font, FC_INDEX, 0, &index);
            // The upper half of the index names a variable font's instance;
            // the outlines read are the default ones.
            const auto face = static_cast<std::uint32_t>(index) & 0xFFFFu;
            chain.push_back(
                Candidate{FontFile{reinterpret_cast<const char*>(path), face, in_colour == FcTrue},
                          fc_->char_set_copy(chars)});
            (void)fc_->char_set_merge(covered, chars, nullptr);
        }
        if (covered) fc_->char_set_destroy(covered);
        fc_->font_set_destroy(sorted);
    }

    // An outline font in a format stb_truetype reads, without colour glyphs;
    // or, when `colour`, a colour font (which FreeType reads).
    bool drawable(const FcPattern* font, bool colour) const {
        FcBool flag = FcFalse;
        if (fc_->pattern_get_bool(font, FC_COLOR, 0, &flag) == FcResultMatch && flag) return colour;
        if (fc_->pattern_get_bool(font, FC_OUTLINE, 0, &flag) == FcResultMatch && !flag) return false;
        FcChar8* format = nullptr;
        if (fc_->pattern_get_string(font, FC_FONTFORMAT, 0, &format) != FcResultMatch || !format)
            return false;
        const std::string_view f = reinterpret_cast<const char*>(format);
        return f == "TrueType" || f == "CFF";
    }

    const char* name_;
    bool started_ = false;
    bool emoji_started_ = false;
    std::optional<Functions> fc_;
    FcConfig* config_ = nullptr;
    std::vector<Candidate> chain_;
    std::vector<Candidate> emoji_chain_;
};

}  // namespace

std::unique_ptr<FontFinder> fontconfig_finder(const char* library) {
    return std::make_unique<FontconfigFinder>(library);
}

}  // namespace loomwright_text
