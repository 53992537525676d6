#include "core/canvas.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

#include "common/numeric.hpp"
#include "core/cairo_target.hpp"

namespace loomwright_core {

namespace cairo {

Surface::Surface(PixmapMut pixels) {
    const bool fits = pixels.data != nullptr && pixels.width > 0 && pixels.height > 0 &&
                      pixels.width <= MAX_PIXMAP_SIDE && pixels.height <= MAX_PIXMAP_SIDE &&
                      pixels.stride >= pixels.width && pixels.stride <= MAX_PIXMAP_SIDE;
    if (!fits) return;
    surface_ = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data), CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width),
        static_cast<int>(pixels.height), static_cast<int>(pixels.stride * 4));
}

Surface::~Surface() {
    if (surface_) cairo_surface_destroy(surface_);
}

bool Surface::ok() const noexcept {
    return surface_ && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

Context::Context(PixmapMut pixels) : surface_(pixels) {
    if (surface_.ok()) cr_ = cairo_create(surface_.get());
}

Context::~Context() {
    if (cr_) cairo_destroy(cr_);
    if (surface_.get()) cairo_surface_flush(surface_.get());
}

bool Context::ok() const noexcept { return cr_ && cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

cairo_matrix_t matrix(const Transform& t) noexcept {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.sx, t.ky, t.kx, t.sy, t.tx, t.ty);
    return m;
}

bool usable(const Transform& t) noexcept {
    const double det = double{t.sx} * t.sy - double{t.kx} * t.ky;
    return std::isfinite(t.sx) && std::isfinite(t.ky) && std::isfinite(t.kx) && std::isfinite(t.sy) &&
           std::isfinite(t.tx) && std::isfinite(t.ty) && det != 0 && std::isfinite(det);
}

Colour sanitised(const Colour& c) noexcept {
    return Colour{common::clamp_nan_lo(c.r, 0.0f, 1.0f), common::clamp_nan_lo(c.g, 0.0f, 1.0f),
                  common::clamp_nan_lo(c.b, 0.0f, 1.0f), common::clamp_nan_lo(c.a, 0.0f, 1.0f)};
}

}  // namespace cairo

namespace {

cairo_filter_t filter(FilterQuality q) {
    switch (q) {
        case FilterQuality::Nearest: return CAIRO_FILTER_NEAREST;
        case FilterQuality::Bilinear: return CAIRO_FILTER_BILINEAR;
        case FilterQuality::Bicubic: return CAIRO_FILTER_BEST;
    }
    return CAIRO_FILTER_BILINEAR;
}

cairo_operator_t op(BlendMode b) {
    return b == BlendMode::Source ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER;
}

void add_path(cairo_t* cr, const Path& path) {
    const auto pts = path.points();
    std::size_t i = 0;
    Point last{};
    for (const PathVerb v : path.verbs()) {
        switch (v) {
            case PathVerb::Move:
                last = pts[i++];
                cairo_move_to(cr, last.x, last.y);
                break;
            case PathVerb::Line:
                last = pts[i++];
                cairo_line_to(cr, last.x, last.y);
                break;
            case PathVerb::Quad: {
                // The cubic with the same curve: controls two thirds of the
                // way from each end towards the quadratic's control point.
                const Point c = pts[i], e = pts[i + 1];
                i += 2;
                const double c1x = last.x + 2.0 / 3.0 * (double{c.x} - last.x);
                const double c1y = last.y + 2.0 / 3.0 * (double{c.y} - last.y);
                const double c2x = e.x + 2.0 / 3.0 * (double{c.x} - e.x);
                const double c2y = e.y + 2.0 / 3.0 * (double{c.y} - e.y);
                cairo_curve_to(cr, c1x, c1y, c2x, c2y, e.x, e.y);
                last = e;
                break;
            }
            case PathVerb::Cubic: {
                const Point a = pts[i], b = pts[i + 1], e = pts[i + 2];
                i += 3;
                cairo_curve_to(cr, a.x, a.y, b.x, b.y, e.x, e.y);
                last = e;
                break;
            }
            case PathVerb::Close: {
                cairo_close_path(cr);
                double x = 0, y = 0;
                cairo_get_current_point(cr, &x, &y);
                last = Point{static_cast<float>(x), static_cast<float>(y)};
                break;
            }
        }
    }
}

void set_image_source(cairo_t* cr, const cairo::Surface& image, const Transform& transform,
                      FilterQuality quality) {
    cairo_pattern_t* source = cairo_pattern_create_for_surface(image.get());
    cairo_matrix_t m = cairo::matrix(transform);
    // cairo's pattern matrix maps the drawing's input space into the image.
    cairo_matrix_invert(&m);
    cairo_pattern_set_matrix(source, &m);
    cairo_pattern_set_filter(source, filter(quality));
    cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, source);
    cairo_pattern_destroy(source);
}

