/*
 * Draws shapes, gradients, soft shadows and spaced lettering onto a target whose transform maps
 * logical units to pixels. Plain fills and strokes go straight to core. Shadows pick a pixel box,
 * render the shape's coverage there as one byte per pixel, blur it and blend a colour through it;
 * mask and target are indexed by that same box throughout. Lettering uses one shared face, and
 * text is placed by its measured width.
 */
#include "draw.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "core/widget.hpp"

namespace art_gen {

namespace {

std::int32_t floor_px(float v) { return common::saturating_cast<std::int32_t>(std::floor(v)); }
std::int32_t ceil_px(float v) { return common::saturating_cast<std::int32_t>(std::ceil(v)); }

std::uint8_t byte(float v) {
    return common::saturating_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
}

// One channel blurred in place: three passes of a running box of 2r + 1
// pixels, first along rows, then along columns (about a Gaussian).
void blur(std::vector<std::uint8_t>& a, std::uint32_t w, std::uint32_t h, std::uint32_t r) {
    if (r == 0) return;
    std::vector<std::uint8_t> line(std::max(w, h));
    const std::uint32_t span = 2 * r + 1;
    // Blurs count lines of length pixels; step is the distance between neighbours in a line and
    // next the distance between lines, so (1, w) walks rows and (w, 1) columns.
    const auto pass = [&](std::uint32_t count, std::uint32_t length, std::size_t step, std::size_t next) {
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint8_t* at = a.data() + k * next;
            // The line is copied first because the box still needs the old values of pixels
            // already overwritten.
            for (std::uint32_t i = 0; i < length; ++i) line[i] = at[i * step];
            std::uint32_t sum = 0;
            // Outside the buffer counts as 0: the buffers carry a margin of blur.
            for (std::uint32_t i = 0; i < std::min(r, length); ++i) sum += line[i];
            // At i the sum covers i - r to i + r: the entering pixel is added before the write,
            // the leaving one subtracted after. With r = 2 a lone 255 becomes (255 + 2) / 5 = 51
            // on five pixels.
            for (std::uint32_t i = 0; i < length; ++i) {
                if (i + r < length) sum += line[i + r];
                at[i * step] = static_cast<std::uint8_t>((sum + span / 2) / span);
                if (i >= r) sum -= line[i - r];
            }
        }
    };
    for (int n = 0; n < 3; ++n) pass(h, w, 1, w);
    for (int n = 0; n < 3; ++n) pass(w, h, w, 1);
}

// The pixel box that a logical rectangle grown by `margin` pixels covers, cut to the target.
struct Box {
    std::int32_t x0, y0, x1, y1;
    // Valid only when empty() is false: after the cut x1 may lie below x0, and the cast would wrap
    // to a huge width.
    std::uint32_t w() const { return static_cast<std::uint32_t>(x1 - x0); }
    std::uint32_t h() const { return static_cast<std::uint32_t>(y1 - y0); }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Transforms just two opposite corners, so it suits transforms that scale and shift without
// turning or mirroring. Rounding goes outward to keep partly covered pixels; the cut may leave the
// box empty, which callers test first.
Box box_of(const Ink& ink, const Rect& r, float margin) {
    const core::Point a = ink.transform.apply({r.x, r.y});
    const core::Point b = ink.transform.apply({r.x + r.w, r.y + r.h});
    Box box{floor_px(a.x - margin), floor_px(a.y - margin), ceil_px(b.x + margin), ceil_px(b.y + margin)};
    box.x0 = std::max(box.x0, 0);
    box.y0 = std::max(box.y0, 0);
    box.x1 = std::min<std::int32_t>(box.x1, static_cast<std::int32_t>(ink.pixels.width));
    box.y1 = std::min<std::int32_t>(box.y1, static_cast<std::int32_t>(ink.pixels.height));
    return box;
}

// The coverage of a path in a box of the target: 0 to 255 per pixel.
std::vector<std::uint8_t> coverage(const Ink& ink, const Path& path, const Box& box, float dx, float dy) {
    auto scratch = core::Pixmap::create(box.w(), box.h());
    std::vector<std::uint8_t> out(std::size_t{box.w()} * box.h(), 0);
    if (!scratch) return out;
    // Read from the right: the offset dx, dy is in logical units, then the target's transform
    // gives pixels, then the box's corner moves to 0, 0 of the scratch pixmap.
    const core::Transform t =
        core::Transform::translate(static_cast<float>(-box.x0), static_cast<float>(-box.y0)) * ink.transform *
        core::Transform::translate(dx, dy);
    core::fill_path(scratch->as_mut(), path, core::Paint::solid(Colour{0, 0, 0, 1}), t);
    for (std::uint32_t y = 0; y < box.h(); ++y)
        for (std::uint32_t x = 0; x < box.w(); ++x)
            out[std::size_t{y} * box.w() + x] = scratch->pixel(x, y).a;
    return out;
}

// Source-over of `colour` weighted by a mask over the box of the target.
void blend_mask(const Ink& ink, const Box& box, const std::vector<std::uint8_t>& mask, const Colour& colour) {
    const std::uint8_t cr = byte(colour.r), cg = byte(colour.g), cb = byte(colour.b);
    const float ca = std::clamp(colour.a, 0.0f, 1.0f);
    for (std::uint32_t y = 0; y < box.h(); ++y) {
        std::uint32_t* row = ink.pixels.row(static_cast<std::uint32_t>(box.y0) + y) + box.x0;
        for (std::uint32_t x = 0; x < box.w(); ++x) {
            // The mask scales the colour's alpha: 128 at alpha 0.5 gives a = 64, and a channel of
            // 0 over 200 becomes (200 * 191 + 127) / 255 = 150. The colour is straight, the target
            // already premultiplied.
            const unsigned a = byte(ca * static_cast<float>(mask[std::size_t{y} * box.w() + x]) / 255.0f);
            if (a == 0) continue;
            const core::Rgba8 p = core::unpack(row[x]);
            const unsigned inv = 255 - a;
            const auto mix = [&](std::uint8_t c, std::uint8_t t) {
                return static_cast<std::uint8_t>((c * a + t * inv + 127) / 255);
            };
            row[x] = core::pack({mix(cr, p.r), mix(cg, p.g), mix(cb, p.b),
                                 static_cast<std::uint8_t>(a + (p.a * inv + 127) / 255)});
        }
    }
}

}  // namespace

Ink Ink::shifted(float x, float y) const { return Ink{pixels, transform * core::Transform::translate(x, y)}; }

Lettering& Lettering::shared() {
    static Lettering lettering{text::Face(text::JOST_MEDIUM, 0), text::Text{}};
    return lettering;
}

void fill(const Ink& ink, const std::optional<Path>& path, const Colour& colour) {
    if (path) core::fill_path(ink.pixels, *path, core::Paint::solid(colour), ink.transform);
}

void stroke(const Ink& ink, const std::optional<Path>& path, const Colour& colour, float width,
            core::LineCap cap) {
    if (!path) return;
    core::Stroke s;
    s.width = width;
    s.cap = cap;
    core::stroke_path(ink.pixels, *path, core::Paint::solid(colour), s, ink.transform);
}

void line(const Ink& ink, core::Point a, core::Point b, const Colour& colour, float width,
          core::LineCap cap) {
    core::PathBuilder p;
    p.move_to(a.x, a.y);
    p.line_to(b.x, b.y);
    stroke(ink, p.finish(), colour, width, cap);
}

Path rounded(const Rect& rect, float radius) {
    if (auto p = core::rounded_rect(rect, radius)) return *p;
    throw common::Broken("no outline of a rectangle that is not finite");
}

Path circle(float cx, float cy, float r) {
    if (auto p = core::PathBuilder::circle(cx, cy, r)) return *p;
    throw common::Broken("no circle of a radius that is not positive");
}

Rect grown(const Rect& r, float d) { return Rect{r.x - d, r.y - d, r.w + 2 * d, r.h + 2 * d}; }

void fill_gradient(const Ink& ink, const Path& path, float y0, float y1, const Colour& top,
                   const Colour& bottom) {
    constexpr std::uint32_t STEPS = 64;
    auto ramp = core::Pixmap::create(1, STEPS);
    if (!ramp) return;
    for (std::uint32_t i = 0; i < STEPS; ++i) {
        const float t = (static_cast<float>(i) + 0.5f) / STEPS;
        const float a = top.a + (bottom.a - top.a) * t;
        // Pixmaps hold premultiplied colour, so channels are interpolated straight and then
        // multiplied by the alpha. From opaque white to clear white, step 32 has a = 0.492 and
        // stores 126 in every channel.
        const auto ch = [&](float c0, float c1) { return byte((c0 + (c1 - c0) * t) * a); };
        ramp->as_mut().set_pixel(0, i,
                                 {ch(top.r, bottom.r), ch(top.g, bottom.g), ch(top.b, bottom.b), byte(a)});
    }
    core::Pattern pattern{ramp->view(),
                          core::Transform::translate(0, y0) * core::Transform::scale(1, (y1 - y0) / STEPS),
                          core::FilterQuality::Bilinear};
    core::fill_path(ink.pixels, path, core::Paint::image(pattern), ink.transform);
}

// The mask covers the shape's inside as well, so the shape has to be drawn after its shadow to
// cover it.
void shadow(const Ink& ink, const Path& path, float dx, float dy, float blur_by, const Colour& colour) {
    const float radius_px = std::max(blur_by * ink.scale(), 0.0f);
    // Leaves room for three blur passes of about half radius_px each. With blur_by 4 at scale 2,
    // radius_px is 8 and the box radius 4, so the blur spreads 12 pixels within a margin of at
    // least 18.
    const float margin = 2 * radius_px + 2 + std::max(std::fabs(dx), std::fabs(dy)) * ink.scale();
    const Box box = box_of(ink, path.bounds(), margin);
    if (box.empty()) return;
    std::vector<std::uint8_t> mask = coverage(ink, path, box, dx, dy);
    blur(mask, box.w(), box.h(), common::saturating_cast<std::uint32_t>(radius_px / 2 + 0.5f));
    blend_mask(ink, box, mask, colour);
}

void inner_shadow(const Ink& ink, const Path& path, const Rect& bounds, float depth, float blur_by,
                  const Colour& colour) {
    const float radius_px = std::max(blur_by * ink.scale(), 0.0f);
    const Box box = box_of(ink, bounds, 1);
    if (box.empty()) return;
    // The shade: everything but the shape lowered by `depth`, blurred, then
    // kept only inside the shape.
    std::vector<std::uint8_t> lowered = coverage(ink, path, box, 0, depth);
    // After the inversion a positive depth leaves a shaded band along the top edge: for a
    // rectangle at scale 1, a depth of 2 shades the top two rows before the blur.
    for (auto& v : lowered) v = static_cast<std::uint8_t>(255 - v);
    blur(lowered, box.w(), box.h(), common::saturating_cast<std::uint32_t>(radius_px / 2 + 0.5f));
    // The unshifted, unblurred shape trims the shade, so its edge stays sharp and nothing spills
    // outside.
    const std::vector<std::uint8_t> inside = coverage(ink, path, box, 0, 0);
    for (std::size_t i = 0; i < lowered.size(); ++i)
        lowered[i] = static_cast<std::uint8_t>((lowered[i] * unsigned{inside[i]} + 127) / 255);
    blend_mask(ink, box, lowered, colour);
}

float measure(const Ink& ink, std::string_view s, const Type& type) {
    Lettering& l = Lettering::shared();
    if (type.tracking == 0) return l.glyphs.width(l.face, s, type.size, ink.scale());
    float w = 0;
    std::size_t letters = 0;
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t from = at;
        common::utf8::decode(s, at);
        w += l.glyphs.width(l.face, s.substr(from, at - from), type.size, ink.scale());
        ++letters;
    }
    // Tracking goes between letters only: three letters at tracking 2 add 4, and one letter or an
    // empty string adds nothing.
    return letters > 1 ? w + type.tracking * static_cast<float>(letters - 1) : w;
}

void letter(const Ink& ink, std::string_view s, const Type& type, float x, float y, float anchor) {
    Lettering& l = Lettering::shared();
    const text::TextStyle style{l.face, type.colour, type.size};
    // The anchor is the share of the width left of x: at x = 100 and a width of 40, 0.5 starts the
    // pen at 80 and 1 at 60.
    float pen = x - anchor * measure(ink, s, type);
    if (type.tracking == 0) {
        l.glyphs.draw(ink.pixels, s, style, ink.transform, pen, y);
        return;
    }
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t from = at;
        common::utf8::decode(s, at);
        const std::string_view one = s.substr(from, at - from);
        l.glyphs.draw(ink.pixels, one, style, ink.transform, pen, y);
        // Steps by the same widths that measure adds up, or the anchor would be off. The tracking
        // after the last letter moves only the pen.
        pen += l.glyphs.width(l.face, one, type.size, ink.scale()) + type.tracking;
    }
}

float cap_height(float size) {
    // Jost's capitals stand 0.7 em tall.
    return 0.7f * size;
}

}  // namespace art_gen
