// art-preview: renders the instrument's faceplate with its compiled-in art
// through the compositor into PNG files, for looking at the art before (and
// apart from) the assembled editor.
//
//   art-preview <output folder> [zoom ...]
//
// For every zoom (by default the editor's zoom steps) and every page of the
// effects group (with the oscillator pages in turn) it renders a whole frame
// of faceplate::LAYOUT: the faceplate, the shown page layers and every shown
// control's widget as the editor chooses it (sprite widgets over the skins,
// vector widgets for the rest), with knobs, faders and keys at assorted
// values and the version badge. The instrument's own display widgets (lamp
// keys, readouts, curve editor, morph display, live meters and scope) are
// stood in for by sketches after their descriptions, so the page reads as a
// whole; they are not those widgets.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "../support/args.hpp"
#include "../support/png_out.hpp"
#include "core/canvas.hpp"
#include "core/compositor.hpp"
#include "core/raster.hpp"
#include "core/sprite_widgets.hpp"
#include "core/widget.hpp"
#include "host-native/zoom.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "instrument/faceplate/palette.hpp"
#include "text/text.hpp"

namespace {

namespace core = loomwright_core;
namespace text = loomwright_text;
namespace fp = quorlander::faceplate;
namespace palette = quorlander::palette;
using core::Colour;
using core::Rect;
using core::Transform;

constexpr float PI = std::numbers::pi_v<float>;

constexpr tool_args::Usage USAGE("usage: art-preview <output folder> [zoom ...]\n");

// One instance, made in main before the zoom loop, serves every sketch of every frame. The
// sketches keep a reference to it, so it has to outlive the compositors that own them.
struct Lettering {
    text::Face face{text::JOST_MEDIUM, 0};
    text::Text glyphs;
};

// One drawing call of a sketch: the pixels, the transform, and the lettering.
struct Pen {
    // The transform and the lettering are held by reference, so a pen is good only within the draw
    // call that made it and must not be kept.
    core::PixmapMut pixmap;
    const Transform& t;
    Lettering& letters;

    // Takes an optional path, so what a path builder returns can be passed straight in; an absent
    // path draws nothing.
    void fill(const std::optional<core::Path>& p, const Colour& c) const {
        if (p) core::fill_path(pixmap, *p, core::Paint::solid(c), t);
    }
    void stroke(const std::optional<core::Path>& p, const Colour& c, float w) const {
        if (!p) return;
        core::Stroke s;
        s.width = w;
        core::stroke_path(pixmap, *p, core::Paint::solid(c), s, t);
    }
    void rect(const Rect& r, const Colour& c) const { core::fill_rect(pixmap, r, core::Paint::solid(c), t); }
    // The anchor is the share of the text's width that lies left of x: 0 starts the text at x, 0.5
    // centres it, 1 ends it there. Text 40 wide at x = 100 with anchor 0.5 starts at 80. The width
    // is measured at the transform's own scale so that it matches the glyphs drawn at that zoom.
    void say(std::string_view s, float size, const Colour& c, float x, float y, float anchor) const {
        const float w = letters.glyphs.width(letters.face, s, size, t.sx);
        letters.glyphs.draw(pixmap, s, text::TextStyle{letters.face, c, size}, t, x - anchor * w, y);
    }
};

core::Path polyline(const std::vector<core::Point>& pts) {
    core::PathBuilder b;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i == 0)
            b.move_to(pts[i].x, pts[i].y);
        else
            b.line_to(pts[i].x, pts[i].y);
    }
    // The result is dereferenced without a check, so the points must be enough to make a path. The
    // callers here pass two or more.
    return *b.finish();
}

void lamp(const Pen& p, const Rect& r, bool lit) {
    const float cx = r.x + 6, cy = r.y + r.h / 2;
    if (lit) {
        // The glow is six faint discs laid over each other from widest to narrowest. Only the
        // middle lies under all of them, so the light builds up inwards, to about half opacity at
        // the centre before the solid core covers it.
        const float radii[] = {5.5f, 4.9f, 4.3f, 3.7f, 3.1f, 2.5f};
        const float alphas[] = {0.03f, 0.06f, 0.09f, 0.12f, 0.15f, 0.18f};
        for (int i = 0; i < 6; ++i)
            p.fill(core::PathBuilder::circle(cx, cy, radii[i]),
                   palette::with_alpha(palette::LAMP_LIT, alphas[i]));
        p.fill(core::PathBuilder::circle(cx, cy, 1.9f), palette::LAMP_LIT);
    } else {
        p.fill(core::PathBuilder::circle(cx, cy, 1.9f), palette::LAMP_UNLIT);
    }
}

