/*
 * Turns a control's state into filled and stroked shapes. The draws here derive their sizes from
 * the rect, bring any value they show into 0..1 through unit, build optional paths and hand them
 * to the local fill and stroke, later shapes covering earlier ones. Fader and Selector paint
 * different slots but share draw_cap, and slot and cap both take their positions from
 * FaderGeometry, so they agree on where a value lies. The draws change no member, so a look
 * depends only on the colours and the arguments.
 */
#include "core/vector_widgets.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "common/numeric.hpp"
#include "core/canvas.hpp"
#include "core/meter.hpp"
#include "core/telemetry.hpp"

namespace loomwright_core {

namespace {

float unit(float v) noexcept { return common::clamp_nan_lo(v, 0.0f, 1.0f); }

// Half the smaller side, the height when the width is NaN.
float half_min(const Rect& r) noexcept { return ((r.w != r.w || r.h < r.w) ? r.h : r.w) / 2.0f; }

// A NaN side loses to the other one, so the result is NaN only when both are.
float min_side(float a, float b) noexcept { return (a != a || b < a) ? b : a; }

// The point at `degrees` clockwise from straight up, `r` from (cx, cy).
Point at_angle(float cx, float cy, float r, float degrees) noexcept {
    // y grows downwards, hence the minus before the cosine: 0 degrees gives (cx, cy - r), 90
    // degrees gives (cx + r, cy).
    const double t = double{degrees} * std::numbers::pi / 180.0;
    return Point{static_cast<float>(cx + r * std::sin(t)), static_cast<float>(cy - r * std::cos(t))};
}

Stroke line(float width, LineCap cap) {
    Stroke s;
    s.width = width;
    s.cap = cap;
    return s;
}

void stroke(PixmapMut pixmap, const std::optional<Path>& path, const Colour& colour, const Stroke& s,
            const Transform& transform) {
    // A shape without a path is skipped, which lets callers pass a builder's result straight in.
    if (path) stroke_path(pixmap, *path, Paint::solid(colour), s, transform);
}

void fill(PixmapMut pixmap, const std::optional<Path>& path, const Colour& colour,
          const Transform& transform) {
    if (path) fill_path(pixmap, *path, Paint::solid(colour), transform);
}

std::optional<Path> segment(Point a, Point b) {
    PathBuilder p;
    p.move_to(a.x, a.y);
    p.line_to(b.x, b.y);
    return p.finish();
}

bool lit(const ControlState& s) noexcept { return s.hovered || s.pressed; }

// The fader's and selector's cap with its mark.
void draw_cap(const SliderColours& c, PixmapMut pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) {
    const FaderGeometry g = FaderGeometry::for_rect(rect);
    const Rect cap = g.cap(unit(state.value));
    fill_rounded(pixmap, lit(state) ? c.cap_lit : c.cap, cap, transform);
    // On a 20 by 100 rect the cap is 12 high, so the mark is 1.44 thick and 14 wide, centred on
    // the cap. The floor of 1 keeps it visible on small faders.
    const float t = std::max(0.12f * g.cap_height, 1.0f);
    fill_rounded(pixmap, state.pressed ? c.value : c.mark,
                 Rect{rect.x + 0.15f * rect.w, cap.y + g.cap_height / 2.0f - t / 2.0f, 0.7f * rect.w, t},
                 transform);
}

}  // namespace

std::optional<Path> Knob::arc(float cx, float cy, float radius, float start, float end, float s) {
    // The arc length in pixels, which is why the pixel scale is a factor: 270 degrees at radius 44
    // and scale 1 is about 207 pixels, giving 70 segments.
    const double length = std::abs(double{end} - start) * std::numbers::pi / 180.0 * s * radius;
    // The cast saturates because converting an out-of-range double to an integer is undefined.
    // Past 1536 pixels the cap of 512 wins and segments grow longer than 3 pixels.
    const auto n = std::clamp(common::saturating_cast<std::int64_t>(std::ceil(length / 3.0)), std::int64_t{2},
                              std::int64_t{512});
    PathBuilder p;
    const Point first = at_angle(cx, cy, radius, start);
    p.move_to(first.x, first.y);
    for (std::int64_t i = 1; i <= n; ++i) {
        const auto f = static_cast<float>(static_cast<double>(i) / static_cast<double>(n));
        const Point q = at_angle(cx, cy, radius, start + f * (end - start));
        p.line_to(q.x, q.y);
    }
    return p.finish();
}

void Knob::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform, const ControlState& state) {
    const float cx = rect.x + rect.w / 2.0f, cy = rect.y + rect.h / 2.0f;
    const float r = half_min(rect);
    const float s = transform.pixel_scale();
    // Centred on radius 0.88 r, this stroke spans 0.82 r to 0.94 r, so it stays inside the rect
    // and clear of the body at 0.66 r.
    const Stroke arc_stroke = line(0.12f * r, LineCap::Round);

    stroke(pixmap, arc(cx, cy, 0.88f * r, -135.0f, 135.0f, s), colours_.track, arc_stroke, transform);

    // Value 0 points to -135 degrees, 0.5 straight up and 1 to 135, matching the ends of the
    // track.
    const float a = unit(state.value) * 270.0f - 135.0f;
    const float o = unit(state.origin) * 270.0f - 135.0f;
    // Sorting lets the arc run either way from the origin: with origin 0.5 and value 0.25 it
    // covers -67.5 to 0 degrees.
    const float lo = std::min(a, o), hi = std::max(a, o);
    // Without this test the round caps would leave a dot at the origin when the value sits on it.
    if (hi - lo > 0.01f)
        stroke(pixmap, arc(cx, cy, 0.88f * r, lo, hi, s), colours_.value, arc_stroke, transform);

    fill(pixmap, PathBuilder::circle(cx, cy, 0.66f * r), lit(state) ? colours_.body_lit : colours_.body,
         transform);

    stroke(pixmap, segment(at_angle(cx, cy, 0.18f * r, a), at_angle(cx, cy, 0.56f * r, a)),
           state.pressed ? colours_.value : colours_.pointer, line(0.09f * r, LineCap::Round), transform);
}

