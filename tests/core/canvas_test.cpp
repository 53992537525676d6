/*
 * Draws small shapes, strokes and images into fresh pixmaps and reads pixels back, with targets
 * small enough that the expected bytes can be worked out by hand. Transforms and path building are
 * checked on their own first, since the drawing tests lean on both. A drawing test clears a target
 * with blank(), draws through as_mut(), then looks at it with pixel() or count_where(). Expected
 * pixels are premultiplied: half-opaque red reads as 128, 0, 0, 128. The turned-image test has no
 * fixed answers; it draws the same thing in two ways and compares, with a fixed seed so that a
 * failure repeats.
 */
#include "core/canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace loomwright_core;

// NaN fails every ordered comparison, so a guard written as "width <= 0" lets it pass while
// "!(width > 0)" stops it. INF passes both forms and needs a finiteness check of its own.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

const Colour RED{1, 0, 0, 1};
const Colour BLUE{0, 0, 1, 1};

// Dereferences the result of create() unchecked, so callers must ask for a size it accepts. The
// default background is fully transparent, equal to Rgba8{}, and untouched() depends on that.
Pixmap blank(std::uint32_t w, std::uint32_t h, Colour background = Colour{0, 0, 0, 0}) {
    Pixmap p = *Pixmap::create(w, h);
    p.fill(background);
    return p;
}

// Takes any callable over a pixel. A count lets a test say how much was drawn without saying
// where, which suits edges that may round either way.
int count_where(const Pixmap& p, auto&& test) {
    int n = 0;
    for (std::uint32_t y = 0; y < p.height(); ++y) {
        for (std::uint32_t x = 0; x < p.width(); ++x) n += test(p.pixel(x, y)) ? 1 : 0;
    }
    return n;
}

// Only meaningful for a pixmap that started transparent; one filled with a colour would count as
// touched before any drawing.
bool untouched(const Pixmap& p) {
    return count_where(p, [](Rgba8 c) { return c != Rgba8{}; }) == 0;
}

TEST(Transform, ComposesRightToLeft) {
    // The right factor acts first: (1, 1) scales to (2, 3), then moves to (12, 23). In the swapped
    // product below it moves to (11, 21) first and then scales to (22, 63).
    const Transform t = Transform::translate(10, 20) * Transform::scale(2, 3);
    EXPECT_EQ(t.apply({1, 1}), (Point{12, 23}));
    const Transform u = Transform::scale(2, 3) * Transform::translate(10, 20);
    EXPECT_EQ(u.apply({1, 1}), (Point{22, 63}));
    EXPECT_EQ(Transform::identity() * t, t);
}

TEST(Transform, RotatesClockwiseAboutAPoint) {
    // With y growing downwards, the offset (10, 0) from the centre becomes (0, 10), which looks
    // clockwise on screen. The checks allow a small error because the sine and cosine of 90
    // degrees need not come out exact in floating point.
    const Transform r = Transform::rotate_about(90, 10, 10);
    const Point p = r.apply({20, 10});  // right of the centre turns to below it
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 20, 1e-5);
    const Point c = r.apply({10, 10});
    EXPECT_NEAR(c.x, 10, 1e-5);
    EXPECT_NEAR(c.y, 10, 1e-5);
}

TEST(PathBuilder, RefusesShapesWithoutSegments) {
    EXPECT_FALSE(PathBuilder{}.finish());
    PathBuilder lone;
    // A move and a close alone give no segment, so there is nothing to fill or stroke.
    lone.move_to(3, 4);
    lone.close();
    EXPECT_FALSE(lone.finish());
    PathBuilder not_finite;
    not_finite.move_to(0, 0);
    not_finite.line_to(NaN, 4);
    EXPECT_FALSE(not_finite.finish());
    PathBuilder far;
    far.move_to(0, 0);
    // Only the control point is infinite here; the end point (1, 1) is finite. Checking end points
    // alone would miss it.
    far.quad_to(INF, 0, 1, 1);
    EXPECT_FALSE(far.finish());
    EXPECT_FALSE(PathBuilder::circle(5, 5, 0));
    EXPECT_FALSE(PathBuilder::circle(5, 5, NaN));
    // A rectangle without width is refused as a path, as is a circle without radius above.
    EXPECT_FALSE(PathBuilder::rect({0, 0, 0, 5}));
    EXPECT_FALSE(PathBuilder::rect({0, 0, NaN, 5}));
}

