// art-preview: composites the compiled-in faceplate art into editor-sized
// PNG files, for looking at the art before (and apart from) the editor.
//
//   art-preview <output folder> [zoom ...]
//
// For every zoom (default 0.75, 1, 1.25, 1.5 and 2) and every page of the
// effects group (with the oscillator pages in turn) it draws what the editor
// draws from the art: the faceplate, the shown page layers cut to their
// regions, and the skin frames at the controls, placed as the sprite widgets
// place them (knob pointers turned, fader caps moved, keys on and off). The
// controls that have no skin get a sketch of their widgets (lamps, readouts,
// meters, scope, curves), so the page reads as a whole; those sketches are not
// the editor's widgets.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "core/canvas.hpp"
#include "core/raster.hpp"
#include "core/widget.hpp"
#include "instrument/faceplate.hpp"
#include "text/text.hpp"

namespace {

namespace core = loomwright_core;
namespace text = loomwright_text;
namespace fp = quorlander::faceplate;
using core::Colour;
using core::Rect;
using core::Transform;

constexpr float PI = std::numbers::pi_v<float>;
const Colour BACKGROUND = Colour::rgba8(32, 32, 36);

Colour rgb(int r, int g, int b, float a = 1) {
    Colour c = Colour::rgba8(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
    c.a = a;
    return c;
}

struct Frame {
    core::Pixmap pixels;
    float zoom;
    Transform t;
    text::Face face{text::JOST_MEDIUM, 0};
    text::Text glyphs;
};

// A value in 0..1 for control i, different from its neighbours'.
float value_of(std::size_t i) { return std::fmod(0.13f + 0.377f * static_cast<float>(i), 1.0f); }

void place(Frame& f, core::EmbeddedRaster& frame, float x, float y, const Transform& extra = Transform{}) {
    const core::PixmapRef px = frame.faceplate(f.zoom);
    const Transform m = f.t * extra * Transform::translate(x, y) * Transform::scale(1 / f.zoom, 1 / f.zoom);
    core::draw_pixmap(f.pixels.as_mut(), 0, 0, px, core::PixmapPaint{1, core::BlendMode::SourceOver,
                                                                     core::FilterQuality::Bilinear}, m);
}

void fill(Frame& f, const std::optional<core::Path>& p, const Colour& c) {
    if (p) core::fill_path(f.pixels.as_mut(), *p, core::Paint::solid(c), f.t);
}

void stroke(Frame& f, const std::optional<core::Path>& p, const Colour& c, float w) {
    if (!p) return;
    core::Stroke s;
    s.width = w;
    core::stroke_path(f.pixels.as_mut(), *p, core::Paint::solid(c), s, f.t);
}

void say(Frame& f, std::string_view s, float size, const Colour& c, float x, float y, float anchor) {
    const float w = f.glyphs.width(f.face, s, size, f.zoom);
    f.glyphs.draw(f.pixels.as_mut(), s, text::TextStyle{f.face, c, size}, f.t, x - anchor * w, y);
}

void lamp(Frame& f, const Rect& r, bool lit) {
    const float cx = r.x + 6, cy = r.y + r.h / 2;
    if (lit) {
        const float radii[] = {5.5f, 4.9f, 4.3f, 3.7f, 3.1f, 2.5f};
        const float alphas[] = {0.03f, 0.06f, 0.09f, 0.12f, 0.15f, 0.18f};
        for (int i = 0; i < 6; ++i) fill(f, core::PathBuilder::circle(cx, cy, radii[i]), rgb(127, 224, 176, alphas[i]));
        fill(f, core::PathBuilder::circle(cx, cy, 1.9f), rgb(127, 224, 176));
    } else {
        fill(f, core::PathBuilder::circle(cx, cy, 1.9f), rgb(29, 28, 26));
    }
}

core::Path polyline(const std::vector<core::Point>& pts) {
    core::PathBuilder b;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i == 0) b.move_to(pts[i].x, pts[i].y);
        else b.line_to(pts[i].x, pts[i].y);
    }
    return *b.finish();
}