void curves(const Pen& p, const Rect& r) {
    // The plot leaves 14 free on both sides, 42 above for the text line and the A to B rule, and
    // 12 below. Values from -1 to 1 map onto its height with y growing downwards: 1 lands on the
    // top edge, 0 in the middle, -1 on the bottom edge.
    const Rect plot{r.x + 14, r.y + 42, r.w - 28, r.h - 54};
    // A width of one device pixel in layout units, 0.5 at zoom 2, which keeps the grid lines
    // equally thin at every zoom.
    const float px = 1 / p.t.sx;
    for (float v : {-1.0f, 0.0f, 1.0f}) {
        const float y = plot.y + (1 - v) / 2 * plot.h;
        p.stroke(polyline({{plot.x, y}, {plot.x + plot.w, y}}), palette::GRID, px);
    }
    std::vector<core::Point> a, b;
    // Counting to 256 inclusive makes 257 points, so u reaches both 0 and 1 and the curves span
    // the plot's full width.
    for (int k = 0; k <= 256; ++k) {
        const float u = static_cast<float>(k) / 256;
        a.push_back({plot.x + u * plot.w, plot.y + (1 - std::sin(2 * PI * u)) / 2 * plot.h});
        // A sawtooth shifted by half a cycle and scaled to 0.8: it starts at 0, climbs to nearly
        // 0.8, drops to -0.8 at u = 0.5 and returns to 0 at u = 1. The drop falls between two
        // neighbouring points, so it shows as a steep line.
        b.push_back(
            {plot.x + u * plot.w, plot.y + (1 - (2 * std::fmod(u + 0.5f, 1.0f) - 1) * 0.8f) / 2 * plot.h});
    }
    // B goes down first, thin and faint, so that A stays on top where they cross.
    p.stroke(polyline(b), palette::with_alpha(palette::CURVE_B, 0.45f), 1);
    p.stroke(polyline(a), palette::CURVE_A, 1.6f);
    p.say("OSC 1   EDIT A   3 POINTS", 8, palette::CURVE_INK, plot.x, r.y + 12, 0);
    p.stroke(polyline({{plot.x, r.y + 24}, {plot.x + plot.w, r.y + 24}}), palette::GRID, px);
    p.say("A", 7, palette::CURVE_A, plot.x - 9, r.y + 27, 0);
    p.say("B", 7, palette::CURVE_B, plot.x + plot.w + 3, r.y + 27, 0);
}

void morphs(const Pen& p, const Rect& r) {
    for (int row = 0; row < 2; ++row) {
        const float y = r.y + (0.3f + 0.4f * static_cast<float>(row)) * r.h;
        // The track starts 58 in, which leaves room for the row's name and the A, and stops 18
        // short of the right edge for the B.
        const float x0 = r.x + 58, x1 = r.x + r.w - 18, l = x1 - x0;
        p.say(row == 0 ? "OSC 1" : "OSC 2", 7.5f, row == 0 ? palette::READOUT : palette::DIM_LABEL, r.x + 8,
              y + 3, 0);
        p.say("A", 7, palette::CURVE_A, x0 - 9, y + 3, 0);
        p.say("B", 7, palette::CURVE_B, x1 + 5, y + 3, 0);
        p.stroke(polyline({{x0, y}, {x1, y}}), palette::TRACK, 1.4f);
        // The live position as a share of the track. The upright tick stays at 0.3 in both rows,
        // so the dot stands just past it in the first row and far past it in the second.
        const float live = row == 0 ? 0.35f : 0.7f;
        p.stroke(polyline({{x0, y}, {x0 + live * l, y}}), palette::with_alpha(palette::LIVE, 0.6f), 1.4f);
        p.stroke(polyline({{x0 + 0.3f * l, y - 4}, {x0 + 0.3f * l, y + 4}}), palette::CURVE_A, 1.2f);
        p.fill(core::PathBuilder::circle(x0 + live * l, y, 3.5f), palette::LIVE);
    }
}

