// text-sample: draws a line of text on the editor's typeface and a few
// shapes of the drawing layer into a PNG file, for looking at.
//
//   text-sample [--text TEXT] [--size SIZE] [--scale SCALE] --out FILE.png
//
// SIZE is in logical units (default 11), SCALE the pixel scale (default 1).
// Characters the typeface lacks come from the system's fonts or are drawn as
// the replacement box, as in the editor.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/canvas.hpp"
#include "core/widget.hpp"
#include "text/text.hpp"

#include "../support/args.hpp"
#include "../support/png_out.hpp"

namespace core = loomwright_core;
namespace text = loomwright_text;

namespace {

constexpr float WIDTH = 520;
constexpr float HEIGHT = 300;

const core::Colour BACKGROUND = core::Colour::rgba8(32, 32, 36);
const core::Colour PLATE = core::Colour::rgba8(52, 54, 60);
const core::Colour OUTLINE = core::Colour::rgba8(96, 100, 110);
const core::Colour INK = core::Colour::rgba8(230, 230, 230);
const core::Colour DIM = core::Colour::rgba8(150, 152, 160);
const core::Colour ACCENT = core::Colour::rgba8(240, 160, 60);
const core::Colour GUIDE = core::Colour::rgba8(70, 120, 200, 160);

constexpr tool_args::Usage USAGE(
    "usage: text-sample [--text TEXT] [--size SIZE] [--scale SCALE] --out FILE.png\n");

core::Path polyline(std::initializer_list<core::Point> points) {
    core::PathBuilder b;
    bool first = true;
    for (const core::Point p : points) {
        if (first)
            b.move_to(p.x, p.y);
        else
            b.line_to(p.x, p.y);
        first = false;
    }
    return *b.finish();
}

// A knob-like arc: 270 degrees clockwise from lower left.
core::Path arc(float cx, float cy, float r, float from, float to) {
    core::PathBuilder b;
    const int n = 64;
    for (int i = 0; i <= n; ++i) {
        const float a = (from + (to - from) * static_cast<float>(i) / n) * 3.14159265f / 180;
        const float x = cx + r * std::sin(a), y = cy - r * std::cos(a);
        if (i == 0)
            b.move_to(x, y);
        else
            b.line_to(x, y);
    }
    return *b.finish();
}

void draw_shapes(core::PixmapMut pixmap, const core::Transform& t, float top) {
    using core::Paint;
    // Rounded plates, from large to tiny radii.
    core::fill_rounded(pixmap, PLATE, {20, top, 90, 40}, t);
    core::fill_rounded(pixmap, ACCENT, {120, top + 10, 30, 20}, t);
    core::fill_rounded(pixmap, DIM, {160, top + 14, 10, 6}, t);
    // A one-pixel outline inset by half a pixel, as the toolkit draws it.
    const float px = 1 / t.sx;
    if (const auto field = core::rounded_rect({180 + px / 2, top + px / 2, 100 - px, 22 - px}, 3)) {
        core::fill_path(pixmap, *field, Paint::solid(PLATE), t);
        core::Stroke s;
        s.width = px;
        core::stroke_path(pixmap, *field, Paint::solid(OUTLINE), s, t);
    }
    // A chevron with round caps.
    core::Stroke chevron;
    chevron.width = 1.4f;
    chevron.cap = core::LineCap::Round;
    core::stroke_path(pixmap, polyline({{262, top + 8}, {266, top + 13}, {270, top + 8}}), Paint::solid(INK),
                      chevron, t);
    // A knob: track, value arc, body, pointer.
    const float cx = 320, cy = top + 20, r = 20;
    core::Stroke track;
    track.width = 0.12f * r;
    track.cap = core::LineCap::Round;
    core::stroke_path(pixmap, arc(cx, cy, 0.88f * r, -135, 135), Paint::solid(PLATE), track, t);
    core::stroke_path(pixmap, arc(cx, cy, 0.88f * r, -135, 40), Paint::solid(ACCENT), track, t);
    core::fill_path(pixmap, *core::PathBuilder::circle(cx, cy, 0.66f * r), Paint::solid(OUTLINE), t);
    core::Stroke pointer;
    pointer.width = 0.09f * r;
    pointer.cap = core::LineCap::Round;
    const float a = 40 * 3.14159265f / 180;
    core::stroke_path(pixmap,
                      polyline({{cx + 0.18f * r * std::sin(a), cy - 0.18f * r * std::cos(a)},
                                {cx + 0.56f * r * std::sin(a), cy - 0.56f * r * std::cos(a)}}),
                      Paint::solid(INK), pointer, t);
    // A dashed trail and a mitred zigzag.
    core::Stroke dashed;
    dashed.width = 1;
    dashed.dash = core::Dash::make({4, 3}, 0);
    core::stroke_path(pixmap, polyline({{360, top + 35}, {400, top + 5}, {440, top + 35}}), Paint::solid(DIM),
                      dashed, t);
    core::Stroke zig;
    zig.width = 3;
    core::stroke_path(pixmap, polyline({{450, top + 35}, {465, top + 5}, {480, top + 35}, {495, top + 5}}),
                      Paint::solid(ACCENT), zig, t);
}

}  // namespace

