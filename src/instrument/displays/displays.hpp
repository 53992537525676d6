#pragma once
// The instrument's display widgets and their installer: the lamp keys, the
// seed and points readouts, the morph display and the gain-reduction bar,
// with the curve editor and the oscilloscope put on their controls and the
// output meter dressed.
//
// Each widget answers from what it keeps (the last text, the lamp state,
// rounded morph numbers, a 0.05 dB step) whether it must be repainted, so
// an idle editor repaints none of them. The readouts, the morph display and
// the lamp keys follow the shown "osc" page into the context as they update:
// the first of them to update after a tab switch moves the context's
// oscillator and drops its selected segment. Editor thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/geom.hpp"
#include "core/meter.hpp"
#include "core/paint.hpp"
#include "editor/editor_widget.hpp"
#include "instrument/ctx.hpp"
#include "instrument/faceplate/lettering.hpp"
#include "instrument/faceplate/palette.hpp"

namespace loomwright_editor {
class EditorState;
}

namespace quorlander::displays {

namespace core = loomwright_core;

// A key's lamp over the socket at (x + 6, centre) of its rect: a glowing
// green lamp when lit, a dark one when not.
void lamp(core::PixmapMut pixmap, const core::Rect& rect, bool lit, const core::Transform& transform);

// A text readout on the faceplate's glass.
class Glass final : public loomwright_editor::EditorWidget {
public:
    using Producer = std::function<std::string(const Ctx&, const loomwright_editor::EditorState&)>;

    Glass(SharedCtx ctx, Producer producer, lettering::Lettering lettering);

    bool update(const loomwright_editor::EditorState& state) override;
    // The text, centred, at min(0.55 height, 12).
    void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
              const core::ControlState& state) const override;

    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
    SharedCtx ctx_;
    Producer producer_;
    lettering::Lettering lettering_;
};

// Points of the shown oscillator as a whole number ("3").
std::string points_text(const Ctx& ctx, const loomwright_editor::EditorState& state);
// Seed as a whole number of at least eight digits ("00000042").
std::string seed_text(const Ctx& ctx, const loomwright_editor::EditorState& state);

// Both oscillators' Morph and live morph position on one track each.
class Morphs final : public loomwright_editor::EditorWidget {
public:
    Morphs(SharedCtx ctx, lettering::Lettering lettering);

    bool update(const loomwright_editor::EditorState& state) override;
    // Nothing until the first update.
    void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
              const core::ControlState& state) const override;
    // When only live positions moved: per oscillator whose live disc moved,
    // the track from the disc's old place to its new one, as far as the
    // disc and its anti-aliasing reach. The whole control when anything
    // else changed, or when such a part would reach the lettering.
    std::span<const core::PixelRect> changed_parts(const core::Rect& rect, float scale) const override;

    // Morph and live position (rounded to 1/200) per oscillator, as last seen.
    std::array<std::array<float, 2>, 2> shown() const noexcept {
        return {{{knob_[0], live_[0]}, {knob_[1], live_[1]}}};
    }

private:
    SharedCtx ctx_;
    lettering::Lettering lettering_;
    std::uint8_t osc_ = 0;
    bool valid_ = false;
    std::array<float, 2> knob_{};
    std::array<float, 2> live_{};
    // The live positions before the last update, when nothing else changed.
    std::optional<std::array<float, 2>> moved_from_;
    mutable std::vector<core::PixelRect> parts_;
};

// The limiter's gain reduction as a bar hanging from the top of the
// control, full at 20 dB; it jumps up at once and falls at 60 dB per second.
class GrMeter final : public loomwright_editor::EditorWidget {
public:
    static constexpr float FULL_DB = 20;
    static constexpr float FALL_DB_PER_S = 60;

    bool update(const loomwright_editor::EditorState& state) override;
    void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
              const core::ControlState& state) const override;

    float shown_db() const noexcept { return shown_; }

private:
    bool started_ = false;
    double last_ = 0;
    float shown_ = 0;
};

// A key whose lamp shows a state of the context or of the parameters.
class LampKey final : public loomwright_editor::EditorWidget {
public:
    using Lit = std::function<bool(const Ctx&, std::span<const float> values)>;

    LampKey(SharedCtx ctx, Lit lit);

    bool update(const loomwright_editor::EditorState& state) override;
    // The lamp, then a faint white wash over the key while it is pressed.
    void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
              const core::ControlState& state) const override;

    // None until the first update.
    std::optional<bool> lit() const noexcept { return lit_; }

private:
    SharedCtx ctx_;
    Lit predicate_;
    std::optional<bool> lit_;
};

// Whether shape key `shape` is lit: a segment is selected, it exists on the
// shown oscillator's curve, and its shape on the edited curve is `shape`.
bool shape_lit(const Ctx& ctx, std::span<const float> values, std::uint8_t shape);

// The instrument's meters: 22 segments from -60 to 0 dB, dark amber up to
// -30 dB, amber at -6 dB, orange-red from -0.1 dB.
inline const core::MeterStyle METER_STYLE{
    palette::METER_BASE, 1500,  -60, 0,  1, -30, palette::METER_LOW, -6, palette::AMBER, -0.1f,
    palette::METER_HOT,  0.18f, 24,  24, 22};

// Puts the instrument's widgets on their controls (the curve editor, the
// lamp keys, the readouts, the morph display, the gain-reduction bar), sets
// the meter style, points the output meter at the plug-in's output and
// puts the oscilloscope on its control, in that order.
void install(loomwright_editor::EditorState& state, const SharedCtx& ctx);

}  // namespace quorlander::displays
