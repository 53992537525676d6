/*
 * Compares the faceplate's constant tables (controls, page groups, skins and image slots) with
 * literal expected values, and with each other where one table indexes another. A control's id
 * doubles as its index into the control table, and tests further down rely on that when they look
 * up names or ranges of ids. A page state is a pair, the fx page first and the osc page second,
 * and it decides which controls are shown and can be hit. The last test turns from tables to
 * ownership: it fills one binding per control and checks that the resulting array is in id order.
 */
#include "instrument/faceplate/faceplate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace core = loomwright_core;
namespace art = quorlander::art;
namespace fp = quorlander::faceplate;
using core::KindTag;

// The views point into the controls' own names, so nothing is copied. The order of the input is
// kept, which lets callers check the order of tabs and radio buttons as well as their membership.
std::vector<std::string_view> names_of(const std::vector<const core::Control*>& controls) {
    std::vector<std::string_view> out;
    for (const auto* c : controls) out.push_back(c->name);
    return out;
}

// The array is indexed by page group, so {1, 0} means fx page 1 with osc page 0. A control without
// a page counts as shown in any state.
std::vector<std::uint16_t> shown_ids(std::array<std::uint16_t, 2> pages) {
    std::vector<std::uint16_t> out;
    for (const auto& c : fp::CONTROLS)
        if (core::is_shown(c, pages)) out.push_back(c.id.value);
    return out;
}

TEST(Faceplate, ControlsAreNumberedByPositionWithUniqueNames) {
    ASSERT_EQ(fp::LAYOUT.controls.size(), 115u);
    EXPECT_EQ(fp::LAYOUT.size.w, 1120.0f);
    EXPECT_EQ(fp::LAYOUT.size.h, 570.0f);
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < fp::CONTROLS.size(); ++i) {
        const auto& c = fp::CONTROLS[i];
        // Id and position must agree because a hit test returns an id that is then used as an
        // index into this table. Inserting a control in the middle shifts the later ids, including
        // the fixed ones checked below.
        EXPECT_EQ(c.id.value, i) << c.name;
        // insert reports false in second when the name is already in the set, so a duplicate fails
        // here with its name.
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        for (char ch : c.name)
            EXPECT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_') << c.name;
        // Every control lies on the faceplate.
        EXPECT_GE(c.rect.x, 0.0f);
        EXPECT_LE(c.rect.x + c.rect.w, 1120.0f) << c.name;
        EXPECT_LE(c.rect.y + c.rect.h, 570.0f) << c.name;
    }
    EXPECT_EQ(fp::CONTROLS[0].name, "program");
    EXPECT_EQ(fp::CONTROLS[20].name, "editor");
    EXPECT_EQ(fp::CONTROLS[66].name, "gain_reduction");
    EXPECT_EQ(fp::CONTROLS[114].name, "osc_2_morph_spread");
    EXPECT_EQ(fp::id::volume.value, 62);
    EXPECT_EQ(fp::CONTROLS[20].rect, (core::Rect{22, 100, 728, 230}));
    EXPECT_EQ(fp::CONTROLS[26].kind, core::ControlKind::radio(0, "amp_shape"));
    EXPECT_EQ(fp::CONTROLS[60].kind, core::ControlKind::tab(3, "fx"));
}