void Fader::draw_slot(const SliderColours& c, PixmapMut pixmap, const Rect& rect, const Transform& transform,
                      float value) {
    const FaderGeometry g = FaderGeometry::for_rect(rect);
    const float cap = g.cap_height;
    const float sw = std::max(0.18f * rect.w, 1.0f);
    const float cx = rect.x + rect.w / 2.0f;
    // The slot spans just the heights the cap's centre can reach, so it starts and ends half a cap
    // inside the rect.
    fill_rounded(pixmap, c.slot, Rect{cx - sw / 2.0f, rect.y + cap / 2.0f, sw, rect.h - cap}, transform);
    // Lit from the cap's centre down to the slot's bottom end.
    const float yc = rect.y + cap / 2.0f + (1.0f - unit(value)) * g.travel();
    const float yb = rect.y + rect.h - cap / 2.0f;
    // At value 0 the two heights meet and nothing is lit. On a 20 by 100 rect at y 0, value 0.25
    // puts yc at 72 and yb at 94, a fill 22 high.
    if (yb > yc) fill_rounded(pixmap, c.value, Rect{cx - sw / 2.0f, yc, sw, yb - yc}, transform);
}

void Fader::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform, const ControlState& state) {
    draw_slot(colours_, pixmap, rect, transform, state.value);
    // The cap goes last because it has to cover the upper end of the lit part, which lies at its
    // centre.
    draw_cap(colours_, pixmap, rect, transform, state);
}

void Selector::draw_slot(const SliderColours& c, PixmapMut pixmap, const Rect& rect,
                         const Transform& transform, std::uint16_t steps) {
    const FaderGeometry g = FaderGeometry::for_rect(rect);
    const float cap = g.cap_height;
    const float sw = std::max(0.18f * rect.w, 1.0f);
    const float cx = rect.x + rect.w / 2.0f;
    const float travel = g.travel();
    fill_rounded(pixmap, c.slot, Rect{cx - sw / 2.0f, rect.y + cap / 2.0f, sw, travel}, transform);

    // One pair of marks per position, standing off the slot by half its
    // width and reaching the rect's edges.
    const unsigned n = steps >= 3 ? steps : 2;
    const float t = std::max(0.012f * rect.h, 1.0f);
    const float mw = cx - sw - rect.x;
    // The same radius rule as fill_rounded_radius, worked out once because the marks share one
    // size.
    const float rm = std::min(0.3f * min_side(mw, t), 4.0f);
    for (unsigned i = 0; i < n; ++i) {
        const float share = std::min(static_cast<float>(i) / static_cast<float>(n - 1), 1.0f);
        // The height of the cap's centre at this share, less half the mark's thickness, so the
        // cap's mark lines up with the step. Five steps give shares 0, 0.25, 0.5, 0.75 and 1,
        // bottom first.
        const float ym = rect.y + cap / 2.0f + (1.0f - share) * travel - t / 2.0f;
        fill(pixmap, rounded_rect(Rect{rect.x, ym, mw, t}, rm), c.step_marks, transform);
        fill(pixmap, rounded_rect(Rect{cx + sw, ym, mw, t}, rm), c.step_marks, transform);
    }
}

void Selector::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                    const ControlState& state) {
    draw_slot(colours_, pixmap, rect, transform, state.steps);
    draw_cap(colours_, pixmap, rect, transform, state);
}

void Bat::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform, const ControlState& state) {
    const float cx = rect.x + rect.w / 2.0f, cy = rect.y + rect.h / 2.0f;
    const float r = half_min(rect);
    const float v = unit(state.value);
    fill(pixmap, PathBuilder::circle(cx, cy, 0.45f * r), colours_.base, transform);
    const Colour& lever = state.pressed ? colours_.lever_pressed : colours_.lever;
    // The middle position takes values strictly between 0.25 and 0.75. Two-position toggles skip
    // this and always show a lever.
    if (state.steps == 3 && std::abs(v - 0.5f) < 0.25f) {
        fill(pixmap, PathBuilder::circle(cx, cy, 0.8f * 0.22f * r), lever, transform);
        return;
    }
    // The lever's round cap adds 0.11 r to this length, so its tip ends at 0.96 r, still within
    // the rect.
    const float end = v >= 0.5f ? cy - 0.85f * r : cy + 0.85f * r;
    stroke(pixmap, segment({cx, cy}, {cx, end}), lever, line(0.22f * r, LineCap::Round), transform);
}