void scope(const Pen& p, const Rect& r) {
    p.rect({r.x, r.y + r.h / 2 - 0.5f, r.w, 1}, palette::TRACK);
    std::vector<core::Point> pts;
    for (int k = 0; k <= 200; ++k) {
        const float u = static_cast<float>(k) / 200;
        // Two cycles with a weaker third harmonic. The amplitudes sum to 0.8, so the trace keeps
        // at least a tenth of the height clear above and below.
        const float v = 0.6f * std::sin(2 * PI * 2 * u) + 0.2f * std::sin(2 * PI * 6 * u);
        pts.push_back({r.x + 1 + u * (r.w - 2), r.y + r.h * (1 - v) / 2});
    }
    p.stroke(polyline(pts), palette::LIVE, 1.2f);
}

// The live meter style of the instrument: 22 segments from -60 to 0 dB.
void meter(const Pen& p, const Rect& r) {
    const int segments = 22;
    // Two columns share the width left by one gap, and 22 segments share the height left by 21
    // gaps. A meter 219 high gets segments of (219 - 21) / 22 = 9.
    const float gap = 1, cw = (r.w - gap) / 2, sh = (r.h - (segments - 1) * gap) / segments;
    const Colour back = palette::METER_BASE;
    for (int k = 0; k < 2; ++k)
        for (int s = 0; s < segments; ++s) {
            // The level at the segment's middle picks its colour. Segments 0 to 10 are low (10
            // sits at about -31.4 dB), 11 to 19 amber (19 at about -6.8 dB), and 20 and 21 hot.
            const float m = -60 + (static_cast<float>(s) + 0.5f) * 60 / segments;
            Colour zone = m <= -30 ? palette::METER_LOW : m <= -6 ? palette::AMBER : palette::METER_HOT;
            // The first column is lit up to segment 14, the second up to 12. Segments above keep
            // 18% of their zone's colour mixed into the base, so the scale can still be read where
            // the meter is dark.
            if (s >= 15 - 2 * k)
                zone = Colour{back.r + (zone.r - back.r) * 0.18f, back.g + (zone.g - back.g) * 0.18f,
                              back.b + (zone.b - back.b) * 0.18f, 1};
            p.rect({r.x + static_cast<float>(k) * (gap + cw),
                    r.y + r.h - static_cast<float>(s + 1) * sh - static_cast<float>(s) * gap, cw, sh},
                   zone);
        }
}

// A stand-in for one of the instrument's own display widgets.
class Sketch final : public core::Widget {
public:
    // Both arguments are kept by reference. The control comes from the layout's own table, not
    // from a temporary, and the lettering from main.
    Sketch(const core::Control& control, Lettering& letters) : control_(control), letters_(letters) {}

    void draw(core::PixmapMut& pixmap, const Rect& r, const Transform& t,
              const core::ControlState& state) override {
        const Pen p{pixmap, t, letters_};
        const std::string_view n = control_.name;
        // The kind picks the sketch, and the name tells apart controls of the same kind. A kind or
        // canvas name without a case draws nothing, which leaves the art beneath it as it is.
        switch (control_.kind.tag) {
            case core::KindTag::Preset:
                field_.draw(pixmap, r, t, state);
                p.say("Glass Choir", 11, palette::rgb(237, 237, 237), r.x + 8, r.y + r.h / 2 + 4, 0);
                break;
            case core::KindTag::Button: lamp(p, r, state.value >= 0.5f); break;
            case core::KindTag::Scope: scope(p, r); break;
            case core::KindTag::Meter:
                if (n == "output")
                    meter(p, r);
                else
                    p.rect({r.x, r.y, r.w, 0.3f * r.h}, palette::AMBER);
                break;
            case core::KindTag::Canvas:
                if (n == "seed" || n == "points") {
                    // The text grows with the box up to size 12, and its baseline sits 0.36 of the
                    // size below the middle so that the digits look centred. A box 20 high gives
                    // size 11 and a drop of about 4.
                    const float size = std::min(0.55f * r.h, 12.0f);
                    p.say(n == "seed" ? "00000001" : "3", size, palette::READOUT, r.x + r.w / 2,
                          r.y + r.h / 2 + 0.36f * size, 0.5f);
                } else if (n == "editor") {
                    curves(p, r);
                } else if (n == "morphs") {
                    morphs(p, r);
                }
                break;
            default: break;
        }
    }

private:
    const core::Control& control_;
    Lettering& letters_;
    core::Field field_;
};

