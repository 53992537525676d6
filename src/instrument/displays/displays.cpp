/*
 * Supplies the faceplate's live displays: text readouts, the morph tracks, the gain reduction
 * meter and the lamp keys. Each widget's update compares the editor state with what it last kept
 * and returns whether to repaint, and its draw uses only the kept values. Widgets that depend on
 * the shown oscillator first bring the shared context to the editor's current page, so their order
 * of updating does not matter. install connects the widgets to their controls through factories
 * that own copies of what they need.
 */
#include "instrument/displays/displays.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

#include "bridge/frame.hpp"
#include "common/numeric.hpp"
#include "core/canvas.hpp"
#include "editor/state.hpp"
#include "engine/params.hpp"
#include "instrument/curve/curve_editor.hpp"
#include "instrument/curve/curve_geometry.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "instrument/faceplate/palette.hpp"
#include "instrument/faceplate/shapes.hpp"
#include "ui/scope.hpp"

namespace quorlander::displays {

namespace engine = quorlander_engine;
namespace fr = loomwright_bridge::frame;
namespace id = faceplate::id;
using core::Colour;
using core::Rect;
using core::Transform;

namespace {

// As an upper limit this leaves common::clamp_nan_lo with two jobs: the floor at 0 and the
// replacement of NaN.
constexpr float UNBOUNDED = std::numeric_limits<float>::infinity();

// A NaN becomes 0, so it cannot reach the drawing coordinates.
float clamp01(float v) noexcept { return common::clamp_nan_lo(v, 0.0f, 1.0f); }

// Engine value `slot` of the telemetry copy.
float engine_value(const loomwright_editor::EditorState& state, std::uint32_t slot) noexcept {
    // A telemetry copy too short to hold the slot reads as 0 rather than past its end.
    return slot < state.live.engine_values.size() ? state.live.engine_values[slot] : 0.0f;
}

// A live morph position as the display keeps it: to the nearest 1/200, and
// 0 for one that is not a number, so that it cannot repaint every tick.
float rounded_morph(float v) noexcept {
    // 0.501 becomes 100 / 200 = 0.5 and 0.503 becomes 101 / 200 = 0.505. Equal rounded values let
    // Morphs::update compare exactly.
    const float r = std::round(v * 200) / 200;
    return std::isfinite(r) ? r : 0.0f;
}

void follow(const SharedCtx& ctx, const loomwright_editor::EditorState& state) {
    // This must come before current_osc is read in an update, or the widget would show the
    // oscillator of the previous page.
    ctx.write()->follow_page(faceplate::osc_page(state.pages()));
}

// The value of a parameter of the shown oscillator.
float osc_value(std::span<const float> values, engine::Param param) {
    const std::uint32_t index = param.index();
    // Too few values means the model does not belong to this instrument, so this throws instead of
    // showing a made-up value.
    if (index >= values.size()) throw common::Broken("the model does not hold the instrument's values");
    return values[index];
}

}  // namespace

void lamp(core::PixmapMut pixmap, const Rect& rect, bool lit, const Transform& transform) {
    // The lamp sits at a fixed 6 units from the left edge, so it stays in place on keys of
    // different widths.
    const float cx = rect.x + 6;
    const float cy = rect.y + rect.h / 2;
    if (!lit) {
        shapes::disc(pixmap, palette::LAMP_UNLIT, transform, cx, cy, 1.9f);
        return;
    }
    constexpr std::array<float, 6> RADII{5.5f, 4.9f, 4.3f, 3.7f, 3.1f, 2.5f};
    constexpr std::array<float, 6> ALPHAS{0.03f, 0.06f, 0.09f, 0.12f, 0.15f, 0.18f};
    // The glow is built from the widest, faintest disc inwards. The discs overlap, so their alphas
    // add up towards the centre and the edge fades out softly.
    for (std::size_t i = 0; i < RADII.size(); ++i) {
        shapes::disc(pixmap, palette::with_alpha(palette::LAMP_LIT, ALPHAS[i]), transform, cx, cy, RADII[i]);
    }
    shapes::disc(pixmap, palette::LAMP_LIT, transform, cx, cy, 1.9f);
}

// ---- readouts ---------------------------------------------------------------------------

Glass::Glass(SharedCtx ctx, Producer producer, lettering::Lettering lettering)
    : ctx_(std::move(ctx)), producer_(std::move(producer)), lettering_(std::move(lettering)) {}

bool Glass::update(const loomwright_editor::EditorState& state) {
    // The page has to be followed before the producer runs, since it may read the shown oscillator
    // from the context.
    follow(ctx_, state);
    std::string next = producer_(*ctx_.read(), state);
    // The finished text is compared rather than the value behind it, so a change that does not
    // show causes no repaint.
    if (next == text_) return false;
    text_ = std::move(next);
    return true;
}

void Glass::draw(core::PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                 const core::ControlState&) const {
    // The letters scale with the glass up to 12 units: a height of 20 gives 11, while 30 would
    // give 16.5 and is held at 12. The pen lies 0.36 of the size below the middle so that the
    // letters look centred vertically.
    const float size = std::min(0.55f * rect.h, 12.0f);
    lettering_.draw(pixmap, text_, palette::READOUT, transform, rect.x + rect.w / 2,
                    rect.y + rect.h / 2 + 0.36f * size, 0.5f, size);
}

std::string points_text(const Ctx& ctx, const loomwright_editor::EditorState& state) {
    const float points = osc_value(state.model().values(), engine::Param::Points(ctx.current_osc()));
    return std::to_string(common::round_to<std::int64_t>(points));
}

std::string seed_text(const Ctx&, const loomwright_editor::EditorState& state) {
    const float seed = osc_value(state.model().values(), engine::Param::Global(engine::Global::Seed));
    char text[16];
    // Short seeds are padded with zeros, so 42 reads 00000042. An unsigned 32-bit value has at
    // most 10 digits, which fits the buffer with its terminator.
    std::snprintf(text, sizeof text, "%08u", common::saturating_cast<std::uint32_t>(seed));
    return text;
}

// ---- morph display ------------------------------------------------------------------------

namespace {

// The live disc's radius, units.
constexpr float DISC = 3.5f;

// Where the morph display's tracks lie in its rect, units: from x0 to x1,
// oscillator i's at y(i).
struct Tracks {
    // The margins of 58 and 18 units leave room for the lettering: a rect 200 wide at x = 0 has
    // its tracks from 58 to 182. The rect is held by reference, so a Tracks must not outlive the
    // one it was given.
    explicit Tracks(const Rect& rect) : rect(rect), x0(rect.x + 58), x1(rect.x + rect.w - 18) {}

