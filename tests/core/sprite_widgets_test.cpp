#include "core/sprite_widgets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/assets.hpp"
#include "core/meter.hpp"
#include "core/telemetry.hpp"
#include "probe.hpp"
#include "support/png_file.hpp"

namespace {

using namespace loomwright_core;
using png_file::Straight;
using probe::at;
using probe::near;
using probe::polar;
using probe::Sheet;

// One frame's art: its logical size and its pixel (x, y) at a pixel scale.
struct Art {
    float width, height;
    std::function<Straight(std::uint32_t x, std::uint32_t y, float scale)> pixel;
};

// The colour that names frame k.
Straight tone(std::size_t k) {
    return Straight{static_cast<std::uint8_t>(8 * k + 5), static_cast<std::uint8_t>(250 - 8 * k),
                    static_cast<std::uint8_t>((k * 37) % 256), 255};
}

Art flat(float w, float h, Straight c) {
    return Art{w, h, [c](std::uint32_t, std::uint32_t, float) { return c; }};
}

// Transparent, with a white block of 6 by 6 units centred 14 units above
// the centre of a 40-unit frame: the pointer layer of a knob.
Art marker() {
    return Art{40, 40, [](std::uint32_t x, std::uint32_t y, float s) {
                   const float lx = (static_cast<float>(x) + 0.5f) / s,
                               ly = (static_cast<float>(y) + 0.5f) / s;
                   const bool in = lx >= 17 && lx < 23 && ly >= 3 && ly < 9;
                   return in ? Straight{255, 255, 255, 255} : Straight{0, 0, 0, 0};
               }};
}

// A skin drawn at scales 1 and 2 (or, keyed, named by the keys
// "frame<k>@<scale>" in the asset store). Not movable: the records point
// into each other.
class TestSkin {
public:
    TestSkin(std::vector<Art> arts, float sweep = 270, float period = 0, bool keyed = false) {
        bytes_.reserve(arts.size() * 2);
        variants_.reserve(arts.size());
        frames_.reserve(arts.size());
        for (std::size_t k = 0; k < arts.size(); ++k) {
            const Art& art = arts[k];
            std::array<ScaledPng, 2> v{};
            for (int i = 0; i < 2; ++i) {
                const float s = static_cast<float>(i + 1);
                if (keyed) {
                    const std::string key = "frame" + std::to_string(k) + "@" + std::to_string(i + 1);
                    bytes_.emplace_back(key.begin(), key.end());
                } else {
                    bytes_.push_back(
                        png_file::rgba(static_cast<std::uint32_t>(std::lround(art.width * s)),
                                       static_cast<std::uint32_t>(std::lround(art.height * s)),
                                       [&](std::uint32_t x, std::uint32_t y) { return art.pixel(x, y, s); }));
                }
                v[static_cast<std::size_t>(i)] = ScaledPng{s, bytes_.back()};
            }
            variants_.push_back(v);
            frames_.push_back(Raster{keyed ? 1u : 0u, variants_.back(), art.width, art.height});
        }
        skin = Skin{"test", frames_, sweep, period};
    }
    TestSkin(const TestSkin&) = delete;
    TestSkin& operator=(const TestSkin&) = delete;

    Skin skin;

private:
    std::vector<std::vector<std::uint8_t>> bytes_;
    std::vector<std::array<ScaledPng, 2>> variants_;
    std::vector<Raster> frames_;
};

std::vector<Art> tones(std::size_t n, float w = 40, float h = 40) {
    std::vector<Art> arts;
    for (std::size_t k = 0; k < n; ++k) arts.push_back(flat(w, h, tone(k)));
    return arts;
}

// Which frame's tone the pixel shows; -1 for none.
int which(Rgba8 p, std::size_t frames = 40) {
    for (std::size_t k = 0; k < frames; ++k) {
        const Straight t = tone(k);
        if (near(p, Rgba8{t.r, t.g, t.b, t.a}, 1)) return static_cast<int>(k);
    }
    return -1;
}

const Rect KNOB{0, 0, 40, 40};
const Rgba8 WHITE{255, 255, 255, 255};

class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override { *assets::STORE.write() = assets::Store{}; }
    void TearDown() override { *assets::STORE.write() = assets::Store{}; }

