/*
 * Draws an oscillator's two curves, the morph between them and the live state of the sound over
 * them, and works out how little must be redrawn when the live state alone moves. update() comes
 * first: it copies the context, the oscillator blocks and the newest display frame into the
 * editor, and until it has built the blocks draw() and changed_parts() do nothing. draw() paints
 * the static layers, or copies a kept picture of them, then adds the live traces, handles, morph
 * bar and status line. changed_parts() repeats the geometry of the live layers to find the pixels
 * they left and the pixels they now reach. The two must therefore agree on clamping, handle choice
 * and sizes.
 */
#include "instrument/curve/curve_editor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "common/numeric.hpp"
#include "core/canvas.hpp"
#include "core/path.hpp"
#include "editor/state.hpp"
#include "engine/curve.hpp"
#include "instrument/curve/curve_geometry.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "instrument/faceplate/palette.hpp"
#include "instrument/faceplate/shapes.hpp"

namespace quorlander {

namespace fr = loomwright_bridge::frame;
using core::Colour;
using core::Point;
using core::Rect;
using core::Transform;

namespace {

namespace look = curve_look;
using palette::with_alpha;

// Patch curves are drawn from 257 samples, so that they reach the plot's right edge.
constexpr std::size_t PATCH_SAMPLES = 257;
// Handed to LaneParams::compute by sampled(). Against the 32-bit phase evaluated there, 1 << 20 is
// one 4096th of a period.
constexpr std::uint32_t GHOST_INCREMENT = 1u << 20;
// Twenty-four steps give 25 morph positions, because both ends, 0 and 1, are included.
constexpr std::size_t TRAIL_STEPS = 24;

// The colour a fraction m of the way from `from` to `to`, channel by channel
// on their bytes, at opacity alpha.
Colour between(const Colour& from, const Colour& to, float m, float alpha) {
    const auto a = palette::bytes(from);
    const auto b = palette::bytes(to);
    const auto mix = [m](std::uint8_t x, std::uint8_t y) {
        // The bytes are mixed as floats, so a falling channel does not wrap. From 100 to 200 with
        // m = 0.25 the result is 125 / 255, about 0.49.
        return (static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * m) / 255.0f;
    };
    return Colour{mix(a[0], b[0]), mix(a[1], b[1]), mix(a[2], b[2]), alpha};
}

// Where a curve position u and value v lie in the plot.
Point at(const Rect& plot, float u, float v) {
    // Values run from -1 at the bottom to 1 at the top while y grows downwards: v = 1 gives
    // plot.y, 0 the middle and -1 plot.y + plot.h. Nothing is clamped, so a value of 1.2 lands
    // above the plot.
    return {plot.x + u * plot.w, plot.y + (1 - v) * 0.5f * plot.h};
}

float clamp01(float v) { return common::clamp_nan_lo(v, 0.0f, 1.0f); }

void fill(core::PixmapMut pixmap, const std::optional<core::Path>& path, const Colour& colour,
          const Transform& t) {
    // A path builder may return no path, in which case nothing is drawn.
    if (path) core::fill_path(pixmap, *path, core::Paint::solid(colour), t);
}

// Curves a and b morphed at m as the oscillator plays them, one period in
// 257 samples, the last at the period's very end.
std::array<float, PATCH_SAMPLES> sampled(const engine::Curve& a, const engine::Curve& b, std::uint64_t points,
                                         float m) {
    engine::LaneParams lane;
    lane.compute(a, b, points, GHOST_INCREMENT, m);
    std::array<float, PATCH_SAMPLES> out{};
    // The top byte of the phase counts 256 steps, i = 0 to 255. A step of 256 would shift to 2^32
    // and wrap to phase 0, the start of the period, so the last sample is taken at the highest
    // phase instead.
    for (std::uint32_t i = 0; i + 1 < PATCH_SAMPLES; ++i) out[i] = lane.eval(i << 24);
    out[PATCH_SAMPLES - 1] = lane.eval(0xFFFF'FFFFu);
    return out;
}

// Whether v lies within 0.001 of a whole number.
bool whole(float v) { return std::isfinite(v) && std::fabs(v - std::round(v)) <= 0.001f; }

// The control's pixel rectangle, moved by the translation rounded to whole pixels. The scale of
// both directions is taken from sx.
core::PixelRect moved_clip(const Rect& rect, const Transform& t) {
    core::PixelRect clip = rect.to_physical(t.sx);
    clip.x += common::round_to<std::int32_t>(t.tx);
    clip.y += common::round_to<std::int32_t>(t.ty);
    return clip;
}

// When the pixmap (a part of the frame, under a transform that scales by
// the same in both directions and moves by whole pixels) holds only a part
// of the control: where in the frame the pixmap of the control drawn
// whole would start, a pixel before the control on the frame. None when
// the pixmap holds all of the control, or the transform is of another kind.
struct Origin {
    std::int32_t x, y;
};
std::optional<Origin> whole_origin(const core::PixmapMut& pixmap, const Rect& rect, const Transform& t) {
    // Outside these conditions the pixmap's place in the frame cannot be given in whole pixels at
    // one scale, so the caller draws with the transform as it is.
    if (!(t.kx == 0 && t.ky == 0 && t.sx == t.sy && t.tx == std::round(t.tx) && t.ty == std::round(t.ty)))
        return std::nullopt;
    const core::PixelRect control = rect.to_physical(t.sx);
    // The translation is the negative of the pixmap's place in the frame, so negating it gives the
    // frame position of the pixmap's top left pixel. The sums below are made in 64 bits, so adding
    // a width or height cannot overflow.
    const std::int64_t fx = common::round_to<std::int32_t>(-t.tx), fy = common::round_to<std::int32_t>(-t.ty);
    const bool all = fx <= control.x && fy <= control.y &&
                     fx + std::int64_t{pixmap.width} >= std::int64_t{control.x} + control.w &&
                     fy + std::int64_t{pixmap.height} >= std::int64_t{control.y} + control.h;
    if (all) return std::nullopt;
    // For a control at pixel 100, 300 wide, and a pixmap 64 wide with tx = -150, the pixmap starts
    // at 150 and holds a part, so the origin is 99. The lower limit of 0 keeps the origin inside
    // the frame when the control touches its edge.
    return Origin{std::max(control.x - 1, 0), std::max(control.y - 1, 0)};
}

// Whether the logical box, through the transform and widened by two
// pixels for anti-aliasing, lies wholly off the pixmap: what is drawn
// inside it cannot touch any of the pixmap's pixels.
bool off(const core::PixmapMut& pixmap, const Transform& t, const Rect& box) {
    const float x0 = box.x * t.sx + t.tx - 2, x1 = (box.x + box.w) * t.sx + t.tx + 2;
    const float y0 = box.y * t.sy + t.ty - 2, y1 = (box.y + box.h) * t.sy + t.ty + 2;
    // Under a skewing transform the box test would not hold, so the answer is false and the shape
    // gets drawn.
    return t.kx == 0 && t.ky == 0 &&
           (x1 <= 0 || y1 <= 0 || x0 >= static_cast<float>(pixmap.width) ||
            y0 >= static_cast<float>(pixmap.height));
}

// A disc, unless it lies off the pixmap.
void disc(core::PixmapMut& pixmap, const Colour& colour, const Transform& t, float x, float y, float radius) {
    if (off(pixmap, t, Rect{x - radius, y - radius, 2 * radius, 2 * radius})) return;
    shapes::disc(pixmap, colour, t, x, y, radius);
}

}  // namespace

// ---- live data ---------------------------------------------------------------------------

editor::Live editor::Live::from_frame(std::span<const float> frame, std::size_t osc) {
    // The length is checked once here, so the block reads below can use fixed offsets without a
    // test of their own.
    if (frame.size() < fr::FRAME_LEN) throw common::Broken("a display frame holds 1574 values");
    const std::span<const float> block = frame.subspan(fr::osc_block(osc == 1 ? 1 : 0), fr::FRAME_OSC_LEN);
    Live live;
    std::copy_n(block.begin() + fr::FRAME_CURVE, SAMPLES, live.curve.begin());
    // The count arrives as a float. It is converted with saturation and then held between 1 and
    // MAX_SEGMENTS, so a bad value cannot push the handle index past the arrays.
    std::size_t segments = common::saturating_cast<std::size_t>(block[fr::FRAME_SEGMENTS]);
    segments = std::clamp<std::size_t>(segments, 1, fr::MAX_SEGMENTS);
    for (std::size_t i = 0; i < segments; ++i)
        live.handles[i] = {block[fr::FRAME_STARTS + i], block[fr::FRAME_HEIGHTS + i]};
    // A frame gives a start and a height per segment; the end handle has a height but no start, so
    // its position is set to 1. Three segments thus give four handles.
    live.handles[segments] = {1.0f, block[fr::FRAME_HEIGHTS + segments]};
    live.handle_count = segments + 1;
    live.spread = block[fr::FRAME_SPREAD] > 0.5f;
    // Without spread the lower and upper curves keep their initial contents, so readers must test
    // `spread` before using them.
    if (live.spread) {
        std::copy_n(block.begin() + fr::FRAME_LOWER, SAMPLES, live.lower.begin());
        std::copy_n(block.begin() + fr::FRAME_UPPER, SAMPLES, live.upper.begin());
    }
    live.morph = block[fr::FRAME_MORPH];
    // Read from the frame as a whole and not from the oscillator's block, so both oscillators
    // report the same value.
    live.active = frame[fr::FRAME_VOICE] > 0.5f;
    return live;
}

// ---- update ------------------------------------------------------------------------------

CurveEditor::CurveEditor(SharedCtx ctx) : ctx_(std::move(ctx)), lettering_(lettering::Lettering::shared()) {}

// Takes in the context, the model and the newest frame, and returns whether something that draw()
// uses has changed. It also decides whether changed_parts() may answer for this update, by setting
// or clearing moved_from_.
bool CurveEditor::update(const loomwright_editor::EditorState& state) {
    const loomwright_editor::live::Live& live = state.live;
    bool changed = false;
    Snapshot now;
    {
        auto c = ctx_.write();
        // The page is followed before the snapshot is taken, so a page change and the dropped
        // selection appear in the same update. The write borrow ends with this block, before the
        // slower work below.
        c->follow_page(faceplate::osc_page(state.pages()));
        now = Snapshot{c->selected, c->hover, c->drag, c->osc, c->current_curve()};
    }

    // The blocks follow from the values alone: the same values, bit for
    // bit, give the same blocks (a held note changes none of them).
    const std::span<const float> values = state.model().values();
    // Comparing bytes also treats an unchanged NaN as equal, which == would not. Until blocks_
    // exists the values count as new, whatever values_ holds.
    const bool same_values = blocks_ && values.size() == values_.size() &&
                             std::memcmp(values.data(), values_.data(), sizeof values_) == 0;
    if (!same_values) {
        const std::array<engine::OscPatch, 2> blocks = editor::closed_blocks(values);
        std::copy(values.begin(), values.end(), values_.begin());
        // Changed values need not change the oscillator blocks. When both blocks come out equal,
        // the values are remembered but no redraw is asked for.
        if (!blocks_ || !((*blocks_)[0] == blocks[0] && (*blocks_)[1] == blocks[1])) {
            blocks_ = blocks;
            changed = true;
        }
    }
    if (!(now == seen_)) {
        seen_ = now;
        changed = true;
    }

    // Cleared on every update, because an earlier live state is of use only when this update
    // replaces it and changes nothing else.
    moved_from_.reset();
    if (frame_count_ == live.frame_count) return changed;
    // Recorded before the length test, so a frame that is too short is passed over once and the
    // last good live state stays on show.
    frame_count_ = live.frame_count;
    if (live.frame.size() < fr::FRAME_LEN) return changed;
    const std::span<const float> frame = std::span<const float>(live.frame).first(fr::FRAME_LEN);
    // A new frame with the same contents, such as while nothing sounds or moves, needs no redraw.
    if (has_frame_ && std::equal(frame.begin(), frame.end(), frame_.begin())) return changed;
    std::copy(frame.begin(), frame.end(), frame_.begin());
    has_frame_ = true;
    // Must run before live_ is overwritten. The outer optional says that the live layers alone
    // changed; the inner one may still be empty, when no frame had been drawn before.
    if (!changed) moved_from_ = live_[seen_.osc == 1 ? 1 : 0];
    // Both oscillators are decoded, so switching pages shows live data at once without waiting for
    // a frame.
    for (std::size_t o = 0; o < live_.size(); ++o) live_[o] = editor::Live::from_frame(frame_, o);
    return true;
}

// Lists the pixel rectangles that the live layers left or now touch, at a transform without
// translation. An empty span means that no partial answer exists. The span points into parts_, so
// it is valid until the next call.
std::span<const core::PixelRect> CurveEditor::changed_parts(const Rect& rect, float scale) const {
    parts_.clear();
    if (!moved_from_ || !blocks_) return {};
    // Only over the picture of the static layers: drawn otherwise, they
    // would come out of the rectangle drawn in.
    if (!covers(rect, Transform::scale_translate(scale, 0, 0))) return {};
    const std::uint8_t index = seen_.osc == 1 ? 1 : 0;
    const engine::OscPatch& osc = (*blocks_)[index];
    const Rect plot = editor::plot_of(rect);
    const core::PixelRect whole = rect.to_physical(scale);
    // How far the live layers reach from their points, pixels: the glow's
    // reach and a pixel of rounding.
    float reach = (3 * look::VOICE.glow->blur + look::VOICE.glow->width) * scale + 4;
    // The brushes kept by the trace renderers may reach further than the estimate above. Those
    // made for another scale are passed over, since their radius is in the pixels of that scale.
    for (const orvane_ui::Trace& t : renderers_.traces)
        if (t.brush() && t.brush()->scale == scale) reach = std::max(reach, t.brush()->radius + 2);
    constexpr std::size_t BAND = 32;  // samples a band
    // Rounded up, so a shorter last band still counts: 257 samples span 256 steps and give (256 +
    // 31) / 32 = 8 bands.
    constexpr std::size_t bands = (editor::Live::SAMPLES - 1 + BAND - 1) / BAND;
    // Starts inverted, so the first point sets both ends through min and max, and a band that no
    // point met can be told by lo > hi.
    struct Span {
        float lo = std::numeric_limits<float>::infinity();
        float hi = -std::numeric_limits<float>::infinity();
    };
    std::array<Span, bands> spans{};
    // Pixels from one sample to the next: a plot 512 pixels wide gives a step of 2, and so bands
    // of 64 pixels.
    const float step = plot.w * scale / 256.0f;
    const auto x_of = [&](float u) { return (plot.x + u * plot.w) * scale; };
    const auto y_of = [&](float v) { return (plot.y + (1 - v) * 0.5f * plot.h) * scale; };
    const auto band_of = [&](float x) { return (x - x_of(0)) / (step * BAND); };
    // Each band's columns of pixels, [x0, x1).
    std::array<std::pair<std::int32_t, std::int32_t>, bands> columns{};
    // The outer bands stretch to the control's edges, to take in glow and discs that pass the
    // sides of the plot. Neighbours floor the same boundary, so their columns meet without a gap
    // or an overlap.
    for (std::size_t i = 0; i < bands; ++i) {
        const float left = i == 0 ? static_cast<float>(whole.x) : x_of(0) + step * BAND * i;
        const float right =
            i + 1 == bands ? static_cast<float>(whole.x + whole.w) : x_of(0) + step * BAND * (i + 1);
        columns[i] = {static_cast<std::int32_t>(std::floor(left)),
                      static_cast<std::int32_t>(std::floor(right))};
    }
    const auto add = [&](float x, float y) {
        // What lies within `reach` of the point, in the bands it meets: as
        // far above and below as the reach leaves at the band's nearest
        // column. A segment's points lie between its ends, at most a sample
        // apart: each end counts a sample nearer, for the points beside it.
        const float b0 = band_of(x - reach - step), b1 = band_of(x + reach + step);
        // Clamped as a float before the cast, so a point beside the plot falls into the first or
        // last band and the index stays in range.
        const auto i0 = static_cast<std::ptrdiff_t>(std::clamp(std::floor(b0), 0.0f, float(bands - 1)));
        const auto i1 = static_cast<std::ptrdiff_t>(std::clamp(std::floor(b1), 0.0f, float(bands - 1)));
        for (std::ptrdiff_t i = i0; i <= i1; ++i) {
            const auto [x0, x1] = columns[static_cast<std::size_t>(i)];
            // Horizontal distance from the point to the band, less one sample; zero or below means
            // that the point counts as inside it.
            const float off = std::max({static_cast<float>(x0) - x, x - static_cast<float>(x1), 0.0f}) - step;
            if (off >= reach) continue;
            // Half the height of a circle at that distance: with a reach of 10 and a distance of
            // 6, 8 pixels above and below. Inside the band the full reach applies.
            const float v = off > 0 ? std::sqrt(reach * reach - off * off) : reach;
            spans[i].lo = std::min(spans[i].lo, y - v);
            spans[i].hi = std::max(spans[i].hi, y + v);
        }
    };
    const auto add_curve = [&](std::span<const float> samples) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // The same replacement and limits as in trace(), so the bounds are taken from the
            // points that are really drawn.
            const float v = std::clamp(std::isfinite(samples[i]) ? samples[i] : 0.0f, -1.2f, 1.2f);
            add(x_of(static_cast<float>(i) / 256.0f), y_of(v));
        }
    };
    float morph_lo = std::numeric_limits<float>::infinity();
    float morph_hi = -std::numeric_limits<float>::infinity();
    // Follows draw_live() layer by layer: the spread curves when present, then the frame's handles
    // with an active voice, or handles worked out from the patch without one. A layer added there
    // has to be added here, or its old pixels would stay behind.
    const auto add_live = [&](const editor::Live& live) {
        add_curve(live.curve);
        if (live.spread) {
            add_curve(live.lower);
            add_curve(live.upper);
        }
        if (live.active) {
            for (std::size_t i = 0; i < live.handle_count; ++i)
                add(x_of(live.handles[i].first), y_of(live.handles[i].second));
        } else {
            const auto morphed = editor::morphed(osc.curve(engine::CurveSlot::A),
                                                 osc.curve(engine::CurveSlot::B), clamp01(live.morph));
            for (const auto& [u, v] : editor::handles(morphed, osc.points)) add(x_of(u), y_of(v));
        }
        const float m = x_of(clamp01(live.morph));
        morph_lo = std::min(morph_lo, m);
        morph_hi = std::max(morph_hi, m);
    };
    // The old state marks what must be cleared and the new one what must be painted, so both widen
    // the same bands.
    if (*moved_from_) add_live(**moved_from_);
    if (live_[index]) add_live(*live_[index]);
    for (std::size_t i = 0; i < bands; ++i) {
        // Written as a negation so that a band without points, or with a NaN bound, is skipped.
        if (!(spans[i].lo <= spans[i].hi)) continue;
        const auto [x0, x1] = columns[i];
        const auto y0 = static_cast<std::int32_t>(std::floor(spans[i].lo));
        const auto y1 = static_cast<std::int32_t>(std::ceil(spans[i].hi));
        parts_.push_back(core::PixelRect{x0, y0, x1 - x0, y1 - y0});
    }
    // The strip of the morph marker, from its old to its new position. draw_morph_bar() draws it
    // from 31 to 36 below the top and 3.5 to either side; the strip takes 30 to 37 and 4, plus two
    // pixels for anti-aliasing.
    if (morph_lo <= morph_hi) {
        const float t = rect.y * scale;
        const auto x0 = static_cast<std::int32_t>(std::floor(morph_lo - 4 * scale - 2));
        const auto x1 = static_cast<std::int32_t>(std::ceil(morph_hi + 4 * scale + 2));
        const auto y0 = static_cast<std::int32_t>(std::floor(t + 30 * scale - 2));
        const auto y1 = static_cast<std::int32_t>(std::ceil(t + 37 * scale + 2));
        parts_.push_back(core::PixelRect{x0, y0, x1 - x0, y1 - y0});
    }
    // An empty list would read like the early returns above, so a single pixel stands for a change
    // that touches nothing.
    if (parts_.empty()) parts_.push_back(core::PixelRect{whole.x, whole.y, 1, 1});
    return parts_;
}

