/*
 * Measures, places and paints small text bubbles with one face and glyph cache per thread.
 * Placement happens once, when a bubble is built: its lines are measured at the given scale, and
 * the rectangle, first baseline and line pitch are stored. Drawing only replays those values, so a
 * changed scale, window size or anchor needs a new bubble, while colours are read afresh on each
 * draw.
 */
#include "toolkit/tooltip.hpp"

#include <algorithm>

#include "text/font_data.hpp"
#include "toolkit/theme.hpp"

namespace loomwright::tooltip {

namespace text = loomwright_text;

Lettering Lettering::shared() {
    // Made on this thread's first call, dropped when the thread ends; panels
    // holding clones keep the face and cache alive after that.
    thread_local const Lettering kit{
        std::make_shared<const text::Face>(text::JOST_MEDIUM, 0, text::Fallback::system()),
        common::Shared<text::Text>::make_named(std::string(CACHE_BUSY)),
    };
    // The copy shares the face and cache, so glyphs cached through one panel serve the others on
    // this thread.
    return kit;
}

float Lettering::width(std::string_view text, float scale) const {
    return with_cache([&](text::Text& t) { return t.width(*face, text, TEXT_SIZE, scale); });
}

text::LineMetrics Lettering::metrics() const { return face->line_metrics(TEXT_SIZE); }

float Lettering::draw(core::PixmapMut pixmap, std::string_view text, const core::Colour& colour,
                      const core::Transform& transform, float x, float baseline,
                      const std::optional<core::Rect>& clip) const {
    const text::TextStyle style{*face, colour, TEXT_SIZE};
    return with_cache(
        [&](text::Text& t) { return t.draw_clipped(pixmap, text, style, transform, x, baseline, clip); });
}

Bubble Bubble::make(std::string text, const core::Rect& anchor, Lettering lettering, float width,
                    float height, float scale) {
    // Copies the text before the next line moves it away.
    std::vector<std::string> lines{text};
    return make_lines(std::move(text), std::move(lines), anchor, std::move(lettering), width, height, scale);
}

Bubble Bubble::make_lines(std::string text, std::vector<std::string> lines, const core::Rect& anchor,
                          Lettering lettering, float width, float height, float scale) {
    float widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, lettering.width(line, scale));
    const float w = widest + 2 * PAD_X;
    const text::LineMetrics m = lettering.metrics();
    // The descent is negative, so subtracting it adds: 11 and -3 give a pitch of 14.
    const float pitch = m.ascent - m.descent;
    const float h = height_of(lines.size(), lettering);
    float y = anchor.y + anchor.h + GAP;
    // With a window 300 high, an anchor at y 280 of height 16 and h 20, y starts at 300; 320
    // exceeds 298, so the bubble flips up to 256.
    if (y + h > height - MARGIN) y = std::max(anchor.y - GAP - h, MARGIN);
    // The left margin is applied last and therefore wins: a bubble 120 wide in a window of 100 has
    // a right limit of -22 and ends up at 2.
    const float x = std::max(std::min(anchor.x + anchor.w / 2 - w / 2, width - MARGIN - w), MARGIN);
    const core::Rect rect{x, y, w, h};
    const core::Point origin{x + PAD_X, y + 3 + m.ascent};
    return Bubble(std::move(text), std::move(lines), std::move(lettering), rect, origin, pitch);
}

// Neither measures the lines nor keeps the rectangle inside the window; the caller must size it,
// for instance with height_of, because drawing does not clip the text to it.
Bubble Bubble::make_in(std::string text, std::vector<std::string> lines, const core::Rect& rect,
                       Lettering lettering) {
    const text::LineMetrics m = lettering.metrics();
    const core::Point origin{rect.x + PAD_X, rect.y + 3 + m.ascent};
    return Bubble(std::move(text), std::move(lines), std::move(lettering), rect, origin,
                  m.ascent - m.descent);
}

float Bubble::height_of(std::size_t lines, const Lettering& lettering) {
    const text::LineMetrics m = lettering.metrics();
    // The 6 is split evenly: the first baseline sits 3 plus the ascent below the top, leaving 3
    // under the last descent.
    return static_cast<float>(lines) * (m.ascent - m.descent) + 6;
}

void Bubble::draw(core::PixmapMut pixmap, const core::Transform& transform) const {
    const Theme colours = theme::CURRENT;
    const theme::Outline outline(rect_, transform);
    outline.fill(pixmap, colours.fill);
    float baseline = origin_.y;
    for (const std::string& line : lines_) {
        lettering_.draw(pixmap, line, colours.text, transform, origin_.x, baseline);
        baseline += pitch_;
    }
    // Stroked last so that neither the fill nor the text covers the border.
    outline.stroke(pixmap, colours.border);
}

Tip Tip::make(std::string text, const core::Rect& anchor, Lettering lettering, float width, float height,
              float scale) {
    return Tip(Bubble::make(std::move(text), anchor, std::move(lettering), width, height, scale));
}

}  // namespace loomwright::tooltip
