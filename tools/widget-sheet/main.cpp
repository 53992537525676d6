// widget-sheet: draws every kind of control widget (vector widgets, the
// level meter and scope, sprite widgets over synthetic skins) in its idle,
// hovered, pressed and dimmed states on one sheet, into a PNG file, for
// looking at.
//
//   widget-sheet [--zoom ZOOM] --out FILE.png
//
// ZOOM is the pixel scale (default 1). A dimmed control is blended over its
// background the way the editor's frame does it, unless its widget draws
// its own inactive look.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "core/canvas.hpp"
#include "core/meter.hpp"
#include "core/raster.hpp"
#include "core/sprite_widgets.hpp"
#include "core/telemetry.hpp"
#include "core/vector_widgets.hpp"
#include "core/widget.hpp"
#include "text/text.hpp"

#include "../support/args.hpp"
#include "../support/png_out.hpp"

namespace core = loomwright_core;
namespace text = loomwright_text;

namespace {

const core::Colour BACKGROUND = core::Colour::rgba8(32, 32, 36);
const core::Colour CELL = core::Colour::rgba8(40, 41, 46);
const core::Colour INK = core::Colour::rgba8(230, 230, 230);
const core::Colour DIM_INK = core::Colour::rgba8(150, 152, 160);

constexpr tool_args::Usage USAGE("usage: widget-sheet [--zoom ZOOM] --out FILE.png\n");

// ---------------------------------------------------------------------------
// Synthetic skins: each frame drawn at the three variant scales and encoded
// as PNG, the way the instrument's art is embedded.

using FrameArt = std::function<void(core::PixmapMut, const core::Transform&)>;

// Width and height are in logical units, and the art draws in those same units. Whatever scale is
// wanted arrives only through the transform handed to it, so one function serves all three
// variants.
struct Frame {
    float width, height;
    FrameArt art;
};

// Owns the bytes and records a Skin points into; never moved.
class SyntheticSkin {
public:
    // The count of three is repeated in the constructor's reserve, its array type and its loop
    // bound, so a scale added here has to be added there too.
    static constexpr float SCALES[] = {1.0f, 1.5f, 2.0f};

    SyntheticSkin(std::string_view name, std::vector<Frame> frames, float sweep, float period) {
        // Full capacity is reserved up front so that no push_back reallocates. The arrays in
        // variants_ lie inside the vector's own storage, and a Raster recorded from
        // variants_.back() would be left pointing at the old storage if it grew.
        pngs_.reserve(frames.size() * 3);
        variants_.reserve(frames.size());
        rasters_.reserve(frames.size());
        for (const Frame& f : frames) {
            std::array<core::ScaledPng, 3> v{};
            for (std::size_t i = 0; i < 3; ++i) {
                const float s = SCALES[i];
                // The pixel size is rounded and kept to at least 1. A 44 by 17 frame at scale 1.5
                // gives 66 by 25.5, so 66 by 26 pixels, while the art is still drawn at exactly
                // 1.5. The 1L matches the long that lround returns, which std::max needs.
                core::Pixmap p = *core::Pixmap::create(
                    static_cast<std::uint32_t>(std::max(std::lround(f.width * s), 1L)),
                    static_cast<std::uint32_t>(std::max(std::lround(f.height * s), 1L)));
                f.art(p.as_mut(), core::Transform::scale(s, s));
                // The bytes must be in pngs_ before the next line records them, because the record
                // refers to the stored copy and not to a temporary.
                pngs_.push_back(*core::encode_png(p.view()));
                v[i] = core::ScaledPng{s, pngs_.back()};
            }
            variants_.push_back(v);
            // The size stays logical and is the same for all three variants. Position in the
            // frames list becomes position in rasters_, so the order in which a builder lists its
            // frames matters.
            rasters_.push_back(core::Raster{0, variants_.back(), f.width, f.height});
        }
        // Built last, when rasters_ has its final contents.
        skin_ = core::Skin{name, rasters_, sweep, period};
    }
    // A copy's skin_ would still refer to the vectors of the original. Declaring these also
    // suppresses the implicit moves, which is why the builders below hand out a unique_ptr.
    SyntheticSkin(const SyntheticSkin&) = delete;
    SyntheticSkin& operator=(const SyntheticSkin&) = delete;