// The kept picture was copied from the pixmap with whatever lay behind the control, so it is
// dropped when that changes, and a later draw() makes it anew.
void CurveEditor::backdrop_changed() const { still_.reset(); }

bool CurveEditor::has_still() const { return still_.has_value(); }

// ---- draw --------------------------------------------------------------------------------

void CurveEditor::trace(core::PixmapMut& pixmap, const Rect& plot, const Rect& rect,
                        const Transform& transform, std::span<const float> samples,
                        const orvane_ui::TraceStyle& style, std::size_t renderer) const {
    // The point buffer and the two renderers are shared by the calls and kept between them, so a
    // call overwrites the points of the one before.
    Renderers& r = renderers_;
    // A part of the control (a band of what moved) is drawn as that part of
    // the control drawn whole, where the frame's pixmap starts a pixel
    // before the control: with the points there, the pixmap placed in it.
    const std::optional<Origin> origin = whole_origin(pixmap, rect, transform);
    // With an origin, points are placed as if the pixmap began there: a control at pixel 100 with
    // origin 99 starts at pixel 1. whole_origin() has already made sure that sx equals sy, so one
    // scale is enough here.
    const Transform t = origin ? Transform::scale_translate(transform.sx, -static_cast<float>(origin->x),
                                                            -static_cast<float>(origin->y))
                               : transform;
    r.points.clear();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A value that is not finite is drawn on the middle line, and large ones stop at 1.2, a
        // little outside the plot, so one bad sample cannot send the trace far away.
        const float v = std::clamp(std::isfinite(samples[i]) ? samples[i] : 0.0f, -1.2f, 1.2f);
        r.points.push_back(t.apply(at(plot, static_cast<float>(i) / 256.0f, v)));
    }
    // Renderer 0 serves the two spread curves and 1 the main curve.
    orvane_ui::Trace& trace = r.traces[renderer == 0 ? 0 : 1];
    if (!origin) {
        trace.draw(pixmap, r.points, style, moved_clip(rect, t), t.sx);
        return;
    }
    // Where the real pixmap lies within the imagined whole one: a pixmap that starts at frame
    // pixel 150 with origin 99 has an offset of 51.
    const std::int32_t ox = common::round_to<std::int32_t>(-transform.tx) - origin->x;
    const std::int32_t oy = common::round_to<std::int32_t>(-transform.ty) - origin->y;
    trace.draw_part(pixmap, ox, oy, r.points, style, moved_clip(rect, t), t.sx);
}