TEST(PathBuilder, RecordsSegmentsAndBounds) {
    PathBuilder b;
    b.line_to(4, 0);  // no subpath open: starts at the origin
    b.quad_to(4, 4, 0, 4);
    b.close();
    b.line_to(-2, 1);  // after close: from the closed subpath's start
    const std::optional<Path> p = b.finish();
    ASSERT_TRUE(p);
    const std::vector<PathVerb> verbs(p->verbs().begin(), p->verbs().end());
    // The second Move was never asked for: line_to after close adds it, so each subpath in the
    // list begins with its own Move.
    EXPECT_EQ(verbs, (std::vector<PathVerb>{PathVerb::Move, PathVerb::Line, PathVerb::Quad, PathVerb::Close,
                                            PathVerb::Move, PathVerb::Line}));
    EXPECT_EQ(p->points()[0], (Point{0, 0}));
    // Close stores no point. The points are the start, one for the line, two for the curve, then
    // the implied second start at index 4.
    EXPECT_EQ(p->points()[4], (Point{0, 0}));
    // x runs from -2 to 4 and y from 0 to 4, given as position and size, hence 6 by 4.
    EXPECT_EQ(p->bounds(), (Rect{-2, 0, 6, 4}));
    EXPECT_FALSE(b.finish());  // the builder starts over
}

TEST(Canvas, FillRectIsExactInsideAndLeavesTheRest) {
    Pixmap p = blank(10, 10);
    fill_rect(p.as_mut(), Rect{2, 3, 4, 5}, Paint::solid(RED), Transform::identity());
    for (std::uint32_t y = 0; y < 10; ++y) {
        for (std::uint32_t x = 0; x < 10; ++x) {
            // The rectangle is position and size, so it ends at 2 + 4 = 6 and 3 + 5 = 8, both
            // excluded.
            const bool in = x >= 2 && x < 6 && y >= 3 && y < 8;
            EXPECT_EQ(p.pixel(x, y), in ? (Rgba8{255, 0, 0, 255}) : Rgba8{}) << x << "," << y;
        }
    }
}

TEST(Canvas, EdgesAreAntiAliasedUnlessTurnedOff) {
    Pixmap smooth = blank(8, 4);
    fill_rect(smooth.as_mut(), Rect{0.5f, 0, 3, 4}, Paint::solid(RED), Transform::identity());
    // The left edge at 0.5 covers half of column 0, and 255 / 2 rounds to 128. The right edge at
    // 3.5 does the same to column 3.
    EXPECT_EQ(smooth.pixel(0, 1).a, 128);
    EXPECT_EQ(smooth.pixel(1, 1).a, 255);
    EXPECT_EQ(smooth.pixel(3, 1).a, 128);

    Pixmap sharp = blank(8, 4);
    Paint paint = Paint::solid(RED);
    paint.anti_alias = false;
    fill_rect(sharp.as_mut(), Rect{0.5f, 0, 3, 4}, paint, Transform::identity());
    EXPECT_EQ(count_where(sharp, [](Rgba8 c) { return c.a != 0 && c.a != 255; }), 0);
    // Both edges run through pixel centres, so the test fixes only the area, three whole columns
    // of four rows, and not which columns they are.
    EXPECT_EQ(count_where(sharp, [](Rgba8 c) { return c.a == 255; }), 3 * 4);
}

TEST(Canvas, BlendModes) {
    const Colour half_red{1, 0, 0, 0.5f};
    Pixmap over = blank(4, 4, BLUE);
    fill_rect(over.as_mut(), Rect{0, 0, 2, 4}, Paint::solid(half_red), Transform::identity());
    // The source gives 128 of red; the blue below keeps 255 - 128 = 127, and the alpha adds up to
    // 255 again.
    EXPECT_EQ(over.pixel(0, 0), (Rgba8{128, 0, 127, 255}));
    EXPECT_EQ(over.pixel(3, 0), (Rgba8{0, 0, 255, 255}));

    Pixmap source = blank(4, 4, BLUE);
    Paint replace = Paint::solid(half_red);
    replace.blend = BlendMode::Source;
    fill_rect(source.as_mut(), Rect{0, 0, 2, 4}, replace, Transform::identity());
    // Source ignores what lay below, so the blue is gone and the pixel itself is half transparent.
    EXPECT_EQ(source.pixel(0, 0), (Rgba8{128, 0, 0, 128}));
    EXPECT_EQ(source.pixel(3, 0), (Rgba8{0, 0, 255, 255}));  // outside the shape: kept
}