    const core::Skin& skin() const noexcept { return skin_; }

private:
    std::vector<std::vector<std::uint8_t>> pngs_;
    std::vector<std::array<core::ScaledPng, 3>> variants_;
    std::vector<core::Raster> rasters_;
    core::Skin skin_;
};

core::Stroke stroke_of(float width, core::LineCap cap = core::LineCap::Butt) {
    core::Stroke s;
    s.width = width;
    s.cap = cap;
    return s;
}

void disc(core::PixmapMut p, const core::Transform& t, float cx, float cy, float r, const core::Colour& c) {
    // If the builder gives no path for these values, nothing is drawn; ring and line treat a
    // missing path the same way.
    if (auto path = core::PathBuilder::circle(cx, cy, r)) core::fill_path(p, *path, core::Paint::solid(c), t);
}

void ring(core::PixmapMut p, const core::Transform& t, float cx, float cy, float r, float w,
          const core::Colour& c) {
    if (auto path = core::PathBuilder::circle(cx, cy, r)) {
        core::stroke_path(p, *path, core::Paint::solid(c), stroke_of(w), t);
    }
}

// Round caps reach half the width past both end points, so a line of width 2.4 from y 4.5 to y 11
// covers 3.3 to 12.2.
void line(core::PixmapMut p, const core::Transform& t, core::Point a, core::Point b, float w,
          const core::Colour& c, core::LineCap cap = core::LineCap::Round) {
    core::PathBuilder path;
    path.move_to(a.x, a.y);
    path.line_to(b.x, b.y);
    if (auto done = path.finish()) core::stroke_path(p, *done, core::Paint::solid(c), stroke_of(w, cap), t);
}

// A 32-unit knob: frame 0 the pointer layer, frame 1 the body (period 360).
std::unique_ptr<SyntheticSkin> knob_skin() {
    // The pointer stands upright on x 16, the middle of the frame. Its caps end at y 3.3, just
    // inside the 13.5 radius disc of the body, whose top is at y 2.5.
    const Frame pointer{32, 32, [](core::PixmapMut p, const core::Transform& t) {
                            line(p, t, {16, 4.5f}, {16, 11}, 2.4f, core::Colour::rgba8(250, 250, 250));
                        }};
    // Painted from the outside in, since each smaller disc covers the middle of the one before.
    // The ring covers radii 12.1 to 12.9, within the band left visible between 11.5 and 13.5.
    const Frame body{32, 32, [](core::PixmapMut p, const core::Transform& t) {
                         disc(p, t, 16, 16, 15, core::Colour::rgba8(18, 18, 20));
                         disc(p, t, 16, 16, 13.5f, core::Colour::rgba8(88, 90, 98));
                         disc(p, t, 16, 16, 11.5f, core::Colour::rgba8(58, 60, 66));
                         ring(p, t, 16, 16, 12.5f, 0.8f, core::Colour::rgba8(120, 122, 132));
                     }};
    return std::make_unique<SyntheticSkin>("knob_32", std::vector<Frame>{pointer, body}, 270, 360);
}

// An 18 by 62 fader: track, fill, cap, and with `inactive` a greyed cap.
std::unique_ptr<SyntheticSkin> fader_skin(bool inactive) {
    // The cap height is taken from FaderGeometry for the same 18 by 62 rectangle the sheet gives
    // the sprite fader, so the cap art follows that geometry and not a number kept here.
    const float cap_h = core::FaderGeometry::for_rect({0, 0, 18, 62}).cap_height;
    // The colour is captured by value because the art is stored in the Frame and runs after this
    // lambda has returned.
    auto slot = [](core::Colour c) {
        return Frame{18, 62, [c](core::PixmapMut p, const core::Transform& t) {
                         core::fill_rounded(p, c, {7, 4, 4, 54}, t);
                     }};
    };
    // The track slot spans x 6.5 to 11.5 and y 3.5 to 58.5. The fill frame spans 7 to 11 and 4 to
    // 58, which leaves half a unit of track showing around it.
    Frame track{18, 62, [](core::PixmapMut p, const core::Transform& t) {
                    core::fill_rounded(p, core::Colour::rgba8(12, 12, 14), {6.5f, 3.5f, 5, 55}, t);
                    // Eleven tick pairs, from y 5.4 to 5.4 + 10 * 5.12 = 56.6. They cover x 1 to
                    // 4.5 and 13.5 to 17, two units clear of the slot on either side.
                    for (int i = 0; i <= 10; ++i) {
                        const float y = 5.4f + static_cast<float>(i) * 5.12f;
                        core::fill_rect(p, {1, y, 3.5f, 0.6f},
                                        core::Paint::solid(core::Colour::rgba8(110, 110, 118)), t);
                        core::fill_rect(p, {13.5f, y, 3.5f, 0.6f},
                                        core::Paint::solid(core::Colour::rgba8(110, 110, 118)), t);
                    }
                }};
    // Unlike the track and the fill, this frame is only cap_h high, not 62. The face is inset by
    // 0.8 on every side, hence 18 - 1.6 = 16.4 wide, and the mark is centred on half the height.
    auto cap = [cap_h](core::Colour face, core::Colour mark) {
        return Frame{18, cap_h, [=](core::PixmapMut p, const core::Transform& t) {
                         core::fill_rounded(p, core::Colour::rgba8(16, 16, 18), {0, 0, 18, cap_h}, t);
                         core::fill_rounded(p, face, {0.8f, 0.8f, 16.4f, cap_h - 1.6f}, t);
                         core::fill_rect(p, {2, cap_h / 2 - 0.6f, 14, 1.2f}, core::Paint::solid(mark), t);
                     }};
    };
    std::vector<Frame> frames{track, slot(core::Colour::rgba8(255, 154, 46)),
                              cap(core::Colour::rgba8(176, 178, 186), core::Colour::rgba8(30, 30, 34))};
    // Appended last so that the first three frames keep the same positions in both skins.
    if (inactive) frames.push_back(cap(core::Colour::rgba8(84, 84, 90), core::Colour::rgba8(50, 50, 56)));
    return std::make_unique<SyntheticSkin>(inactive ? "fader_18x62_4" : "fader_18x62", std::move(frames), 270,
                                           0);
}

// A 44 by 17 key: off and lit.
std::unique_ptr<SyntheticSkin> key_skin() {
    // The edge is filled over the whole frame first; the face then covers all but a one-unit rim.
    auto key = [](core::Colour face, core::Colour edge) {
        return Frame{44, 17, [=](core::PixmapMut p, const core::Transform& t) {
                         core::fill_rounded(p, edge, {0, 0, 44, 17}, t);
                         core::fill_rounded(p, face, {1, 1, 42, 15}, t);
                     }};
    };
    return std::make_unique<SyntheticSkin>(
        "key_44x17",
        std::vector<Frame>{key(core::Colour::rgba8(52, 53, 60), core::Colour::rgba8(20, 20, 22)),
                           key(core::Colour::rgba8(255, 154, 46), core::Colour::rgba8(120, 64, 10))},
        270, 0);
}

// A 60 by 18 tab: not current off and on, current off and on.
std::unique_ptr<SyntheticSkin> tab_skin() {
    auto tab = [](core::Colour plate, core::Colour lamp) {
        return Frame{60, 18, [=](core::PixmapMut p, const core::Transform& t) {
                         core::fill_rounded(p, core::Colour::rgba8(14, 14, 16), {0, 0, 60, 18}, t);
                         core::fill_rounded(p, plate, {1, 1, 58, 16}, t);
                         disc(p, t, 50, 9, 2.8f, lamp);
                     }};
    };
    const core::Colour off = core::Colour::rgba8(70, 70, 76), on = core::Colour::rgba8(255, 154, 46);
    const core::Colour plain = core::Colour::rgba8(30, 30, 34), shown = core::Colour::rgba8(70, 72, 80);
    // The lamp varies fastest and the plate slowest, so the position is 2 * current + on: a
    // current, lit tab is frame 3.
    return std::make_unique<SyntheticSkin>(
        "tab_60x18", std::vector<Frame>{tab(plain, off), tab(plain, on), tab(shown, off), tab(shown, on)},
        270, 0);
}

// ---------------------------------------------------------------------------
// The sheet.

struct Entry {
    std::string label;
    // One widget draws all four cells of its row, so the states differ only in the ControlState
    // passed to it.
    std::unique_ptr<core::Widget> widget;
    core::Size size;           // the control's logical size
    // The hovered, pressed and dimmed flags set here have no effect, because Sheet::draw
    // overwrites them for each cell.
    core::ControlState state;  // value, origin, steps, current
    // Faceplate art under the control (an action button's face), and text
    // that the control's users draw on it (a field's label).
    std::function<void(core::PixmapMut, const core::Transform&, const core::Rect&)> under{};
    std::string caption{};
};

// Lays out rows of four cells in logical units and leaves the zoom to the transform. The size from
// size_for and the positions in draw both rest on HEAD_H and row_height; if one side changes
// alone, rows run off the pixmap or leave a gap.
class Sheet {
public:
    static constexpr float LABEL_W = 112;
    static constexpr float CELL_W = 96;
    static constexpr float HEAD_H = 22;
    static constexpr float MARGIN = 10;
    // Indexed by the cell number in draw, where 1, 2 and 3 also select the hovered, pressed and
    // dimmed flags. Reordering the names means changing those tests.
    static constexpr const char* STATES[] = {"idle", "hovered", "pressed", "dimmed"};