std::optional<CurveEditor::Placed> CurveEditor::placed(const Rect& rect, const Transform& transform) const {
    // The picture can stand in for the static layers only on whole pixels.
    const float left = rect.x * transform.sx + transform.tx;
    const float top = rect.y * transform.sy + transform.ty;
    const float pw = rect.w * transform.sx;
    const float ph = rect.h * transform.sy;
    // A picture copied pixel for pixel cannot be skewed or shifted by a fraction, so both edges
    // and both sizes must be whole and the size at least one pixel.
    const bool aligned = transform.kx == 0 && transform.ky == 0 && whole(left) && whole(top) && whole(pw) &&
                         whole(ph) && std::round(pw) >= 1 && std::round(ph) >= 1;
    if (!aligned) return std::nullopt;
    return Placed{common::round_to<std::int32_t>(left), common::round_to<std::int32_t>(top),
                  common::round_to<std::uint32_t>(pw), common::round_to<std::uint32_t>(ph)};
}

bool CurveEditor::fits(const std::optional<Still>& still, const StillKey& key, const Placed& at) {
    // The size in pixels is compared as well as the key, while the position is not: a band drawn
    // under another translation must still find the picture.
    return still && still->key == key && still->width == at.w && still->height == at.h;
}

// Holds what draw_static() depends on. Hover, drag and live data are absent because other layers
// draw them, and the translation is absent because it moves the picture without changing it.
// Callers must have checked blocks_, which is read here without a test.
CurveEditor::StillKey CurveEditor::still_key(const Rect& rect, const Transform& transform) const {
    const std::uint8_t index = seen_.osc == 1 ? 1 : 0;
    return StillKey{seen_.selected, (*blocks_)[index], index,        rect.w,
                    rect.h,         transform.sx,      transform.sy, seen_.curve};
}