TEST(Canvas, DrawsThroughTheTransform) {
    Pixmap p = blank(20, 20);
    fill_rect(p.as_mut(), Rect{1, 1, 2, 2}, Paint::solid(RED), Transform::scale_translate(2, 4, 0));
    EXPECT_EQ(p.pixel(6, 2).a, 255);  // logical (1, 1) lands at (6, 2)
    EXPECT_EQ(p.pixel(9, 5).a, 255);  // logical (3, 3) ends at (10, 6)
    EXPECT_EQ(p.pixel(10, 6).a, 0);
    EXPECT_EQ(p.pixel(5, 2).a, 0);
}

TEST(Canvas, ShapesItCannotDrawDrawNothing) {
    const Path square = *PathBuilder::rect({1, 1, 4, 4});
    // A NaN scale, an infinite shift, a scale that flattens x, and a matrix whose determinant is 1
    // * 1 - 1 * 1 = 0. The last two squash the shape to a line and have no inverse.
    const Transform bad[] = {Transform{NaN, 0, 0, 1, 0, 0}, Transform{1, 0, 0, 1, INF, 0},
                             Transform::scale(0, 1), Transform{1, 1, 1, 1, 0, 0}};
    for (const Transform& t : bad) {
        Pixmap p = blank(8, 8);
        fill_path(p.as_mut(), square, Paint::solid(RED), t);
        // Fill and stroke share one pixmap: a mark left by either one fails the check.
        stroke_path(p.as_mut(), square, Paint::solid(RED), Stroke{}, t);
        EXPECT_TRUE(untouched(p));
    }
    for (const float width : {0.0f, -1.0f, NaN, INF}) {
        Pixmap p = blank(8, 8);
        Stroke s;
        s.width = width;
        stroke_path(p.as_mut(), square, Paint::solid(RED), s, Transform::identity());
        EXPECT_TRUE(untouched(p)) << width;
    }
    Pixmap p = blank(8, 8);
    // A negative width is not turned round into a rectangle on the other side; it draws nothing.
    fill_rect(p.as_mut(), Rect{1, 1, -2, 3}, Paint::solid(RED), Transform::identity());
    EXPECT_TRUE(untouched(p));
}

TEST(Canvas, CircleFillsItsDisc) {
    Pixmap p = blank(20, 20);
    fill_path(p.as_mut(), *PathBuilder::circle(10, 10, 8), Paint::solid(RED), Transform::identity());
    EXPECT_EQ(p.pixel(10, 10).a, 255);
    // The disc reaches left to x = 2, so the pixel from 3 to 4 on the middle row is fully inside.
    EXPECT_EQ(p.pixel(3, 10).a, 255);
    EXPECT_EQ(p.pixel(3, 3).a, 0);  // the square's corner lies outside the disc
    // Area within a percent of π r².
    double coverage = 0;
    for (std::uint32_t y = 0; y < 20; ++y) {
        // With an opaque paint over a clear target, alpha / 255 is the share of the pixel covered,
        // so the sum is the area. It should be about 201.
        for (std::uint32_t x = 0; x < 20; ++x) coverage += p.pixel(x, y).a / 255.0;
    }
    EXPECT_NEAR(coverage, 3.14159265 * 64, 2.0);
}

TEST(Canvas, NonZeroWindingFillsOverlaps) {
    PathBuilder b;
    b.push_rect({0, 0, 6, 6});
    b.push_rect({2, 2, 2, 2});  // same direction: the inner square stays filled
    Pixmap p = blank(8, 8);
    fill_path(p.as_mut(), *b.finish(), Paint::solid(RED), Transform::identity());
    // Pixel (3, 3) lies in both squares. Its winding number is 2, not zero, so it is filled; an
    // even-odd rule would leave a hole here.
    EXPECT_EQ(p.pixel(3, 3).a, 255);
}

