// FriBidi and HarfBuzz opened at run time: their headers give the types,
// constants and the functions' signatures; the libraries themselves are
// looked up when first wanted, so the plug-in links neither.
#include "text/scripts.hpp"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>

#include "common/library.hpp"
#include "common/utf8.hpp"

namespace loomwright_text {

namespace {

// Tells which text needs more than left-to-right placement of single glyphs, and does that layout
// with FriBidi and HarfBuzz. Sorted tables of inclusive ranges, searched by `in`, classify single
// characters, and needs_layout scans a whole UTF-8 string with one of them. Bidi turns characters
// into embedding levels and mirrored forms; Shaper makes a ShapingFont from a font's bytes, which
// turns a run of one direction into positioned glyphs. Each library is opened once per process by
// system(), which gives null if that fails. Working buffers are kept per thread.
struct Range {
    char32_t from, to;
};

// Binary search, so a table must be in ascending order without overlaps. The search finds the
// first range that starts after c, and only the range before it can hold c. In EMOJI both 0x231B
// and 0x231C stop at 0x23E9; the range before ends at 0x231B, so the first is in and the second is
// not.
template <std::size_t N>
bool in(const Range (&ranges)[N], char32_t c) noexcept {
    const Range* at = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                       [](char32_t v, const Range& r) { return v < r.from; });
    // When c lies below the first range there is no range before `at` to look at.
    return at != std::begin(ranges) && c <= (at - 1)->to;
}

// Characters whose glyphs may depend on their neighbours or that are read
// right to left: from Armenian to the Vedic extensions (Hebrew, Arabic,
// Syriac, Thaana, N'Ko, the Indic scripts, Thai, Tibetan, Myanmar,
// Georgian, Hangul jamo, Khmer, Mongolian and their kin), combining marks,
// joiners and directional formatting, the Hebrew and Arabic presentation
// forms, variation selectors, the historic right-to-left and Brahmic scripts,
// regional indicators (flags), skin tones and tags.
constexpr Range LAYOUT[] = {
    {0x0580, 0x1CFF},   {0x1DC0, 0x1DFF},   {0x200C, 0x200F},   {0x202A, 0x202E},   {0x2066, 0x2069},
    {0x20D0, 0x20FF},   {0x2CEF, 0x2CF1},   {0x2DE0, 0x2DFF},   {0x302A, 0x302F},   {0x3099, 0x309A},
    {0xA66F, 0xA67F},   {0xA69E, 0xA69F},   {0xA6F0, 0xA6F1},   {0xA800, 0xABFF},   {0xD7B0, 0xD7FF},
    {0xFB1D, 0xFDFF},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFE70, 0xFEFE},   {0x10800, 0x11FFF},
    {0x16AF0, 0x16FFF}, {0x1BC00, 0x1BCAF}, {0x1D165, 0x1D1AD}, {0x1E000, 0x1EFFF}, {0x1F1E6, 0x1F1FF},
    {0x1F3FB, 0x1F3FF}, {0xE0000, 0xE0FFF},
};

// Marks that combine with the letter before them, the joiners, variation
// selectors, skin tones, the keycap and the tags.
constexpr Range JOINING[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},   {0x064B, 0x065F},   {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x08CA, 0x08E1},
    {0x08E3, 0x08FF}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},   {0x200C, 0x200D},   {0x20D0, 0x20FF},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

// Unicode 15's Emoji_Presentation property (emoji-data.txt).
constexpr Range EMOJI[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3},
    {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FA7C},
    {0x1FA80, 0x1FA88}, {0x1FA90, 0x1FABD}, {0x1FABF, 0x1FAC5}, {0x1FACE, 0x1FADB}, {0x1FAE0, 0x1FAE8},
    {0x1FAF0, 0x1FAF8},
};

}  // namespace

// Narrower than LAYOUT: the Hebrew letter U+05D0 needs layout but does not join the character
// before it.
bool joins_previous(char32_t c) noexcept { return in(JOINING, c); }

// Tells the default look only: U+2764, the heart, is text by default and gives false, whatever
// selector follows it.
bool emoji_presentation(char32_t c) noexcept { return in(EMOJI, c); }

