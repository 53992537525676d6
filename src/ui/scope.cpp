/*
 * Picks a steady stretch of the captured signal and draws it as a curve over horizontal guide
 * lines. update hands the state's capture to take, which thins it into samples_, looks for a
 * trigger point and keeps what follows in window_. draw takes the curve from window_ alone, so its
 * shape changes only when take returns true.
 */
#include "ui/scope.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "core/canvas.hpp"
#include "editor/state.hpp"

namespace orvane_ui::scope {

namespace {

core::Colour colour_of(const std::array<std::uint8_t, 4>& c) {
    return core::Colour::rgba8(c[0], c[1], c[2], c[3]);
}

// A sample as the display takes it: one that is not finite sits on the zero line.
float shown(float v) noexcept { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

std::optional<std::size_t> first_rising_cross(std::span<const float> samples, std::size_t limit) {
    if (samples.size() < 2) return std::nullopt;
    const std::size_t end = std::min(samples.size() - 1, limit);
    for (std::size_t i = 1; i <= end; ++i)
        if (samples[i - 1] <= 0 && samples[i] > 0) return i;
    return std::nullopt;
}

Scope::Scope() {
    samples_.reserve(COUNT);
    window_.reserve(COUNT);
}

bool Scope::update(const loomwright_editor::EditorState& state) {
    return take(state.live.capture_count, state.live.scope, state.now);
}

bool Scope::take(std::uint64_t capture_count, std::span<const float> capture, double now) {
    if (seen_ && *seen_ == capture_count) return false;
    if (REFRESH_MS > 0 && accepted_ && now - *accepted_ < REFRESH_MS) return false;
    // Set only once the wait is over, so a capture turned away by the refresh limit still counts
    // as new on a later call.
    seen_ = capture_count;

    samples_.clear();
    // Counting back from the newest sample keeps it in: with 1536 samples, j = 0 reads index 3 and
    // j = 383 reads index 1535. A shorter capture gathers nothing, which empties the window.
    if (COUNT * STRIDE <= capture.size()) {
        const std::size_t newest = capture.size() - 1;
        for (std::size_t j = 0; j < COUNT; ++j)
            samples_.push_back(capture[newest - STRIDE * (COUNT - 1 - j)]);
    }
    const auto limit = common::saturating_cast<std::size_t>(static_cast<float>(COUNT) * TRIGGER_SEARCH);
    // Without a crossing the start is 96, cut to 0 when nothing was gathered so that subspan stays
    // in range.
    const std::size_t start = std::min(first_rising_cross(samples_, limit).value_or(limit), samples_.size());
    const std::span<const float> next = std::span<const float>(samples_).subspan(start);
    // An unchanged window leaves accepted_ alone, so it does not restart the wait.
    if (std::equal(next.begin(), next.end(), window_.begin(), window_.end())) return false;
    window_.assign(next.begin(), next.end());
    accepted_ = now;
    return true;
}

void Scope::draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
                 const core::ControlState&) const {
    const auto line_at = [&](float y, const core::Colour& colour) {
        core::fill_rect(pixmap, core::Rect{rect.x, y - 0.5f, rect.w, 1}, core::Paint::solid(colour),
                        transform);
    };
    for (const auto& [level, colour] : bands_) {
        line_at(rect.y + (1 - level / RANGE) * 0.5f * rect.h, colour);
        line_at(rect.y + (1 + level / RANGE) * 0.5f * rect.h, colour);
    }
    line_at(rect.y + 0.5f * rect.h, colour_of(ZERO_LINE));

    const std::size_t count = window_.size();
    if (count < 2) return;
    std::vector<core::Point>& points = renderer_.points;
    points.clear();
    const float s = transform.sx;
    const float step = (rect.w - 2) / static_cast<float>(count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        // shown comes first because clamp would let a NaN through.
        const float v = std::clamp(shown(window_[i]), -RANGE, RANGE);
        const float x = rect.x + 1 + static_cast<float>(i) * step;
        // v = RANGE maps to the top edge and 0 to the middle; the result is then held one unit
        // inside the rectangle.
        const float y =
            std::max(rect.y + 1, std::min(rect.y + rect.h * (1 - v / RANGE) * 0.5f, rect.y + rect.h - 1));
        points.push_back({s * x + transform.tx, s * y + transform.ty});
    }
    // to_physical is given only the scale, so the transform's shift is added separately to match
    // the points.
    core::PixelRect clip = rect.to_physical(s);
    clip.x += common::round_to<std::int32_t>(transform.tx);
    clip.y += common::round_to<std::int32_t>(transform.ty);
    renderer_.trace.draw(pixmap, points, STYLE, clip, s);
}

}  // namespace orvane_ui::scope
