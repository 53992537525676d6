/*
 * Builds one table of controls and page art in memory and supplies what a compositor needs to show
 * it: the layout, widgets, starting states, a faceplate and a dialog. The order in which the
 * Sample constructor lists the controls ties these together: a control's id is its index, and
 * widgets() and states() walk the same list, so entry i of each belongs to control i. The widgets
 * keep no state; they draw in layout units from the rectangle and state they are given, and the
 * transform takes the result to pixels. Page art is encoded once, at two scales, while the
 * faceplate is drawn for the scale asked for.
 */
#include "sample_face.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/numeric.hpp"
#include "core/canvas.hpp"
#include "core/path.hpp"

namespace frame_sample {

namespace {

using core::Colour;
using core::Paint;
using core::Rect;

constexpr float WIDTH = 1120;
constexpr float HEIGHT = 570;
constexpr float PI = 3.14159265f;

const Colour FACE = Colour::rgba8(44, 46, 52);
const Colour SECTION = Colour::rgba8(32, 33, 38);
const Colour RULE = Colour::rgba8(70, 72, 80);
const Colour TRACK = Colour::rgba8(70, 70, 74);
const Colour ACCENT = Colour::rgba8(255, 154, 46);
const Colour BODY = Colour::rgba8(38, 38, 42);
const Colour BODY_LIT = Colour::rgba8(52, 52, 58);
const Colour INK = Colour::rgba8(236, 236, 236);
const Colour CAP = Colour::rgba8(58, 58, 64);
const Colour KEY_OFF = Colour::rgba8(70, 70, 76);
const Colour SCREEN = Colour::rgba8(16, 20, 18);
const Colour TRACE = Colour::rgba8(120, 230, 160);

// The sections of the faceplate, as plates a shade darker than the face.
constexpr Rect SECTIONS[] = {
    {12, 48, 428, 290},
    {452, 48, 452, 290},
    {916, 48, 192, 290},
    {12, 350, 428, 200},
};
// Shared by the faceplate, which paints a plate here, and the page group. The controls of both
// pages must stay inside it, x 452 to 1108 and y 378 to 550; the tabs sit just above.
constexpr Rect REGION{452, 378, 656, 172};

core::Stroke stroke(float width, core::LineCap cap = core::LineCap::Butt) {
    core::Stroke s;
    s.width = width;
    s.cap = cap;
    return s;
}

// Degrees run clockwise from straight up, since y grows downwards: 0 gives (cx, cy - r), 90 gives
// (cx + r, cy), and -135 lies at the lower left.
core::Point at_angle(float cx, float cy, float r, float degrees) {
    const float a = degrees * PI / 180;
    return {cx + r * std::sin(a), cy - r * std::cos(a)};
}

// Approximates the arc with 48 straight segments whatever the sweep, so a full knob track of 270
// degrees turns 5.625 degrees per segment. The loop includes i == n so that the last point lands
// on `to`.
std::optional<core::Path> arc(float cx, float cy, float r, float from, float to) {
    core::PathBuilder b;
    const int n = 48;
    for (int i = 0; i <= n; ++i) {
        const core::Point p = at_angle(cx, cy, r, from + (to - from) * static_cast<float>(i) / n);
        if (i == 0)
            b.move_to(p.x, p.y);
        else
            b.line_to(p.x, p.y);
    }
    return b.finish();
}

// Widgets use this before turning a value into an angle or a height, because a state can be set to
// a number outside 0 to 1.
float unit(float v) { return common::clamp_nan_lo(v, 0.0f, 1.0f); }

// ---- looks --------------------------------------------------------------------------

class Knob : public core::Widget {
public:
    void draw(core::PixmapMut& p, const Rect& r, const core::Transform& t,
              const core::ControlState& s) override {
        // The smaller side sets the radius, so the knob stays round in an oblong rectangle. The
        // track's outer edge is at 0.88 + 0.06 = 0.94 of it, which keeps the stroke inside the
        // rectangle.
        const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, radius = std::min(r.w, r.h) / 2;
        // Value 0 points to -135 degrees, 0.5 straight up and 1 to 135.
        const float a = unit(s.value) * 270 - 135;
        if (auto track = arc(cx, cy, 0.88f * radius, -135, 135))
            core::stroke_path(p, *track, Paint::solid(TRACK), stroke(0.12f * radius, core::LineCap::Round),
                              t);
        // At the lowest value the arc shrinks to a point, and its round caps could still leave an
        // accent dot. The margin of 0.01 degrees is a value of about 0.00004.
        if (a > -134.99f) {
            if (auto value = arc(cx, cy, 0.88f * radius, -135, a))
                core::stroke_path(p, *value, Paint::solid(ACCENT),
                                  stroke(0.12f * radius, core::LineCap::Round), t);
        }
        if (auto body = core::PathBuilder::circle(cx, cy, 0.66f * radius))
            core::fill_path(p, *body, Paint::solid(s.hovered || s.pressed ? BODY_LIT : BODY), t);
        core::PathBuilder line;
        // The pointer turns with the same angle as the value arc and ends at 0.56 of the radius,
        // so even its round cap stays within the body's 0.66.
        const core::Point from = at_angle(cx, cy, 0.18f * radius, a),
                          to = at_angle(cx, cy, 0.56f * radius, a);
        line.move_to(from.x, from.y);
        line.line_to(to.x, to.y);
        if (auto pointer = line.finish())
            core::stroke_path(p, *pointer, Paint::solid(INK), stroke(0.09f * radius, core::LineCap::Round),
                              t);
    }
};

class Fader : public core::Widget {
public:
    void draw(core::PixmapMut& p, const Rect& r, const core::Transform& t,
              const core::ControlState& s) override {
        // The slot is shortened by half a cap at each end, because the value is read at the cap's
        // centre line and the cap must not run past the rectangle.
        const core::FaderGeometry g = core::FaderGeometry::for_rect(r);
        // The floor of 1 unit keeps the slot visible on faders narrower than about 5.6 units; at
        // the layout's width of 18 the slot is 3.24.
        const float slot = std::max(0.18f * r.w, 1.0f), cx = r.x + r.w / 2;
        core::fill_rounded(p, TRACK, {cx - slot / 2, r.y + g.cap_height / 2, slot, r.h - g.cap_height}, t);
        const Rect cap = g.cap(s.value);
        const float lit = cap.y + g.cap_height / 2, bottom = r.y + r.h - g.cap_height / 2;
        // The lit part runs from the cap's centre down to the slot's end, and is left out when the
        // cap is at the bottom and no height remains. The cap is drawn afterwards and covers the
        // upper end.
        if (bottom > lit) core::fill_rounded(p, ACCENT, {cx - slot / 2, lit, slot, bottom - lit}, t);
        core::fill_rounded(p, CAP, cap, t);
        core::fill_rounded(p, INK, {r.x + 0.15f * r.w, lit - 0.6f, 0.7f * r.w, 1.2f}, t);
    }
};

class Key : public core::Widget {
public:
    void draw(core::PixmapMut& p, const Rect& r, const core::Transform& t,
              const core::ControlState& s) override {
        // The inset follows the shorter side, so the gap is equal all round: a 44 by 17 key gets
        // 2.04 units and a plate of 39.92 by 12.92.
        const float i = 0.12f * std::min(r.w, r.h);
        core::fill_rounded(p, s.value >= 0.5f ? ACCENT : KEY_OFF,
                           {r.x + i, r.y + i, r.w - 2 * i, r.h - 2 * i}, t);
    }
};

class Tab : public core::Widget {
public:
    void draw(core::PixmapMut& p, const Rect& r, const core::Transform& t,
              const core::ControlState& s) override {
        // Appearance depends on `current` alone; the value that states() also gives a tab is not
        // used.
        core::fill_rounded(p, s.current ? CAP : SECTION, r, t);
        const float d = 0.3f * r.h;
        if (auto lamp = core::PathBuilder::circle(r.x + r.w - 0.39f * r.h, r.y + r.h / 2, d / 2))
            core::fill_path(p, *lamp, Paint::solid(s.current ? ACCENT : KEY_OFF), t);
    }
};

// A sine trace whose phase follows the value, as a live scope moves.
class Scope : public core::Widget {
public:
    void draw(core::PixmapMut& p, const Rect& r, const core::Transform& t,
              const core::ControlState& s) override {
        core::fill_rounded(p, SCREEN, r, t);
        core::PathBuilder b;
        const int n = 168;
        for (int i = 0; i <= n; ++i) {
            const float x = r.x + 4 + (r.w - 8) * static_cast<float>(i) / n;
            // Three cycles cross the width, and the value shifts them by a fraction of a cycle. It
            // needs no clamping, since the sine repeats: 0.25 and 1.25 draw the same trace. The
            // peak of 0.4 of the height leaves a tenth free above and below.
            const float y =
                r.y + r.h / 2 - 0.4f * r.h * std::sin(2 * PI * (3.0f * static_cast<float>(i) / n + s.value));
            if (i == 0)
                b.move_to(x, y);
            else
                b.line_to(x, y);
        }
        if (auto trace = b.finish()) core::stroke_path(p, *trace, Paint::solid(TRACE), stroke(1.2f), t);
    }
};

// A level bar rising from the bottom.
class Meter : public core::Widget {
public:
    void draw(core::PixmapMut& p, const Rect& r, const core::Transform& t,
              const core::ControlState& s) override {
        core::fill_rect(p, r, Paint::solid(SCREEN), t);
        // One unit is kept free on each side. In a meter 124 high, value 0.5 gives a bar of 61
        // that starts 62 below the top and ends 1 above the bottom.
        const float h = (r.h - 2) * unit(s.value);
        core::fill_rect(p, {r.x + 1, r.y + r.h - 1 - h, r.w - 2, h}, Paint::solid(TRACE), t);
    }
};

// ---- the layout -----------------------------------------------------------------------

struct PageArt {
    // Encoded PNG bytes at scale 1 and scale 2. The variants are built from these vectors, so the
    // vectors are filled first and left unchanged afterwards.
    std::vector<std::uint8_t> one, two;
    core::ScaledPng variants[2];
};

// A page layer: the whole faceplate in one tint with a plate per row of controls.
std::vector<std::uint8_t> page_png(float scale, Colour tint, bool faders) {
    core::Pixmap art = *core::Pixmap::create(common::round_to<std::uint32_t>(WIDTH * scale),
                                             common::round_to<std::uint32_t>(HEIGHT * scale));
    // The tint fills the full faceplate size, not just the group's region, so the plates below can
    // use the same coordinates as the controls they sit behind.
    art.fill(tint);
    const core::Transform t = core::Transform::scale(scale, scale);
    // These plates must follow the control positions in Sample. The fader plate spans y 410 to 492
    // around faders at 420 to 482; the knob plates start 8 units above the rows at 400 and 470.
    if (faders) {
        core::fill_rounded(art.as_mut(), SECTION, {468, 410, 596, 82}, t);
    } else {
        for (float y : {392.0f, 462.0f}) core::fill_rounded(art.as_mut(), SECTION, {468, y, 428, 48}, t);
    }
    core::fill_rect(art.as_mut(), {452, 378, 656, 1}, Paint::solid(RULE), t);
    return *core::encode_png(art.view());
}

// The controls' names point into `names`, so a copy of this object would still refer to the
// strings of its source. The single instance is therefore built in place and handed out by
// reference.
struct Sample {
    std::vector<std::string> names;
    std::vector<core::Control> controls;
    PageArt pages[2];
    std::vector<core::Raster> layers;
    std::vector<core::PageGroup> groups;
    core::Layout layout;

