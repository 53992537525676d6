#pragma once
// The text kit every panel shares, and the tooltip's shape.
//
// tooltip::Lettering  one face on the embedded typeface (with the system's
//                     fonts for what it lacks) and one glyph cache per
//                     thread, shared by every panel, list, field and
//                     tooltip; all their text is size 11.
// tooltip::Bubble     a tooltip's text placed under (or over) its control,
//                     and its drawing.
// tooltip::Tip        the compositor's overlay over a Bubble: the editor view
//                     shows one as the compositor's top overlay.
//
// Editor thread only. The glyph cache is borrowed for the length of one
// measuring or drawing call and released before the call returns, also when
// it throws; a call that finds it already borrowed is a broken invariant.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/shared.hpp"
#include "core/compositor.hpp"
#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "text/text.hpp"

namespace loomwright {

namespace core = loomwright_core;

namespace tooltip {

// The size of all panel text, in logical units.
inline constexpr float TEXT_SIZE = 11;

// What a conflicting borrow of the glyph cache reports.
inline constexpr std::string_view CACHE_BUSY = "the glyph cache is busy";

// Clones of the thread's face and glyph cache (cheap to copy: two shared
// references).
struct Lettering {
    std::shared_ptr<const loomwright_text::Face> face;
    common::Shared<loomwright_text::Text> cache;

    // This thread's lettering: the embedded typeface (face id 0) over the
    // process's system fallback fonts and one glyph cache, made on the first
    // call and kept until the thread ends.
    static Lettering shared();

    // Runs `action` with the glyph cache borrowed exclusively and answers
    // its result; Broken (CACHE_BUSY) when the cache is borrowed already.
    template <class F>
    decltype(auto) with_cache(F&& action) const {
        const auto borrowed = cache.write();
        return std::forward<F>(action)(*borrowed);
    }

    // The logical width of `text` at size 11, measured at `scale` pixels
    // per unit (Text::width).
    float width(std::string_view text, float scale) const;
    // The face's ascent and descent (negative) at size 11.
    loomwright_text::LineMetrics metrics() const;
    // Draws `text` at size 11 in `colour` from logical x on the baseline y
    // (Text::draw_clipped); nothing outside `clip` when one is given.
    // Answers the pen's logical x after the text.
    float draw(core::PixmapMut pixmap, std::string_view text, const core::Colour& colour,
               const core::Transform& transform, float x, float baseline,
               const std::optional<core::Rect>& clip = std::nullopt) const;
};

// A tooltip: its text, where it goes and how it looks.
class Bubble {
public:
    // The margin between the text and the tooltip's edges, left and right.
    static constexpr float PAD_X = 6;
    // The space between the control and the tooltip.
    static constexpr float GAP = 4;
    // The least distance from the window's edges.
    static constexpr float MARGIN = 2;

    // A tooltip for the control whose logical rectangle is `anchor`, inside
    // a window of logical size `width` by `height`, its text measured at
    // `scale` pixels per unit:
    //   w = text width + 12, h = ascent − descent + 6 (size 11);
    //   y = anchor bottom + 4, or above the control (anchor top − 4 − h, at
    //   least 2) when it would come closer than 2 to the bottom edge;
    //   x = centred under the anchor, kept between 2 and width − 2 − w (2
    //   winning when the tooltip is wider than the window);
    //   the text starts at (x + 6, y + 3 + ascent).
    static Bubble make(std::string text, const core::Rect& anchor, Lettering lettering, float width,
                       float height, float scale);
    // A tooltip that shows `text` as `lines` (the text broken where it is
    // too wide for one), placed as make places it: w = the widest line +
    // 12, h = lines × (ascent − descent) + 6; line i starts at (x + 6,
    // y + 3 + ascent + i × (ascent − descent)). One line is make's bubble.
    static Bubble make_lines(std::string text, std::vector<std::string> lines, const core::Rect& anchor,
                             Lettering lettering, float width, float height, float scale);

    // A bubble of the given rectangle showing `text` as `lines`, line i
    // from (rect.x + 6, rect.y + 3 + ascent + i × (ascent − descent)): for
    // a panel that places its own (the preset browser's status).
    static Bubble make_in(std::string text, std::vector<std::string> lines, const core::Rect& rect,
                          Lettering lettering);
    // The height of a bubble of `lines` lines: lines × (ascent − descent) + 6.
    static float height_of(std::size_t lines, const Lettering& lettering);

    const std::string& text() const noexcept { return text_; }
    // The lines drawn, the first from origin().
    const std::vector<std::string>& lines() const noexcept { return lines_; }
    // The tooltip's logical rectangle.
    const core::Rect& rect() const noexcept { return rect_; }
    // The start of the text: x and baseline y.
    core::Point origin() const noexcept { return origin_; }

    // The outline rule (theme::Outline) with Theme::fill as background,
    // then the text in Theme::text, then the outline in Theme::border, in
    // the colours of theme::CURRENT.
    void draw(core::PixmapMut pixmap, const core::Transform& transform) const;

private:
    Bubble(std::string text, std::vector<std::string> lines, Lettering lettering, core::Rect rect,
           core::Point origin, float pitch)
        : text_(std::move(text)),
          lines_(std::move(lines)),
          lettering_(std::move(lettering)),
          rect_(rect),
          origin_(origin),
          pitch_(pitch) {}

    std::string text_;
    std::vector<std::string> lines_;
    Lettering lettering_;
    core::Rect rect_;
    core::Point origin_;
    float pitch_;  // from one line's baseline to the next
};

// The tooltip overlay: a Bubble drawn above everything else; it hides
// nothing below it (opaque keeps the overlay's default).
class Tip final : public core::Overlay {
public:
    // Bubble::make with the same arguments.
    static Tip make(std::string text, const core::Rect& anchor, Lettering lettering, float width,
                    float height, float scale);
    explicit Tip(Bubble bubble) : bubble_(std::move(bubble)) {}

    const Bubble& bubble() const noexcept { return bubble_; }
    const std::string& text() const noexcept { return bubble_.text(); }

    core::Rect rect() const override { return bubble_.rect(); }
    void draw(core::PixmapMut& pixmap, const core::Transform& transform) override {
        bubble_.draw(pixmap, transform);
    }

private:
    Bubble bubble_;
};

}  // namespace tooltip

}  // namespace loomwright