    Sheet(float zoom, const text::Face& face) : zoom_(zoom), face_(face) {}

    // Eight units of space above and below the control, with a floor of 46 that applies up to a
    // height of 30: an 80-unit fader gets 96, an 18-unit button gets 46.
    static float row_height(const Entry& e) { return std::max(e.size.h + 16, 46.0f); }
    static float half_width() { return LABEL_W + 4 * CELL_W; }

    // Two halves of 112 + 4 * 96 = 496 units, a margin on both sides and one between them make 10
    // + 496 + 10 + 496 + 10 = 1022. The height follows the taller column.
    static core::Size size_for(const std::vector<Entry>& left, const std::vector<Entry>& right) {
        auto column = [](const std::vector<Entry>& es) {
            float h = HEAD_H;
            for (const Entry& e : es) h += row_height(e);
            return h;
        };
        return core::Size{2 * MARGIN + 2 * half_width() + MARGIN,
                          2 * MARGIN + std::max(column(left), column(right))};
    }

    void draw(core::PixmapMut target, float x0, std::vector<Entry>& entries) {
        const core::Transform t = core::Transform::scale(zoom_, zoom_);
        float y = MARGIN;
        for (int c = 0; c < 4; ++c) {
            label(target, STATES[c], x0 + LABEL_W + CELL_W * static_cast<float>(c) + 6, y + 14, DIM_INK, 11);
        }
        y += HEAD_H;
        for (Entry& e : entries) {
            const float h = row_height(e);
            // Labels are drawn before the cells of their row, and unclipped, so one wider than
            // LABEL_W would have its end covered by the first cell.
            label(target, e.label, x0, y + h / 2 + 4, INK, 11);
            for (int c = 0; c < 4; ++c) {
                const float cx = x0 + LABEL_W + CELL_W * static_cast<float>(c);
                core::fill_rounded(target, CELL, {cx + 2, y + 2, CELL_W - 4, h - 4}, t);
                // Centres the control in its cell: a 40-unit knob has (96 - 40) / 2 = 28 units
                // free on the left and on the right.
                const core::Rect rect{cx + (CELL_W - e.size.w) / 2, y + (h - e.size.h) / 2, e.size.w,
                                      e.size.h};
                // Works on a copy so that the entry's own state survives for the next cell. At
                // most one flag is set, and the idle cell has none.
                core::ControlState s = e.state;
                s.hovered = c == 1;
                s.pressed = c == 2;
                s.dimmed = c == 3;
                // Must come before draw_control, which saves the pixels under a dimmed control.
                // With the art already there, the control is blended over its face and not over
                // the bare cell.
                if (e.under) e.under(target, t, rect);
                draw_control(target, t, e, rect, s);
            }
            y += h;
        }
    }

private:
    // As the editor's frame draws a control: a dimmed control whose widget
    // does not draw its own inactive look is blended over what lay under it.
    void draw_control(core::PixmapMut target, const core::Transform& t, Entry& e, const core::Rect& rect,
                      const core::ControlState& s) {
        // Uses the same zoom as the transform, so that the saved pixels line up with what the
        // widget paints. The row pointers below are not clipped: the rectangle has to lie wholly
        // inside the target.
        const core::PixelRect area = rect.to_physical(zoom_);
        const bool blend = s.dimmed && !e.widget->draws_dimmed();
        std::vector<std::uint32_t> before;
        if (blend) {
            for (std::int32_t y = 0; y < area.h; ++y) {
                const std::uint32_t* row = target.row(static_cast<std::uint32_t>(area.y + y)) + area.x;
                // Rows are packed one after another, area.w pixels each, without the target's
                // stride.
                before.insert(before.end(), row, row + area.w);
            }
        }
        e.widget->draw(target, rect, t, s);
        // Drawn before the blend, so a dimmed field's caption fades along with the field.
        if (!e.caption.empty()) caption(target, e.caption, rect);
        if (blend) {
            std::size_t i = 0;
            for (std::int32_t y = 0; y < area.h; ++y) {
                std::uint32_t* row = target.row(static_cast<std::uint32_t>(area.y + y)) + area.x;
                // The index i runs on across rows, matching the packed order of the saved pixels.
                // Only pixels inside area are blended; anything a widget paints outside its
                // rectangle stays as drawn.
                for (std::int32_t x = 0; x < area.w; ++x, ++i) row[x] = core::dim_pixel(row[x], before[i]);
            }
        }
    }

