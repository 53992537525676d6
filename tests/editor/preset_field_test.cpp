#include "editor/preset_field.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor_fixture.hpp"
#include "toolkit/pixels.hpp"
#include "toolkit/theme.hpp"

namespace {

using namespace editor_test;
using namespace toolkit_test;
namespace model = loomwright_model;

const Theme THEME;

// ---- what the field shows ---------------------------------------------------------

TEST(FieldText, ShowsTheFlashOrTheNameOrInitAndStarsOnlyWithoutAFlash) {
    struct Case {
        FieldText text;
        std::string shown;
        bool starred;
    };
    const Case cases[] = {
        {{std::nullopt, std::nullopt, false}, "Init", false},
        {{std::nullopt, std::nullopt, true}, "Init", true},
        {{"Glass", std::nullopt, false}, "Glass", false},
        {{"Glass", std::nullopt, true}, "Glass", true},
        {{"Glass", "Saved \u201cGlass\u201d", true}, "Saved \u201cGlass\u201d", false},
        {{std::nullopt, "no presets", false}, "no presets", false},
        {{"", std::nullopt, false}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(c.text.shown(), c.shown);
        EXPECT_EQ(c.text.starred(), c.starred);
    }
}

struct PresetFieldTest : ::testing::Test {
    Rig rig;
    EditorState& s = rig.state;
    PresetField field;

    void edit(std::uint32_t index, float value) {
        {
            auto e = s.model().edit(model::Origin::Ui);
            e.set(index, value);
        }
        s.flush_engine();
    }
};

TEST_F(PresetFieldTest, UpdateAnswersWhetherNameFlashOrMarkChanged) {
    EXPECT_FALSE(field.update(s)) << "a new field already shows an unnamed, unmodified preset";
    EXPECT_EQ(field.text().shown(), "Init");

    s.preset_state.name = "Glass";
    EXPECT_TRUE(field.update(s));
    EXPECT_FALSE(field.update(s)) << "nothing new";
    s.preset_state.name = "Glass";
    EXPECT_FALSE(field.update(s)) << "the same text set again";
    s.preset_state.name = "";
    EXPECT_TRUE(field.update(s)) << "an empty name is not the absent one";
    s.preset_state.name = "Glass";
    ASSERT_TRUE(field.update(s));

    s.preset_state.modified = true;
    EXPECT_TRUE(field.update(s));
    EXPECT_TRUE(field.text().starred());

    s.preset_state.flash = "Exported \u201cGlass.preset\u201d";
    EXPECT_TRUE(field.update(s));
    EXPECT_EQ(field.text().shown(), "Exported \u201cGlass.preset\u201d");
    EXPECT_FALSE(field.text().starred()) << "the flash hides the star";

    s.preset_state.flash.reset();
    EXPECT_TRUE(field.update(s));
    EXPECT_EQ(field.text().shown(), "Glass");
    EXPECT_TRUE(field.text().starred()) << "name and star come back when the flash goes";
}

TEST_F(PresetFieldTest, AnEditAfterALoadStarsTheNameAndTheNextLoadClearsIt) {
    model::Preset preset;
    preset.name = "Wide";
    preset.values = {{0, 0.25f}};
    s.load_preset(preset);
    ASSERT_TRUE(field.update(s));
    EXPECT_EQ(field.text(), (FieldText{"Wide", std::nullopt, false}));

    edit(LEVEL, 7.0f);
    ASSERT_TRUE(field.update(s));
    EXPECT_TRUE(field.text().starred());

    s.load_preset(preset);
    ASSERT_TRUE(field.update(s));
    EXPECT_FALSE(field.text().starred());

    s.init_preset();
    (void)field.update(s);
    EXPECT_EQ(field.text(), (FieldText{std::nullopt, std::nullopt, false}));
    EXPECT_EQ(field.text().shown(), "Init");
}

// ---- drawing -----------------------------------------------------------------------

struct Drawn {
    Drawn(const core::Rect& r, const FieldText& text, float scale = 4, bool hovered = false)
        : rect(r), canvas(r.x + r.w + 10, r.y + r.h + 10, scale) {
        core::ControlState state;
        state.hovered = hovered;
        loomwright_editor::preset_ui::draw_field(canvas.mut(), rect, canvas.transform, state, text,
                                                 tooltip::Lettering::shared());
    }

    // The logical x of every pixel column between x0 and x1 that holds ink
    // (text or arrow colour) on the field's fill, looking at the rows within
    // 5 units of the middle and the columns clear of the outline.
    std::vector<float> ink_columns(float x0, float x1) const {
        std::vector<float> out;
        const core::Rgba8 fill = Canvas::as8(THEME.fill);
        const float cy = rect.y + rect.h / 2;
        for (std::uint32_t x = 0; x < canvas.pixmap.view().width; ++x) {
            const float lx = (static_cast<float>(x) + 0.5f) / canvas.scale;
            if (lx < x0 || lx >= x1 || lx < rect.x + 1 || lx >= rect.x + rect.w - 1) continue;
            for (float y = cy - 5; y < cy + 5; y += 1 / canvas.scale) {
                if (inked(canvas.at(lx, y), fill, 60)) {
                    out.push_back(lx);
                    break;
                }
            }
        }
        return out;
    }

    core::Rect rect;
    Canvas canvas;
};

TEST(PresetFieldDraw, TheBorderIsOneDevicePixelCentredOnTheRectsEdge) {
    // The box is the rounded rectangle (radius 3) of the rect itself, so on
    // whole pixels its one-pixel stroke covers half of the ring just inside
    // the rect (over the fill) and half of the ring just outside (over what
    // was there). Half coverage by the rasteriser is 0.5 within a sample row
    // or column, which moves a channel by 3 levels at most.
    const core::Rect r{10, 10, 120, 20};  // whole pixels at every scale below
    const core::Colour half_border{THEME.border.r, THEME.border.g, THEME.border.b, THEME.border.a / 2};
    const core::Rgba8 fill = Canvas::as8(THEME.fill), bg = Canvas::as8(SENTINEL);
    const core::Rgba8 inner = over(half_border, fill), outer = over(half_border, bg);
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        const Drawn d(r, FieldText{"", std::nullopt, false}, scale);
        const core::PixelRect p = r.to_physical(scale);
        const std::int32_t mx = p.x + p.w / 2, my = p.y + p.h / 2;
        const std::int32_t left = p.x, right = p.x + p.w - 1, top = p.y, bottom = p.y + p.h - 1;
        struct Probe {
            const char* where;
            std::int32_t x, y;
            core::Rgba8 want;
        };
        const Probe probes[] = {
            {"top, inside", mx, top, inner},
            {"top, outside", mx, top - 1, outer},
            {"bottom, inside", mx, bottom, inner},
            {"bottom, outside", mx, bottom + 1, outer},
            {"left, inside", left, my, inner},
            {"left, outside", left - 1, my, outer},
            {"right, inside", right, my, inner},
            {"right, outside", right + 1, my, outer},
            {"below the top ring", mx, top + 1, fill},
            {"above the top ring", mx, top - 2, bg},
            {"right of the left ring", left + 1, my, fill},
            {"left of the left ring", left - 2, my, bg},
        };
        for (const Probe& probe : probes) {
            EXPECT_TRUE(near(d.canvas.px(probe.x, probe.y), probe.want, 3)) << probe.where;
        }
        // The rounded corners leave the pixel diagonally outside each corner alone.
        EXPECT_EQ(d.canvas.px(left - 1, top - 1), bg);
        EXPECT_EQ(d.canvas.px(right + 1, bottom + 1), bg);
        const core::PixelRect ring{p.x - 1, p.y - 1, p.w + 2, p.h + 2};
        EXPECT_EQ(d.canvas.touched_outside(ring), 0) << "nothing beyond the ring outside the rect";
        EXPECT_GT(d.canvas.touched_outside(p), 0) << "the stroke's outer half lies outside the rect";
    }
}

TEST(PresetFieldDraw, HoverWashesTheBox) {
    const core::Rect r{5, 5, 120, 20};
    const Drawn d(r, FieldText{}, 2, true);
    // Between the left arrow and the text's start, away from the outline.
    EXPECT_TRUE(near(d.canvas.at(r.x + 17, r.y + 4), over(THEME.hover, THEME.fill)));
}

TEST(PresetFieldDraw, ArrowsAreAQuarterOfTheWidthUpToSixteen) {
    for (const float w : {40.0f, 63.0f, 64.0f, 160.0f}) {
        SCOPED_TRACE(w);
        const float s = w < 64 ? w / 4 : 16;
        EXPECT_EQ(loomwright_editor::preset_ui::arrow_size(w), s);
        // An empty name leaves only the arrows; each is centred s / 2 from
        // its end and 3 units wide (plus its round caps).
        const core::Rect r{5, 5, w, 20};
        const Drawn d(r, FieldText{"", std::nullopt, false});
        const std::vector<float> left = d.ink_columns(r.x, r.x + w / 2);
        const std::vector<float> right = d.ink_columns(r.x + w / 2, r.x + w);
        ASSERT_FALSE(left.empty());
        ASSERT_FALSE(right.empty());
        EXPECT_NEAR((left.front() + left.back()) / 2, r.x + s / 2, 0.3f);
        EXPECT_NEAR((right.front() + right.back()) / 2, r.x + w - s / 2, 0.3f);
        EXPECT_NEAR(left.back() - left.front(), 3.0f + 1.2f, 0.6f);
    }
}

TEST(PresetFieldDraw, TheStarShowsOnlyWhenModifiedWithoutAFlash) {
    const core::Rect r{5, 5, 120, 20};
    const float s = 16;
    // The star's band: 8 units left of the right arrow's square.
    const float x0 = r.x + r.w - s - 8, x1 = r.x + r.w - s;
    EXPECT_FALSE(Drawn(r, FieldText{"Glass", std::nullopt, true}).ink_columns(x0, x1).empty());
    EXPECT_TRUE(Drawn(r, FieldText{"Glass", std::nullopt, false}).ink_columns(x0, x1).empty());
    EXPECT_TRUE(Drawn(r, FieldText{"Glass", "Saved", true}).ink_columns(x0, x1).empty());
}

TEST(PresetFieldDraw, ALongNameIsCutAtTheBandOrTheStar) {
    const core::Rect r{5, 5, 120, 20};
    const float s = 16;
    const std::string name = "A name much longer than the band between the arrows";
    for (const bool modified : {false, true}) {
        SCOPED_TRACE(modified);
        const Drawn d(r, FieldText{name, std::nullopt, modified});
        const float band_end = r.x + r.w - s - (modified ? 8 : 0);
        const std::vector<float> text = d.ink_columns(r.x + s, band_end);
        ASSERT_FALSE(text.empty());
        EXPECT_GE(text.front(), r.x + s + 1.5f) << "the text starts 2 units into the band";
        EXPECT_GT(text.back(), band_end - 1) << "cut at the band's edge, not before";
        // Nothing between the band (or the star) and the right arrow's ink.
        const float gap_from = modified ? r.x + r.w - s : band_end;
        EXPECT_TRUE(d.ink_columns(gap_from, r.x + r.w - s / 2 - 2.5f).empty());
    }
}

// ---- a flash the field cuts ---------------------------------------------------------

// The faceplate's field: 248 by 20 at size 11, its band 248 − 32 wide.
const core::Rect FIELD{302, 19, 248, 20};
constexpr float FACE_W = 1120, FACE_H = 570;
const std::string HUGE_TEXT = "Couldn't import: \u201CHuge.presetbank\u201D: the file is larger than 64 MiB";

TEST(PresetFieldFlash, ATextShowsWholeWhileItEndsInsideTheBand) {
    const tooltip::Lettering kit = tooltip::Lettering::shared();
    for (const float scale : {0.75f, 1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        for (const bool starred : {false, true}) {
            SCOPED_TRACE(starred);
            const float room = FIELD.w - 32 - (starred ? 8 : 0) - 2;  // from 2 units in to the band's end
            // The longest run of "m"s that fits, and one more.
            std::string fits = "m";
            while (kit.width(fits + "m", scale) <= room) fits += "m";
            EXPECT_TRUE(loomwright_editor::preset_ui::shows_whole(fits, FIELD, starred, kit, scale))
                << fits.size();
            EXPECT_FALSE(loomwright_editor::preset_ui::shows_whole(fits + "m", FIELD, starred, kit, scale));
        }
        EXPECT_TRUE(
            loomwright_editor::preset_ui::shows_whole("Saved \u201CGlass\u201D", FIELD, false, kit, scale));
        EXPECT_FALSE(loomwright_editor::preset_ui::shows_whole(HUGE_TEXT, FIELD, false, kit, scale));
    }
}

TEST(PresetFieldFlash, TheBubbleShowsTheWholeTextBelowTheFieldInsideTheFaceplate) {
    namespace pui = loomwright_editor::preset_ui;
    const tooltip::Lettering kit = tooltip::Lettering::shared();
    const loomwright_text::LineMetrics m = kit.metrics();
    const float pitch = m.ascent - m.descent;
    for (const float scale : {0.75f, 1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        EXPECT_FALSE(pui::flash_bubble("Saved \u201CGlass\u201D", FIELD, kit, FACE_W, FACE_H, scale))
            << "a text the field shows whole needs no bubble";

        // One line, as a control's tooltip: 4 below the field, centred under it.
        const auto one = pui::flash_bubble(HUGE_TEXT, FIELD, kit, FACE_W, FACE_H, scale);
        ASSERT_TRUE(one);
        EXPECT_EQ(one->text(), HUGE_TEXT);
        EXPECT_EQ(one->lines(), std::vector<std::string>{HUGE_TEXT});
        const float w = kit.width(HUGE_TEXT, scale) + 12;
        EXPECT_EQ(one->rect(),
                  (core::Rect{FIELD.x + FIELD.w / 2 - w / 2, FIELD.y + FIELD.h + 4, w, pitch + 6}));

        // Too long for the widest bubble: wrapped at blanks, every line
        // within it, the lines together the whole text.
        std::string words;
        for (int i = 0; i < 12; ++i) words += " skipped: \u201CKeys/Preset " + std::to_string(i) + "\u201D";
        const std::string long_text = "Imported 12 presets (12 renamed," + words + ")";
        const auto wrapped = pui::flash_bubble(long_text, FIELD, kit, FACE_W, FACE_H, scale);
        ASSERT_TRUE(wrapped);
        ASSERT_GE(wrapped->lines().size(), 2u);
        std::string joined;
        for (const std::string& line : wrapped->lines()) {
            EXPECT_LE(kit.width(line, 1), pui::FLASH_BUBBLE_MAX_W - 12) << line;
            joined += (joined.empty() ? "" : " ") + line;
        }
        EXPECT_EQ(joined, long_text);
        const core::Rect r = wrapped->rect();
        EXPECT_EQ(r.h, static_cast<float>(wrapped->lines().size()) * pitch + 6);
        EXPECT_EQ(r.y, FIELD.y + FIELD.h + 4);
        EXPECT_LE(r.w, pui::FLASH_BUBBLE_MAX_W + 1)
            << "within the widest, give or take the hinting of a scale";
        EXPECT_GE(r.x, 2.0f);
        EXPECT_LE(r.x + r.w, FACE_W - 2);

        // On a faceplate narrower than the widest bubble: within its margins.
        const auto narrow = pui::flash_bubble(long_text, FIELD, kit, 400, FACE_H, scale);
        ASSERT_TRUE(narrow);
        EXPECT_GE(narrow->rect().x, 2.0f);
        EXPECT_LE(narrow->rect().x + narrow->rect().w, 398 + 1);
    }
}

TEST(PresetFieldFlash, ATextLongerThanTheFaceplateHoldsFillsItAndNoMore) {
    // A flash may quote a whole line of a dropped file: a megabyte without
    // a blank. The bubble takes what the faceplate's height holds.
    const tooltip::Lettering kit = tooltip::Lettering::shared();
    const std::string text = "found \"" + std::string(std::size_t{1} << 20, 'x') + "\"";
    const auto bubble = loomwright_editor::preset_ui::flash_bubble(text, FIELD, kit, FACE_W, FACE_H, 1);
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->text(), text);
    EXPECT_GT(bubble->lines().size(), 10u);
    EXPECT_GE(bubble->rect().y, 2.0f);
    EXPECT_LE(bubble->rect().y + bubble->rect().h, FACE_H - 2);
    EXPECT_LE(bubble->rect().x + bubble->rect().w, FACE_W - 2);
}

}  // namespace