    Control control(ControlKind kind, const Skin* skin) {
        Control c;
        c.rect = KNOB;
        c.kind = kind;
        c.skin = skin;
        return c;
    }
    std::unique_ptr<Widget> widget(ControlKind kind, const Skin& skin) {
        return widget_for(control(kind, &skin), cache);
    }
    SkinCache cache;
};

TEST_F(SpriteTest, WidgetSelectionBySkinAndKind) {
    const TestSkin skin(tones(3));
    struct Case {
        ControlKind kind;
        const std::type_info& with_skin;
        const std::type_info& without;
    };
    const Case cases[] = {
        {KindTag::Knob, typeid(SpriteKnob), typeid(Knob)},
        {KindTag::Fader, typeid(SpriteFader), typeid(Fader)},
        {KindTag::Selector, typeid(SpriteFader), typeid(Selector)},
        {KindTag::Toggle, typeid(SpriteSwitch), typeid(Bat)},
        {KindTag::Button, typeid(SpriteSwitch), typeid(Lamp)},
        {ControlKind::radio(0, "mode"), typeid(SpriteSwitch), typeid(Lamp)},
        {ControlKind::tab(1, "osc"), typeid(SpriteTab), typeid(Tab)},
        // These ignore a skin.
        {KindTag::Dropdown, typeid(Field), typeid(Field)},
        {KindTag::Preset, typeid(Field), typeid(Field)},
        {KindTag::Action, typeid(Push), typeid(Push)},
        {KindTag::Scope, typeid(telemetry::Scope), typeid(telemetry::Scope)},
        {KindTag::Meter, typeid(Meter), typeid(Meter)},
        {KindTag::Canvas, typeid(Blank), typeid(Blank)},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Widget> skinned = widget(c.kind, skin.skin);
        const std::unique_ptr<Widget> plain = widget_for(control(c.kind, nullptr), cache);
        const Widget &a = *skinned, &b = *plain;
        EXPECT_EQ(typeid(a), c.with_skin) << c.kind.name();
        EXPECT_EQ(typeid(b), c.without) << c.kind.name();
    }
    // Every sprite widget above shares the one SkinRaster of the skin.
    const std::unique_ptr<Widget> one = widget(KindTag::Knob, skin.skin);
    const std::unique_ptr<Widget> two = widget(KindTag::Knob, skin.skin);
    EXPECT_EQ(cache.get(skin.skin).holders(), 1 + 2 + 1);  // the cache, two knobs, this handle
}

TEST_F(SpriteTest, KnobTurnsItsPointerLayerOverAFixedBody) {
    // Period 360 with two frames (the instrument's knobs): frame 0 the
    // pointer layer, frame 1 the body, whose one phase frame covers the
    // whole period. No period: frame 0 the body, frame 1 the pointer layer.
    const TestSkin phased({marker(), flat(40, 40, tone(1))}, 270, 360);
    const TestSkin fixed({flat(40, 40, tone(0)), marker()}, 270, 0);
    struct Skinned {
        const Skin& skin;
        int body;
    };
    struct Case {
        float value, degrees;
    };
    for (const Skinned& k : {Skinned{phased.skin, 1}, Skinned{fixed.skin, 0}}) {
        auto knob = widget(KindTag::Knob, k.skin);
        for (const Case c :
             {Case{0, -135}, Case{0.5f, 0}, Case{1, 135}, Case{-1, -135}, Case{2, 135}, Case{0.75f, 67.5f}}) {
            for (float zoom : {1.0f, 2.0f}) {
                SCOPED_TRACE(::testing::Message()
                             << "period " << k.skin.period << " value " << c.value << " zoom " << zoom);
                Sheet sheet(40, 40, zoom);
                sheet.draw(*knob, KNOB, at(c.value));
                // The marker turned about the rect's centre.
                const Point m = polar(20, 20, 14, c.degrees);
                EXPECT_TRUE(near(sheet.at(m.x, m.y), WHITE, 8)) << sheet.at(m.x, m.y);
                // The body is not turned: its corners stay covered.
                EXPECT_EQ(which(sheet.at(0.5f, 0.5f)), k.body);
                EXPECT_EQ(which(sheet.at(39.5f, 39.5f)), k.body);
                if (c.degrees != 0) {
                    EXPECT_EQ(which(sheet.at(20, 6)), k.body);
                }
            }
        }
    }
}