    // Text on a control, as a field's users draw it.
    void caption(core::PixmapMut target, std::string_view s, const core::Rect& rect) {
        // The baseline sits half of ascent plus descent below the middle of the control. With
        // descent counted as negative, an ascent of 9 and a descent of -3 put it 3 units below, so
        // the text reaches 6 units to either side of the middle.
        const text::LineMetrics m = face_.line_metrics(11);
        (void)text_.draw_clipped(target, s, text::TextStyle{face_, INK, 11},
                                 core::Transform::scale(zoom_, zoom_), rect.x + 6,
                                 rect.y + rect.h / 2 + (m.ascent + m.descent) / 2, rect);
    }

    // The position and size are logical units, and y is the baseline, not the top of the text.
    void label(core::PixmapMut target, std::string_view s, float x, float baseline, const core::Colour& c,
               float size) {
        (void)text_.draw(target, s, text::TextStyle{face_, c, size}, core::Transform::scale(zoom_, zoom_), x,
                         baseline);
    }

    float zoom_;
    // Held by reference, so the face must outlive the sheet.
    const text::Face& face_;
    text::Text text_;
};

// Steps come before origin here, so a bipolar knob is state(0.3f, 0, 0.5f), with the 0 standing
// for no steps. On an even division of 0 to 1, a value of 0.75 with 5 steps is the fourth stop.
core::ControlState state(float value, std::uint16_t steps = 0, float origin = 0, bool current = false) {
    core::ControlState s;
    s.value = value;
    s.steps = steps;
    s.origin = origin;
    s.current = current;
    return s;
}

// A scope window: 4096 samples of a bright wave, triggered as the editor does it.
core::telemetry::Samples scope_window() {
    std::vector<float> ring(4096);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        // One period is 300 samples, so the buffer holds about 13.7 of them. The two amplitudes
        // add up to 0.85 at most, which keeps the wave within -1 to 1.
        const double p = static_cast<double>(i) / 300.0 * 2 * std::numbers::pi;
        ring[i] = static_cast<float>(0.6 * std::sin(p) + 0.25 * std::sin(2 * p + 0.4));
    }
    // The copy below reads 1024 samples from start, about 3.4 periods, so start may be at most
    // 4096 - 1024 = 3072.
    const std::uint64_t start = core::telemetry::trigger(ring, 1024, 0.01f);
    return core::telemetry::Samples::make(ring.begin() + static_cast<std::ptrdiff_t>(start),
                                          ring.begin() + static_cast<std::ptrdiff_t>(start + 1024));
}

