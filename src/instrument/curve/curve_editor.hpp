#pragma once
// The curve editor control's widget: the shown oscillator's curves A and B
// (the edited one in front), seven morph ghosts between them, the paths the
// handles take from A to B, the selected segment, the walk halos and the
// handles, the curve the engine is playing with its unison spread, a morph
// bar with the modulation ranges, and a status line.
//
// update takes the curves from the model, the interaction context and the
// display frame, and answers true only when one of them really changed.
// draw paints the static layers (selection, grid, ghosts, trails, curves)
// from a cached picture, the Still, when the control sits on whole pixels
// at the same size, scale, curves and selection as when it was stored.
// Editor thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bridge/frame.hpp"
#include "common/shared.hpp"
#include "core/geom.hpp"
#include "core/paint.hpp"
#include "editor/editor_widget.hpp"
#include "engine/patch.hpp"
#include "instrument/ctx.hpp"
#include "instrument/faceplate/lettering.hpp"
#include "instrument/faceplate/palette.hpp"
#include "ui/trace.hpp"

namespace quorlander {

namespace core = loomwright_core;
namespace engine = quorlander_engine;

namespace editor {

// What the engine plays on one oscillator, from its display frame.
struct Live {
    static constexpr std::size_t SAMPLES = loomwright_bridge::frame::CURVE_SAMPLES;

    std::array<float, SAMPLES> curve{};
    // (position, height) of the live handles: the segment starts, then the end.
    std::array<std::pair<float, float>, loomwright_bridge::frame::MAX_SEGMENTS + 1> handles{};
    std::size_t handle_count = 0;
    bool spread = false;  // lower and upper hold the unison spread
    std::array<float, SAMPLES> lower{};
    std::array<float, SAMPLES> upper{};
    float morph = 0;
    bool active = false;  // a voice is sounding

    // Oscillator `osc`'s block of a whole frame (FRAME_LEN values).
    static Live from_frame(std::span<const float> frame, std::size_t osc);
};

}  // namespace editor

// The curve editor's trace styles: the live curve while a voice sounds and
// while none does, and the edges of the unison spread.
namespace curve_look {
inline constexpr std::array<std::uint8_t, 3> LIVE_RGB = palette::bytes(palette::LIVE);
inline constexpr orvane_ui::TraceStyle VOICE{std::nullopt, orvane_ui::Glow{2.5f, 2.0f, 0.75f, 0.3f}, 0.95f,
                                             1.3f, LIVE_RGB};
inline constexpr orvane_ui::TraceStyle NO_VOICE{std::nullopt, std::nullopt, 0.55f, 1.3f, LIVE_RGB};
inline constexpr orvane_ui::TraceStyle SPREAD{std::pair{4.0f, 3.0f}, std::nullopt, 0.6f, 1.2f, LIVE_RGB};
}  // namespace curve_look

class CurveEditor final : public loomwright_editor::EditorWidget {
public:
    explicit CurveEditor(SharedCtx ctx);

    // Follows the shown "osc" page (moving the context's oscillator and
    // dropping its selection when it changed), then compares the closed
    // views of both oscillators, the context and the display frame with
    // what it last saw: true when any of them changed.
    bool update(const loomwright_editor::EditorState& state) override;

    // Nothing before the first update.
    void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
              const core::ControlState& state) const override;
    // After an update where only the display frame moved: bands of
    // columns, each as high as the old and the new live layers reach
    // there, and the live morph marker's old and new places.
    std::span<const core::PixelRect> changed_parts(const core::Rect& rect, float scale) const override;
    // The picture holds the faceplate under the control: it goes.
    void backdrop_changed() const override;
    // The control's pixel rectangle when the next draw takes the static
    // layers from the picture, which replaces every pixel there.
    std::optional<core::PixelRect> covers(const core::Rect& rect,
                                          const core::Transform& transform) const override;

    // One sampled curve (sample i at u = i / 256 of the plot, its value
    // clamped to -1.2..1.2, one that is not finite at 0) with Trace renderer
    // `renderer` (0 the spread, 1 the live curve), clipped to the control.
    void trace(core::PixmapMut& pixmap, const core::Rect& plot, const core::Rect& rect,
               const core::Transform& transform, std::span<const float> samples,
               const orvane_ui::TraceStyle& style, std::size_t renderer) const;

    // The status line: what lies under the pointer (or is dragged), else
    // "OSC {}   EDIT {}   {} POINT{}" for the shown oscillator.
    std::string status() const;

    // What update last took (for tests and tools).
    const std::optional<std::array<engine::OscPatch, 2>>& blocks() const noexcept { return blocks_; }
    const std::optional<editor::Live>& live(std::size_t osc) const noexcept {
        return live_[osc == 1 ? 1 : 0];
    }
    // Whether a picture of the static layers is kept.
    bool has_still() const;

private:
    struct Snapshot {
        std::optional<std::uint8_t> selected;
        std::optional<Target> hover;
        std::optional<Target> drag;
        std::uint8_t osc = 0;
        engine::CurveSlot curve = engine::CurveSlot::A;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    struct StillKey {
        std::optional<std::uint8_t> selected;
        engine::OscPatch osc;
        std::uint8_t index = 0;
        float w = 0, h = 0;
        float sx = 0, sy = 0;
        engine::CurveSlot curve = engine::CurveSlot::A;
        friend bool operator==(const StillKey&, const StillKey&) = default;
    };

    struct Still {
        StillKey key;
        core::PixelWords pixels;  // the control's pixel rectangle, row by row
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    // Where the control lies in the pixmap, when on whole pixels.
    struct Placed {
        std::int32_t x, y;
        std::uint32_t w, h;
    };

    struct Renderers {
        std::array<orvane_ui::Trace, 2> traces;
        std::vector<core::Point> points;
    };

    std::optional<Placed> placed(const core::Rect& rect, const core::Transform& transform) const;
    // Whether the picture stands in for the static layers of a draw with this key, placed there.
    static bool fits(const std::optional<Still>& still, const StillKey& key, const Placed& at);
    // The picture's key for the shown oscillator (blocks present).
    StillKey still_key(const core::Rect& rect, const core::Transform& transform) const;
    void draw_static(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
                     const engine::OscPatch& osc, bool is_b) const;
    void draw_live(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
                   const engine::OscPatch& osc, const editor::Live& live) const;
    void draw_handles(core::PixmapMut& pixmap, const core::Rect& plot, const core::Transform& transform,
                      const engine::OscPatch& osc, bool is_b) const;
    void draw_morph_bar(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
                        const engine::OscPatch& osc, const editor::Live* live) const;

    Snapshot seen_;
    std::array<float, loomwright_bridge::frame::FRAME_LEN> frame_{};
    bool has_frame_ = false;
    std::array<std::optional<editor::Live>, 2> live_;
    // The shown oscillator's live layers before the last update, when that
    // update moved them alone.
    std::optional<std::optional<editor::Live>> moved_from_;
    std::optional<std::array<engine::OscPatch, 2>> blocks_;
    std::array<float, engine::PARAM_COUNT> values_{};  // the model's values the blocks were taken from
    SharedCtx ctx_;
    lettering::Lettering lettering_;
    std::optional<std::uint64_t> frame_count_;
    // Kept across draws by this widget alone (draw and covers are const).
    mutable std::optional<Still> still_;
    mutable Renderers renderers_;
    mutable std::vector<core::PixelRect> parts_;
};

}  // namespace quorlander
