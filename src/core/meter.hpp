#pragma once
// The segmented stereo level meter: its settings, the ballistics that turn
// the peaks the engine reports into displayed levels and held peaks, and
// the widget that draws them.
//
// The editor shell keeps one Ballistics per meter, updates it every tick and
// copies its fields into the MeterLevels record the widget reads whenever
// the update reports a change.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "common/shared.hpp"
#include "core/paint.hpp"
#include "core/replay.hpp"
#include "core/widget.hpp"

namespace loomwright_core {

struct MeterStyle {
    Colour background = Colour::rgba8(20, 18, 19, 255);  // the base of unlit segments
    double hold_ms = 1500;                               // a peak is held this long
    float floor_db = -48;       // bottom of the scale; below floor_db - 1 is silence (-inf)
    float top_db = 6;           // top of the scale
    float gap = 1;              // logical units between segments and between the columns
    float amber_from_db = -18;  // where the zones leave pure green
    Colour green_colour = Colour::rgba8(47, 196, 75, 255);
    float red_from_db = -6;  // where the blend towards red begins
    Colour amber_colour = Colour::rgba8(242, 165, 26, 255);
    float red_full_db = 0;  // from here up segments are pure red
    Colour red_colour = Colour::rgba8(226, 38, 46, 255);
    float unlit = 0.18f;  // share of the zone colour in an unlit segment (clamped to 0..1)
    float fall_db_per_s = 24;
    float peak_fall_db_per_s = 24;
    std::uint16_t segments = 27;  // per column; 0 counts as 1
};

inline constexpr float SILENT_DB = -std::numeric_limits<float>::infinity();

// What a meter widget shows: channel count, level and held peak per channel, in dB.
struct MeterLevels {
    std::uint64_t channels = 0;
    std::array<float, 2> level{SILENT_DB, SILENT_DB};
    std::array<float, 2> peak{SILENT_DB, SILENT_DB};

    friend bool operator==(const MeterLevels&, const MeterLevels&) = default;
};

// The meter state of up to two channels.
struct Ballistics {
    std::optional<double> last{};  // time of the previous update, ms
    std::uint64_t channels = 0;    // the most channels ever reported, at most 2
    std::array<float, 2> level{SILENT_DB, SILENT_DB};
    std::array<float, 2> peak{SILENT_DB, SILENT_DB};
    std::array<double, 2> peak_time{0, 0};  // when each peak was last raised, ms

    // Advances to `now_ms` with new linear peak magnitudes of `channel_count`
    // channels (at most two are read). True when the meter must be redrawn:
    // more channels than before, or a level or peak moved by 0.05 dB or more
    // (leaving or reaching -inf is a move).
    bool update(std::uint64_t channel_count, std::array<float, 2> peaks, const MeterStyle& style,
                double now_ms);

    // The fields the meter widget shows.
    MeterLevels levels() const noexcept { return MeterLevels{channels, level, peak}; }
};

// The colour of segment zones at `db` (a segment's centre value).
Colour meter_zone_colour(const MeterStyle& style, double db) noexcept;

// A segmented stereo meter reading a shared MeterLevels record. With one
// channel both columns show it; with none every segment is unlit.
class Meter final : public Widget {
public:
    // The default meter: default style, nothing reported yet.
    Meter();
    Meter(common::Shared<MeterLevels> levels, const MeterStyle& style);

    // Reading the levels while the editor shell writes them is Broken.
    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;

    const common::Shared<MeterLevels>& levels() const noexcept { return levels_; }
    const MeterStyle& style() const noexcept { return style_; }

private:
    // What a draw shows: where, and which segments are lit (column 0's from
    // the bottom, then column 1's).
    struct Drawn {
        Rect rect;
        Transform transform;
        std::vector<std::uint8_t> lit;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };

    common::Shared<MeterLevels> levels_;
    MeterStyle style_;
    Drawn drawn_;
    Replay<Drawn> replay_;
};

}  // namespace loomwright_core
