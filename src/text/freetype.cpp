// FreeType opened at run time: only the header's types and constants are
// used at build time.
#include "text/freetype.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "common/library.hpp"
#include "common/numeric.hpp"
#include "core/canvas.hpp"
#include "core/pixmap.hpp"

namespace loomwright_text {

#define QL_FREETYPE_FUNCTIONS(F)           \
    F(init, FT_Init_FreeType)              \
    F(done, FT_Done_FreeType)              \
    F(new_memory_face, FT_New_Memory_Face) \
    F(done_face, FT_Done_Face)             \
    F(select_size, FT_Select_Size)         \
    F(set_char_size, FT_Set_Char_Size)     \
    F(get_char_index, FT_Get_Char_Index)   \
    F(load_glyph, FT_Load_Glyph)           \
    F(get_advance, FT_Get_Advance)

struct FreeType::Functions {
    QL_FREETYPE_FUNCTIONS(QL_TABLE_FIELD)
    FT_Library library = nullptr;
    // FreeType's library object is not to be used by two threads at once:
    // faces are made and dropped under this lock.
    mutable std::mutex mutex;
};

namespace {

common::Status look_up(const common::Library& library, FreeType::Functions& table) {
    QL_FREETYPE_FUNCTIONS(QL_LOOK_UP)
    return {};
}

// A font face of FreeType. Bitmap fonts are read at the strike nearest the
// size asked for (the smallest at least as large, else the largest) and
// scaled; scalable ones (outlines, colour layers) are rendered at the size
// itself.
class FreeTypeFont final : public Font {
public:
    FreeTypeFont(const FreeType::Functions& f, FT_Face face, FontData data)
        : f_(f), face_(face), data_(data) {}

    ~FreeTypeFont() override {
        const std::lock_guard lock(f_.mutex);
        f_.done_face(face_);
    }

    float units_per_em() const override {
        return face_->units_per_EM > 0 ? static_cast<float>(face_->units_per_EM) : 2048.0f;
    }

    std::optional<FontLineMetrics> line_metrics() const override {
        if (face_->ascender == 0 && face_->descender == 0) return std::nullopt;
        return FontLineMetrics{static_cast<float>(face_->ascender), static_cast<float>(face_->descender)};
    }

    std::uint16_t glyph_index(char32_t c) const override {
        const std::lock_guard lock(mutex_);
        const FT_UInt g = f_.get_char_index(face_, c);
        return g > 0xFFFF ? 0 : static_cast<std::uint16_t>(g);
    }

    std::int16_t kerning(std::uint16_t, std::uint16_t) const override { return 0; }

    FontData data() const override { return data_; }

    GlyphBitmap rasterize(std::uint16_t glyph, float px) const override {
        GlyphBitmap g;
        if (!(px > 0)) return g;
        const std::lock_guard lock(mutex_);
        // The strike's own size, and what scales it to px.
        float scale = 1;
        if (face_->num_fixed_sizes > 0 && !FT_IS_SCALABLE(face_)) {
            const FT_Int strike = nearest_strike(px);
            if (f_.select_size(face_, strike) != 0) return g;
            scale = px / (static_cast<float>(face_->available_sizes[strike].y_ppem) / 64.0f);
        } else {
            // Pixels per em in 26.6 fixed point, at 72 dots per inch.
            const auto size = common::round_to<FT_F26Dot6>(std::min(px, MAX_RASTER_PX) * 64.0f);
            if (f_.set_char_size(face_, 0, std::max<FT_F26Dot6>(size, 64), 72, 72) != 0) return g;
        }
        // The advance is the font's own, in its units, as a shaper reads it
        // (a strike's is rounded to its pixels).
        FT_Fixed units = 0;
        if (f_.get_advance(face_, glyph, FT_LOAD_NO_SCALE, &units) != 0) return g;
        g.advance = static_cast<float>(units) * (px / units_per_em());
        if (px > MAX_RASTER_PX) return g;
        // Unhinted, as stb_truetype draws and a shaper places glyphs.
        if (f_.load_glyph(face_, glyph, FT_LOAD_COLOR | FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) return g;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& b = slot->bitmap;
        if (b.width == 0 || b.rows == 0) return g;
        if (b.pixel_mode == FT_PIXEL_MODE_BGRA) {
            scaled_colour(b, slot->bitmap_left, slot->bitmap_top, scale, g);
        } else if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
            g.xmin = slot->bitmap_left;
            g.ymin = slot->bitmap_top - static_cast<std::int32_t>(b.rows);
            g.width = b.width;
            g.height = b.rows;
            g.coverage.resize(std::size_t{b.width} * b.rows);
            for (unsigned y = 0; y < b.rows; ++y) {
                const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
                std::copy(row, row + b.width, g.coverage.begin() + static_cast<std::ptrdiff_t>(y * b.width));
            }
        }
        return g;
    }

private:
    FT_Int nearest_strike(float px) const {
        FT_Int best = 0;
        for (FT_Int i = 0; i < face_->num_fixed_sizes; ++i) {
            const float size = static_cast<float>(face_->available_sizes[i].y_ppem) / 64.0f;
            const float chosen = static_cast<float>(face_->available_sizes[best].y_ppem) / 64.0f;
            const bool covers = size >= px, chosen_covers = chosen >= px;
            if ((covers && (!chosen_covers || size < chosen)) || (!covers && !chosen_covers && size > chosen))
                best = i;
        }
        return best;
    }