    Sample() {
        struct Item {
            std::string name;
            Rect rect;
            core::ControlKind kind;
            std::optional<core::PageRef> page;
        };
        // Items are gathered first so that all the names are settled before a control refers to
        // one. Push order decides the ids: knobs 0 to 39, faders 40 to 63, scope 64, meters 65 and
        // 66, keys 67 to 90, tabs 91 and 92, page knobs 93 to 102, page faders 103 to 114.
        std::vector<Item> items;
        // Grids are numbered along each row, then down: knob_10 has j = 1 and i = 2, which puts it
        // at x 132, y 118.
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 8; ++i)
                items.push_back({"knob_" + std::to_string(j * 8 + i),
                                 {28.0f + 52 * i, 64.0f + 54 * j, 32, 32},
                                 core::KindTag::Knob,
                                 std::nullopt});
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 12; ++i)
                items.push_back({"fader_" + std::to_string(j * 12 + i),
                                 {470.0f + 36 * i, 72.0f + 130 * j, 18, 62},
                                 core::KindTag::Fader,
                                 std::nullopt});
        items.push_back({"scope", {928, 64, 168, 120}, core::KindTag::Scope, std::nullopt});
        items.push_back({"meter_l", {940, 200, 14, 124}, core::KindTag::Meter, std::nullopt});
        items.push_back({"meter_r", {964, 200, 14, 124}, core::KindTag::Meter, std::nullopt});
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 4; ++i)
                items.push_back({"key_" + std::to_string(j * 4 + i),
                                 {28.0f + 104 * i, 366.0f + 28 * j, 44, 17},
                                 core::KindTag::Button,
                                 std::nullopt});
        // The "fx" here has to match the name of the page group made below, and p is the number
        // that states() compares with the shown page.
        for (std::uint16_t p = 0; p < 2; ++p)
            items.push_back({"tab_" + std::to_string(p),
                             {460.0f + 70 * p, 352, 64, 18},
                             core::ControlKind::tab(p, "fx"),
                             std::nullopt});
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 5; ++i)
                items.push_back({"fx_knob_" + std::to_string(j * 5 + i),
                                 {480.0f + 90 * i, 400.0f + 70 * j, 32, 32},
                                 core::KindTag::Knob,
                                 core::PageRef{0, 0}});
        for (int i = 0; i < 12; ++i)
            items.push_back({"fx_fader_" + std::to_string(i),
                             {480.0f + 50 * i, 420, 18, 62},
                             core::KindTag::Fader,
                             core::PageRef{0, 1}});

        names.reserve(items.size());  // the controls' names point into these strings
        for (const Item& it : items) names.push_back(it.name);
        for (std::size_t i = 0; i < items.size(); ++i) {
            controls.push_back({items[i].rect, names[i], nullptr, items[i].kind,
                                core::ControlId{static_cast<std::uint16_t>(i)}, items[i].page});
        }

        const Colour tints[] = {Colour::rgba8(50, 44, 40), Colour::rgba8(38, 46, 52)};
        // Layers are added in page order, so layer 0 lies behind the knobs and layer 1 behind the
        // faders. The group and the layout are made only once their lists are complete.
        for (int p = 0; p < 2; ++p) {
            pages[p].one = page_png(1, tints[p], p == 1);
            pages[p].two = page_png(2, tints[p], p == 1);
            pages[p].variants[0] = {1.0f, pages[p].one};
            pages[p].variants[1] = {2.0f, pages[p].two};
            layers.push_back(core::Raster{0, pages[p].variants, WIDTH, HEIGHT});
        }
        groups.push_back(core::PageGroup{"fx", layers, REGION});
        layout = core::Layout{controls, groups, core::Size{WIDTH, HEIGHT}};
    }
};