TEST(Canvas, StrokeCapsJoinsAndDashes) {
    PathBuilder b;
    b.move_to(4, 5);
    b.line_to(16, 5);
    const Path line = *b.finish();

    Stroke butt;
    // Width 2 around y = 5 covers y from 4 to 6, which is rows 4 and 5 exactly, so the pixels
    // tested in row 4 have no partial cover from the sides.
    butt.width = 2;
    Pixmap p = blank(20, 10);
    stroke_path(p.as_mut(), line, Paint::solid(RED), butt, Transform::identity());
    EXPECT_EQ(p.pixel(4, 4).a, 255);
    EXPECT_EQ(p.pixel(3, 4).a, 0);  // butt caps end at the end points

    Stroke round = butt;
    round.cap = LineCap::Round;
    Pixmap q = blank(20, 10);
    stroke_path(q.as_mut(), line, Paint::solid(RED), round, Transform::identity());
    // The cap is a half disc of radius 1 round (4, 5). It covers about π / 4 of this pixel, near
    // 200 of 255, and the loose bound leaves room for how curves are approximated.
    EXPECT_GT(q.pixel(3, 4).a, 100);  // round caps reach past them

    Stroke dashed = butt;
    // From x = 4 the dashes run 4 to 6 and 8 to 10, with a gap from 6 to 8; the pixels at 4, 6 and
    // 8 test one of each in turn.
    dashed.dash = Dash::make({2, 2}, 0);
    ASSERT_TRUE(dashed.dash);
    Pixmap d = blank(20, 10);
    stroke_path(d.as_mut(), line, Paint::solid(RED), dashed, Transform::identity());
    EXPECT_EQ(d.pixel(4, 4).a, 255);
    EXPECT_EQ(d.pixel(6, 4).a, 0);
    EXPECT_EQ(d.pixel(8, 4).a, 255);

    // Stroke widths scale with the transform.
    Pixmap wide = blank(40, 20);
    // The line moves to y = 10 and the width grows to 4, so rows 8 to 11 are covered and row 12 is
    // the first one clear.
    stroke_path(wide.as_mut(), line, Paint::solid(RED), butt, Transform::scale(2, 2));
    EXPECT_EQ(wide.pixel(20, 8).a, 255);
    EXPECT_EQ(wide.pixel(20, 11).a, 255);
    EXPECT_EQ(wide.pixel(20, 12).a, 0);
}

TEST(Canvas, MiterJoinsFollowTheLimit) {
    PathBuilder b;
    b.move_to(2, 18);
    b.line_to(10, 2);  // a sharp peak at (10, 2)
    b.line_to(18, 18);
    const Path peak = *b.finish();
    // The join is left at its default, which this test expects to be a miter.
    Stroke s;
    s.width = 2;
    Pixmap mitred = blank(20, 20);
    stroke_path(mitred.as_mut(), peak, Paint::solid(RED), s, Transform::identity());
    // Each side runs 8 across and 16 down, so the miter tip lies about 2.24 above the peak, past
    // the top of the pixmap. The round join reaches only 1 above it, to y = 1, and leaves row 0
    // empty.
    s.join = LineJoin::Round;
    Pixmap rounded = blank(20, 20);
    stroke_path(rounded.as_mut(), peak, Paint::solid(RED), s, Transform::identity());
    // The miter's point reaches above the round join (limit 4 keeps this
    // join, whose miter length is about 2.2 widths).
    EXPECT_GT(mitred.pixel(10, 0).a, rounded.pixel(10, 0).a);
}

// Lengths must come in on and off pairs, be finite and not negative, and add up to more than zero,
// or walking along the path would never advance. The start offset must be finite too.
TEST(Dash, RefusesPatternsThatCannotRepeat) {
    EXPECT_FALSE(Dash::make({}, 0));
    EXPECT_FALSE(Dash::make({1, 2, 3}, 0));
    EXPECT_FALSE(Dash::make({0, 0}, 0));
    EXPECT_FALSE(Dash::make({1, -1}, 0));
    EXPECT_FALSE(Dash::make({1, NaN}, 0));
    EXPECT_FALSE(Dash::make({1, 1}, INF));
    EXPECT_TRUE(Dash::make({1.5f, 2.5f}, 0));
}