// Draws the path with the paint through the transform, filled or stroked.
template <class Shape>
void draw_shape(PixmapMut target, const Path& path, const Paint& paint, const Transform& transform,
                Shape&& shape) {
    if (!cairo::usable(transform)) return;
    std::optional<cairo::Surface> image;
    if (paint.pattern) {
        image.emplace(paint.pattern->image);
        if (!image->ok() || !cairo::usable(paint.pattern->transform)) return;
    }
    cairo::Context cx(target);
    if (!cx.ok()) return;
    cairo_t* cr = cx.get();
    cairo_set_operator(cr, op(paint.blend));
    cairo_set_antialias(cr, paint.anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // cairo locks a pattern to the user space in effect when it becomes the
    // source: the drawing's transform comes first, so the pattern lies in
    // the drawing's input space.
    const cairo_matrix_t m = cairo::matrix(transform);
    cairo_set_matrix(cr, &m);
    if (image) {
        set_image_source(cr, *image, paint.pattern->transform, paint.pattern->filter);
    } else {
        const Colour c = cairo::sanitised(paint.colour);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    }
    add_path(cr, path);
    shape(cr);
}

}  // namespace

std::optional<Dash> Dash::make(std::vector<float> lengths, float phase) {
    if (lengths.empty() || lengths.size() % 2 != 0 || !std::isfinite(phase)) return std::nullopt;
    double sum = 0;
    for (float l : lengths) {
        if (!std::isfinite(l) || l < 0) return std::nullopt;
        sum += l;
    }
    if (!(sum > 0)) return std::nullopt;
    Dash d;
    d.lengths_ = std::move(lengths);
    d.phase_ = phase;
    return d;
}

void fill_path(PixmapMut target, const Path& path, const Paint& paint, const Transform& transform) {
    draw_shape(target, path, paint, transform, [](cairo_t* cr) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    });
}

void stroke_path(PixmapMut target, const Path& path, const Paint& paint, const Stroke& stroke,
                 const Transform& transform) {
    if (!(stroke.width > 0 && std::isfinite(stroke.width))) return;
    draw_shape(target, path, paint, transform, [&stroke](cairo_t* cr) {
        cairo_set_line_width(cr, stroke.width);
        // cairo takes miter limits from 1 up; below 1 no join is mitred anyway.
        cairo_set_miter_limit(cr, common::clamp_nan_lo(stroke.miter_limit, 1.0f, 1e6f));
        cairo_set_line_cap(cr, stroke.cap == LineCap::Round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr,
                            stroke.join == LineJoin::Round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        if (stroke.dash) {
            const std::vector<float>& l = stroke.dash->lengths();
            const std::vector<double> lengths(l.begin(), l.end());
            cairo_set_dash(cr, lengths.data(), static_cast<int>(lengths.size()), stroke.dash->phase());
        }
        cairo_stroke(cr);
    });
}

void fill_rect(PixmapMut target, const Rect& rect, const Paint& paint, const Transform& transform) {
    if (const std::optional<Path> path = PathBuilder::rect(rect)) {
        fill_path(target, *path, paint, transform);
    }
}

namespace {

// cairo's conversion of a device coordinate to its 24.8 fixed point: to the
// nearest, ties to even (the double added to 1.5 × 2^44 holds it in the
// low word of its mantissa).
std::int32_t fixed_24_8(double d) {
    const double magic = static_cast<double>(std::int64_t{1} << 44) * 1.5;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d + magic)));
}