// Returns a rectangle under the same test that draw() uses to copy the picture, so a result here
// means that the static layers will be copied and not drawn again.
std::optional<core::PixelRect> CurveEditor::covers(const Rect& rect, const Transform& transform) const {
    if (!blocks_) return std::nullopt;
    const std::optional<Placed> at = placed(rect, transform);
    if (!at) return std::nullopt;
    if (!fits(still_, still_key(rect, transform), *at)) return std::nullopt;
    // The picture replaces every pixel of the control's rectangle.
    return core::PixelRect{at->x, at->y, static_cast<std::int32_t>(at->w), static_cast<std::int32_t>(at->h)};
}

// Paints from back to front: static layers, live traces, handles, morph bar and status line. A
// change in the order would hide handles under traces or put moving parts into the kept picture.
void CurveEditor::draw(core::PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                       const core::ControlState&) const {
    if (!blocks_) return;
    const std::uint8_t index = seen_.osc == 1 ? 1 : 0;
    const engine::OscPatch& osc = (*blocks_)[index];
    const bool is_b = seen_.curve == engine::CurveSlot::B;
    const Rect plot = editor::plot_of(rect);

    const std::optional<Placed> at = placed(rect, transform);
    {
        std::optional<Still>& still = still_;
        const StillKey key = still_key(rect, transform);
        if (at && fits(still, key, *at)) {
            const core::PixmapRef picture{still->pixels.data(), at->w, at->h, at->w};
            // The position may be negative when the pixmap holds just a band of the control; the
            // picture is still passed whole, with its place relative to that pixmap.
            core::copy_pixels(pixmap, at->x, at->y, picture);
        } else {
            draw_static(pixmap, rect, transform, osc, is_b);
            // A picture can be kept only if the whole control landed in the pixmap; otherwise some
            // of its pixels were not drawn. The sums use 64 bits so that they cannot wrap.
            const bool inside = at && at->x >= 0 && at->y >= 0 &&
                                std::int64_t{at->x} + at->w <= pixmap.width &&
                                std::int64_t{at->y} + at->h <= pixmap.height;
            if (inside) {
                if (!still) still.emplace();
                still->key = key;
                still->width = at->w;
                still->height = at->h;
                still->pixels.resize(std::size_t{at->w} * at->h);
                // Taken after the static layers and before the live ones, so no moving part is
                // frozen into it. Rows are copied one at a time because the picture is packed to
                // the control's width while the pixmap's rows are not.
                for (std::uint32_t row = 0; row < at->h; ++row) {
                    const std::uint32_t* from = pixmap.row(static_cast<std::uint32_t>(at->y) + row) + at->x;
                    std::copy_n(
                        from, at->w,
                        still->pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{row} * at->w));
                }
            } else {
                // The old picture no longer matches, and this draw cannot replace it, so it is let
                // go.
                still.reset();
            }
        }
    }

    // Null until a first usable frame has arrived; then the live layers and the morph marker are
    // left out.
    const editor::Live* live = live_[index] ? &*live_[index] : nullptr;
    if (live) draw_live(pixmap, rect, transform, osc, *live);
    draw_handles(pixmap, plot, transform, osc, is_b);
    draw_morph_bar(pixmap, rect, transform, osc, live);

    if (!off(pixmap, transform, Rect{rect.x, rect.y, rect.w, 24}))
        lettering_.draw(pixmap, status(), palette::CURVE_INK, transform, plot.x, rect.y + 12, 0, 8);
}