    // The two tracks lie at 0.3 and 0.7 of the height, so at 12 and 28 in a rect 40 high.
    float y(std::size_t i) const noexcept { return rect.y + (0.3f + 0.4f * static_cast<float>(i)) * rect.h; }
    // The place on a track of a position, 0 at x0 and 1 at x1.
    float end(float position) const noexcept { return x0 + clamp01(position) * (x1 - x0); }

    const Rect& rect;
    float x0;
    float x1;
};

}  // namespace

Morphs::Morphs(SharedCtx ctx, lettering::Lettering lettering)
    : ctx_(std::move(ctx)), lettering_(std::move(lettering)) {
    // changed_parts adds at most one part per oscillator, so the list need not grow while
    // painting.
    parts_.reserve(2);
}

bool Morphs::update(const loomwright_editor::EditorState& state) {
    follow(ctx_, state);
    const std::uint8_t osc = ctx_.read()->current_osc();
    const auto values = state.model().values();
    const std::array<float, 2> knob{osc_value(values, engine::Param::Morph(0)),
                                    osc_value(values, engine::Param::Morph(1))};
    // The live values are rounded before the comparison below, so movement smaller than a step
    // does not repaint.
    const std::array<float, 2> now{rounded_morph(engine_value(state, fr::VALUE_MORPH1)),
                                   rounded_morph(engine_value(state, fr::VALUE_MORPH2))};
    // Before the first update nothing valid is kept, so that update reports a change and asks for
    // the whole display.
    const bool same = valid_ && knob == knob_ && osc == osc_;
    const bool changed = !same || now != live_;
    moved_from_.reset();
    // Only a move of the live positions alone can be repainted in parts. A changed knob or
    // oscillator also alters ticks or label colours, so the old positions are left unset and
    // changed_parts asks for everything.
    if (same && changed) moved_from_ = live_;
    knob_ = knob;
    live_ = now;
    osc_ = osc;
    valid_ = true;
    return changed;
}

std::span<const core::PixelRect> Morphs::changed_parts(const Rect& rect, float scale) const {
    parts_.clear();
    // An empty span means the whole display, both here and where a part reaches the lettering. The
    // returned span points into parts_ and lasts until the next call.
    if (!moved_from_) return {};
    const Tracks tracks(rect);
    // Beyond the disc's radius (the bar, 0.7 units either side of its
    // track, lies within it): the anti-aliased rim's pixels and some.
    constexpr float MARGIN = 2;  // pixels
    const auto pixels = [scale](float lo, float hi) {
        // Rounding is outwards on both sides. At scale 1 a move from 120 to 121 covers floor(120 -
        // 3.5 - 2) = 114 to ceil(121 + 3.5 + 2) = 127.
        const float a = std::floor((lo - DISC) * scale - MARGIN);
        const float b = std::ceil((hi + DISC) * scale + MARGIN);
        return std::pair{common::saturating_cast<std::int32_t>(a), common::saturating_cast<std::int32_t>(b)};
    };
    for (std::size_t i = 0; i < live_.size(); ++i) {
        const float from = tracks.end((*moved_from_)[i]);
        const float to = tracks.end(live_[i]);
        // Equal places mean that nothing on this track moved, even if the positions differ beyond
        // an end.
        if (from == to) continue;
        // The part spans both the old and the new disc, so the old one is erased and the stretch
        // of bar between them is redrawn.
        const auto [x0, x1] = pixels(std::min(from, to), std::max(from, to));
        const auto [y0, y1] = pixels(tracks.y(i), tracks.y(i));
        const core::PixelRect part{x0, y0, x1 - x0, y1 - y0};
        // A letter lies at its pen rounded to a whole pixel, and a pen
        // half a pixel off (at zoom 1.5) left of a part's origin rounds
        // the other way than from the whole control's: a part that reaches
        // the lettering is the whole display. The letters' ink lies left
        // of a unit before the tracks' start and right of 3 units past
        // their end.
        for (std::size_t row = 0; row < live_.size(); ++row) {
            // Both rows are checked for each part, since in a low display a disc's margin can
            // reach the other track's letters. The band of 12 units around the track covers the
            // pens that draw sets 3 units below it.
            const float top = tracks.y(row) - 6;
            const Rect left{rect.x, top, tracks.x0 - 1 - rect.x, 12};
            const Rect right{tracks.x1 + 3, top, rect.x + rect.w - tracks.x1 - 3, 12};
            if (part.meets(left.to_physical(scale)) || part.meets(right.to_physical(scale))) {
                parts_.clear();
                return {};
            }
        }
        parts_.push_back(part);
    }
    // Live positions beyond an end, drawn at the end before and after: a
    // part of no pixels damages nothing.
    if (parts_.empty()) parts_.push_back(core::PixelRect{0, 0, 0, 0});
    return parts_;
}

void Morphs::draw(core::PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                  const core::ControlState&) const {
    // Until the first update there are no positions to show.
    if (!valid_) return;
    const Tracks tracks(rect);
    const float x0 = tracks.x0;
    const float x1 = tracks.x1;
    for (std::size_t i = 0; i < 2; ++i) {
        const float y = tracks.y(i);
        const std::string label = "OSC " + std::to_string(i + 1);
        // The label of the shown oscillator is bright and the other is dim, which is why a change
        // of oscillator repaints the whole display.
        lettering_.draw(pixmap, label, i == osc_ ? palette::READOUT : palette::DIM_LABEL, transform,
                        rect.x + 8, y + 3, 0, 7.5f);
        // These pens must stay within the left and right lettering areas that changed_parts tests;
        // moving them closer to the track means changing both places.
        lettering_.draw(pixmap, "A", palette::CURVE_A, transform, x0 - 9, y + 3, 0, 7);
        lettering_.draw(pixmap, "B", palette::CURVE_B, transform, x1 + 5, y + 3, 0, 7);
        shapes::line(pixmap, palette::TRACK, transform, 1.4f, {x0, y}, {x1, y});
        const float end = tracks.end(live_[i]);
        // The order of drawing matters from here: the live bar covers the track, the knob's tick
        // crosses the bar, and the live disc lies on top of both.
        shapes::line(pixmap, palette::with_alpha(palette::LIVE, 0.6f), transform, 1.4f, {x0, y}, {end, y});
        const float tick = tracks.end(knob_[i]);
        shapes::line(pixmap, palette::CURVE_A, transform, 1.2f, {tick, y - 4}, {tick, y + 4});
        shapes::disc(pixmap, palette::LIVE, transform, end, y, DISC);
    }
}

// ---- gain reduction -----------------------------------------------------------------------

bool GrMeter::update(const loomwright_editor::EditorState& state) {
    const double now = state.now;
    // The limiter reports its reduction as 0 or below; a NaN counts as none.
    const float target =
        common::clamp_nan_lo(-engine_value(state, fr::VALUE_GAIN_REDUCTION), 0.0f, UNBOUNDED);
    // The first update has no earlier time to measure from, and a clock that steps back counts as
    // no time passed, so the meter cannot rise by itself. Times are in milliseconds.
    const double elapsed = started_ ? std::fmax(now - last_, 0.0) : 0.0;
    const float fallen = shown_ - static_cast<float>(elapsed / 1000 * FALL_DB_PER_S);
    // The meter jumps up to a larger reduction at once and falls back at a fixed rate. If 6 dB was
    // shown, enough time has passed to fall 1.5 and the target is 2, it shows 4.5; a target of 8
    // would show 8.
    const float next = common::clamp_nan_lo(std::fmax(fallen, target), 0.0f, UNBOUNDED);
    last_ = now;
    started_ = true;
    const bool moved = std::fabs(next - shown_) >= 0.05f;
    shown_ = next;
    return moved;
}

void GrMeter::draw(core::PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                   const core::ControlState&) const {
    // The bar hangs from the top of the rect and grows downwards. Half of FULL_DB fills half the
    // height, and anything beyond FULL_DB fills it all.
    const float fraction = clamp01(shown_ / FULL_DB);
    if (fraction > 0)
        core::fill_rect(pixmap, Rect{rect.x, rect.y, rect.w, fraction * rect.h},
                        core::Paint::solid(palette::AMBER), transform);
}

// ---- lamp keys ----------------------------------------------------------------------------

LampKey::LampKey(SharedCtx ctx, Lit lit) : ctx_(std::move(ctx)), predicate_(std::move(lit)) {}

bool LampKey::update(const loomwright_editor::EditorState& state) {
    follow(ctx_, state);
    const bool now = predicate_(*ctx_.read(), state.model().values());
    // lit_ starts without a value, which differs from both true and false, so the first update
    // always reports a change.
    const bool changed = lit_ != now;
    lit_ = now;
    return changed;
}

void LampKey::draw(core::PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                   const core::ControlState& state) const {
    // A key drawn before its first update shows as unlit.
    lamp(pixmap, rect, lit_.value_or(false), transform);
    // The pressed look is a faint white wash over the whole key, lamp included.
    if (state.pressed)
        core::fill_rect(pixmap, rect, core::Paint::solid(palette::rgb(255, 255, 255, 0.06f)), transform);
}

bool shape_lit(const Ctx& ctx, std::span<const float> values, std::uint8_t shape) {
    // Without a selected segment, none of the shape keys is lit.
    if (!ctx.selected) return false;
    const std::uint8_t osc = ctx.current_osc();
    const float points = osc_value(values, engine::Param::Points(osc));
    const std::size_t n = editor::interior(common::round_to<std::uint64_t>(points));
    // The selection can outlast a reduction of Points. With 3 interior points the segments are 0
    // to 3, so a selection of 5 lights no key.
    if (*ctx.selected > n) return false;
    const float code = osc_value(
        values, engine::Param::Lane(osc, ctx.current_curve(), engine::LaneField::SegShape, *ctx.selected));
    return common::round_to<int>(code) == shape;
}

// ---- installation -------------------------------------------------------------------------

void install(loomwright_editor::EditorState& state, const SharedCtx& ctx) {
    using Factory = loomwright_editor::EditorState::WidgetFactory;
    const auto lamp_key = [&](core::ControlId control, LampKey::Lit lit) {
        // The factory holds its own copies of the context handle and the predicate, because it can
        // run after install has returned.
        state.set_widget(control, Factory([ctx, lit](const loomwright_editor::EditorState&) {
                             return std::make_unique<LampKey>(ctx, lit);
                         }));
    };
    const auto glass = [&](core::ControlId control, Glass::Producer producer) {
        state.set_widget(control, Factory([ctx, producer](const loomwright_editor::EditorState&) {
                             return std::make_unique<Glass>(ctx, producer, lettering::Lettering::shared());
                         }));
    };

    state.set_widget(id::editor, Factory([ctx](const loomwright_editor::EditorState&) {
                         return std::make_unique<CurveEditor>(ctx);
                     }));
    lamp_key(id::edit_a,
             [](const Ctx& c, std::span<const float>) { return c.current_curve() == engine::CurveSlot::A; });
    lamp_key(id::edit_b,
             [](const Ctx& c, std::span<const float>) { return c.current_curve() == engine::CurveSlot::B; });
    lamp_key(id::closed, [](const Ctx& c, std::span<const float> values) {
        // The parameter is a float, so Closed counts as on from 0.5 upwards.
        return osc_value(values, engine::Param::Closed(c.current_osc())) >= 0.5f;
    });
    const std::array<core::ControlId, 5> shapes{id::shape_0, id::shape_1, id::shape_2, id::shape_3,
                                                id::shape_4};
    // Each key's predicate captures its own k by value; a reference would leave them all tied to
    // the one loop variable, which ends with the loop.
    for (std::uint8_t k = 0; k < shapes.size(); ++k)
        lamp_key(shapes[k],
                 [k](const Ctx& c, std::span<const float> values) { return shape_lit(c, values, k); });
    glass(id::points, points_text);
    glass(id::seed, seed_text);
    state.set_widget(id::morphs, Factory([ctx](const loomwright_editor::EditorState&) {
                         return std::make_unique<Morphs>(ctx, lettering::Lettering::shared());
                     }));
    state.set_widget(id::gain_reduction, Factory([](const loomwright_editor::EditorState&) {
                         return std::make_unique<GrMeter>();
                     }));
    state.live.meter_style = METER_STYLE;
    // The output meter gets a source here instead of a widget, and draws in the style set on the
    // line before.
    state.set_meter_source(id::output, loomwright_editor::MeterSource::output());
    state.set_widget(id::scope, Factory([](const loomwright_editor::EditorState&) {
                         return std::make_unique<orvane_ui::scope::Scope>();
                     }));
}

}  // namespace quorlander::displays
