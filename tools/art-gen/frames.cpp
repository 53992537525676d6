// The frames of the skins: knob bodies and pointers, the fader's track and
// cap, and the off and on frames of the keys.
#include <algorithm>
#include <string>

#include "art_gen.hpp"
#include "look.hpp"
#include "spots.hpp"

namespace art_gen {

namespace art = quorlander::art;

namespace {

// ---- knobs --------------------------------------------------------------------------
//
// A knob is drawn in units of its own width (0 to 1), from nothing but its
// pixel size, so that two skins whose variants have the same pixel size get
// the same pictures (the 32-unit knob at 1.5 is the 24-unit knob at 2.0).
// The body is round and lit from above, so it looks right at every angle
// without turning; the pointer frame points straight up (value 0.5) and is
// turned about the frame's centre by the widget.

struct KnobShape {
    float body;     // skirt radius
    float cap;      // top face radius
    float pointer;  // pointer width
};

constexpr KnobShape SMALL{0.36f, 0.255f, 0.058f};
constexpr KnobShape LARGE{0.37f, 0.27f, 0.046f};

void knob_body(const Ink& ink, const KnobShape& k) {
    const float c = 0.5f;
    const float px = ink.pixel();
    shadow(ink, circle(c, c + 0.035f, k.body), 0, 0, 0.045f, rgb(0, 0, 0, 0.75f));
    // The skirt, lit from above, with a dark rim.
    fill_gradient(ink, circle(c, c, k.body), c - k.body, c + k.body, rgb(100, 100, 108), rgb(22, 22, 25));
    stroke(ink, circle(c, c, k.body - px / 2), rgb(0, 0, 0, 0.6f), px);
    // The top face, a little proud of the skirt and lit from above.
    fill(ink, circle(c, c + 0.012f, k.cap + 0.014f), rgb(0, 0, 0, 0.45f));
    fill_gradient(ink, circle(c, c, k.cap), c - k.cap, c + k.cap, rgb(74, 74, 81), rgb(46, 46, 51));
    stroke(ink, circle(c, c, k.cap - px / 2), rgb(255, 255, 255, 0.07f), px);
}

void knob_pointer(const Ink& ink, const KnobShape& k) {
    const float c = 0.5f;
    const float inner = c - 0.09f;
    const float outer = c - k.body + 0.035f;
    line(ink, {c, inner}, {c, outer}, rgb(0, 0, 0, 0.45f), k.pointer + 2.2f * ink.pixel(),
         core::LineCap::Round);
    line(ink, {c, inner}, {c, outer}, rgb(244, 242, 236), k.pointer, core::LineCap::Round);
}

// ---- fader ------------------------------------------------------------------------------
//
// The track is drawn twice by the widget (as the track and as the fill below
// the cap), so it is opaque: drawing it again changes nothing. Its ground is
// the plate's colour, the plates being flat where the faders sit.

constexpr float FADER_W = 18;
constexpr float FADER_H = 62;
constexpr float FADER_CAP = 10.8f;  // the cap height of FaderGeometry for 18 by 62

void fader_track(const Ink& ink) {
    const float px = ink.pixel();
    core::fill_rect(ink.pixels, grown(Rect{0, 0, FADER_W, FADER_H}, 1), core::Paint::solid(palette::PLATE),
                    ink.transform);
    const float travel = FADER_H - FADER_CAP;
    for (int i = 0; i <= 10; ++i) {
        const float y = FADER_CAP / 2 + (1 - static_cast<float>(i) / 10) * travel;
        const bool major = i % 5 == 0;
        const float reach = major ? 4.5f : 3.0f;
        const Colour c = major ? palette::SCALE_TICK_MAJOR : palette::SCALE_TICK;
        line(ink, {5.8f - reach, y}, {5.8f, y}, c, 0.9f);
        line(ink, {FADER_W - 5.8f, y}, {FADER_W - 5.8f + reach, y}, c, 0.9f);
    }
    const Rect slot{FADER_W / 2 - 2, FADER_CAP / 2 - 2, 4, travel + 4};
    const Path groove = rounded(slot, 2);
    fill(ink, rounded(grown(slot, px), 2 + px), rgb(255, 255, 255, 0.07f));
    fill(ink, groove, rgb(7, 7, 8));
    inner_shadow(ink, groove, slot, 1.2f, 1.0f, rgb(0, 0, 0, 0.9f));
}

void fader_cap(const Ink& ink) {
    const float px = ink.pixel();
    const Rect cap{0.5f, 0.4f, FADER_W - 1, FADER_CAP - 0.8f};
    const Path body = rounded(cap, 1.8f);
    fill_gradient(ink, body, cap.y, cap.y + cap.h, rgb(104, 104, 112), rgb(50, 50, 56));
    line(ink, {cap.x + 1.8f, cap.y + px / 2}, {cap.x + cap.w - 1.8f, cap.y + px / 2},
         rgb(255, 255, 255, 0.3f), px);
    // Grip grooves above and below the line that marks the value.
    for (const float dy : {-2.6f, 2.6f}) {
        const float y = FADER_CAP / 2 + dy;
        line(ink, {3, y}, {FADER_W - 3, y}, rgb(0, 0, 0, 0.28f), 0.8f);
        line(ink, {3, y + 0.8f}, {FADER_W - 3, y + 0.8f}, rgb(255, 255, 255, 0.08f), 0.6f);
    }
    line(ink, {2.5f, FADER_CAP / 2}, {FADER_W - 2.5f, FADER_CAP / 2}, rgb(0, 0, 0, 0.5f), 2.0f);
    line(ink, {2.5f, FADER_CAP / 2}, {FADER_W - 2.5f, FADER_CAP / 2}, rgb(244, 242, 236), 1.1f);
    stroke(ink, rounded(grown(cap, -px / 2), 1.8f), rgb(0, 0, 0, 0.85f), px);
}

// ---- keys ---------------------------------------------------------------------------------
//
// A key's face and caption are part of the panel under it; its frames add
// what changes. A switch key carries the lamp of the lamp keys (dark when off,
// lit when on, the lit face faintly tinted); a tab key is dimmed while its page
// is hidden and carries an orange bar while its page is shown.

void switch_key(const Ink& ink, const Rect& key, bool on) {
    if (on) {
        fill(ink, rounded(key, look::key_radius(key)), palette::with_alpha(palette::LAMP_LIT, 0.07f));
    }
    look::lamp(ink, key, on);
}

void tab_key(const Ink& ink, const Rect& key, bool current, bool column) {
    const Path face = rounded(key, look::key_radius(key));
    if (!current) {
        fill(ink, face, rgb(0, 0, 0, 0.34f));
        return;
    }
    fill(ink, face, rgb(255, 255, 255, 0.05f));
    const Rect bar = column ? Rect{key.x + 2.4f, key.y + 4, 1.8f, key.h - 8}
                            : Rect{key.x + 9, key.y + key.h - 3.6f, key.w - 18, 1.7f};
    fill(ink, rounded(grown(bar, 1.2f), 1.8f), palette::with_alpha(palette::VALUE, 0.22f));
    fill(ink, rounded(bar, 0.9f), palette::VALUE);
}

}  // namespace

core::Pixmap skin_frame(std::uint16_t picture, std::uint8_t scale) {
    const auto& image = art::IMAGES[art::image_of(picture, scale)];
    auto made = core::Pixmap::create(image.width, image.height);
    if (!made) throw common::Broken("no pixmap for " + art::file_name(art::image_of(picture, scale)));
    core::Pixmap out = std::move(*made);
    const float s = art::SCALES[scale];
    const Ink logical{out.as_mut(), core::Transform::scale(s, s)};
    // Knobs in units of their width: a pure function of the pixel size.
    const Ink unit{out.as_mut(),
                   core::Transform::scale(static_cast<float>(image.width), static_cast<float>(image.width))};
    const art::Picture& p = art::PICTURES[picture];
    const Rect key{0, 0, p.width, p.height};
    switch (picture) {
        case art::FADER_TRACK: fader_track(logical); break;
        case art::FADER_CAP: fader_cap(logical); break;
        case art::KNOB_24_BODY:
        case art::KNOB_32_BODY: knob_body(unit, SMALL); break;
        case art::KNOB_24_POINTER:
        case art::KNOB_32_POINTER: knob_pointer(unit, SMALL); break;
        case art::KNOB_52_BODY: knob_body(unit, LARGE); break;
        case art::KNOB_52_POINTER: knob_pointer(unit, LARGE); break;
        default: {
            // Keys: the off frame, then the on frame.
            const bool on = (picture - art::KEY_30X15_OFF) % 2 == 1;
            if (tab_size(p.width, p.height))
                tab_key(logical, key, on, tabs_in_column(p.width, p.height));
            else
                switch_key(logical, key, on);
        }
    }
    return out;
}

}  // namespace art_gen