std::string CurveEditor::status() const {
    if (!blocks_) return {};
    const std::uint8_t index = seen_.osc == 1 ? 1 : 0;
    const engine::OscPatch& osc = (*blocks_)[index];
    const bool is_b = seen_.curve == engine::CurveSlot::B;
    // A drag takes precedence over hover, so the text stays with the dragged element while the
    // pointer passes over others.
    const auto highlighted = seen_.drag ? seen_.drag : seen_.hover;
    if (highlighted) return editor::say(*highlighted, is_b, osc, seen_.selected);
    const std::size_t n = editor::interior(osc.points);
    // With three interior points on the first oscillator the line reads "OSC 1   EDIT A   3
    // POINTS".
    return "OSC " + std::to_string(index + 1) + "   EDIT " + (is_b ? "B" : "A") + "   " + std::to_string(n) +
           (osc.points == 1 ? " POINT" : " POINTS");
}

// Draws what stays the same while a note plays. Because the result is kept under still_key(), a
// new input read here must also go into that key, or an outdated picture would be shown.
void CurveEditor::draw_static(core::PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                              const engine::OscPatch& osc, bool is_b) const {
    const Rect plot = editor::plot_of(rect);
    // One pixel in logical units: at a scale of 2 it is 0.5.
    const float hair = 1 / transform.sx;
    const engine::Curve& a = osc.curve(engine::CurveSlot::A);
    const engine::Curve& b = osc.curve(engine::CurveSlot::B);
    const engine::Curve& edited = is_b ? b : a;
    // With n interior points there are n + 1 segments, numbered 0 to n, and segment k runs from
    // bounds[k] to bounds[k + 1].
    const std::size_t n = editor::interior(osc.points);
    const std::vector<float> bounds = editor::bounds(edited, osc.points);

    // a. The selected segment's column.
    if (seen_.selected && *seen_.selected <= n) {
        // The selection can outlive a cut in the number of points; the test above keeps such an
        // index from reading past the bounds.
        const std::size_t k = *seen_.selected;
        const float x0 = plot.x + bounds[k] * plot.w;
        const float x1 = plot.x + bounds[k + 1] * plot.w;
        // The least width keeps a selected segment visible when its two bounds coincide.
        core::fill_rect(pixmap, Rect{x0, plot.y, std::max(x1 - x0, 0.5f), plot.h},
                        core::Paint::solid(palette::SELECTED), transform);
    }

    // b. The grid: bottom, middle and top, and the edited curve's segment bounds.
    const Colour grid = palette::GRID;
    for (const float v : {-1.0f, 0.0f, 1.0f})
        shapes::line(pixmap, grid, transform, hair, at(plot, 0, v), at(plot, 1, v));
    for (std::size_t k = 1; k <= n; ++k)
        shapes::line(pixmap, grid, transform, hair, at(plot, bounds[k], 1), at(plot, bounds[k], -1));

    // c. Seven ghosts between A and B.
    for (int j = 1; j <= 7; ++j) {
        // Runs from 0.125 to 0.875. The ends 0 and 1 are the curves themselves, drawn more
        // strongly further down.
        const float m = 0.125f * static_cast<float>(j);
        const auto samples = sampled(a, b, osc.points, m);
        editor::polyline(pixmap, between(palette::CURVE_A, palette::CURVE_B, m, 0.14f), transform, plot,
                         samples, 256, 1);
    }

    // d. The paths the handles take from A to B, dashed.
    std::array<std::vector<std::pair<float, float>>, TRAIL_STEPS + 1> steps;
    for (std::size_t k = 0; k <= TRAIL_STEPS; ++k)
        steps[k] = editor::handles(editor::morphed(a, b, static_cast<float>(k) / TRAIL_STEPS), osc.points);
    core::Stroke dashed;
    dashed.width = 1;
    dashed.dash = core::Dash::make({1.5f, 2.5f}, 0);
    const core::Paint trail = core::Paint::solid(with_alpha(palette::CURVE_INK, 0.35f));
    // Steps are stored by morph position but drawn by handle, so path j joins entry j of all 25
    // lists. They have equal lengths because osc.points is the same throughout.
    for (std::size_t j = 0; j < steps[0].size(); ++j) {
        core::PathBuilder path;
        for (std::size_t k = 0; k <= TRAIL_STEPS; ++k) {
            const Point p = at(plot, steps[k][j].first, steps[k][j].second);
            if (k == 0)
                path.move_to(p.x, p.y);
            else
                path.line_to(p.x, p.y);
        }
        if (const auto made = path.finish()) core::stroke_path(pixmap, *made, trail, dashed, transform);
    }

    // e, f. The other curve, then the edited one in front.
    const float other_m = is_b ? 0.0f : 1.0f;
    // A morph of 0 is curve A and 1 is curve B, so the edited curve and the other one take
    // opposite ends.
    const float edited_m = is_b ? 1.0f : 0.0f;
    editor::polyline(pixmap, with_alpha(is_b ? palette::CURVE_A : palette::CURVE_B, 0.45f), transform, plot,
                     sampled(a, b, osc.points, other_m), 256, 1);
    editor::polyline(pixmap, is_b ? palette::CURVE_B : palette::CURVE_A, transform, plot,
                     sampled(a, b, osc.points, edited_m), 256, 1.6f);
}