// A value in 0..1 for control i, different from its neighbours'.
float value_of(std::size_t i) { return std::fmod(0.13f + 0.377f * static_cast<float>(i), 1.0f); }

// Makes one widget per control in the order of fp::CONTROLS, the same order in which states()
// lists its values.
std::vector<std::unique_ptr<core::Widget>> widgets(Lettering& letters) {
    core::SkinCache cache;
    std::vector<std::unique_ptr<core::Widget>> out;
    for (const core::Control& c : fp::CONTROLS) {
        // A control without a skin gets a sketch, except an action button, which goes to the
        // core's own widget choice along with the skinned controls.
        const bool own = !c.skin && c.kind.tag != core::KindTag::Action;
        if (own)
            out.push_back(std::make_unique<Sketch>(c, letters));
        else
            out.push_back(core::widget_for(c, cache));
    }
    return out;
}

std::vector<core::ControlState> states(std::uint16_t fx_page, std::uint16_t osc_page) {
    std::vector<core::ControlState> out(fp::CONTROLS.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const core::Control& c = fp::CONTROLS[i];
        core::ControlState& s = out[i];
        switch (c.kind.tag) {
            case core::KindTag::Knob:
            case core::KindTag::Fader: s.value = value_of(i); break;
            case core::KindTag::Tab:
                // A tab is current when its number equals the shown page of its group. Tabs of a
                // group other than "fx" are compared with the oscillator page.
                s.current = c.kind.number == (c.kind.text == "fx" ? fx_page : osc_page);
                break;
            case core::KindTag::Button:
            // Every third control by table position is on if it is a key, so lit and unlit keys
            // mix across the panel.
            case core::KindTag::Radio: s.value = i % 3 == 0 ? 1.0f : 0.0f; break;
            default: break;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto help = USAGE.help(argc, argv)) return *help;
    if (argc < 2) return USAGE.error();
    const std::filesystem::path folder = argv[1];
    std::vector<float> zooms;
    for (int i = 2; i < argc; ++i) zooms.push_back(std::strtof(argv[i], nullptr));
    const auto& steps = loomwright_host_native::zoom::ZOOM_STEPS;
    // Zooms on the command line replace the default steps; they are not added to them.
    if (zooms.empty()) zooms.assign(steps.begin(), steps.end());
    try {
        if (!tool_args::make_folder("art-preview", folder)) return 1;
        Lettering letters;
        for (const float zoom : zooms) {
            for (std::uint16_t page = 0; page < fp::PAGES[fp::FX].pages.size(); ++page) {
                // The effects pages drive the loop and the oscillator page wraps round. With five
                // effects pages and two oscillator pages it would run 0, 1, 0, 1, 0.
                const auto osc_page = static_cast<std::uint16_t>(page % fp::PAGES[fp::OSC].pages.size());
                // Each frame gets a new compositor and new widgets, so nothing drawn or selected
                // for one page carries over to the next.
                core::Compositor compositor = core::Compositor::with_widgets(fp::LAYOUT, widgets(letters));
                // The scale is set before the frame size is read below, since the pixmap has to
                // fit the frame at this zoom.
                compositor.set_scale(zoom);
                compositor.show_page(fp::FX, page);
                compositor.show_page(fp::OSC, osc_page);
                compositor.set_badge("v0.1.7");
                core::EmbeddedRaster faceplate(fp::FACEPLATE, palette::BACKGROUND);
                const core::FrameSize size = compositor.frame_size();
                core::Pixmap frame = *core::Pixmap::create(size.width, size.height);
                // The states take the same two page numbers as show_page above, so the tabs marked
                // as current agree with the pages drawn.
                compositor.render(frame.as_mut(), faceplate, states(page, osc_page));
                char name[64];
                // Zoom 1.5 with effects page 3, counted from 0, gives editor-1.50-fx3.png. Zooms
                // that agree to two decimals share a name, and the later frame replaces the
                // earlier. The oscillator page is left out because it follows from the effects
                // page.
                std::snprintf(name, sizeof name, "editor-%.2f-fx%u.png", static_cast<double>(zoom), page);
                // The first failed write ends the run with status 1; frames already written stay
                // in the folder.
                if (png_out::write("art-preview", frame.view(), (folder / name).string()) != 0) return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "art-preview: %s\n", e.what());
        return 1;
    }
    return 0;
}