// An action button's face with its lettering: faceplate art under the wash.
void button_face(core::PixmapMut p, const core::Transform& t, const core::Rect& r) {
    // The signature is fixed by Entry::under and has no room for a face, so the function keeps its
    // own. Being static, the face and the text object are set up on the first call and reused for
    // the other cells.
    static const text::Face face(text::JOST_MEDIUM, 0);
    static text::Text lettering;
    core::fill_rounded(p, core::Colour::rgba8(14, 14, 16), r, t);
    core::fill_rounded(p, core::Colour::rgba8(62, 64, 72), {r.x + 1, r.y + 1, r.w - 2, r.h - 2}, t);
    // The width is measured at the scale the text is drawn at, then used directly with r.w to
    // centre the lettering.
    const float width = lettering.width(face, "Init", 11, t.sx);
    (void)lettering.draw(p, "Init", text::TextStyle{face, INK, 11}, t, r.x + (r.w - width) / 2,
                         r.y + r.h / 2 + 4);
}

}  // namespace

int main(int argc, char** argv) {
    float zoom = 1;
    std::string out;
    if (const auto help = USAGE.help(argc, argv)) return *help;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Every option takes a value, so an argument with nothing after it is an error whatever
        // its name. This also keeps argv[++i] below within the arguments.
        if (i + 1 >= argc) return USAGE.error();
        if (arg == "--zoom")
            zoom = std::strtof(argv[++i], nullptr);
        else if (arg == "--out")
            out = argv[++i];
        else
            return USAGE.error();
    }
    // strtof gives 0 for text that is not a number, which fails here. Writing the range as a
    // negated test also rejects NaN, since both comparisons are then false.
    if (out.empty() || !(zoom > 0 && zoom <= 8)) return USAGE.error();

    // The skins and the cache are declared before the entry lists, so they are destroyed after the
    // widgets made from them. A Control holds a bare pointer to its skin.
    const auto knob = knob_skin();
    const auto fader = fader_skin(false);
    const auto fader4 = fader_skin(true);
    const auto key = key_skin();
    const auto tab = tab_skin();
    core::SkinCache cache;
    // The rectangle sits at the origin because only its size is known here; the position is given
    // with each draw. Calls below state the size twice, once for this and once for the Entry, and
    // the two must agree.
    auto sprite = [&cache](core::ControlKind kind, const SyntheticSkin& skin, core::Size size) {
        core::Control c;
        c.rect = core::Rect{0, 0, size.w, size.h};
        c.kind = kind;
        c.skin = &skin.skin();
        return core::widget_for(c, cache);
    };

    core::MeterStyle meter_style;
    auto levels =
        common::Shared<core::MeterLevels>::make(core::MeterLevels{2, {-9.0f, -14.0f}, {-2.5f, -7.0f}});
    core::ScopeStyle scope_style;

    std::vector<Entry> left;
    left.push_back({"Knob", core::default_widget(core::KindTag::Knob), {40, 40}, state(0.65f)});
    left.push_back(
        {"Knob, bipolar", core::default_widget(core::KindTag::Knob), {40, 40}, state(0.3f, 0, 0.5f)});
    left.push_back({"Fader", core::default_widget(core::KindTag::Fader), {22, 80}, state(0.6f)});
    left.push_back(
        {"Selector, 5 steps", core::default_widget(core::KindTag::Selector), {22, 80}, state(0.75f, 5)});
    left.push_back({"Toggle, on", core::default_widget(core::KindTag::Toggle), {30, 30}, state(1, 2)});
    left.push_back(
        {"Toggle, 3-way mid", core::default_widget(core::KindTag::Toggle), {30, 30}, state(0.5f, 3)});
    left.push_back({"Button, off", core::default_widget(core::KindTag::Button), {30, 18}, state(0)});
    left.push_back(
        {"Radio, on", core::default_widget(core::ControlKind::radio(0, "mode")), {30, 18}, state(1)});
    left.push_back({"Action", core::default_widget(core::KindTag::Action), {60, 18}, state(0), button_face});
    // The empty braces fill the place of under, so that "Saw" lands in caption.
    left.push_back(
        {"Dropdown", core::default_widget(core::KindTag::Dropdown), {84, 20}, state(0), {}, "Saw"});
    // Shown and lit are separate: the value of 1 lights the tab and the final true marks it as
    // current. The sprite tab on the right uses the same state, which picks out the last frame of
    // its skin's order.
    left.push_back({"Tab, shown, lit",
                    core::default_widget(core::ControlKind::tab(0, "fx")),
                    {60, 18},
                    state(1, 0, 0, true)});
    left.push_back({"Tab", core::default_widget(core::ControlKind::tab(1, "fx")), {60, 18}, state(0)});

    std::vector<Entry> right;
    right.push_back({"Meter", std::make_unique<core::Meter>(levels, meter_style), {14, 90}, state(0)});
    right.push_back(
        {"Scope", std::make_unique<core::telemetry::Scope>(scope_window(), scope_style), {84, 44}, state(0)});
    right.push_back({"Sprite knob", sprite(core::KindTag::Knob, *knob, {32, 32}), {32, 32}, state(0.65f)});
    right.push_back({"Sprite fader", sprite(core::KindTag::Fader, *fader, {18, 62}), {18, 62}, state(0.6f)});
    right.push_back(
        {"Sprite fader, 4 fr.", sprite(core::KindTag::Fader, *fader4, {18, 62}), {18, 62}, state(0.6f)});
    right.push_back({"Sprite key, off", sprite(core::KindTag::Button, *key, {44, 17}), {44, 17}, state(0)});
    right.push_back({"Sprite key, on", sprite(core::KindTag::Button, *key, {44, 17}), {44, 17}, state(1)});
    right.push_back({"Sprite tab, shown",
                     sprite(core::ControlKind::tab(0, "fx"), *tab, {60, 18}),
                     {60, 18},
                     state(1, 0, 0, true)});
    right.push_back(
        {"Sprite tab", sprite(core::ControlKind::tab(1, "fx"), *tab, {60, 18}), {60, 18}, state(0)});

    // Measured from the same lists that are drawn below, so it must come after the last push_back.
    // The left column is the taller one with 694 units, which gives 1022 by 714 pixels at zoom 1.
    const core::Size logical = Sheet::size_for(left, right);
    const auto w = static_cast<std::uint32_t>(std::lround(logical.w * zoom));
    const auto h = static_cast<std::uint32_t>(std::lround(logical.h * zoom));
    std::optional<core::Pixmap> pixmap = core::Pixmap::create(w, h);
    if (!pixmap) return USAGE.error();
    pixmap->fill(BACKGROUND);

    const text::Face face(text::JOST_MEDIUM, 0);
    Sheet sheet(zoom, face);
    // The left half spans x 10 to 506. The right half starts at 2 * 10 + 496 = 516, one margin
    // further on, and ends at 1012.
    sheet.draw(pixmap->as_mut(), Sheet::MARGIN, left);
    sheet.draw(pixmap->as_mut(), 2 * Sheet::MARGIN + Sheet::half_width(), right);

    // The writer's result becomes the exit code of the program.
    return png_out::write("widget-sheet", pixmap->view(), out);
}