// Shapes, sizes and choice of handles here are repeated in changed_parts(); changing one without
// the other would leave traces of the previous frame on the screen.
void CurveEditor::draw_live(core::PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                            const engine::OscPatch& osc, const editor::Live& live) const {
    const Rect plot = editor::plot_of(rect);
    if (live.spread) {
        // The spread goes first, so that the main curve lies over it.
        trace(pixmap, plot, rect, transform, live.lower, look::SPREAD, 0);
        trace(pixmap, plot, rect, transform, live.upper, look::SPREAD, 0);
    }
    trace(pixmap, plot, rect, transform, live.curve, live.active ? look::VOICE : look::NO_VOICE, 1);

    const Colour dot = with_alpha(palette::LIVE, live.active ? 0.95f : 0.55f);
    if (live.active) {
        for (std::size_t i = 0; i < live.handle_count; ++i) {
            const Point p = at(plot, live.handles[i].first, live.handles[i].second);
            disc(pixmap, dot, transform, p.x, p.y, 2.5f);
        }
        return;
    }
    // Without a sounding voice the handles come from the patch, morphed at the frame's morph
    // position, in place of the handles in the frame.
    const auto morphed = editor::morphed(osc.curve(engine::CurveSlot::A), osc.curve(engine::CurveSlot::B),
                                         clamp01(live.morph));
    for (const auto& [u, v] : editor::handles(morphed, osc.points)) {
        const Point p = at(plot, u, v);
        disc(pixmap, dot, transform, p.x, p.y, 2.5f);
    }
}