const Sample& sample() {
    // Built on the first call, which bears the cost of encoding four PNGs; the language makes this
    // initialisation happen once even with several threads.
    static const Sample s;
    return s;
}

}  // namespace

const core::Layout& layout() { return sample().layout; }

std::optional<core::ControlId> find(std::string_view name) {
    // The match is exact and case-sensitive; an empty or unknown name gives nullopt.
    for (const core::Control& c : layout().controls)
        if (c.name == name) return c.id;
    return std::nullopt;
}

std::vector<std::unique_ptr<core::Widget>> widgets() {
    std::vector<std::unique_ptr<core::Widget>> out;
    for (const core::Control& c : layout().controls) {
        switch (c.kind.tag) {
            case core::KindTag::Knob: out.push_back(std::make_unique<Knob>()); break;
            case core::KindTag::Fader: out.push_back(std::make_unique<Fader>()); break;
            case core::KindTag::Scope: out.push_back(std::make_unique<Scope>()); break;
            case core::KindTag::Meter: out.push_back(std::make_unique<Meter>()); break;
            case core::KindTag::Tab: out.push_back(std::make_unique<Tab>()); break;
            // In this layout only the buttons come here.
            default: out.push_back(std::make_unique<Key>()); break;
        }
    }
    return out;
}

std::vector<core::ControlState> states(std::uint16_t shown_page) {
    std::vector<core::ControlState> out(layout().controls.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // 37 and 101 share no factor, so neighbours get well separated values and none repeats
        // within 101 controls: 0, 0.37, 0.74, 0.10 and so on, up to 1.
        out[i].value = static_cast<float>((i * 37) % 101) / 100;
        const core::Control& c = layout().controls[i];
        if (c.kind.tag == core::KindTag::Tab) out[i].current = c.kind.number == shown_page;
    }
    return out;
}

