#include "ui/trace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/pixmap.hpp"
#include "support/forms.hpp"
#include "ui/scope.hpp"

namespace {

namespace core = loomwright_core;
using orvane_ui::Glow;
using orvane_ui::Trace;
using orvane_ui::TraceStyle;

constexpr core::Rgba8 BLACK{0, 0, 0, 255};
constexpr std::array<std::uint8_t, 3> COLOUR{111, 224, 196};

core::Pixmap black(std::uint32_t w, std::uint32_t h) {
    core::Pixmap p = *core::Pixmap::create(w, h);
    p.fill(core::Colour{0, 0, 0, 1});
    return p;
}

TraceStyle plain(float width = 1.3f) { return TraceStyle{std::nullopt, std::nullopt, 1.0f, width, COLOUR}; }

// A horizontal line through the middle of row `y`, from x0 to x1.
std::vector<core::Point> across(float x0, float x1, float y) {
    return {{x0, y}, {(x0 + x1) / 2, y}, {x1, y}};
}

core::PixelRect all(const core::Pixmap& p) {
    return {0, 0, static_cast<std::int32_t>(p.width()), static_cast<std::int32_t>(p.height())};
}

// The glow's integers follow the scale; the blur radius rounds halves away
// from zero (2.5 pixels at 1.25 become 3).
TEST(TraceBrush, IntegersFollowTheScale) {
    struct Case {
        float scale;
        std::int32_t blur;
        std::size_t length;
        std::size_t centre;
    };
    const Case cases[] = {
        {1.0f, 2, 297, 148}, {1.25f, 3, 403, 201}, {1.5f, 3, 413, 206}, {2.0f, 4, 529, 264}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Trace trace;
        trace.make(orvane_ui::scope::STYLE.glow, 1.3f, c.scale);
        const orvane_ui::Brush& b = *trace.brush();
        const auto u = static_cast<std::size_t>(16 * c.blur);
        EXPECT_EQ(b.blur, c.blur);
        EXPECT_EQ(b.length, c.length);
        EXPECT_EQ(b.centre, c.centre);
        EXPECT_FLOAT_EQ(b.core, 0.65f * c.scale);
        EXPECT_FLOAT_EQ(b.half_glow, 1.25f * c.scale);
        EXPECT_EQ(b.fade.size(), 6 * u + 1);
        EXPECT_FLOAT_EQ(b.fade_offset, 3.0f * static_cast<float>(c.blur));
        // The fade runs from nothing to full; the glow falls from its ceiling
        // and ends at the last entry that still shows in 8 bits.
        EXPECT_NEAR(b.fade.front(), 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(b.fade.back(), 1.0f);
        EXPECT_NEAR(b.fade[3 * u], 0.5f, 0.02f);
        ASSERT_FALSE(b.profile.empty());
        EXPECT_LE(b.profile.front(), 0.3f);  // the ceiling
        EXPECT_GT(b.profile.front(), 0.25f);
        EXPECT_TRUE(std::is_sorted(b.profile.rbegin(), b.profile.rend()));
        EXPECT_GE(b.profile.back() * 255, 0.5f);
        EXPECT_FLOAT_EQ(b.radius, std::max(b.core + 1, static_cast<float>(b.profile.size() - 1) / 16));
        EXPECT_GT(b.radius, 3.0f * static_cast<float>(c.blur));
    }
}

TEST(TraceBrush, WithoutGlowOnlyTheCore) {
    Trace trace;
    trace.make(std::nullopt, 1.2f, 2.0f);
    const orvane_ui::Brush& b = *trace.brush();
    EXPECT_FLOAT_EQ(b.core, 1.2f);
    EXPECT_FLOAT_EQ(b.radius, 2.2f);
    EXPECT_TRUE(b.profile.empty());
    EXPECT_TRUE(b.fade.empty());
}

TEST(TraceBrush, RebuiltOnlyWhenItsKeyChanges) {
    Trace trace;
    core::Pixmap p = black(40, 20);
    core::PixmapMut m = p.as_mut();
    EXPECT_FALSE(trace.brush().has_value());
    const auto line = across(2, 38, 10);
    trace.draw(m, line, orvane_ui::scope::STYLE, all(p), 1.0f);
    const float* first = trace.brush()->profile.data();
    TraceStyle other_alpha = orvane_ui::scope::STYLE;
    other_alpha.alpha = 0.5f;
    trace.draw(m, line, other_alpha, all(p), 1.0f);
    EXPECT_EQ(trace.brush()->profile.data(), first);  // same glow, width and scale
    trace.draw(m, line, orvane_ui::scope::STYLE, all(p), 2.0f);
    EXPECT_FLOAT_EQ(trace.brush()->scale, 2.0f);
    EXPECT_FLOAT_EQ(trace.brush()->core, 1.3f);
}

// On opaque black a long line at alpha 1 is exactly its colour on its
// centre row; its core ends with half a pixel of coverage at the end points.
TEST(TraceDraw, CoreIsTheColourAndEndsAreCut) {
    core::Pixmap p = black(60, 20);
    core::PixmapMut m = p.as_mut();
    Trace trace;
    trace.draw(m, across(10.5f, 50.5f, 10.5f), plain(), all(p), 1.0f);
    EXPECT_EQ(p.pixel(30, 10), (core::Rgba8{111, 224, 196, 255}));
    EXPECT_EQ(p.pixel(30, 12), BLACK);  // 1.5 pixels off a line 0.65 pixels half wide
    // The end columns are half covered, the columns beyond not at all.
    EXPECT_EQ(p.pixel(10, 10).g, 112);
    EXPECT_EQ(p.pixel(50, 10).g, 112);
    EXPECT_EQ(p.pixel(9, 10), BLACK);
    EXPECT_EQ(p.pixel(51, 10), BLACK);
}

// The glow fades out towards the ends: at an end point to about half, three
// blur radii before it to nothing.
TEST(TraceDraw, GlowFadesAtTheEnds) {
    core::Pixmap p = black(200, 40);
    core::PixmapMut m = p.as_mut();
    Trace trace;
    TraceStyle glow_only = orvane_ui::scope::STYLE;
    trace.draw(m, across(60.5f, 180.5f, 20.5f), glow_only, all(p), 1.0f);
    const int mid = p.pixel(120, 23).g;  // three pixels off the line: glow alone
    EXPECT_GT(mid, 20);
    const int end = p.pixel(60, 23).g;
    EXPECT_NEAR(end, mid / 2, 3);
    EXPECT_LE(p.pixel(60 - 6, 23).g, 1);     // 3R = 6 pixels before the start
    EXPECT_EQ(p.pixel(60 - 14, 23), BLACK);  // beyond the radius of influence
}

// Dashes cut the core (4 on, 3 off at scale 1), never the glow.
TEST(TraceDraw, DashesCutTheCoreNotTheGlow) {
    core::Pixmap p = black(60, 20);
    core::PixmapMut m = p.as_mut();
    Trace trace;
    TraceStyle dashed = plain(1.2f);
    dashed.dash = std::pair{4.0f, 3.0f};
    const std::vector<core::Point> line{{0, 10.5f}, {56, 10.5f}};
    trace.draw(m, line, dashed, all(p), 1.0f);
    // Arc 1.5 lies inside the first dash, 5.5 in the gap, 8.5 in the second dash.
    EXPECT_EQ(p.pixel(1, 10), (core::Rgba8{111, 224, 196, 255}));
    EXPECT_EQ(p.pixel(5, 10), BLACK);
    EXPECT_EQ(p.pixel(8, 10), (core::Rgba8{111, 224, 196, 255}));

    core::Pixmap q = black(60, 20);
    core::PixmapMut n = q.as_mut();
    TraceStyle glowing = dashed;
    glowing.glow = orvane_ui::scope::STYLE.glow;
    Trace other;
    other.draw(n, line, glowing, all(q), 1.0f);
    EXPECT_GT(q.pixel(26, 10).g, 20);                 // arc 26.5 lies in a gap: glow only
    EXPECT_EQ(q.pixel(26, 10).g, q.pixel(33, 10).g);  // and so does 33.5, one period on
}

TEST(TraceDraw, DrawsNothingItCannot) {
    const core::Pixmap before = black(30, 30);
    const auto unchanged = [&](const core::Pixmap& p) {
        return std::equal(p.words().begin(), p.words().end(), before.words().begin());
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<core::Point> points;
        core::PixelRect clip;
        float scale;
    };
    const Case cases[] = {
        {"one point", {{5, 5}}, {0, 0, 30, 30}, 1},
        {"a point that is not a number", {{5, 5}, {nan, 6}, {20, 7}}, {0, 0, 30, 30}, 1},
        {"a clip beside the pixmap", {{0, 5}, {29, 5}}, {30, 0, 10, 30}, 1},
        {"a clip above the pixmap", {{0, 5}, {29, 5}}, {0, -20, 30, 10}, 1},
        {"a scale of 0", {{0, 5}, {29, 5}}, {0, 0, 30, 30}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::Pixmap p = black(30, 30);
        core::PixmapMut m = p.as_mut();
        Trace trace;
        trace.draw(m, c.points, orvane_ui::scope::STYLE, c.clip, c.scale);
        EXPECT_TRUE(unchanged(p));
    }
}

TEST(TraceDraw, StaysInsideTheClip) {
    core::Pixmap p = black(40, 40);
    core::PixmapMut m = p.as_mut();
    Trace trace;
    trace.draw(m, across(0, 40, 20.5f), orvane_ui::scope::STYLE, {10, 18, 20, 5}, 1.0f);
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 18 && y < 23;
            if (!inside) {
                ASSERT_EQ(p.pixel(x, y), BLACK) << x << ", " << y;
            }
        }
    EXPECT_NE(p.pixel(20, 20), BLACK);
}

// Over a transparent pixel the trace blends as premultiplied source-over:
// the pixel becomes the colour at the coverage's alpha.
TEST(TraceDraw, BlendsPremultipliedOverTransparency) {
    core::Pixmap p = *core::Pixmap::create(40, 20);
    core::PixmapMut m = p.as_mut();
    Trace trace;
    TraceStyle half = plain();
    half.alpha = 0.5f;
    trace.draw(m, across(2, 38, 10.5f), half, all(p), 1.0f);
    EXPECT_EQ(p.pixel(20, 10), (core::Rgba8{56, 112, 98, 128}));
}

// A part of a picture drawn on a pixmap of its own is the picture drawn
// whole there, bit for bit, and nothing around the part is touched: parts
// that cut the groups of rows anywhere, reach past the clip or lie outside
// it, with a glow and with a dash, in every form.
TEST(TraceDraw, APartIsThePictureDrawnWhole) {
    constexpr std::uint32_t W = 97, H = 61;
    // A background of every shade, partly transparent, so that each pixel blends differently.
    const auto background = [] {
        core::Pixmap p = *core::Pixmap::create(W, H);
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x) {
                const auto a = static_cast<std::uint8_t>(x < 20 ? 140 : 255);
                const auto c = static_cast<std::uint8_t>((x * 7 + y * 13) % a);
                p.as_mut().row(y)[x] = core::pack(core::Rgba8{c, static_cast<std::uint8_t>(a - c), c, a});
            }
        return p;
    };
    std::vector<core::Point> wave;
    for (int i = 0; i <= 40; ++i)
        wave.push_back(
            {1.5f + 2.4f * static_cast<float>(i), 30.3f + 24 * std::sin(0.37f * static_cast<float>(i))});
    const TraceStyle glow{std::nullopt, Glow{2.5f, 2.0f, 0.75f, 0.3f}, 0.95f, 1.3f, COLOUR};
    const TraceStyle dashed{std::pair{4.0f, 3.0f}, std::nullopt, 0.6f, 1.2f, COLOUR};
    const core::PixelRect clip{3, 2, 90, 55};
    const core::PixelRect parts[] = {
        {0, 0, 97, 61},    // all of it
        {40, 0, 9, 61},    // a band of columns
        {0, 13, 97, 7},    // rows from within a group
        {51, 29, 1, 1},    // one pixel
        {80, 40, 17, 21},  // reaching past the clip
        {88, 57, 9, 4},    // outside the clip
    };
    for (const common::Form form : test_support::available_forms())
        for (const TraceStyle* style : {&glow, &dashed})
            for (const core::PixelRect& part : parts) {
                const test_support::PinnedForm pinned(form);
                SCOPED_TRACE(test_support::form_name(form));
                SCOPED_TRACE(style->dash ? "dashed" : "glow");
                SCOPED_TRACE(testing::Message() << part.x << "," << part.y << " " << part.w << "x" << part.h);
                core::Pixmap whole = background();
                core::PixmapMut into = whole.as_mut();
                Trace().draw(into, wave, *style, clip, 1.5f);
                core::Pixmap drawn = background();
                core::PixmapMut on = drawn.as_mut().region(part);
                Trace().draw_part(on, part.x, part.y, wave, *style, clip, 1.5f);
                const core::Pixmap before = background();
                std::int64_t wrong = 0;
                for (std::uint32_t y = 0; y < H; ++y)
                    for (std::uint32_t x = 0; x < W; ++x) {
                        const bool inside = part.contains(core::PixelRect{
                            static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 1, 1});
                        const core::Pixmap& expected = inside ? whole : before;
                        wrong += drawn.pixel(x, y) != expected.pixel(x, y);
                    }
                EXPECT_EQ(wrong, 0);
            }
}

}  // namespace