// Kept out of the static picture because hover and drag change what is lit. The other curve's
// small discs come first, so the edited curve's squares stay on top where they meet.
void CurveEditor::draw_handles(core::PixmapMut& pixmap, const Rect& plot, const Transform& transform,
                               const engine::OscPatch& osc, bool is_b) const {
    const auto highlighted = seen_.drag ? seen_.drag : seen_.hover;
    const auto& colour = is_b ? palette::CURVE_B : palette::CURVE_A;
    const engine::Curve& other = osc.curve(is_b ? engine::CurveSlot::A : engine::CurveSlot::B);
    for (const auto& [u, v] : editor::handles(other, osc.points)) {
        const Point p = at(plot, u, v);
        disc(pixmap, with_alpha(is_b ? palette::CURVE_A : palette::CURVE_B, 0.6f), transform, p.x, p.y, 2);
    }

    const float hair = 1 / transform.sx;
    const auto handles =
        editor::handles(osc.curve(is_b ? engine::CurveSlot::B : engine::CurveSlot::A), osc.points);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const Point p = at(plot, handles[i].first, handles[i].second);
        const editor::Halo halo = editor::halo(plot, osc, is_b, i);
        // The margin of 4 covers the square itself when the halo has no size: a lit square is 7
        // wide and reaches 3.5 from its centre.
        if (off(pixmap, transform,
                Rect{p.x - halo.half_w - 4, p.y - halo.half_h - 4, 2 * halo.half_w + 8, 2 * halo.half_h + 8}))
            continue;
        const bool lit_walk =
            highlighted && highlighted->kind == Target::Kind::Walk && highlighted->index == i;
        // A halo appears where a walk is set, and also under the pointer when none is set yet, so
        // that there is something to see while dragging one out.
        if (halo.seg_walk > 0 || halo.point_walk > 0 || lit_walk) {
            const Rect box{p.x - halo.half_w, p.y - halo.half_h, 2 * halo.half_w, 2 * halo.half_h};
            core::fill_rect(pixmap, box, core::Paint::solid(with_alpha(colour, lit_walk ? 0.25f : 0.08f)),
                            transform);
            if (const auto outline = core::PathBuilder::rect(box)) {
                core::Stroke stroke;
                stroke.width = hair;
                core::stroke_path(pixmap, *outline,
                                  core::Paint::solid(with_alpha(colour, lit_walk ? 0.8f : 0.3f)), stroke,
                                  transform);
            }
        }
        const bool lit_point =
            highlighted && highlighted->kind == Target::Kind::Point && highlighted->index == i;
        const float side = lit_point ? 7.0f : 5.0f;
        core::fill_rect(pixmap, Rect{p.x - side / 2, p.y - side / 2, side, side}, core::Paint::solid(colour),
                        transform);
    }
}

