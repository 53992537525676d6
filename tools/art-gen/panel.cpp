// The faceplate and the page layers: a dark panel of framed sections, and at
// every control of the layout the art that belongs to it: its caption, the
// scale around a knob, the face of a key or button, the glass of a display.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "art_gen.hpp"
#include "labels.hpp"
#include "look.hpp"
#include "spots.hpp"

namespace art_gen {

namespace art = quorlander::art;

namespace {

// ---- the layout, by name -----------------------------------------------------------------

const Spot& spot(std::string_view name) {
    for (const Spot& s : SPOTS)
        if (s.name == name) return s;
    throw common::Broken("the layout has no control " + std::string(name));
}

const Label& label_of(std::string_view control) {
    std::string key(control);
    if (key.size() > 6 && key.starts_with("osc_") && key[4] >= '1' && key[4] <= '9' && key[5] == '_')
        key[4] = 'n';
    for (const Label& l : LABELS)
        if (l.control == key) return l;
    throw common::Broken("the art has no caption for the control " + std::string(control));
}

const Region& region(std::string_view group) {
    for (const Region& r : REGIONS)
        if (r.group == group) return r;
    throw common::Broken("the layout has no page group " + std::string(group));
}

float right(const Rect& r) { return r.x + r.w; }
float bottom(const Rect& r) { return r.y + r.h; }
bool inside(const Rect& r, const Rect& in) {
    return r.x >= in.x && r.y >= in.y && right(r) <= right(in) && bottom(r) <= bottom(in);
}

// ---- sections ------------------------------------------------------------------------------
//
// The panel is a grid of plates: a top bar, the curve editor and oscillator
// row, then two rows of sections. The rows take their heights from the page
// groups' regions (the oscillator pages fill the right end of the curve row,
// the effects pages the middle of the bottom row).

constexpr float MARGIN = 6;
constexpr float GAP = 8;

struct Plate {
    Rect rect;
    std::string_view title;
};

std::vector<Plate> plates() {
    const Rect osc = region("osc").rect;
    const Rect fx = region("fx").rect;
    const float top_bar = MARGIN;
    const float row_1 = bottom(osc) + GAP;
    const float row_1_h = fx.y - GAP - row_1;
    const float row_2 = fx.y, row_2_h = fx.h;
    const float end = right(osc);
    return {
        {{MARGIN, top_bar, end - MARGIN, osc.y - MARGIN - top_bar}, ""},
        {{MARGIN, osc.y, osc.x - MARGIN - MARGIN, osc.h}, ""},
        {osc, ""},
        {{MARGIN, row_1, 268, row_1_h}, "AMP ENVELOPE"},
        {{282, row_1, 242, row_1_h}, "MOD ENVELOPE"},
        {{532, row_1, right(fx) - 532, row_1_h}, "LFO 1"},
        {{right(fx) + GAP, row_1, end - right(fx) - GAP, bottom(fx) - row_1}, "OUTPUT"},
        {{MARGIN, row_2, 208, row_2_h}, "LFO 2"},
        {{222, row_2, fx.x - GAP - 222, row_2_h}, "VOICE"},
        {fx, ""},
    };
}

// Titles that name a part of a section: the velocity controls share the amp
// envelope's plate.
struct Title {
    std::string_view text;
    std::string_view over;  // the control whose left edge it starts at
};
constexpr Title SUB_TITLES[] = {{"VELOCITY", "velocity_curve_0"}};

constexpr float TITLE_DROP = 14;  // from a plate's top to its title's baseline

const Type TITLE_TYPE{look::TITLE_SIZE, look::TITLE_TRACKING, palette::AMBER};
const Type CAPTION_TYPE{look::CAPTION_SIZE, look::CAPTION_TRACKING, palette::CAPTION};
const Type KEY_TYPE{look::KEY_SIZE, look::CAPTION_TRACKING, palette::KEY_TEXT};

void plate(const Ink& ink, const Rect& r) {
    const float px = ink.pixel();
    const Path body = rounded(r, 5);
    shadow(ink, body, 0, 1.5f, 3.5f, palette::SHADE);
    fill(ink, body, palette::PLATE);
    // A lit top edge and a dark rim: the plate stands off the panel.
    line(ink, {r.x + 5, r.y + px * 1.5f}, {right(r) - 5, r.y + px * 1.5f}, palette::PLATE_LIGHT, px);
    stroke(ink, rounded(grown(r, -px / 2), 5), palette::PLATE_EDGE, px);
}

void title(const Ink& ink, std::string_view text, float x, float baseline) {
    letter(ink, text, TITLE_TYPE, x, baseline, 0);
}

// ---- displays ------------------------------------------------------------------------------

// A window sunk into the plate: shaded from its top edge, lit along its bottom.
void recess(const Ink& ink, const Rect& r, float radius, const Colour& ground) {
    const float px = ink.pixel();
    const Rect rim = grown(r, 1);
    fill(ink, rounded(Rect{rim.x, rim.y + 1, rim.w, rim.h}, radius + 1), rgb(255, 255, 255, 0.08f));
    fill(ink, rounded(rim, radius + 1), rgb(0, 0, 0, 0.65f));
    const Path glass = rounded(r, radius);
    fill(ink, glass, ground);
    inner_shadow(ink, glass, r, 2.0f, 2.5f, rgb(0, 0, 0, 0.55f));
    stroke(ink, rounded(grown(r, -px / 2), radius), rgb(0, 0, 0, 0.5f), px);
}

void scope_grid(const Ink& ink, const Rect& r) {
    const Colour grid = rgb(255, 255, 255, 0.045f);
    const float px = ink.pixel();
    for (int i = 1; i < 8; ++i) {
        const float x = r.x + r.w * static_cast<float>(i) / 8;
        line(ink, {x, r.y + 2}, {x, bottom(r) - 2}, grid, px);
    }
    for (const float f : {0.25f, 0.75f})
        line(ink, {r.x + 2, r.y + r.h * f}, {right(r) - 2, r.y + r.h * f}, grid, px);
}

// The marks of a meter's scale, between the output meter and the gain
// reduction bar: every 6 dB of the output meter's 60.
void meter_marks(const Ink& ink, const Rect& meter, float x0, float x1) {
    for (int db = 0; db <= 60; db += 6) {
        const float y = meter.y + meter.h * static_cast<float>(db) / 60;
        const bool major = db % 12 == 0;
        line(ink, {x0, y}, {major ? x1 : (x0 + x1) / 2, y},
             major ? palette::SCALE_TICK_MAJOR : palette::SCALE_TICK, 0.8f);
    }
}

constexpr float PI = std::numbers::pi_v<float>;

// The product's mark: a small screen with curve A, a sine, and curve B, a
// triangle, over each other.
void product_mark(const Ink& ink, const Rect& r) {
    recess(ink, r, 3, palette::SCREEN);
    const float x0 = r.x + 3.5f, x1 = right(r) - 3.5f, cy = r.y + r.h / 2, amp = r.h / 2 - 4;
    for (int k = 0; k < 2; ++k) {
        core::PathBuilder p;
        for (int i = 0; i <= 48; ++i) {
            const float u = static_cast<float>(i) / 48;
            const float v = k == 0 ? std::sin(2 * PI * u)
                                   : (u < 0.25f   ? 4 * u
                                      : u < 0.75f ? 2 - 4 * u
                                                  : 4 * u - 4);
            const float x = x0 + (x1 - x0) * u, y = cy - amp * v;
            if (i == 0)
                p.move_to(x, y);
            else
                p.line_to(x, y);
        }
        stroke(ink, p.finish(), k == 0 ? palette::CURVE_A : palette::with_alpha(palette::CURVE_B, 0.8f),
               k == 0 ? 1.5f : 1.1f, core::LineCap::Round);
    }
}

// ---- controls ------------------------------------------------------------------------------

core::Point at_angle(float cx, float cy, float r, float degrees) {
    const float a = degrees * PI / 180;
    return {cx + r * std::sin(a), cy - r * std::cos(a)};
}

// The scale around a knob: marks from -135 to +135 degrees, just outside the body.
void knob_scale(const Ink& ink, const Rect& r, const Scale& scale) {
    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, R = r.w / 2;
    const int n = std::max<int>(scale.marks, 2);
    const bool dense = n > 11;
    const float outer = R * 0.99f;
    for (int i = 0; i < n; ++i) {
        const float deg = -135 + 270 * static_cast<float>(i) / static_cast<float>(n - 1);
        const bool end = i == 0 || i == n - 1;
        const bool centre = scale.centred && 2 * i == n - 1;
        const bool major = end || centre;
        const float inner = R * (major ? 0.80f : dense ? 0.88f : 0.84f);
        line(ink, at_angle(cx, cy, inner, deg), at_angle(cx, cy, outer, deg),
             major ? palette::SCALE_TICK_MAJOR : palette::SCALE_TICK, major ? 1.0f : 0.85f,
             core::LineCap::Round);
    }
    if (scale.ends.size() == 2) {
        const Type a{look::CAPTION_SIZE, 0, palette::CURVE_A};
        const Type b{look::CAPTION_SIZE, 0, palette::CURVE_B};
        const core::Point pa = at_angle(cx, cy, R * 1.08f, -135);
        const core::Point pb = at_angle(cx, cy, R * 1.08f, 135);
        letter(ink, scale.ends.substr(0, 1), a, pa.x, pa.y + cap_height(a.size), 1);
        letter(ink, scale.ends.substr(1, 1), b, pb.x, pb.y + cap_height(b.size), 0);
    }
}

// A face glyph of lines, centred between x0 and x1: "-", "+", or "<>", an
// arrow each way (the echoes going from side to side).
void face_glyph(const Ink& ink, const Rect& r, float x0, float x1, std::string_view glyph) {
    const float cx = (x0 + x1) / 2, cy = r.y + r.h / 2, k = 3.6f;
    const auto stroke_line = [&](core::Point a, core::Point b) {
        line(ink, a, b, palette::KEY_TEXT, glyph == "<>" ? 1.1f : 1.4f, core::LineCap::Round);
    };
    if (glyph == "<>") {
        const float w = 8, d = 2.1f, a = 2.2f;
        stroke_line({cx - w, cy - d}, {cx + w, cy - d});
        stroke_line({cx + w, cy - d}, {cx + w - a, cy - d - a});
        stroke_line({cx - w, cy + d}, {cx + w, cy + d});
        stroke_line({cx - w, cy + d}, {cx - w + a, cy + d + a});
        return;
    }
    stroke_line({cx - k, cy}, {cx + k, cy});
    if (glyph == "+") stroke_line({cx, cy - k}, {cx, cy + k});
}

// The type made to fit a width: first without its tracking, then smaller. The
// measure is taken at one fixed scale, so every zoom step letters alike.
Type fitted(std::string_view text, Type type, float width) {
    const Ink fine{core::PixmapMut{}, core::Transform::scale(4, 4)};
    if (measure(fine, text, type) <= width) return type;
    type.tracking = 0;
    while (type.size > 6.5f && measure(fine, text, type) > width) type.size -= 0.25f;
    return type;
}

void on_face(const Ink& ink, std::string_view text, const Type& type, float x0, float x1, const Rect& r) {
    const Type t = fitted(text, type, x1 - x0 - 2);
    letter(ink, text, t, (x0 + x1) / 2, r.y + r.h / 2 + cap_height(t.size) / 2, 0.5f);
}

// An action button's face: raised, corners like the press wash the widget lays on it.
void button_face(const Ink& ink, const Rect& r) {
    const float radius = 0.2f * std::min(r.w, r.h);
    const float px = ink.pixel();
    const Path face = rounded(r, radius);
    shadow(ink, face, 0, 1.0f, 1.6f, rgb(0, 0, 0, 0.7f));
    fill_gradient(ink, face, r.y, bottom(r), rgb(72, 72, 79), rgb(52, 52, 58));
    line(ink, {r.x + radius, r.y + px / 2 + px}, {right(r) - radius, r.y + px / 2 + px},
         rgb(255, 255, 255, 0.17f), px);
    stroke(ink, rounded(grown(r, -px / 2), radius), palette::KEY_EDGE, px);
}

Type face_type(const Label& l) {
    switch (l.tint) {
        case Tint::Plain: break;
        case Tint::CurveA: return Type{look::KEY_SIZE + 1.5f, 0, palette::CURVE_A};
        case Tint::CurveB: return Type{look::KEY_SIZE + 1.5f, 0, palette::CURVE_B};
        case Tint::Strong: return Type{KEY_TYPE.size, KEY_TYPE.tracking, palette::AMBER};
    }
    return KEY_TYPE;
}

void caption(const Ink& ink, const Spot& s, const Label& l) {
    const Rect& r = s.rect;
    const float cap = cap_height(CAPTION_TYPE.size);
    switch (l.place) {
        case Place::Below: {
            const float gap = s.kind == core::KindTag::Knob ? 3.5f : 4.5f;
            letter(ink, l.caption, CAPTION_TYPE, r.x + r.w / 2, bottom(r) + gap + cap, 0.5f);
            break;
        }
        case Place::Right:
            letter(ink, l.caption, CAPTION_TYPE, right(r) + 5, r.y + r.h / 2 + cap / 2, 0);
            break;
        case Place::Left: letter(ink, l.caption, CAPTION_TYPE, r.x - 7, r.y + r.h / 2 + cap / 2, 1); break;
        case Place::Face:
        case Place::None: break;
    }
}

void control_art(const Ink& ink, const Spot& s) {
    const Label& l = label_of(s.name);
    const Rect& r = s.rect;
    switch (s.kind) {
        case core::KindTag::Knob: knob_scale(ink, r, l.scale); break;
        case core::KindTag::Tab:
            // Tabs in a column mark the shown page at their left end (see the frames).
            look::key_face(ink, r);
            on_face(ink, l.caption, KEY_TYPE, tabs_in_column(r.w, r.h) ? r.x + 5 : r.x, right(r), r);
            break;
        case core::KindTag::Button:
        case core::KindTag::Radio:
        case core::KindTag::Toggle:
            // Keys with a lamp at their left end, whether a skin's frames or a
            // lamp-key widget draw the lamp.
            look::key_face(ink, r);
            look::lamp_socket(ink, r);
            if (!l.face.empty())
                face_glyph(ink, r, r.x + 12, right(r) - 2, l.face);
            else if (l.place == Place::Face)
                on_face(ink, l.caption, face_type(l), r.x + 12, right(r) - 2, r);
            break;
        case core::KindTag::Action:
            button_face(ink, r);
            if (!l.face.empty())
                face_glyph(ink, r, r.x, right(r), l.face);
            else if (l.place == Place::Face)
                on_face(ink, l.caption, face_type(l), r.x, right(r), r);
            break;
        case core::KindTag::Preset:
        case core::KindTag::Dropdown: recess(ink, r, 3, palette::SCREEN); break;
        case core::KindTag::Canvas:
            if (s.name == "seed" || s.name == "points")
                recess(ink, r, 2.5f, palette::SCREEN_GLASS);
            else
                recess(ink, r, 3, palette::SCREEN);
            break;
        case core::KindTag::Scope:
            recess(ink, r, 3, palette::SCREEN_GLASS);
            scope_grid(ink, r);
            break;
        case core::KindTag::Meter: recess(ink, grown(r, 1.5f), 1.5f, palette::METER_WELL); break;
        case core::KindTag::Fader:
        case core::KindTag::Selector: break;
    }
    caption(ink, s, l);
}

bool shown_on(const Spot& s, std::optional<core::PageRef> page) { return s.shown_on == page; }

// ---- headings of the pages ---------------------------------------------------------------

// A title with a hairline after it, up to `end`.
void ruled_title(const Ink& ink, std::string_view text, float x, float baseline, float end) {
    title(ink, text, x, baseline);
    const float w = measure(ink, text, TITLE_TYPE);
    const float y = baseline - cap_height(TITLE_TYPE.size) / 2;
    if (x + w + 8 < end - 2) line(ink, {x + w + 8, y}, {end, y}, palette::RULE, ink.pixel());
}

// A heading centred over a group of controls, with hairlines to its ends.
void bracket(const Ink& ink, std::string_view text, float x0, float x1, float baseline) {
    const Type type{look::CAPTION_SIZE - 0.5f, look::CAPTION_TRACKING, palette::FAINT};
    const float w = measure(ink, text, type);
    const float cx = (x0 + x1) / 2;
    letter(ink, text, type, cx, baseline, 0.5f);
    const float y = baseline - cap_height(type.size) / 2;
    const float px = ink.pixel();
    const Colour c = rgb(255, 255, 255, 0.12f);
    line(ink, {x0, y}, {cx - w / 2 - 6, y}, c, px);
    line(ink, {cx + w / 2 + 6, y}, {x1, y}, c, px);
    line(ink, {x0 + px / 2, y}, {x0 + px / 2, y + 3}, c, px);
    line(ink, {x1 - px / 2, y}, {x1 - px / 2, y + 3}, c, px);
}

// The caption of the tab that shows a page.
std::string_view tab_caption(core::PageRef page) {
    for (const Spot& s : SPOTS)
        if (s.kind == core::KindTag::Tab && s.group == REGIONS[page.group].group && s.number == page.page)
            return label_of(s.name).caption;
    throw common::Broken("no tab shows page " + std::to_string(page.page) + " of " +
                         std::string(REGIONS[page.group].group));
}

void page_headings(const Ink& ink, core::PageRef page) {
    const Region& g = REGIONS[page.group];
    if (g.group == "fx") {
        // The page's tab caption above its first knob, ruled up to its On key.
        const Spot* first = nullptr;
        const Spot* key = nullptr;
        for (const Spot& s : SPOTS) {
            if (s.shown_on != page) continue;
            if (!first && s.kind == core::KindTag::Knob) first = &s;
            if (!key && s.kind == core::KindTag::Button && label_of(s.name).caption == "ON") key = &s;
        }
        if (!first) throw common::Broken("an effects page without knobs");
        ruled_title(ink, tab_caption(page), first->rect.x, g.rect.y + TITLE_DROP + 2,
                    key ? key->rect.x - 10 : right(g.rect) - 10);
    } else if (g.group == "osc") {
        const std::string n = std::to_string(page.page + 1);
        ruled_title(ink, "OSCILLATOR " + n, g.rect.x + 10, g.rect.y + TITLE_DROP + 1, right(g.rect) - 10);
        const std::string prefix = "osc_" + n + "_";
        const Rect a = spot(prefix + "morph_env").rect;
        const Rect b = spot(prefix + "morph_spread").rect;
        bracket(ink, "MORPH MODULATION", a.x - 6, right(b) + 6, a.y - 7);
    }
}

// The pixels a region and its bleed cover.
core::PixelRect kept(const Rect& region, float scale) { return grown(region, BLEED).to_physical(scale); }

}  // namespace

core::Pixmap faceplate(std::uint8_t scale) {
    const float s = art::SCALES[scale];
    const auto& image = art::IMAGES[art::image_of(art::FACEPLATE, scale)];
    auto made = core::Pixmap::create(image.width, image.height);
    if (!made) throw common::Broken("no pixmap for the faceplate");
    core::Pixmap out = std::move(*made);
    out.fill(palette::PANEL);
    const Ink ink{out.as_mut(), core::Transform::scale(s, s)};

    const std::vector<Plate> all = plates();
    for (const Plate& p : all) plate(ink, p.rect);
    for (const Plate& p : all)
        if (!p.title.empty()) title(ink, p.title, p.rect.x + 9, p.rect.y + TITLE_DROP);
    for (const Title& t : SUB_TITLES) {
        const Rect over = spot(t.over).rect;
        const auto on =
            std::find_if(all.begin(), all.end(), [&](const Plate& p) { return inside(over, p.rect); });
        if (on != all.end()) title(ink, t.text, over.x, on->rect.y + TITLE_DROP);
    }

    // Every caption belongs to a control of the layout.
    for (const Label& l : LABELS) {
        const bool used =
            std::any_of(SPOTS.begin(), SPOTS.end(), [&](const Spot& s) { return &label_of(s.name) == &l; });
        if (!used)
            throw common::Broken("the art letters a control the layout lacks: " + std::string(l.control));
    }
    // Every control lies on a plate.
    for (const Spot& s : SPOTS) {
        const bool placed =
            std::any_of(all.begin(), all.end(), [&](const Plate& p) { return inside(s.rect, p.rect); });
        if (!placed)
            throw common::Broken("the control " + std::string(s.name) + " lies on no section of the panel");
    }

    // The product's mark and name on the top bar, and the marks of the output meter.
    const Rect bar = all[0].rect;
    const Rect mark{bar.x + 10, bar.y + bar.h / 2 - 11, 30, 22};
    product_mark(ink, mark);
    const Type name{19, 3.4f, palette::NAME};
    letter(ink, "QUORLANDER", name, right(mark) + 10, bar.y + bar.h / 2 + cap_height(19) / 2, 0);
    const Rect out_meter = spot("output").rect;
    const Rect gr = spot("gain_reduction").rect;
    meter_marks(ink, out_meter, right(out_meter) + 3, gr.x - 3);

    for (const Spot& s : SPOTS)
        if (shown_on(s, std::nullopt)) control_art(ink, s);
    return out;
}

core::Pixmap page_layer(std::uint16_t picture, std::uint8_t scale, const core::Pixmap& face) {
    // The page of each layer picture, in the order of the layout's page groups.
    std::optional<core::PageRef> page;
    std::uint16_t first = art::FX_DYNAMICS;
    for (std::uint16_t g = 0; g < REGIONS.size(); ++g) {
        if (picture >= first && picture < first + REGIONS[g].pages)
            page = core::PageRef{g, static_cast<std::uint16_t>(picture - first)};
        first = static_cast<std::uint16_t>(first + REGIONS[g].pages);
    }
    if (!page) throw common::Broken("the picture " + std::to_string(picture) + " is no page layer");

    const float s = art::SCALES[scale];
    auto made = core::Pixmap::create(face.width(), face.height());
    if (!made) throw common::Broken("no pixmap for a page layer");
    core::Pixmap out = std::move(*made);
    core::copy_pixels(out.as_mut(), 0, 0, face.view());
    const Ink ink{out.as_mut(), core::Transform::scale(s, s)};
    page_headings(ink, *page);
    for (const Spot& sp : SPOTS)
        if (shown_on(sp, page)) control_art(ink, sp);

    // Transparent beyond the region and its bleed.
    const core::PixelRect keep = kept(REGIONS[page->group].rect, s);
    for (std::uint32_t y = 0; y < out.height(); ++y) {
        std::uint32_t* row = out.as_mut().row(y);
        const bool in_rows =
            static_cast<std::int64_t>(y) >= keep.y && static_cast<std::int64_t>(y) < keep.y + keep.h;
        for (std::uint32_t x = 0; x < out.width(); ++x) {
            const bool in = in_rows && static_cast<std::int64_t>(x) >= keep.x &&
                            static_cast<std::int64_t>(x) < keep.x + keep.w;
            if (!in) row[x] = 0;
        }
    }
    return out;
}

}  // namespace art_gen
