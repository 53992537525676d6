/*
 * Builds rounded rectangles and converts between a fader's value and its cap position.
 * fill_rounded chains the choice of radius, the outline and the fill. FaderGeometry::for_rect
 * fixes the cap height that travel, cap and value_at then share, which makes value_at the inverse
 * of cap within 0..1.
 */
#include "core/widget.hpp"

#include <algorithm>

#include "common/numeric.hpp"
#include "core/canvas.hpp"

namespace loomwright_core {

float rounded_rect_radius(const Rect& rect, float radius) noexcept {
    float r = radius;
    // A radius unequal to itself is NaN. For radius 10 on a 30 by 8 rect the width allows 15, then
    // the height cuts it to 4.
    if (r != r || r > rect.w / 2.0f) r = rect.w / 2.0f;
    if (r != r || r > rect.h / 2.0f) r = rect.h / 2.0f;
    return r > 0.0f ? r : 0.0f;
}

float fill_rounded_radius(const Rect& rect) noexcept {
    const float m = (rect.w != rect.w || rect.h < rect.w) ? rect.h : rect.w;
    return std::min(0.3f * m, 4.0f);
}

std::optional<Path> rounded_rect(const Rect& rect, float radius) {
    const float r = rounded_rect_radius(rect, radius);
    const float x = rect.x, y = rect.y, w = rect.w, h = rect.h;
    PathBuilder b;
    b.move_to(x + r, y);
    b.line_to(x + w - r, y);
    b.quad_to(x + w, y, x + w, y + r);
    b.line_to(x + w, y + h - r);
    b.quad_to(x + w, y + h, x + w - r, y + h);
    b.line_to(x + r, y + h);
    b.quad_to(x, y + h, x, y + h - r);
    b.line_to(x, y + r);
    b.quad_to(x, y, x + r, y);
    b.close();
    return b.finish();
}

void fill_rounded(PixmapMut pixmap, const Colour& colour, const Rect& rect, const Transform& transform) {
    if (const std::optional<Path> path = rounded_rect(rect, fill_rounded_radius(rect))) {
        fill_path(pixmap, *path, Paint::solid(colour), transform);
    }
}

FaderGeometry FaderGeometry::for_rect(const Rect& rect) noexcept {
    const float by_width = 0.6f * rect.w;
    const float by_height = 0.25f * rect.h;
    const float cap = (by_width != by_width || by_height < by_width) ? by_height : by_width;
    return FaderGeometry{rect, cap};
}

float FaderGeometry::travel() const noexcept {
    // The floor of 1 below also keeps value_at from dividing by zero.
    const float t = rect.h - cap_height;
    // A NaN travel would poison every value; treat it like a too-short fader.
    return t > 1.0f ? t : 1.0f;
}

Rect FaderGeometry::cap(float value) const noexcept {
    // std::clamp keeps a NaN, which then yields a NaN position.
    const float v = std::clamp(value, 0.0f, 1.0f);
    return Rect{rect.x, rect.y + (1.0f - v) * travel(), rect.w, cap_height};
}

float FaderGeometry::value_at(float y) const noexcept {
    // Undoes cap: a 20 by 100 rect at y 0 has a cap 12 high and a travel of 88, so y 72 gives 1 -
    // 66 / 88 = 0.25.
    const float v = 1.0f - (y - (rect.y + cap_height / 2.0f)) / travel();
    // The result feeds a parameter edit, which must never see a NaN.
    return common::clamp_nan_lo(v, 0.0f, 1.0f);
}

}  // namespace loomwright_core