TEST(Faceplate, PageGroups) {
    ASSERT_EQ(fp::PAGES.size(), 2u);
    // These two indices fix the order of the page pair used in the tests below.
    EXPECT_EQ(fp::LAYOUT.page_group("fx"), 0);
    EXPECT_EQ(fp::LAYOUT.page_group("osc"), 1);
    EXPECT_EQ(fp::PAGES[0].region, (core::Rect{448, 460, 456, 104}));
    EXPECT_EQ(fp::PAGES[1].region, (core::Rect{772, 54, 342, 290}));
    ASSERT_EQ(fp::PAGES[0].pages.size(), 4u);
    ASSERT_EQ(fp::PAGES[1].pages.size(), 2u);
    for (const auto& group : fp::PAGES)
        for (const auto& layer : group.pages) {
            // A layer spans the whole faceplate although its page covers just the region, so the
            // region's coordinates apply to the layer without an offset.
            EXPECT_EQ(layer.width, 1120.0f);
            EXPECT_EQ(layer.height, 570.0f);
        }
    EXPECT_EQ(names_of(fp::LAYOUT.tabs(0)), (std::vector<std::string_view>{"fx_0", "fx_1", "fx_2", "fx_3"}));
    EXPECT_EQ(names_of(fp::LAYOUT.tabs(1)), (std::vector<std::string_view>{"osc_0", "osc_1"}));
    // legato shares the mode keys' skin but is no radio button.
    EXPECT_EQ(names_of(fp::LAYOUT.radio_group("mode")), (std::vector<std::string_view>{"mode_0", "mode_1"}));
    EXPECT_EQ(names_of(fp::LAYOUT.radio_group("velocity_curve")),
              (std::vector<std::string_view>{"velocity_curve_0", "velocity_curve_1"}));
    // Controls shown on a page lie inside its group's region.
    for (const auto& c : fp::CONTROLS) {
        if (!c.shown_on) continue;
        const auto& region = fp::PAGES[c.shown_on->group].region;
        // The far edges are compared with <=, so a control may end exactly on the region's edge.
        EXPECT_TRUE(region.contains(c.rect.x, c.rect.y) && c.rect.x + c.rect.w <= region.x + region.w &&
                    c.rect.y + c.rect.h <= region.y + region.h)
            << c.name;
    }
}

TEST(Faceplate, ShownControlsPerPage) {
    const auto at_start = shown_ids({0, 0});
    // 86 is the 67 controls without a page, plus 8 on fx page 0 and 11 on osc page 0.
    EXPECT_EQ(at_start.size(), 86u);
    std::size_t always = 0;
    for (const auto& c : fp::CONTROLS) always += c.shown_on ? 0 : 1;
    EXPECT_EQ(always, 67u);

    const auto phaser = shown_ids({1, 0});
    // Switching the fx page swaps its 8 controls (ids 67 to 74) for 6 others (75 to 80), giving
    // 84. The osc page stays as it was.
    EXPECT_EQ(phaser.size(), 86u - 8u + 6u);
    for (std::uint16_t i = 67; i <= 74; ++i) EXPECT_EQ(std::count(phaser.begin(), phaser.end(), i), 0) << i;
    for (std::uint16_t i = 75; i <= 80; ++i) EXPECT_EQ(std::count(phaser.begin(), phaser.end(), i), 1) << i;

    // The remaining fx pages hold 7 and 5 controls. Over all pages that makes 67 + 8 + 6 + 7 + 5 +
    // 11 + 11 = 115, the full table.
    EXPECT_EQ(shown_ids({2, 0}).size(), 67u + 7u + 11u);
    EXPECT_EQ(shown_ids({3, 1}).size(), 67u + 5u + 11u);
}

TEST(Faceplate, HitTests) {
    struct Case {
        std::array<std::uint16_t, 2> pages;
        float x, y;
        std::optional<std::string_view> hit;
    };
    // The same point is tried on several pages, since controls of different pages overlap and the
    // page state alone decides between them.
    const Case cases[] = {
        {{0, 0}, 530, 490, "dyn_threshold"},
        {{1, 0}, 530, 490, "phaser_rate"},
        {{2, 0}, 530, 490, "delay_time"},
        {{3, 0}, 530, 490, "reverb_size"},
        {{0, 0}, 1050, 460, std::nullopt},  // the output meter is never hit
        {{0, 0}, 930, 380, std::nullopt},   // nor the scope
        {{0, 0}, 800, 100, "osc_1_octave"},
        {{0, 1}, 800, 100, "osc_2_octave"},
        {{0, 0}, 400, 200, "editor"},
        {{0, 0}, 302, 19, "program"},
        {{0, 0}, 548, 19, std::nullopt},  // right edge of the preset field is outside
        {{0, 0}, 730, 500, "dyn_drive"},
        {{1, 0}, 730, 500, std::nullopt},  // the phaser page has nothing in that place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        const auto hit = fp::LAYOUT.hit_test_shown(c.pages, c.x, c.y);
        if (!c.hit) {
            EXPECT_EQ(hit, std::nullopt);
        } else {
            // An assertion that stops the test, because the next line dereferences the result.
            ASSERT_TRUE(hit.has_value());
            EXPECT_EQ(fp::CONTROLS[hit->value].name, *c.hit);
        }
    }
}

