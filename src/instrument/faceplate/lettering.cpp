/*
 * Measures and draws text with a kit built once per thread; draw() calls width() first to turn the
 * anchor into a left edge.
 */
#include "instrument/faceplate/lettering.hpp"

#include <string>

#include "common/error.hpp"
#include "text/font_data.hpp"

namespace quorlander::lettering {

namespace text = loomwright_text;

namespace {

// Raised when this thread's lettering is destroyed; a plain flag outlives it.
thread_local bool torn_down = false;

struct Slot {
    Lettering kit{std::make_shared<const text::Face>(text::JOST_MEDIUM, 0, text::Fallback::system()),
                  common::Shared<text::Text>::make_named(std::string(BUSY))};
    ~Slot() { torn_down = true; }
};

}  // namespace

Lettering Lettering::shared() {
    // Tested before the slot is touched, because copying from an already destroyed thread_local is
    // undefined.
    if (torn_down) throw common::Broken("the instrument's lettering is asked for while its thread ends");
    thread_local Slot slot;
    return slot.kit;
}

float Lettering::width(std::string_view s, float size, float scale) const {
    return text.write()->width(*face, s, size, scale);
}

void Lettering::draw(core::PixmapMut pixmap, std::string_view s, const core::Colour& colour,
                     const core::Transform& transform, float x, float y, float anchor, float size) const {
    // A separate statement, so width() has finished with the cache before the draw takes it.
    const float w = width(s, size, transform.sx);
    // With x 100, w 40 and anchor 0.5 the text starts at 80.
    text.write()->draw(pixmap, s, text::TextStyle{*face, colour, size}, transform, x - anchor * w, y);
}

}  // namespace quorlander::lettering
