#include "core/canvas.hpp"

#include <cmath>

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