core::Size Faceplate::size() const { return core::Size{WIDTH, HEIGHT}; }

// Entries are kept from least to most recently used. The view returned is of pixels held by the
// cache, and they go when that entry is evicted.
core::PixmapRef Faceplate::faceplate(float scale) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (!common::same_bits(it->scale, scale)) continue;
        // Moves the hit to the back and keeps the order of the others: with scales 1 and 2 cached,
        // asking for 1 leaves 2 at the front, next to be evicted.
        std::rotate(it, it + 1, cache_.end());
        return cache_.back().pixels.view();
    }
    const auto side = [scale](float logical) {
        // A tiny scale could round a side down to 0, so each side is at least one pixel.
        return std::max(common::round_to<std::uint32_t>(logical * scale), std::uint32_t{1});
    };
    core::Pixmap art = *core::Pixmap::create(side(WIDTH), side(HEIGHT));
    art.fill(FACE);
    const core::Transform t = core::Transform::scale(scale, scale);
    core::fill_rect(art.as_mut(), {0, 0, WIDTH, 36}, Paint::solid(SECTION), t);
    for (const Rect& r : SECTIONS) core::fill_rounded(art.as_mut(), SECTION, r, t);
    core::fill_rounded(art.as_mut(), SECTION, REGION, t);
    for (float x = 16; x < WIDTH - 16; x += 48)
        core::fill_rect(art.as_mut(), {x, 42, 24, 1}, Paint::solid(RULE), t);
    // Makes room before the new entry is added, so the cache holds at most two pixmaps.
    if (cache_.size() >= 2) cache_.erase(cache_.begin());
    cache_.push_back(Entry{scale, std::move(art)});
    return cache_.back().pixels.view();
}

namespace {

class Dialog : public core::Overlay {
public:
    Rect rect() const override { return RECT; }
    // Leaves out a 3-unit border, because the rounded corners do not cover their whole rectangle.
    // The result is 363, 153, 394 by 234.
    std::optional<Rect> opaque() const override {
        return Rect{RECT.x + 3, RECT.y + 3, RECT.w - 6, RECT.h - 6};
    }
    void draw(core::PixmapMut& p, const core::Transform& t) override {
        core::fill_rounded(p, Colour::rgba8(24, 24, 27), RECT, t);
        core::fill_rect(p, {RECT.x + 12, RECT.y + 30, RECT.w - 24, 1}, Paint::solid(RULE), t);
        core::fill_rounded(p, ACCENT, {RECT.x + RECT.w - 92, RECT.y + RECT.h - 36, 80, 24}, t);
    }

private:
    static constexpr Rect RECT{360, 150, 400, 240};
};

}  // namespace

std::unique_ptr<core::Overlay> panel() { return std::make_unique<Dialog>(); }

}  // namespace frame_sample