TEST(Faceplate, OscillatorPagesShareTheirRectangles) {
    // Ids 93 to 103 belong to the first oscillator and 104 to 114 to the second, in the same
    // order, so a control and its twin are 11 apart.
    for (std::size_t k = 0; k < 11; ++k) {
        const auto& one = fp::CONTROLS[93 + k];
        const auto& two = fp::CONTROLS[104 + k];
        EXPECT_EQ(one.rect, two.rect) << one.name;
        EXPECT_EQ(one.skin, two.skin);
        // Character 4 is the oscillator's digit: "osc_1_octave" becomes "osc_2_octave".
        EXPECT_EQ(std::string(one.name).replace(4, 1, "2"), two.name);
        EXPECT_EQ(one.shown_on, (core::PageRef{1, 0}));
        EXPECT_EQ(two.shown_on, (core::PageRef{1, 1}));
    }
}

TEST(Faceplate, SkinsAndWhoUsesThem) {
    std::map<std::string_view, int> used;
    int bare = 0;
    for (const auto& c : fp::CONTROLS) {
        if (c.skin) {
            ++used[c.skin->name];
        } else {
            ++bare;
        }
    }
    const std::map<std::string_view, int> expected{
        {"fader_18x62", 8}, {"knob_24", 20},  {"knob_32", 37},  {"knob_52", 2},   {"key_30x15", 2},
        {"key_44x17", 4},   {"key_50x17", 2}, {"key_52x17", 1}, {"key_54x19", 4}, {"key_56x17", 4},
        {"key_62x17", 2},   {"key_64x15", 3}, {"key_68x22", 2}, {"key_98x17", 1},
    };
    // The counts add up to 92, and with the 23 controls that have no skin to 115. A new control
    // changes one of these numbers.
    EXPECT_EQ(used, expected);
    EXPECT_EQ(bare, 23);

    std::set<std::string_view> names;
    for (const auto* skin : fp::skins::ALL) {
        SCOPED_TRACE(std::string(skin->name));
        EXPECT_TRUE(names.insert(skin->name).second);
        EXPECT_EQ(skin->sweep, 270.0f);
        const bool knob = skin->name.starts_with("knob");
        EXPECT_EQ(skin->period, knob ? 360.0f : 0.0f);
        ASSERT_EQ(skin->frames.size(), skin == &fp::skins::FADER_18X62 ? 3u : 2u);
        for (const auto& c : fp::CONTROLS) {
            // Skins are matched by address, which also passes over controls whose skin is null.
            if (c.skin != skin || skin == &fp::skins::FADER_18X62) continue;
            // A key or knob skin's frames have the size of the controls that use it.
            EXPECT_EQ(skin->frames[0].width, c.rect.w) << c.name;
            EXPECT_EQ(skin->frames[0].height, c.rect.h) << c.name;
        }
    }
    const auto& fader = fp::skins::FADER_18X62.frames;
    // Equal addresses mean that both frames share one variant array, not merely equal pictures.
    EXPECT_EQ(fader[0].variants.data(), fader[1].variants.data());
    EXPECT_EQ(fader[0].height, 62.0f);
    // At the three scales 10.8 units make 10.8, 16.2 and 21.6 pixels, which round to the 11, 16
    // and 22 expected of FADER_CAP below.
    EXPECT_EQ(fader[2].height, 10.8f);
}

struct PixelCase {
    std::uint16_t picture;
    std::array<std::uint32_t, 6> sizes;  // w, h at 1.0, 1.5, 2.0
};