    // A premultiplied BGRA bitmap (in memory the order of cairo's ARGB32
    // words on this little-endian machine) scaled by `scale` into `g`.
    static void scaled_colour(const FT_Bitmap& b, FT_Int left, FT_Int top, float scale, GlyphBitmap& g) {
        std::optional<loomwright_core::Pixmap> strike = loomwright_core::Pixmap::create(b.width, b.rows);
        if (!strike) return;
        for (unsigned y = 0; y < b.rows; ++y) {
            const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
            std::uint32_t* out = strike->as_mut().row(y);
            for (unsigned x = 0; x < b.width; ++x) {
                const unsigned char* p = row + std::size_t{x} * 4;
                out[x] = loomwright_core::pack(loomwright_core::Rgba8{p[2], p[1], p[0], p[3]});
            }
        }
        // The scaled bitmap keeps the strike's edges on whole pixels of the
        // pen: its left and bottom are rounded, its size covers the rest.
        const float x0 = static_cast<float>(left) * scale;
        const float y1 = static_cast<float>(top) * scale;
        const float x1 = x0 + static_cast<float>(b.width) * scale;
        const float y0 = y1 - static_cast<float>(b.rows) * scale;
        const auto ix0 = common::round_to<std::int32_t>(std::floor(x0));
        const auto iy0 = common::round_to<std::int32_t>(std::floor(y0));
        const auto w = common::saturating_cast<std::uint32_t>(std::ceil(x1) - static_cast<float>(ix0));
        const auto h = common::saturating_cast<std::uint32_t>(std::ceil(y1) - static_cast<float>(iy0));
        std::optional<loomwright_core::Pixmap> out =
            loomwright_core::Pixmap::create(std::max(w, 1u), std::max(h, 1u));
        if (!out) return;
        // Source pixels to output pixels: x' = x × scale + (x0 − ix0), and y'
        // from the top: the output's top row is at y1 rounded up.
        const float dx = x0 - static_cast<float>(ix0);
        const float dy = std::ceil(y1) - y1;
        loomwright_core::PixmapPaint paint;
        paint.filter = loomwright_core::FilterQuality::Bicubic;
        loomwright_core::draw_pixmap(out->as_mut(), 0, 0, strike->view(), paint,
                                     loomwright_core::Transform::scale_translate(scale, dx, dy));
        g.xmin = ix0;
        g.ymin = iy0;
        g.width = out->width();
        g.height = out->height();
        g.colour.assign(out->words().begin(), out->words().end());
    }

    const FreeType::Functions& f_;
    FT_Face face_;
    FontData data_;
    mutable std::mutex mutex_;
};

}  // namespace

FreeType::~FreeType() {
    if (f_ && f_->library) f_->done(f_->library);
}

std::unique_ptr<FreeType> FreeType::open(const char* name) {
    // Kept for the process: the fonts read through it live as long.
    auto f = common::kept_table<Functions>(name, look_up);
    if (!f || f->init(&f->library) != 0) return nullptr;
    std::unique_ptr<FreeType> out(new FreeType());
    out->f_ = std::move(f);
    return out;
}

const FreeType* FreeType::system() {
    static const std::unique_ptr<FreeType> process = open("libfreetype.so.6");
    return process.get();
}

common::Result<std::unique_ptr<Font>> FreeType::parse(std::span<const std::uint8_t> bytes,
                                                      std::uint32_t index) const {
    FT_Face face = nullptr;
    FT_Error error = 0;
    {
        const std::lock_guard lock(f_->mutex);
        error = f_->new_memory_face(f_->library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                                    static_cast<FT_Long>(index), &face);
    }
    if (error != 0 || !face)
        return common::fail("FreeType cannot read the font (error " + std::to_string(error) + ")");
    return std::unique_ptr<Font>(new FreeTypeFont(*f_, face, FontData{bytes, index}));
}

}  // namespace loomwright_text