TEST_F(SpriteTest, KnobPhaseFramesFollowTheAngle) {
    // Period 90 and five frames: frame 0 the pointer layer, frames 1 to 4
    // the body at phases 0, 22.5, 45 and 67.5 degrees.
    std::vector<Art> arts{marker()};
    for (std::size_t k = 1; k < 5; ++k) arts.push_back(flat(40, 40, tone(k)));
    const TestSkin skin(arts, 270, 90);
    auto knob = widget(KindTag::Knob, skin.skin);
    struct Case {
        float degrees;  // the pointer's angle (value - 0.5) × 270
        int body;
    };
    const Case cases[] = {
        {45, 3},                                  // phi 45: round(0.5 × 4) = 2, then 2 mod 4 + 1
        {0, 1},    {22.5f, 2}, {90, 1},           // a whole period is phase 0 again
        {-45, 3},                                 // phi wraps to 45
        {-135, 3}, {67.5f, 4}, {70, 4}, {80, 1},  // round(0.89 × 4) = 4 wraps to frame 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        Sheet sheet(40, 40);
        sheet.draw(*knob, KNOB, at(0.5f + c.degrees / 270.0f));
        EXPECT_EQ(which(sheet.at(3, 36)), c.body);
        const Point m = polar(20, 20, 14, c.degrees);
        EXPECT_TRUE(near(sheet.at(m.x, m.y), WHITE, 8)) << sheet.at(m.x, m.y);
    }
}