TEST(Canvas, DrawPixmapWithOpacityBlendAndFilter) {
    Pixmap image = blank(2, 2, RED);
    // One odd pixel in a corner shows a flipped or shifted copy that a plain red image would hide.
    image.as_mut().set_pixel(1, 1, Rgba8{0, 0, 255, 255});

    // 1:1 at a whole-pixel offset: an exact copy.
    Pixmap copy = blank(6, 6);
    draw_pixmap(copy.as_mut(), 2, 3, image.view(), PixmapPaint{}, Transform::identity());
    EXPECT_EQ(copy.pixel(2, 3), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(copy.pixel(3, 4), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(copy.pixel(4, 3), Rgba8{});

    // Half opacity over opaque blue.
    Pixmap half = blank(2, 2, BLUE);
    draw_pixmap(half.as_mut(), 0, 0, image.view(), PixmapPaint{0.5f}, Transform::identity());
    EXPECT_EQ(half.pixel(0, 0), (Rgba8{128, 0, 127, 255}));

    // Source replaces, transparency included.
    Pixmap clear = blank(2, 2);
    Pixmap target = blank(2, 2, BLUE);
    // Under the usual blend a transparent image would change nothing; Source writes its zeros over
    // the blue.
    draw_pixmap(target.as_mut(), 0, 0, clear.view(), PixmapPaint{1, BlendMode::Source},
                Transform::identity());
    EXPECT_EQ(target.pixel(1, 1), Rgba8{});

    // Scaled up, the edge pixels are padded: the corners stay opaque.
    for (const FilterQuality f : {FilterQuality::Bilinear, FilterQuality::Bicubic}) {
        // At four times the size the samples near the border fall outside the outermost pixel
        // centres. Without padding they would mix with transparency and the corners would fade.
        Pixmap big = blank(8, 8);
        draw_pixmap(big.as_mut(), 0, 0, image.view(), PixmapPaint{1, BlendMode::SourceOver, f},
                    Transform::scale(4, 4));
        EXPECT_EQ(big.pixel(0, 0), (Rgba8{255, 0, 0, 255}));
        EXPECT_EQ(big.pixel(7, 7), (Rgba8{0, 0, 255, 255}));
        EXPECT_EQ(big.pixel(7, 0).a, 255);
    }
}

// An image drawn turned (in one composite, core/canvas.cpp) is the fill of
// its rectangle with the image as the paint, pixel for pixel: at every kind
// of angle, scale and place, its edges inside and outside the target, over
// whatever the target holds, with each filter.
TEST(Canvas, ATurnedImageIsTheFillOfItsRectangleWithIt) {
    std::mt19937 rng(11);
    // Draws from the shared generator, so the pictures depend on the order of these calls; adding
    // one changes those that follow.
    const auto noise = [&](std::uint32_t w, std::uint32_t h, bool opaque) {
        Pixmap p = blank(w, h);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                // When not opaque, about a quarter of the pixels are fully clear and the rest have
                // any alpha, so blending meets both extremes and the values between.
                const auto a = static_cast<std::uint8_t>(opaque ? 255 : rng() % 4 == 0 ? 0 : rng() % 256);
                // A premultiplied channel may not exceed its alpha, hence the remainder by a + 1:
                // alpha 0 gives only 0, and alpha 255 the full range.
                const auto c = [&] { return static_cast<std::uint8_t>(rng() % (a + 1u)); };
                p.as_mut().set_pixel(x, y, Rgba8{c(), c(), c(), a});
            }
        }
        return p;
    };
    struct Turn {
        float degrees, scale, x, y;  // the image's place in logical units
        std::uint32_t side;          // its pixels
    };
    // Besides plain angles, the list holds turns just off 0 and 360 degrees, a negative one,
    // places that reach past the target's edges and an image one pixel wide.
    const Turn turns[] = {
        {0.5f, 1, 10, 10, 24},    {33, 1, 10.25f, 9.5f, 24}, {45, 2, 3, 4, 64},     {90, 1.25f, 7, 6, 40},
        {135, 1.5f, 5.5f, 5, 48}, {180, 0.75f, 12, 12, 18},  {-37, 2.5f, 1, 2, 80}, {359.9f, 4, 2, 2, 96},
        {17, 2, -6, 20, 64},      {71, 2, 30, 28, 64},       {200, 1, 0, 0, 1},     {12, 3, 8, 3, 57},
    };
    for (const Turn& t : turns) {
        for (const FilterQuality f :
             {FilterQuality::Bilinear, FilterQuality::Nearest, FilterQuality::Bicubic}) {
            const Pixmap image = noise(t.side, t.side + 3, false);
            const Pixmap under = noise(70, 60, rng() % 2 == 0);
            // Half the image's width in logical units: 64 pixels at scale 2 give 16. It serves for
            // y as well, although the image is three pixels taller, so the turn is not quite about
            // its middle.
            const float half = static_cast<float>(t.side) / t.scale / 2;
            // Read from the bottom up: pixels shrink to logical units, move into place, turn, then
            // grow to the target's scale with a small shift. The two scales cancel, so an image
            // pixel keeps the size of a target pixel and only its angle and position change.
            const Transform place = Transform::scale_translate(t.scale, -1, -2) *
                                    Transform::rotate_about(t.degrees, t.x + half, t.y + half) *
                                    Transform::translate(t.x, t.y) *
                                    Transform::scale(1 / t.scale, 1 / t.scale);
            Pixmap got = blank(under.width(), under.height()), want = blank(under.width(), under.height());
            // Both targets start from the same pixels, so a difference can only come from the
            // drawing calls.
            copy_pixels(got.as_mut(), 0, 0, under.view());
            copy_pixels(want.as_mut(), 0, 0, under.view());
            draw_pixmap(got.as_mut(), 0, 0, image.view(), PixmapPaint{1, BlendMode::SourceOver, f}, place);
            const Rect area{0, 0, static_cast<float>(image.width()), static_cast<float>(image.height())};
            // The pattern has the identity transform because the rectangle is already in image
            // pixels; place then carries both together.
            fill_rect(want.as_mut(), area, Paint::image(Pattern{image.view(), Transform::identity(), f}),
                      place);
            // Counting gives one failure with the angle, scale and filter instead of a line per
            // pixel.
            int differ = 0;
            for (std::uint32_t y = 0; y < got.height(); ++y)
                for (std::uint32_t x = 0; x < got.width(); ++x) differ += got.pixel(x, y) != want.pixel(x, y);
            EXPECT_EQ(differ, 0) << t.degrees << " degrees at scale " << t.scale << ", filter "
                                 << static_cast<int>(f);
        }
    }
}

