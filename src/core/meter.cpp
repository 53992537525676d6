#include "core/meter.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "core/canvas.hpp"

namespace loomwright_core {

namespace {

// Moved for the redraw test: by 0.05 dB or more, or to or from an infinity.
// A value that stays -inf has not moved.
bool moved(float before, float after) noexcept {
    if (before == after) return false;
    return !(std::abs(after - before) < 0.05f);
}

float db_of(float peak) noexcept {
    // log10 of 0 is -inf (silence); a negative or NaN peak gives NaN.
    return 20.0f * std::log10(peak);
}

Colour mix(const Colour& a, const Colour& b, double t) noexcept {
    const double u = common::clamp_nan_lo(t, 0.0, 1.0);
    auto ch = [u](float x, float y) { return static_cast<float>(x + (double{y} - x) * u); };
    return Colour{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

bool in_unit(float c) noexcept { return c >= 0.0f && c <= 1.0f; }

// An unlit segment: the zone colour weighed by `unlit` over the background,
// or the background itself when the mix leaves the colour range.
Colour unlit_colour(const MeterStyle& style, const Colour& zone) noexcept {
    const float u = common::clamp_nan_lo(style.unlit, 0.0f, 1.0f);
    const Colour& bg = style.background;
    auto ch = [u](float base, float z) { return base + (z - base) * u; };
    const Colour c{ch(bg.r, zone.r), ch(bg.g, zone.g), ch(bg.b, zone.b), ch(bg.a, zone.a)};
    if (in_unit(c.r) && in_unit(c.g) && in_unit(c.b) && in_unit(c.a)) return c;
    return bg;
}

}  // namespace

bool Ballistics::update(std::uint64_t channel_count, std::array<float, 2> peaks, const MeterStyle& style,
                        double now_ms) {
    // A clock that stands still or runs backwards lets nothing fall (and
    // never lifts a level).
    double dt = last ? (now_ms - *last) / 1000.0 : 0.0;
    if (!(dt > 0.0)) dt = 0.0;
    last = now_ms;

    const std::uint64_t before_channels = channels;
    const std::uint64_t c = std::min<std::uint64_t>(channel_count, 2);
    channels = std::max(channels, c);
    if (channels == 0) return false;

    const std::array<float, 2> old_level = level;
    const std::array<float, 2> old_peak = peak;
    const std::size_t count = channels == 1 ? 1 : 2;
    const float silent_below = style.floor_db - 1.0f;
    for (std::size_t k = 0; k < count; ++k) {
        const float d = db_of(peaks[k]);
        const auto fallen = static_cast<float>(level[k] - double{style.fall_db_per_s} * dt);
        if (d != d) {
            level[k] = fallen;
        } else {
            level[k] = fallen > d ? fallen : d;  // a NaN fall leaves the new value
        }

        if (peak[k] <= d) {
            peak[k] = d;
            peak_time[k] = now_ms;
        } else if (now_ms - peak_time[k] > style.hold_ms) {
            // Only the part of this step after the hold ran out falls.
            const double e = (now_ms - peak_time[k] - style.hold_ms) / 1000.0;
            const auto candidate =
                static_cast<float>(peak[k] - std::min(dt, e) * double{style.peak_fall_db_per_s});
            peak[k] = candidate > level[k] ? candidate : level[k];  // a NaN candidate gives the level
        }

        if (level[k] < silent_below) level[k] = SILENT_DB;
        if (peak[k] < silent_below) peak[k] = SILENT_DB;
    }

    if (before_channels < c) return true;
    for (std::size_t k = 0; k < 2; ++k) {
        if (moved(old_level[k], level[k]) || moved(old_peak[k], peak[k])) return true;
    }
    return false;
}

Colour meter_zone_colour(const MeterStyle& s, double m) noexcept {
    if (m <= s.amber_from_db) return s.green_colour;
    if (m <= s.red_from_db) {
        return mix(s.green_colour, s.amber_colour,
                   (m - s.amber_from_db) / (double{s.red_from_db} - s.amber_from_db));
    }
    if (m <= s.red_full_db) {
        return mix(s.amber_colour, s.red_colour,
                   (m - s.red_from_db) / (double{s.red_full_db} - s.red_from_db));
    }
    return s.red_colour;
}

Meter::Meter() : Meter(common::Shared<MeterLevels>::make(), MeterStyle{}) {}

Meter::Meter(common::Shared<MeterLevels> levels, const MeterStyle& style)
    : levels_(std::move(levels)), style_(style) {}

void Meter::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform, const ControlState&) {
    const MeterLevels shown = *levels_.read();
    const MeterStyle& s = style_;
    const std::uint16_t n = std::max<std::uint16_t>(s.segments, 1);
    const float step = (s.top_db - s.floor_db) / static_cast<float>(n);
    const float cw = (rect.w - s.gap) / 2.0f;
    const float sh = (rect.h - static_cast<float>(n - 1) * s.gap) / static_cast<float>(n);

    // What shows: which segments are lit, column by column.
    drawn_.rect = rect;
    drawn_.transform = transform;
    drawn_.lit.assign(std::size_t{2} * n, 0);
    for (std::size_t k = 0; k < 2; ++k) {
        const std::size_t channel = shown.channels == 1 ? 0 : k;
        for (std::uint16_t i = 0; i < n; ++i) {
            const float j = s.floor_db + static_cast<float>(i) * step;
            if (shown.channels > 0) {
                const float level = shown.level[channel];
                const float peak = shown.peak[channel];
                drawn_.lit[k * n + i] = level > j || (peak > j && peak <= j + step);
            }
        }
    }

    // The segments only ever change with what is lit: the same segments
    // over the same pixels are put back as they were drawn.
    replay_.draw(pixmap, pixels_reached(rect, transform), drawn_, [&] {
        for (std::size_t k = 0; k < 2; ++k) {
            const float x = rect.x + static_cast<float>(k) * (s.gap + cw);
            for (std::uint16_t i = 0; i < n; ++i) {
                const float fi = static_cast<float>(i);
                const float j = s.floor_db + fi * step;
                const double m = double{j} + double{step} / 2.0;
                const Colour zone = meter_zone_colour(s, m);
                const Colour colour = drawn_.lit[k * n + i] ? zone : unlit_colour(s, zone);
                const Rect segment{x, rect.y + rect.h - (fi + 1.0f) * sh - fi * s.gap, cw, sh};
                fill_rect(pixmap, segment, Paint::solid(colour), transform);
            }
        }
    });
}

}  // namespace loomwright_core