// Stops at the first character found in LAYOUT; empty text gives false.
bool needs_layout(std::string_view text) noexcept {
    std::size_t at = 0;
    // ASCII eight bytes at a time: a label of Latin text costs a few words.
    for (std::uint64_t word = 0; at + 8 <= text.size(); at += 8) {
        // Copied rather than read through a cast pointer, since the text need not be aligned for a
        // 64-bit word.
        std::memcpy(&word, text.data() + at, 8);
        // A byte with its top bit set is not ASCII. `at` stays at the start of this word, which is
        // a character boundary because all bytes before it were ASCII; the loop below takes over
        // from there, and also handles a tail shorter than eight bytes.
        if (word & 0x8080808080808080ull) break;
    }
    while (at < text.size()) {
        // Bytes below 0xD6 are ASCII, continuation bytes or the lead bytes of
        // characters below U+0580: none needs a layout.
        if (static_cast<unsigned char>(text[at]) < 0xD6) {
            ++at;
            continue;
        }
        // Decoding moves `at` past the character. U+3042 (bytes E3 81 82) passes the byte test but
        // lies in no range, so the scan goes on.
        if (in(LAYOUT, common::utf8::decode(text, at))) return true;
    }
    return false;
}

// ---- FriBidi ----------------------------------------------------------------------------

#define QL_FRIBIDI_FUNCTIONS(F)                                         \
    F(get_bidi_types, fribidi_get_bidi_types)                           \
    F(get_bracket_types, fribidi_get_bracket_types)                     \
    F(get_par_embedding_levels_ex, fribidi_get_par_embedding_levels_ex) \
    F(get_mirror_char, fribidi_get_mirror_char)

struct Bidi::Functions {
    QL_FRIBIDI_FUNCTIONS(QL_TABLE_FIELD)
};

namespace {

common::Status look_up_fribidi(const common::Library& library, Bidi::Functions& table) {
    QL_FRIBIDI_FUNCTIONS(QL_LOOK_UP)
    return {};
}

// Scratch of one thread's calls.
struct BidiScratch {
    // Read a second time after the levels are worked out, to find the trailing white space.
    std::vector<FriBidiCharType> types;
    std::vector<FriBidiBracketType> brackets;
    std::vector<FriBidiLevel> levels;
};

}  // namespace

// Defined here because Functions is a complete type only from this point on, which destroying the
// table needs.
Bidi::~Bidi() = default;

// No object exists without a filled table, so the other methods call through f_ without checking
// it.
std::unique_ptr<Bidi> Bidi::open(const char* name) {
    auto f = common::kept_table<Functions>(name, look_up_fribidi);
    if (!f) return nullptr;
    std::unique_ptr<Bidi> out(new Bidi());
    out->f_ = std::move(f);
    return out;
}

const Bidi* Bidi::system() {
    // Initialised once, even when threads race to it. A failure is remembered too: null stays null
    // for the process.
    static const std::unique_ptr<Bidi> process = open("libfribidi.so.0");
    return process.get();
}

