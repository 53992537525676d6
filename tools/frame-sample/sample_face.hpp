#pragma once
// A test editor for the compositor's tool and benchmarks: a faceplate of
// 1120 by 570 units drawn in plain colours at any scale, 115 controls
// (knobs, faders, keys, a scope, two meters, two tabs) with simple vector
// looks of their own, and one page group ("fx", two pages) whose layers are
// PNG files made in memory at scales 1 and 2.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/compositor.hpp"
#include "core/layout.hpp"
#include "core/raster.hpp"
#include "core/widget.hpp"

namespace frame_sample {

namespace core = loomwright_core;

// The layout; made on first use and kept for the program's life.
const core::Layout& layout();

// The control named `name` ("knob_0" to "knob_39", "fader_0" to "fader_23",
// "key_0" to "key_23", "scope", "meter_l", "meter_r", "tab_0", "tab_1",
// "fx_knob_0" to "fx_knob_9" on page 0, "fx_fader_0" to "fx_fader_11" on page 1).
std::optional<core::ControlId> find(std::string_view name);

// One widget per control, in control order.
std::vector<std::unique_ptr<core::Widget>> widgets();

// A drawing state for every control: values spread over the range, the tab
// of the shown page current.
std::vector<core::ControlState> states(std::uint16_t shown_page);

// The faceplate at any scale, drawn on request; the last two scales are kept.
class Faceplate : public core::RasterSource {
public:
    core::Size size() const override;
    core::PixmapRef faceplate(float scale) override;

private:
    struct Entry {
        float scale;
        core::Pixmap pixels;
    };
    std::vector<Entry> cache_;
};

// A dialog-like panel over the middle of the faceplate, opaque inside its
// border.
std::unique_ptr<core::Overlay> panel();

}  // namespace frame_sample