// Sketches of the widgets that draw without skins.
void sketch(Frame& f, const core::Control& c, std::size_t i) {
    const Rect& r = c.rect;
    const std::string_view n = c.name;
    switch (c.kind.tag) {
        case core::KindTag::Preset: {
            const float p = 1 / f.zoom;
            const Rect plate{r.x + 0.5f * p, r.y + 0.5f * p, r.w - p, r.h - p};
            fill(f, core::rounded_rect(plate, 3), rgb(24, 24, 27));
            stroke(f, core::rounded_rect(plate, 3), rgb(220, 220, 220, 90 / 255.0f), p);
            say(f, "Glass Choir", 11, rgb(237, 237, 237), r.x + 8, r.y + r.h / 2 + 4, 0);
            const float g = std::min(r.h, 16.0f), hx = r.x + r.w - g / 2, k = std::max(0.18f * g, 2.0f);
            stroke(f, polyline({{hx - k, r.y + r.h / 2 - k / 2}, {hx, r.y + r.h / 2 + k / 2}, {hx + k, r.y + r.h / 2 - k / 2}}),
                   rgb(237, 237, 237), 1.4f);
            break;
        }
        case core::KindTag::Button: lamp(f, r, i % 3 == 0); break;
        case core::KindTag::Canvas:
            if (n == "seed" || n == "points") {
                const float size = std::min(0.55f * r.h, 12.0f);
                say(f, n == "seed" ? "00000001" : "3", size, rgb(216, 242, 228), r.x + r.w / 2,
                    r.y + r.h / 2 + 0.36f * size, 0.5f);
            } else if (n == "editor") {
                const Rect plot{r.x + 14, r.y + 42, r.w - 28, r.h - 54};
                const float p = 1 / f.zoom;
                for (float v : {-1.0f, 0.0f, 1.0f}) {
                    const float y = plot.y + (1 - v) / 2 * plot.h;
                    stroke(f, polyline({{plot.x, y}, {plot.x + plot.w, y}}), rgb(42, 48, 56), p);
                }
                std::vector<core::Point> a, b;
                for (int k = 0; k <= 256; ++k) {
                    const float u = static_cast<float>(k) / 256;
                    a.push_back({plot.x + u * plot.w, plot.y + (1 - std::sin(2 * PI * u)) / 2 * plot.h});
                    b.push_back({plot.x + u * plot.w, plot.y + (1 - (2 * std::fmod(u + 0.5f, 1.0f) - 1) * 0.8f) / 2 * plot.h});
                }
                stroke(f, polyline(b), rgb(183, 166, 224, 0.45f), 1);
                stroke(f, polyline(a), rgb(232, 220, 192), 1.6f);
                say(f, "OSC 1   EDIT A   3 POINTS", 8, rgb(201, 206, 214), plot.x, r.y + 12, 0);
                stroke(f, polyline({{plot.x, r.y + 24}, {plot.x + plot.w, r.y + 24}}), rgb(42, 48, 56), p);
                say(f, "A", 7, rgb(232, 220, 192), plot.x - 9, r.y + 27, 0);
                say(f, "B", 7, rgb(183, 166, 224), plot.x + plot.w + 3, r.y + 27, 0);
            } else if (n == "morphs") {
                for (int row = 0; row < 2; ++row) {
                    const float y = r.y + (0.3f + 0.4f * static_cast<float>(row)) * r.h;
                    const float x0 = r.x + 58, x1 = r.x + r.w - 18, l = x1 - x0;
                    say(f, row == 0 ? "OSC 1" : "OSC 2", 7.5f, row == 0 ? rgb(216, 242, 228) : rgb(154, 146, 132),
                        r.x + 8, y + 3, 0);
                    say(f, "A", 7, rgb(232, 220, 192), x0 - 9, y + 3, 0);
                    say(f, "B", 7, rgb(183, 166, 224), x1 + 5, y + 3, 0);
                    stroke(f, polyline({{x0, y}, {x1, y}}), rgb(58, 64, 62), 1.4f);
                    const float live = row == 0 ? 0.35f : 0.7f;
                    stroke(f, polyline({{x0, y}, {x0 + live * l, y}}), rgb(111, 224, 196, 0.6f), 1.4f);
                    stroke(f, polyline({{x0 + 0.3f * l, y - 4}, {x0 + 0.3f * l, y + 4}}), rgb(232, 220, 192), 1.2f);
                    fill(f, core::PathBuilder::circle(x0 + live * l, y, 3.5f), rgb(111, 224, 196));
                }
            }
            break;
        case core::KindTag::Scope: {
            core::fill_rect(f.pixels.as_mut(), {r.x, r.y + r.h / 2 - 0.5f, r.w, 1}, core::Paint::solid(rgb(58, 64, 62)), f.t);
            std::vector<core::Point> pts;
            for (int k = 0; k <= 200; ++k) {
                const float u = static_cast<float>(k) / 200;
                const float v = 0.6f * std::sin(2 * PI * 2 * u) + 0.2f * std::sin(2 * PI * 6 * u);
                pts.push_back({r.x + 1 + u * (r.w - 2), r.y + r.h * (1 - v) / 2});
            }
            stroke(f, polyline(pts), rgb(111, 224, 196), 1.2f);
            break;
        }
        case core::KindTag::Meter: {
            if (n != "output") {
                core::fill_rect(f.pixels.as_mut(), {r.x, r.y, r.w, 0.3f * r.h}, core::Paint::solid(rgb(232, 162, 60)), f.t);
                break;
            }
            const int segments = 22;
            const float gap = 1, cw = (r.w - gap) / 2, sh = (r.h - (segments - 1) * gap) / segments;
            for (int k = 0; k < 2; ++k)
                for (int s = 0; s < segments; ++s) {
                    const float m = -60 + (static_cast<float>(s) + 0.5f) * 60 / segments;
                    Colour zone = m <= -30 ? rgb(106, 72, 28) : m <= -6 ? rgb(232, 162, 60) : rgb(255, 106, 58);
                    const bool lit = s < 15 - k * 2;
                    if (!lit) zone = Colour{20 / 255.f + (zone.r - 20 / 255.f) * 0.18f, 18 / 255.f + (zone.g - 18 / 255.f) * 0.18f,
                                            19 / 255.f + (zone.b - 19 / 255.f) * 0.18f, 1};
                    core::fill_rect(f.pixels.as_mut(),
                                    {r.x + static_cast<float>(k) * (gap + cw),
                                     r.y + r.h - static_cast<float>(s + 1) * sh - static_cast<float>(s) * gap, cw, sh},
                                    core::Paint::solid(zone), f.t);
                }
            break;
        }
        default: break;
    }
}

