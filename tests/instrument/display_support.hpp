#pragma once
// The instrument's editor state over a real bridge, with its interaction
// context at hand, the widgets its factories make, parameter changes as the
// host makes them, display frames, and drawing a widget over dark glass at
// a zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bridge/channels.hpp"
#include "bridge/frame.hpp"
#include "common/numeric.hpp"
#include "core/pixmap.hpp"
#include "editor/editor_widget.hpp"
#include "editor/state.hpp"
#include "engine/params.hpp"
#include "instrument/ctx.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "instrument/params.hpp"
#include "instrument/state.hpp"

namespace display_test {

namespace core = loomwright_core;
namespace engine = quorlander_engine;
namespace fp = quorlander::faceplate;
namespace fr = loomwright_bridge::frame;

// The dark glass of the faceplate's displays.
inline const core::Colour GLASS = core::Colour::rgba8(14, 17, 19);
inline constexpr core::Rgba8 GLASS_PIXEL{14, 17, 19, 255};

inline std::vector<float> defaults() {
    std::vector<float> out;
    for (const auto& row : quorlander::PARAMS) out.push_back(row.default_value());
    return out;
}

inline std::uint32_t lane(engine::LaneField f, std::uint8_t e, std::uint8_t osc = 0,
                          engine::CurveSlot c = engine::CurveSlot::A) {
    return engine::Param::Lane(osc, c, f, e).index();
}

struct Instrument {
    Instrument()
        : Instrument(loomwright_bridge::native::bridge_with_frame(defaults(), 1024, fr::FRAME_LEN)) {}
    explicit Instrument(std::pair<loomwright_bridge::UiLink, loomwright_bridge::EngineEnd> ends)
        : end(std::move(ends.second)),
          state(quorlander::state(std::make_unique<loomwright_bridge::UiLink>(std::move(ends.first)), ctx)) {}

    // The widget the state's factory makes for a control, as a view would.
    std::unique_ptr<loomwright_editor::EditorWidget> widget(core::ControlId control) const {
        for (const auto& [id, factory] : state.widgets)
            if (id == control) return factory(state);
        ADD_FAILURE() << "no widget for control " << control.value;
        return nullptr;
    }
    // A value as the host sets it.
    void set(std::uint32_t index, float value) {
        auto edit = state.model().edit(loomwright_model::Origin::Host);
        edit.set(index, value);
    }
    float value(std::uint32_t index) const { return state.model().value(index); }
    // A display frame in the telemetry copy, as the view's tick takes one.
    void frame(const std::vector<float>& f, std::uint64_t count) {
        state.live.frame = f;
        state.live.frame_count = count;
    }
    // An engine value in the telemetry copy (the others 0).
    void engine_value(std::uint32_t slot, float v) {
        state.live.engine_values.fill(0);
        state.live.engine_values[slot] = v;
        ++state.live.values_count;
    }

    quorlander::SharedCtx ctx = quorlander::Ctx::make();
    loomwright_bridge::EngineEnd end;
    loomwright_editor::EditorState state;
};

// A display frame: no voice unless `voice`, every oscillator's curve at
// `level`, four segments starting at 0, 0.25, 0.5 and 0.75 with heights 0,
// no spread unless `spread` (then level -+ 0.2).
inline std::vector<float> frame_of(float level, bool voice, bool spread = false, float morph = 0.25f) {
    std::vector<float> f(fr::FRAME_LEN, 0.0f);
    f[fr::FRAME_VOICE] = voice ? 1.0f : 0.0f;
    for (std::size_t o = 0; o < 2; ++o) {
        const std::size_t b = fr::osc_block(o);
        f[b + fr::FRAME_MORPH] = morph;
        f[b + fr::FRAME_SEGMENTS] = 4;
        for (std::size_t k = 0; k < 4; ++k) f[b + fr::FRAME_STARTS + k] = 0.25f * static_cast<float>(k);
        for (std::size_t i = 0; i < fr::CURVE_SAMPLES; ++i) {
            f[b + fr::FRAME_CURVE + i] = level;
            f[b + fr::FRAME_LOWER + i] = level - 0.2f;
            f[b + fr::FRAME_UPPER + i] = level + 0.2f;
        }
        f[b + fr::FRAME_SPREAD] = spread ? 1.0f : 0.0f;
    }
    return f;
}

// A control drawn at a zoom over glass, with `margin` pixels of glass around it.
struct Sheet {
    Sheet(const core::Rect& control, float scale, std::int32_t margin = 4) : rect(control), scale(scale) {
        const auto x0 = common::saturating_cast<std::int32_t>(std::floor(control.x * scale)) - margin;
        const auto y0 = common::saturating_cast<std::int32_t>(std::floor(control.y * scale)) - margin;
        const auto w = common::saturating_cast<std::uint32_t>(std::ceil(control.w * scale)) + 2 * margin + 1;
        const auto h = common::saturating_cast<std::uint32_t>(std::ceil(control.h * scale)) + 2 * margin + 1;
        pixmap = *core::Pixmap::create(w, h);
        pixmap.fill(GLASS);
        transform = core::Transform::scale_translate(scale, -static_cast<float>(x0), -static_cast<float>(y0));
    }
    void draw(const loomwright_editor::EditorWidget& widget, const core::ControlState& state = {}) {
        core::PixmapMut m = pixmap.as_mut();
        widget.draw(m, rect, transform, state);
    }
    // The pixel under a logical point of the faceplate.
    core::Rgba8 at(float x, float y) const {
        const core::Point p = transform.apply({x, y});
        return pixmap.pixel(common::saturating_cast<std::uint32_t>(p.x),
                            common::saturating_cast<std::uint32_t>(p.y));
    }
    bool untouched() const {
        for (const std::uint32_t w : pixmap.words())
            if (core::unpack(w) != GLASS_PIXEL) return false;
        return true;
    }

    core::Rect rect;
    float scale;
    core::Pixmap pixmap;
    core::Transform transform;
};

inline core::Rect rect_of(core::ControlId id) { return fp::CONTROLS[id.value].rect; }

}  // namespace display_test