void Lamp::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform, const ControlState& state) {
    // A 40 by 20 rect gives an inset of 2.4 and a lamp of 35.2 by 15.2.
    const float i = 0.12f * min_side(rect.w, rect.h);
    const Rect lamp{rect.x + i, rect.y + i, rect.w - 2.0f * i, rect.h - 2.0f * i};
    // On is tested first, so hovering or pressing changes the colour only while the lamp is off.
    const Colour& colour = unit(state.value) >= 0.5f ? colours_.on
                           : lit(state)              ? colours_.off_lit
                                                     : colours_.off;
    fill(pixmap, rounded_rect(lamp, 0.2f * min_side(lamp.w, lamp.h)), colour, transform);
}

void Push::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform, const ControlState& state) {
    if (!state.pressed && !state.hovered) return;
    fill(pixmap, rounded_rect(rect, 0.2f * min_side(rect.w, rect.h)),
         state.pressed ? colours_.press_wash : colours_.hover_wash, transform);
}

void Field::draw(const FieldPalette& palette, PixmapMut pixmap, const Rect& rect, const Transform& transform,
                 const ControlState& state) {
    // Inset by half a pixel with a one-pixel outline, so the outline covers
    // whole pixels at every zoom.
    const float px = 1.0f / transform.sx;
    const std::optional<Path> plate =
        rounded_rect(Rect{rect.x + 0.5f * px, rect.y + 0.5f * px, rect.w - px, rect.h - px}, 3.0f);
    fill(pixmap, plate, lit(state) ? palette.plate_lit : palette.plate, transform);
    // The outline follows the plate's own edge and comes after the fill, so its inner half lies
    // over the plate.
    stroke(pixmap, plate, palette.outline, line(px, LineCap::Butt), transform);

    const float cy = rect.y + rect.h / 2.0f;
    const float g = std::min(rect.h, 16.0f);
    // The chevron is centred in a box at the right end, as wide as the height but at most 16: a
    // 100 by 20 rect at x 0 puts its tip at x 92 with arms 2.88 wide.
    const float hx = rect.x + rect.w - g / 2.0f;
    const float k = std::max(0.18f * g, 2.0f);
    PathBuilder chevron;
    chevron.move_to(hx - k, cy - k / 2.0f);
    chevron.line_to(hx, cy + k / 2.0f);
    chevron.line_to(hx + k, cy - k / 2.0f);
    stroke(pixmap, chevron.finish(), palette.chevron, line(1.4f, LineCap::Round), transform);
}

void Field::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform, const ControlState& state) {
    draw(palette_, pixmap, rect, transform, state);
}

void Tab::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform, const ControlState& state) {
    const float h = rect.h;
    const std::optional<Path> plate = rounded_rect(rect, 0.2f * h);
    fill(pixmap, plate, state.current ? colours_.current_plate : colours_.plate, transform);
    stroke(pixmap, plate, colours_.outline, line(1.0f, LineCap::Butt), transform);
    const float d = 0.3f * h;
    // The radius is half the side, so the lamp looks round. For height 20 it is 6 across,
    // vertically centred, with 4.8 left to its right.
    fill(pixmap, rounded_rect(Rect{rect.x + rect.w - 0.54f * h, rect.y + 0.35f * h, d, d}, 0.15f * h),
         unit(state.value) >= 0.5f ? colours_.lamp_on : colours_.lamp_off, transform);
}

std::unique_ptr<Widget> default_widget(const ControlKind& kind) {
    switch (kind.tag) {
        case KindTag::Knob: return std::make_unique<Knob>();
        case KindTag::Fader: return std::make_unique<Fader>();
        case KindTag::Selector: return std::make_unique<Selector>();
        case KindTag::Toggle: return std::make_unique<Bat>();
        case KindTag::Button:
        case KindTag::Radio: return std::make_unique<Lamp>();
        case KindTag::Dropdown:
        case KindTag::Preset: return std::make_unique<Field>();
        case KindTag::Action: return std::make_unique<Push>();
        case KindTag::Scope: return std::make_unique<telemetry::Scope>();
        case KindTag::Meter: return std::make_unique<Meter>();
        case KindTag::Canvas: return std::make_unique<Blank>();
        case KindTag::Tab: return std::make_unique<Tab>();
    }
    // Reached only when the tag matches no case above, so a new kind needs its own case or it
    // throws here.
    throw common::Broken("unknown control kind " + std::to_string(static_cast<unsigned>(kind.tag)));
}

}  // namespace loomwright_core