// Treats the text as one paragraph and gives one level per character, even for left to right and
// odd for right to left. For "ab", two Hebrew letters and a space the result is 0 0 1 1 0: the
// first strong letter makes the paragraph left to right, and the last space takes its level.
void Bidi::levels(std::span<const char32_t> text, std::vector<std::uint8_t>& out) const {
    // These zeros, all left to right, are also the answer when FriBidi fails.
    out.assign(text.size(), 0);
    if (text.empty()) return;
    thread_local BidiScratch scratch;
    const auto n = static_cast<FriBidiStrIndex>(text.size());
    const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
    scratch.types.resize(text.size());
    scratch.brackets.resize(text.size());
    scratch.levels.resize(text.size());
    f_->get_bidi_types(chars, n, scratch.types.data());
    // The order matters: brackets are found from the types, and the levels from both.
    f_->get_bracket_types(chars, n, scratch.types.data(), scratch.brackets.data());
    // Asks FriBidi to take the direction from the first strong character. The call below writes
    // the direction it settled on back here, and `base` is read from it.
    FriBidiParType direction = FRIBIDI_PAR_ON;
    // On success the return value is the highest level plus one, so 0 can only mean failure.
    if (f_->get_par_embedding_levels_ex(scratch.types.data(), scratch.brackets.data(), n, &direction,
                                        scratch.levels.data()) == 0) {
        return;
    }
    // White space and isolates at the end of the line take the paragraph's
    // level (the last part of rule L1, which is the line's to apply).
    const std::uint8_t base = FRIBIDI_IS_RTL(direction) ? 1 : 0;
    // Ends up one past the last character that keeps its own level. Text of spaces alone brings it
    // to 0, and every character takes the base level.
    std::size_t end = text.size();
    while (end > 0) {
        const FriBidiCharType t = scratch.types[end - 1];
        if (!(FRIBIDI_IS_SPACE(t) || FRIBIDI_IS_ISOLATE(t) || FRIBIDI_IS_EXPLICIT_OR_BN(t))) break;
        --end;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // FriBidi's levels are signed; without the lower bound a -1 would turn into 255.
        out[i] = i >= end ? base : static_cast<std::uint8_t>(std::max<FriBidiLevel>(scratch.levels[i], 0));
    }
}

// "(" gives ")", while a character without a mirror image comes back as it is. The level is not
// looked at here, so the choice of which characters to mirror is the caller's.
char32_t Bidi::mirror(char32_t c) const {
    FriBidiChar mirrored = c;
    return f_->get_mirror_char(c, &mirrored) ? static_cast<char32_t>(mirrored) : c;
}

// ---- HarfBuzz ---------------------------------------------------------------------------

namespace {

// One list makes both the fields of Functions and their lookup, so a further call needs one line
// here: the field's name, then the library's.
#define QL_HB_FUNCTIONS(F)                                                 \
    F(blob_create, hb_blob_create)                                         \
    F(blob_destroy, hb_blob_destroy)                                       \
    F(face_create, hb_face_create)                                         \
    F(face_destroy, hb_face_destroy)                                       \
    F(face_get_upem, hb_face_get_upem)                                     \
    F(font_create, hb_font_create)                                         \
    F(font_destroy, hb_font_destroy)                                       \
    F(font_set_scale, hb_font_set_scale)                                   \
    F(buffer_create, hb_buffer_create)                                     \
    F(buffer_destroy, hb_buffer_destroy)                                   \
    F(buffer_clear_contents, hb_buffer_clear_contents)                     \
    F(buffer_add_utf32, hb_buffer_add_utf32)                               \
    F(buffer_set_direction, hb_buffer_set_direction)                       \
    F(buffer_set_cluster_level, hb_buffer_set_cluster_level)               \
    F(buffer_guess_segment_properties, hb_buffer_guess_segment_properties) \
    F(shape, hb_shape)                                                     \
    F(buffer_get_glyph_infos, hb_buffer_get_glyph_infos)                   \
    F(buffer_get_glyph_positions, hb_buffer_get_glyph_positions)

}  // namespace

struct Shaper::Functions {
    QL_HB_FUNCTIONS(QL_TABLE_FIELD)
};

namespace {

common::Status look_up_harfbuzz(const common::Library& library, Shaper::Functions& table) {
    QL_HB_FUNCTIONS(QL_LOOK_UP)
    return {};
}

// Owns one reference to the HarfBuzz font and gives it back when destroyed.
class HarfBuzzFont final : public ShapingFont {
public:
    HarfBuzzFont(const Shaper::Functions& f, hb_font_t* font) : f_(f), font_(font) {}
    ~HarfBuzzFont() override { f_.font_destroy(font_); }