TEST(FaceplateArt, ImageSlotsAndTheirPixelSizes) {
    EXPECT_EQ(art::IMAGES.size(), 103u);
    const PixelCase cases[] = {
        {art::FACEPLATE, {1120, 570, 1680, 855, 2240, 1140}},
        {art::OSC_2, {1120, 570, 1680, 855, 2240, 1140}},
        {art::KEY_30X15_ON, {30, 15, 45, 23, 60, 30}},
        {art::FADER_CAP, {18, 11, 27, 16, 36, 22}},
        {art::FADER_TRACK, {18, 62, 27, 93, 36, 124}},
        {art::KNOB_32_BODY, {32, 32, 48, 48, 64, 64}},
        {art::KEY_54X19_OFF, {54, 19, 81, 29, 108, 38}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(art::PICTURES[c.picture].name));
        for (std::uint8_t s = 0; s < 3; ++s) {
            const auto& image = art::IMAGES[art::image_of(c.picture, s)];
            // Sizes are stored in pairs, so scale 1 reads entries 2 and 3. Halves round up: a
            // 15-unit key at 1.5 is 22.5, stored as 23.
            EXPECT_EQ(image.width, c.sizes[2 * s]);
            EXPECT_EQ(image.height, c.sizes[2 * s + 1]);
        }
    }
    // Every raster has its three variants in scale order, each on a distinct
    // image except the knob_32 variants at 1.5, which are knob_24's at 2.0.
    std::map<std::size_t, int> uses;
    for (std::uint16_t p = 0; p < art::PICTURE_COUNT; ++p) {
        const auto& raster = art::RASTERS[p];
        ASSERT_EQ(raster.variants.size(), 3u);
        for (std::uint8_t s = 0; s < 3; ++s) {
            EXPECT_EQ(raster.variants[s].scale, art::SCALES[s]);
            ++uses[art::image_of(p, s)];
        }
    }
    // 35 pictures at three scales make 105 uses, and the two shared knob images bring that down to
    // 103 slots.
    EXPECT_EQ(uses.size(), 103u);
    EXPECT_EQ(art::image_of(art::KNOB_32_BODY, 1), art::image_of(art::KNOB_24_BODY, 2));
    EXPECT_EQ(art::image_of(art::KNOB_32_POINTER, 1), art::image_of(art::KNOB_24_POINTER, 2));
    EXPECT_EQ(uses[art::image_of(art::KNOB_24_BODY, 2)], 2);
    EXPECT_EQ(fp::FACEPLATE.width, 1120.0f);
    EXPECT_EQ(fp::FACEPLATE.height, 570.0f);
}

// A binding that remembers which control it was made for.
struct Tagged : loomwright_model::Binding {
    explicit Tagged(std::uint16_t tag) : tag(tag) {}
    void on_event(const core::ControlEvent&, loomwright_model::Edit&) override {}
    core::ControlState display(const loomwright_model::Model&) const override { return {}; }
    std::vector<std::uint32_t> params() const override { return {}; }
    std::uint16_t tag;
};

TEST(Faceplate, ControlsIntoArrayKeepsControlOrder) {
    fp::Controls controls;
// The macro list supplies a name and further arguments for each control; the variadic part
// discards the rest. Each field gets a binding tagged with the id of the same name, so a field
// placed out of order shows up as a wrong tag.
#define TAG_FIELD(name, ...) controls.name = std::make_unique<Tagged>(fp::id::name.value);
    QUORLANDER_FACEPLATE_CONTROLS(TAG_FIELD)
#undef TAG_FIELD
    const auto bindings = std::move(controls).into_array();
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        // The null check has to come first, as the cast below dereferences the pointer.
        ASSERT_NE(bindings[i], nullptr);
        EXPECT_EQ(static_cast<const Tagged&>(*bindings[i]).tag, i);
    }
    // into_array moves the bindings out, so the source field is left null and the array is their
    // sole owner.
    EXPECT_EQ(controls.volume, nullptr);
}

}  // namespace