void render(Frame& f, std::uint16_t fx_page, std::uint16_t osc_page) {
    core::EmbeddedRaster face(fp::FACEPLATE, BACKGROUND);
    core::copy_pixels(f.pixels.as_mut(), 0, 0, face.faceplate(f.zoom));
    const std::uint16_t shown[2] = {fx_page, osc_page};
    for (std::uint16_t g = 0; g < fp::PAGES.size(); ++g) {
        core::EmbeddedRaster layer(fp::PAGES[g].pages[shown[g]], BACKGROUND);
        const core::PixmapRef page = layer.faceplate(f.zoom);
        const core::PixelRect r = fp::PAGES[g].region.to_physical(f.zoom);
        const core::PixelRect clip{r.x, r.y, std::min<std::int32_t>(r.w, static_cast<std::int32_t>(page.width) - r.x),
                                   std::min<std::int32_t>(r.h, static_cast<std::int32_t>(page.height) - r.y)};
        core::copy_pixels(f.pixels.as_mut(), clip.x, clip.y, page.region(clip));
    }
    core::SkinCache cache;
    for (std::size_t i = 0; i < fp::CONTROLS.size(); ++i) {
        const core::Control& c = fp::CONTROLS[i];
        if (c.shown_on && shown[c.shown_on->group] != c.shown_on->page) continue;
        const Rect& r = c.rect;
        if (!c.skin) {
            sketch(f, c, i);
            continue;
        }
        auto skin = cache.get(*c.skin);
        auto frames = *skin.borrow_mut();
        const float v = value_of(i);
        switch (c.kind.tag) {
            case core::KindTag::Knob:
                // The body (frame 1) as it is, the pointer (frame 0) turned.
                place(f, frames->frames[1], r.x, r.y);
                place(f, frames->frames[0], r.x, r.y,
                      Transform::rotate_about((v - 0.5f) * 270, r.x + r.w / 2, r.y + r.h / 2));
                break;
            case core::KindTag::Fader: {
                const float cap = core::FaderGeometry::for_rect(r).cap_height;
                const float yt = r.y + (1 - v) * std::max(r.h - cap, 1.0f);
                place(f, frames->frames[0], r.x, r.y);
                const core::PixmapRef fill_px = frames->frames[1].faceplate(f.zoom);
                core::Pattern pattern{fill_px, Transform::translate(r.x, r.y) * Transform::scale(1 / f.zoom, 1 / f.zoom),
                                      core::FilterQuality::Bilinear};
                core::fill_rect(f.pixels.as_mut(), {r.x, yt + cap / 2, r.w, r.y + r.h - (yt + cap / 2)},
                                core::Paint::image(pattern), f.t);
                place(f, frames->frames[2], r.x, yt);
                break;
            }
            case core::KindTag::Tab: {
                const bool current = shown[c.kind.text == "fx" ? 0 : 1] == c.kind.number;
                place(f, frames->frames[current ? 1 : 0], r.x, r.y);
                break;
            }
            default: place(f, frames->frames[i % 2 == 0 ? 1 : 0], r.x, r.y); break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: art-preview <output folder> [zoom ...]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    std::vector<float> zooms;
    for (int i = 2; i < argc; ++i) zooms.push_back(std::strtof(argv[i], nullptr));
    if (zooms.empty()) zooms = {0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
    for (const float z : zooms) {
        for (std::uint16_t page = 0; page < fp::PAGES[0].pages.size(); ++page) {
            const auto w = static_cast<std::uint32_t>(std::lround(fp::WIDTH * z));
            const auto h = static_cast<std::uint32_t>(std::lround(fp::HEIGHT * z));
            Frame f{*core::Pixmap::create(w, h), z, Transform::scale(z, z), text::Face{text::JOST_MEDIUM, 0}, text::Text{}};
            render(f, page, static_cast<std::uint16_t>(page % fp::PAGES[1].pages.size()));
            auto png = core::encode_png(f.pixels.view());
            if (!png) return 1;
            char name[64];
            std::snprintf(name, sizeof name, "editor-%.2f-fx%u.png", static_cast<double>(z), page);
            std::ofstream out(folder / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        }
    }
    return 0;
}