// An image drawn at full opacity through a transform that turns it, in one
// composite: what cairo_fill does with the image as its source, which
// composites every row of the coverage on its own (a handful of pixels a
// call, each call clearing a scanline buffer many times their size). The
// coverage is the same path filled by the same rasteriser into an A8 mask
// of the pixels the fill would touch (the path's device extents, rounded
// out, inside the target), and the image is sampled through the same
// pattern over the same extents, so every pixel comes out as the fill
// gives it. `cr` holds the image as its source, locked to `m`.
void fill_turned(cairo_t* cr, cairo_surface_t* target, const Path& path, const cairo_matrix_t& m) {
    std::int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const Point p : path.points()) {
        double dx = p.x, dy = p.y;
        cairo_matrix_transform_point(&m, &dx, &dy);
        const std::int32_t fx = fixed_24_8(dx), fy = fixed_24_8(dy);
        x0 = std::min(x0, fx);
        y0 = std::min(y0, fy);
        x1 = std::max(x1, fx);
        y1 = std::max(y1, fy);
    }
    const auto floor8 = [](std::int32_t f) { return f >> 8; };
    const auto ceil8 = [](std::int32_t f) { return -((-f) >> 8); };
    const int left = std::max(floor8(x0), 0), top = std::max(floor8(y0), 0);
    const int right = std::min(ceil8(x1), cairo_image_surface_get_width(target));
    const int bottom = std::min(ceil8(y1), cairo_image_surface_get_height(target));
    if (left >= right || top >= bottom) return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, right - left, bottom - top);
    cairo_surface_set_device_offset(mask, -left, -top);
    cairo_t* coverage = cairo_create(mask);
    cairo_set_matrix(coverage, &m);
    add_path(coverage, path);
    cairo_set_source_rgba(coverage, 1, 1, 1, 1);
    cairo_fill(coverage);
    cairo_destroy(coverage);
    cairo_surface_flush(mask);
    cairo_surface_set_device_offset(mask, 0, 0);
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, mask, left, top);
    cairo_surface_destroy(mask);
}

}  // namespace

void draw_pixmap(PixmapMut target, float x, float y, PixmapRef image, const PixmapPaint& paint,
                 const Transform& transform) {
    const Rect area{x, y, static_cast<float>(image.width), static_cast<float>(image.height)};
    const std::optional<Path> path = PathBuilder::rect(area);
    if (!path || !cairo::usable(transform)) return;
    const float opacity = common::clamp_nan_lo(paint.opacity, 0.0f, 1.0f);
    if (opacity <= 0.0f) return;
    const cairo::Surface source(image);
    if (!source.ok()) return;
    cairo::Context cx(target);
    if (!cx.ok()) return;
    cairo_t* cr = cx.get();
    cairo_set_operator(cr, op(paint.blend));
    const cairo_matrix_t m = cairo::matrix(transform);
    cairo_set_matrix(cr, &m);
    set_image_source(cr, source, Transform::translate(x, y), paint.filter);
    if (opacity >= 1.0f && paint.blend == BlendMode::SourceOver && (transform.ky != 0 || transform.kx != 0)) {
        fill_turned(cr, cairo_get_target(cr), *path, m);
        return;
    }
    add_path(cr, *path);
    if (opacity >= 1.0f) {
        cairo_fill(cr);
    } else {
        // Inside the clip the operator blends by coverage, and the whole
        // image is weighed by the opacity.
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, opacity);
    }
}

}  // namespace loomwright_core
