/*
 * Picks the start of a scope window in a run of samples and draws samples as a stroked trace. The
 * trigger search works on a plain span and keeps no state between calls. Drawing reads the shared
 * sample buffer afresh each time, spreads whatever it holds across the rect's full width, and does
 * not call the trigger itself.
 */
#include "core/telemetry.hpp"

#include <algorithm>

#include "common/numeric.hpp"
#include "core/canvas.hpp"

namespace loomwright_core::telemetry {

std::uint64_t trigger(std::span<const float> s, std::uint64_t window, float hysteresis) {
    if (window == 0) throw common::Broken("the scope window must hold at least one sample");
    const std::uint64_t len = s.size();
    if (window >= len) return 0;
    // The last start that still leaves a full window; it also keeps s[i] in bounds below, since
    // window is at least 1.
    const std::uint64_t last = len - window;
    bool armed = false;
    std::optional<std::uint64_t> found;
    for (std::uint64_t i = 1; i <= last; ++i) {
        const float x = s[i - 1];
        // Arming needs a dip below -hysteresis, so small wobbles around zero don't count. With
        // window 2, hysteresis 0.1 and samples 0, -0.5, 0.2, -0.05, 0.1, 0.3, index 2 is found;
        // the rise at 4 is ignored because -0.05 never re-armed it.
        if (x < -hysteresis) armed = true;
        if (x < 0.0f && armed && s[i] >= 0.0f) {
            // Later crossings overwrite earlier ones, so the latest wins.
            found = i;
            armed = false;
        }
    }
    return found.value_or(last);
}

Scope::Scope() : Scope(Samples::make(), ScopeStyle{}) {}

Scope::Scope(Samples samples, const ScopeStyle& style, std::optional<CentreLine> centre_line)
    : centre_line_(centre_line), style_(style), samples_(std::move(samples)) {}

void Scope::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform, const ControlState&) {
    const ScopeStyle& s = style_;
    // Written negated so that NaN is refused too.
    if (!(s.range >= 0.0f)) throw common::Broken("scope range must be a number >= 0");
    // Held until the end of the draw, because v refers into it.
    const auto samples = samples_.read();
    const std::vector<float>& v = *samples;

    const float cy = rect.y + rect.h / 2.0f;
    PathBuilder trace;
    if (v.empty()) {
        trace.move_to(rect.x, cy);
        trace.line_to(rect.x + rect.w, cy);
    } else {
        // A range of 0 puts every sample on the middle line, as the limit
        // of a vanishing range with the samples clamped into it would.
        float room = rect.h / 2.0f - s.width;
        // A rect no taller than two stroke widths flattens the trace instead of inverting it.
        if (!(room > 0.0f)) room = 0.0f;
        const float k = s.range > 0.0f ? room / s.range : 0.0f;
        // The max avoids dividing by zero for a single sample.
        const float dx = rect.w / static_cast<float>(std::max<std::size_t>(v.size() - 1, 1));
        for (std::size_t i = 0; i < v.size(); ++i) {
            // A sample that is not a number is drawn on the middle line.
            const float y = cy - common::clamp_nan_to(v[i], -s.range, s.range, 0.0f) * k;
            const float x = rect.x + static_cast<float>(i) * dx;
            if (i == 0)
                trace.move_to(x, y);
            else
                trace.line_to(x, y);
        }
    }
    // One sample is a lone point: no trace.
    if (const std::optional<Path> path = trace.finish()) {
        Stroke stroke;
        stroke.width = s.width;
        stroke.cap = LineCap::Round;
        stroke.join = LineJoin::Round;
        stroke_path(pixmap, *path, Paint::solid(s.colour), stroke, transform);
    }
    // Stroked after the trace, so it lies on top.
    if (centre_line_) {
        PathBuilder line;
        line.move_to(rect.x, cy);
        line.line_to(rect.x + rect.w, cy);
        if (const std::optional<Path> path = line.finish()) {
            Stroke stroke;
            stroke.width = centre_line_->width;
            stroke_path(pixmap, *path, Paint::solid(centre_line_->colour), stroke, transform);
        }
    }
}

}  // namespace loomwright_core::telemetry