TEST_F(SpriteTest, KnobStripShowsOneFramePerPosition) {
    const TestSkin skin(tones(31), 270, 0);
    auto knob = widget(KindTag::Knob, skin.skin);
    struct Case {
        float value;
        int frame;
    };
    for (const Case c : {Case{0.5f, 15}, Case{1, 30}, Case{0, 0}, Case{0.49f, 15}, Case{0.48f, 14},
                         Case{7, 30}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        Sheet sheet(40, 40);
        sheet.draw(*knob, KNOB, at(c.value));
        EXPECT_EQ(which(sheet.at(20, 20)), c.frame) << c.value;
    }
}

// Fader frames for a 20 by 100 rect (cap height 12): a track, a fill that
// is a vertical ramp (its red channel is twice the logical row, so a pixel
// shows which row of the fill frame landed there), a cap whose lower half
// is transparent, and an inactive cap.
std::vector<Art> fader_frames(std::size_t n) {
    const Art track = flat(20, 100, tone(0));
    const Art fill{20, 100, [](std::uint32_t, std::uint32_t y, float s) {
                       const auto row = static_cast<std::uint8_t>(2 * std::floor(static_cast<float>(y) / s));
                       return Straight{row, 0, 200, 255};
                   }};
    auto cap = [](Straight c) {
        return Art{20, 12, [c](std::uint32_t, std::uint32_t y, float s) {
                       return static_cast<float>(y) / s < 6 ? c : Straight{0, 0, 0, 0};
                   }};
    };
    std::vector<Art> all{track, fill, cap(tone(2)), cap(tone(3))};
    if (n == 2) return {track, cap(tone(2))};
    all.resize(n);
    return all;
}

const Rect FADER{0, 0, 20, 100};

bool fill_at(const Sheet& sheet, float y) {
    const Rgba8 p = sheet.at(10, y);
    return p.b == 200 && std::abs(p.r - 2 * static_cast<int>(std::floor(y))) <= 1;
}

TEST_F(SpriteTest, FaderFillsFromTheCapCentreInLineWithTheTrack) {
    const TestSkin skin(fader_frames(3));
    auto fader = widget(KindTag::Fader, skin.skin);
    EXPECT_FALSE(fader->draws_dimmed());
    for (float zoom : {1.0f, 2.0f}) {
        SCOPED_TRACE(zoom);
        // Value 1: the cap's top at 0, the fill from its centre (6) to the bottom.
        Sheet full(20, 100, zoom);
        full.draw(*fader, FADER, at(1));
        EXPECT_EQ(which(full.at(10, 3)), 2);
        for (float y : {6.5f, 30.5f, 70.5f, 99.5f}) EXPECT_TRUE(fill_at(full, y)) << y;
        // Value 0: the cap's top at 88; the fill is the lower half of the
        // cap's area, seen through the cap's transparent half.
        Sheet empty(20, 100, zoom);
        empty.draw(*fader, FADER, at(0));
        EXPECT_EQ(which(empty.at(10, 50)), 0);
        EXPECT_EQ(which(empty.at(10, 90)), 2);
        EXPECT_FALSE(fill_at(empty, 93.5f));
        EXPECT_TRUE(fill_at(empty, 94.5f));
        EXPECT_TRUE(fill_at(empty, 99.5f));
        // Value 0.5: cap from 44, fill from 50.
        Sheet half(20, 100, zoom);
        half.draw(*fader, FADER, at(0.5f));
        EXPECT_EQ(which(half.at(10, 43.5f)), 0);
        EXPECT_EQ(which(half.at(10, 44.5f)), 2);
        EXPECT_TRUE(fill_at(half, 50.5f));
    }
}

TEST_F(SpriteTest, FourFrameFaderDrawsItsOwnDimmedLook) {
    const TestSkin skin(fader_frames(4));
    auto fader = widget(KindTag::Fader, skin.skin);
    auto stepped = widget(KindTag::Selector, skin.skin);
    EXPECT_TRUE(fader->draws_dimmed());
    EXPECT_FALSE(stepped->draws_dimmed());  // the compositor still dims a stepped one

    ControlState dimmed = at(0.5f);
    dimmed.dimmed = true;
    for (Widget* w : {fader.get(), stepped.get()}) {
        Sheet sheet(20, 100);
        sheet.draw(*w, FADER, dimmed);
        // Frames 0 and 3 only: the track below the cap, no fill, the inactive cap.
        EXPECT_EQ(which(sheet.at(10, 70)), 0);
        EXPECT_EQ(which(sheet.at(10, 45)), 3);
        EXPECT_EQ(sheet.count([](Rgba8 p) { return p.b == 200 && p.g == 0; }), 0);
        Sheet lit(20, 100);
        lit.draw(*w, FADER, at(0.5f));
        EXPECT_TRUE(fill_at(lit, 70.5f));
        EXPECT_EQ(which(lit.at(10, 45)), 2);
    }
    // Five frames: the last is the cap.
    std::vector<Art> five_frames = fader_frames(4);
    five_frames.push_back(flat(20, 12, tone(4)));
    const TestSkin five(five_frames);
    auto long_skin = widget(KindTag::Fader, five.skin);
    EXPECT_FALSE(long_skin->draws_dimmed());
    Sheet sheet(20, 100);
    sheet.draw(*long_skin, FADER, at(0.5f));
    EXPECT_EQ(which(sheet.at(10, 50)), 4);
    EXPECT_TRUE(fill_at(sheet, 70.5f));
}

TEST_F(SpriteTest, FewFrameFaders) {
    // Two frames: track and cap, no fill.
    const TestSkin two(fader_frames(2));
    Sheet sheet(20, 100);
    sheet.draw(*widget(KindTag::Fader, two.skin), FADER, at(0.5f));
    EXPECT_EQ(which(sheet.at(10, 70)), 0);
    EXPECT_EQ(which(sheet.at(10, 45)), 2);

    // One frame: the cap over the vector slot, lit below the cap for a
    // fader, with step marks for a selector.
    const TestSkin one({flat(20, 12, tone(5))});
    Sheet fader(20, 100, 2);
    fader.draw(*widget(KindTag::Fader, one.skin), FADER, at(0.5f));
    EXPECT_EQ(which(fader.at(10, 46)), 5);
    EXPECT_TRUE(near(fader.at(10, 30), SLIDER_COLOURS.slot, 2));
    EXPECT_TRUE(near(fader.at(10, 70), SLIDER_COLOURS.value, 2));
    ControlState steps = at(0.5f);
    steps.steps = 3;
    Sheet selector(20, 100, 2);
    selector.draw(*widget(KindTag::Selector, one.skin), FADER, steps);
    EXPECT_EQ(which(selector.at(10, 46)), 5);
    EXPECT_TRUE(near(selector.at(10, 70), SLIDER_COLOURS.slot, 2));
    EXPECT_TRUE(near(selector.at(3, 94), SLIDER_COLOURS.step_marks, 2));
}

TEST_F(SpriteTest, SwitchesAndTabsPickTheirFrame) {
    const TestSkin two(tones(2)), four(tones(4)), five(tones(5));
    struct Switch {
        const Skin& skin;
        float value;
        int frame;
    };
    const Switch switches[] = {
        {two.skin, 0.5f, 1},   {two.skin, 0.499f, 0}, {two.skin, 1, 1},  {two.skin, 0, 0},
        {five.skin, 0.6f, 2},  {five.skin, 1, 4},     {five.skin, 0, 0}, {five.skin, -3, 0},
        {five.skin, 0.62f, 2}, {five.skin, 0.63f, 3},
    };
    for (const Switch& c : switches) {
        Sheet sheet(40, 40);
        sheet.draw(*widget(KindTag::Toggle, c.skin), KNOB, at(c.value));
        EXPECT_EQ(which(sheet.at(20, 20)), c.frame) << c.skin.frames.size() << " frames at " << c.value;
    }
    struct TabCase {
        const Skin& skin;
        bool current;
        float value;
        int frame;
    };
    const TabCase tabs[] = {
        {two.skin, true, 0, 1},  {two.skin, false, 1, 0},     {four.skin, true, 1, 3},
        {four.skin, true, 0, 2}, {four.skin, false, 0.5f, 1}, {four.skin, false, 0.4f, 0},
    };
    for (const TabCase& c : tabs) {
        ControlState s = at(c.value);
        s.current = c.current;
        Sheet sheet(40, 40);
        sheet.draw(*widget(ControlKind::tab(0, "fx"), c.skin), KNOB, s);
        EXPECT_EQ(which(sheet.at(20, 20)), c.frame)
            << c.skin.frames.size() << " frames, current " << c.current << ", value " << c.value;
    }
}

TEST_F(SpriteTest, SkinsShortOfFramesDrawWhatTheyHave) {
    const TestSkin empty({});
    const TestSkin one(tones(1));
    ControlState on = at(1);
    on.current = true;
    const ControlKind kinds[] = {KindTag::Knob, KindTag::Fader, KindTag::Selector, KindTag::Toggle,
                                 ControlKind::tab(0, "fx")};
    for (const ControlKind& kind : kinds) {
        Sheet sheet(40, 40);
        sheet.draw(*widget(kind, empty.skin), KNOB, on);
        EXPECT_TRUE(sheet.untouched()) << kind.name();
    }
    // One frame and a period: no body frame to turn the pointer over.
    const TestSkin phased(tones(1), 270, 360);
    Sheet knob(40, 40);
    knob.draw(*widget(KindTag::Knob, phased.skin), KNOB, at(0.3f));
    EXPECT_TRUE(knob.untouched());
    // One frame without a period: the body, without a pointer layer.
    Sheet body(40, 40);
    body.draw(*widget(KindTag::Knob, one.skin), KNOB, at(0.3f));
    EXPECT_EQ(which(body.at(20, 20)), 0);
    // A one-frame switch or tab has no "on" or "current" frame.
    Sheet off(40, 40), lit(40, 40), tab(40, 40);
    off.draw(*widget(KindTag::Button, one.skin), KNOB, at(0));
    lit.draw(*widget(KindTag::Button, one.skin), KNOB, at(1));
    tab.draw(*widget(ControlKind::tab(0, "fx"), one.skin), KNOB, on);
    EXPECT_EQ(which(off.at(20, 20)), 0);
    EXPECT_TRUE(lit.untouched());
    EXPECT_TRUE(tab.untouched());
    // A pixel scale of 0 draws nothing and decodes nothing.
    auto switch_widget = widget(KindTag::Button, one.skin);
    PixmapMut target = off.pixels.as_mut();
    switch_widget->draw(target, KNOB, Transform::scale(0, 0), at(0));
    EXPECT_EQ(cache.get(one.skin).read()->frames[0].decodes(), 1u);
}

TEST_F(SpriteTest, FramesArePreparedOncePerScaleChange) {
    // Keyed frames the store does not hold: announcing a frame requests its key.
    const TestSkin strip(tones(31), 270, 0, true);
    auto knob = widget(KindTag::Knob, strip.skin);
    auto requested = [] {
        const auto store = assets::STORE.read();
        return std::vector<std::string>(store->requested().begin(), store->requested().end());
    };
    std::vector<std::string> want;
    for (int k = 0; k < 31; ++k) want.push_back("frame" + std::to_string(k) + "@1");
    Sheet sheet(40, 40);
    sheet.draw(*knob, KNOB, at(0.5f));
    // Every frame was announced in frame order before frame 15 was fetched.
    EXPECT_EQ(requested(), want);
    EXPECT_EQ(cache.get(strip.skin).read()->prepared_scale, 1.0f);
    sheet.draw(*knob, KNOB, at(0.2f));
    EXPECT_EQ(requested(), want);
    Sheet zoomed(40, 40, 2);
    zoomed.draw(*knob, KNOB, at(0.5f));
    for (int k = 0; k < 31; ++k) want.push_back("frame" + std::to_string(k) + "@2");
    EXPECT_EQ(requested(), want);
    EXPECT_EQ(cache.get(strip.skin).read()->prepared_scale, 2.0f);

    // Embedded frames decode once per scale, however many draws and widgets.
    const TestSkin pair({flat(40, 40, tone(0)), marker()}, 270, 360);
    auto a = widget(KindTag::Knob, pair.skin), b = widget(KindTag::Knob, pair.skin);
    auto decodes = [&] {
        const auto raster = cache.get(pair.skin).read();
        return std::vector<std::uint64_t>{raster->frames[0].decodes(), raster->frames[1].decodes()};
    };
    for (int i = 0; i < 3; ++i) {
        Sheet s(40, 40);
        s.draw(*a, KNOB, at(0.1f * i)).draw(*b, KNOB, at(0.9f));
    }
    EXPECT_EQ(decodes(), (std::vector<std::uint64_t>{1, 1}));
    Sheet s2(40, 40, 2);
    s2.draw(*a, KNOB, at(0.5f));
    EXPECT_EQ(decodes(), (std::vector<std::uint64_t>{2, 2}));
    Sheet s1(40, 40);
    s1.draw(*b, KNOB, at(0.5f));
    EXPECT_EQ(decodes(), (std::vector<std::uint64_t>{2, 2}));
}

// Frames that refine: at a scale that resamples, the first draw takes
// stand-ins and says so; one slice makes every small frame of the skin
// exact, whichever of its widgets asks, and the next draw is exactly the
// one frames made at once give. At the scale of a file, Refine::Resampled
// decodes it at once.
TEST_F(SpriteTest, FramesRefinedInSlicesStandInUntilASliceMakesThemExact) {
    const Art checker{40, 40, [](std::uint32_t x, std::uint32_t y, float) {
                          return (x + y) % 2 ? Straight{250, 250, 250, 255} : Straight{10, 40, 90, 255};
                      }};
    const TestSkin pair({checker, marker()}, 270, 360);
    Sheet exact(40, 40, 3);
    {
        // Made at once, and let go again before the sliced skin is drawn.
        SkinCache at_once;
        const std::unique_ptr<Widget> knob = widget_for(control(KindTag::Knob, &pair.skin), at_once);
        exact.draw(*knob, KNOB, at(0.3f));
        EXPECT_FALSE(knob->drew_stand_in());
    }
    SkinCache sliced(Refine::Resampled);
    const std::unique_ptr<Widget> knob = widget_for(control(KindTag::Knob, &pair.skin), sliced);
    const std::unique_ptr<Widget> twin = widget_for(control(KindTag::Knob, &pair.skin), sliced);
    Sheet rough(40, 40, 3);
    rough.draw(*knob, KNOB, at(0.3f));
    EXPECT_TRUE(knob->drew_stand_in());
    EXPECT_FALSE(rough.same_pixels(exact));
    EXPECT_FALSE(knob->refine(2.0f));  // nothing was drawn there
    EXPECT_TRUE(twin->refine(3.0f));
    EXPECT_FALSE(knob->refine(3.0f));
    Sheet after(40, 40, 3);
    after.draw(*knob, KNOB, at(0.3f));
    EXPECT_FALSE(knob->drew_stand_in());
    EXPECT_TRUE(after.same_pixels(exact));

    Sheet files(40, 40, 2);
    files.draw(*knob, KNOB, at(0.3f));
    EXPECT_FALSE(knob->drew_stand_in());
    EXPECT_FALSE(knob->refine(2.0f));
}

TEST_F(SpriteTest, DrawingWhileTheFramesAreBusyIsBroken) {
    const TestSkin skin(tones(2));
    auto sw = widget(KindTag::Toggle, skin.skin);
    const common::Shared<SkinRaster> shared = cache.get(skin.skin);
    const auto reading = shared.read();
    Sheet sheet(40, 40);
    EXPECT_THROW(sheet.draw(*sw, KNOB, at(1)), common::Broken);
}

}  // namespace