int main(int argc, char** argv) {
    std::string sample = "Quorlander: Cutoff 1.25 kHz, AV To Wa";
    float size = 11;
    float scale = 1;
    std::string out;
    if (const auto help = USAGE.help(argc, argv)) return *help;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return USAGE.error();
        if (arg == "--text")
            sample = argv[++i];
        else if (arg == "--size")
            size = std::strtof(argv[++i], nullptr);
        else if (arg == "--scale")
            scale = std::strtof(argv[++i], nullptr);
        else if (arg == "--out")
            out = argv[++i];
        else
            return USAGE.error();
    }
    if (out.empty() || !(size > 0 && size < 400) || !(scale > 0 && scale <= 8)) return USAGE.error();

    const auto w = static_cast<std::uint32_t>(std::lround(WIDTH * scale));
    const auto h = static_cast<std::uint32_t>(std::lround(HEIGHT * scale));
    std::optional<core::Pixmap> pixmap = core::Pixmap::create(w, h);
    if (!pixmap) return USAGE.error();
    pixmap->fill(BACKGROUND);
    const core::PixmapMut target = pixmap->as_mut();
    const core::Transform t = core::Transform::scale_translate(scale, 0, 0);

    const text::Face face(text::JOST_MEDIUM, 0, text::Fallback::system());
    text::Text lettering;

    // The sample with its ascent, baseline and descent marked.
    const float x = 20, baseline = 20 + size;
    const text::LineMetrics m = face.line_metrics(size);
    const float end = lettering.width(face, sample, size, scale) + x;
    for (const float y : {baseline - m.ascent, baseline, baseline - m.descent}) {
        core::fill_rect(target, {x, y, end - x, 1 / scale}, core::Paint::solid(GUIDE), t);
    }
    (void)lettering.draw(target, sample, text::TextStyle{face, INK, size}, t, x, baseline);

    // The sizes the editor uses, and a few larger ones.
    float y = baseline - m.descent + 24;
    for (const float s : {9.0f, 11.0f, 14.0f, 18.0f, 24.0f}) {
        const std::string label =
            std::to_string(static_cast<int>(s)) + ": Attack 12 ms · Release 1.8 s · Ünïcödé";
        (void)lettering.draw(target, label, text::TextStyle{face, s == 11 ? INK : DIM, s}, t, x, y);
        y += s * 1.35f;
    }

    // Text on a plate, clipped to it.
    const core::Rect plate{20, y, 150, 20};
    core::fill_rounded(target, PLATE, plate, t);
    const text::LineMetrics pm = face.line_metrics(11);
    (void)lettering.draw_clipped(target, "A long preset name that does not fit",
                                 text::TextStyle{face, INK, 11}, t, plate.x + 6,
                                 plate.y + plate.h / 2 + (pm.ascent + pm.descent) / 2, plate);
    (void)lettering.draw(target, "Half-transparent accent",
                         text::TextStyle{face, {0.94f, 0.63f, 0.24f, 0.5f}, 14}, t, 190, y + 15);

    draw_shapes(target, t, y + 34);

    return png_out::write("text-sample", pixmap->view(), out);
}