void CurveEditor::draw_morph_bar(core::PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                                 const engine::OscPatch& osc, const editor::Live* live) const {
    const Rect plot = editor::plot_of(rect);
    const float t = rect.y;
    // The strip from 14 to 38 below the top holds the line, letters, ranges and marker, so a band
    // elsewhere in the control skips them together.
    if (off(pixmap, transform, Rect{rect.x, t + 14, rect.w, 24})) return;
    const auto x_of = [&](float m) { return plot.x + clamp01(m) * plot.w; };

    shapes::line(pixmap, palette::GRID, transform, 1 / transform.sx, {plot.x, t + 24},
                 {plot.x + plot.w, t + 24});
    lettering_.draw(pixmap, "A", palette::CURVE_A, transform, plot.x - 9, t + 27, 0, 7);
    lettering_.draw(pixmap, "B", palette::CURVE_B, transform, plot.x + plot.w + 3, t + 27, 0, 7);

    // A modulation's reach around Morph, when it reaches anywhere.
    const auto range = [&](float from, float to, const Colour& colour, float y) {
        // The ends are sorted because a negative amount puts the second one to the left.
        const float lo = std::min(from, to);
        const float hi = std::max(from, to);
        // Drops a reach too small to see, and through the negation a NaN as well.
        if (!(hi - lo >= 0.0001f)) return;
        shapes::line(pixmap, colour, transform, 2, {x_of(lo), y}, {x_of(hi), y});
    };
    const float morph = osc.morph;
    // The envelope reaches one way from Morph, while an LFO swings to both sides, so its sign does
    // not matter. With a morph of 0.9 and an envelope amount of 0.3 the sum is 1.2, and x_of()
    // stops the line at 1.
    range(morph, morph + osc.morph_env, palette::AMBER, t + 20);
    range(morph - std::fabs(osc.morph_lfo1), morph + std::fabs(osc.morph_lfo1), palette::MORPH_LFO1, t + 24);
    range(morph - std::fabs(osc.morph_lfo2), morph + std::fabs(osc.morph_lfo2), palette::MORPH_LFO2, t + 28);
    shapes::line(pixmap, palette::CURVE_INK, transform, 1.5f, {x_of(morph), t + 18}, {x_of(morph), t + 30});

    if (!live) return;
    const float x = x_of(live->morph);
    core::PathBuilder marker;
    // A triangle pointing up at the bar. If it grows, the strip in changed_parts() has to grow
    // with it.
    marker.move_to(x, t + 31);
    marker.line_to(x + 3.5f, t + 36);
    marker.line_to(x - 3.5f, t + 36);
    marker.close();
    fill(pixmap, marker.finish(), palette::LIVE, transform);
}

}  // namespace quorlander