TEST(Canvas, PatternPaintFollowsItsOwnTransform) {
    // A two-pixel stripe pattern shifted by its transform, filling a rectangle.
    Pixmap stripes = blank(2, 1, RED);
    stripes.as_mut().set_pixel(1, 0, Rgba8{0, 0, 255, 255});
    Pixmap p = blank(6, 2);
    // The shift puts the red column at x = 2 and the blue one at x = 3; what lies beyond either
    // side repeats the nearest column.
    Paint paint = Paint::image(Pattern{stripes.view(), Transform::translate(2, 0), FilterQuality::Nearest});
    fill_rect(p.as_mut(), Rect{0, 0, 6, 2}, paint, Transform::identity());
    EXPECT_EQ(p.pixel(0, 0), (Rgba8{255, 0, 0, 255}));  // left of the image: its first column, padded
    EXPECT_EQ(p.pixel(2, 1), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(p.pixel(3, 1), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(p.pixel(5, 0), (Rgba8{0, 0, 255, 255}));
    // Under a drawing transform the pattern lies in the drawing's input
    // space: both scale together, so each stripe becomes two pixels wide.
    Pixmap q = blank(12, 4);
    // Column 2 now covers x = 4 and 5, column 3 covers 6 and 7. Were the pattern fixed to the
    // target instead, the blue would begin at x = 3.
    fill_rect(q.as_mut(), Rect{0, 0, 6, 2}, paint, Transform::scale(2, 2));
    EXPECT_EQ(q.pixel(5, 1), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(q.pixel(6, 3), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(q.pixel(7, 0), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(q.pixel(3, 0), (Rgba8{255, 0, 0, 255}));
}

}  // namespace
