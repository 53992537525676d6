#pragma once
// The instrument's text kit: the embedded typeface and one glyph cache per
// thread, shared by every instrument widget on that thread (the readouts,
// the morph display's labels, the curve editor's status line), with
// horizontal anchoring. The editor shell's panels letter with their own kit
// (toolkit/tooltip.hpp).
//
// Editor thread only. The cache admits one user at a time: a draw from
// inside a draw is a broken invariant (common::Broken).
#include <memory>
#include <string_view>

#include "common/shared.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "text/text.hpp"

namespace quorlander::lettering {

namespace core = loomwright_core;

inline constexpr std::string_view BUSY = "the instrument's glyph cache is busy";

struct Lettering {
    std::shared_ptr<const loomwright_text::Face> face;
    common::Shared<loomwright_text::Text> text;

    // This thread's lettering (face id 0 on the embedded font, over the
    // process's system fallback fonts), made on first use; copies share the
    // face and the cache. Broken while the thread is being torn down.
    static Lettering shared();

    // The advance of `s` at `size` logical units, measured at `scale` pixels per unit.
    float width(std::string_view s, float size, float scale) const;

    // Draws `s` in the colour at `size` with its baseline at y, starting at
    // x - anchor * width: anchor 0 puts the left end at x, 0.5 centres the
    // text on x, 1 puts its right end there. The width is measured at the
    // transform's horizontal scale, the one the glyphs are drawn at.
    void draw(core::PixmapMut pixmap, std::string_view s, const core::Colour& colour,
              const core::Transform& transform, float x, float y, float anchor, float size) const;
};

}  // namespace quorlander::lettering