    // Shapes text[start, start + count), but HarfBuzz sees the whole text, so an Arabic letter at
    // the run's edge can still take the form its neighbour outside asks for. Clusters are indices
    // into the whole text. Glyphs come out from left to right: a right-to-left run with start 3
    // and count 2, one glyph per letter, gives clusters 4 and 3.
    void shape(std::span<const char32_t> text, std::size_t start, std::size_t count, bool rtl,
               std::vector<ShapedGlyph>& out) const override {
        // Done first so that an early return leaves no glyphs of an earlier run.
        out.clear();
        // One buffer per thread, kept: its memory is reused run after run.
        struct Buffer {
            // Copied from the table, so that cleaning up at the thread's end depends on neither
            // this font nor its Shaper being alive.
            void (*destroy)(hb_buffer_t*) = nullptr;
            hb_buffer_t* b = nullptr;
            ~Buffer() {
                if (b) destroy(b);
            }
        };
        thread_local Buffer buffer;
        if (!buffer.b) {
            buffer.destroy = f_.buffer_destroy;
            buffer.b = f_.buffer_create();
        }
        hb_buffer_t* b = buffer.b;
        // Drops the last run's text and its segment properties, so the direction and script have
        // to be set anew for each run.
        f_.buffer_clear_contents(b);
        f_.buffer_add_utf32(b, reinterpret_cast<const std::uint32_t*>(text.data()),
                            static_cast<int>(text.size()), static_cast<unsigned>(start),
                            static_cast<int>(count));
        f_.buffer_set_direction(b, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        // Keeps a mark's own cluster instead of merging it into its base: "e" at 4 and U+0301 at 5
        // stay 4 and 5 if they remain two glyphs. Values still run in one direction.
        f_.buffer_set_cluster_level(b, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        // Fills in only what is unset, such as the script, which it takes from the buffer's text.
        // It therefore follows the adding of the text, and the direction set above stands.
        f_.buffer_guess_segment_properties(b);
        // No feature list: the font's features apply as HarfBuzz sets them by default.
        f_.shape(font_, b, nullptr, 0);
        unsigned n = 0, m = 0;
        // Both arrays belong to the buffer and last only until it changes, hence the copy into
        // `out`.
        const hb_glyph_info_t* info = f_.buffer_get_glyph_infos(b, &n);
        const hb_glyph_position_t* pos = f_.buffer_get_glyph_positions(b, &m);
        if (!info || !pos) return;
        out.reserve(std::min(n, m));
        for (unsigned i = 0; i < n && i < m; ++i) {
            // After shaping, `codepoint` holds a glyph index and no longer a character. The
            // vertical advance is left out, as runs are horizontal.
            out.push_back(ShapedGlyph{info[i].codepoint, info[i].cluster, pos[i].x_advance, pos[i].x_offset,
                                      pos[i].y_offset});
        }
    }

private:
    // Refers to the table inside the Shaper, which must therefore outlive its fonts.
    const Shaper::Functions& f_;
    hb_font_t* font_;
};

}  // namespace

Shaper::~Shaper() = default;

std::unique_ptr<Shaper> Shaper::open(const char* name) {
    auto f = common::kept_table<Functions>(name, look_up_harfbuzz);
    if (!f) return nullptr;
    std::unique_ptr<Shaper> out(new Shaper());
    out->f_ = std::move(f);
    return out;
}

const Shaper* Shaper::system() {
    // As with Bidi, one attempt per process, whose failure is final.
    static const std::unique_ptr<Shaper> process = open("libharfbuzz.so.0");
    return process.get();
}

// Null for a font that was read from no bytes, or when HarfBuzz makes no font.
std::unique_ptr<ShapingFont> Shaper::font(const FontData& data) const {
    if (data.bytes.empty()) return nullptr;
    // Wraps the bytes without copying them and with no destroy callback, so they must stay in
    // place as long as the font lives.
    hb_blob_t* blob =
        f_->blob_create(reinterpret_cast<const char*>(data.bytes.data()),
                        static_cast<unsigned>(data.bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = f_->face_create(blob, data.index);
    f_->blob_destroy(blob);  // the face keeps its own reference
    hb_font_t* font = f_->font_create(face);
    const auto upem = static_cast<int>(f_->face_get_upem(face));
    f_->face_destroy(face);  // and the font its own
    if (!font) return nullptr;
    // With the scale equal to the units per em, positions come out in font units: at 2048, an
    // advance of 1024 is half an em, or 8 pixels at 16 px.
    f_->font_set_scale(font, upem, upem);
    return std::make_unique<HarfBuzzFont>(*f_, font);
}

}  // namespace loomwright_text
