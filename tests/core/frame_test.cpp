// Frame rendering: what reaches the frame, and only where it was damaged;
// page layers and their placeholders, dimming, the badge and its font, overlays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "compositor_fixture.hpp"
#include "core/assets.hpp"
#include "core/badge.hpp"
#include "core/compositor.hpp"
#include "core/decoded.hpp"

namespace {

using namespace loomwright_core;
using namespace compositor_fixture;
using Rects = std::vector<PixelRect>;

constexpr std::uint32_t SENTINEL = 0x12345678;

bool near(Rgba8 a, Rgba8 b, int tolerance = 1) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

bool inside(const Rects& rects, std::uint32_t x, std::uint32_t y) {
    const PixelRect p{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 1, 1};
    return std::any_of(rects.begin(), rects.end(), [&](const PixelRect& r) { return r.contains(p); });
}

TEST(Frame, AnEmptyDamageListDrawsNothing) {
    Rig rig;
    rig.render();
    rig.frame.as_mut().fill(Colour{});
    for (std::uint32_t& w : rig.frame.words()) w = SENTINEL;
    const int faceplates = rig.face.calls;
    EXPECT_TRUE(rig.render().empty());
    EXPECT_TRUE(std::all_of(rig.frame.words().begin(), rig.frame.words().end(),
                            [](std::uint32_t w) { return w == SENTINEL; }));
    EXPECT_EQ(rig.face.calls, faceplates);
    // Drawn once, in the first frame; control 3 is on a page not shown.
    for (std::size_t i = 0; i < rig.w.seen.size(); ++i) EXPECT_EQ(rig.w.seen[i]->draws, i == 3 ? 0 : 1) << i;
}

TEST(Frame, ReturnsTheDamageAsPreparedAndThenNothing) {
    Rig rig;
    rig.compositor.push_overlay(panel({200, 200, 100, 100}));
    EXPECT_EQ(rig.render(), (Rects{{0, 0, 1120, 570}}));
    rig.compositor.damage(PixelRect{210, 210, 5, 5});
    rig.compositor.damage(PixelRect{280, 280, 5, 5});
    rig.compositor.damage(PixelRect{900, 10, 5, 5});
    rig.compositor.prepare();
    const Rects prepared = rig.damage();
    ASSERT_EQ(prepared.size(), 2u);
    EXPECT_EQ(rig.render(), prepared);
    EXPECT_TRUE(rig.render().empty());
}

TEST(Frame, PixelsOutsideTheDamageAreNeverWritten) {
    // Control 0 at (10, 10, 20, 20) floods its whole scratch pixmap.
    struct Case {
        const char* what;
        float scale;
        PixelRect damage;
        std::uint32_t scratch_w, scratch_h;  // the damage and its margin inside the frame
        float tx, ty;
    };
    const Case cases[] = {
        {"at the frame's corner: a margin on the inner sides only", 1, {0, 0, 15, 15}, 16, 16, 0, 0},
        {"inside the frame: a margin all round", 1, {20, 20, 5, 5}, 7, 7, -19, -19},
        {"at zoom 2", 2, {30, 30, 10, 10}, 12, 12, -29, -29},
    };
    for (const Case& c : cases) {
        Widgets w = widgets(5, 0);
        const std::shared_ptr<Seen> seen = w.seen[0];
        Rig rig{std::move(w)};
        rig.compositor.set_scale(c.scale);
        rig.render();
        for (std::uint32_t& word : rig.frame.words()) word = SENTINEL;
        rig.compositor.damage(c.damage);
        const int before = seen->draws;
        EXPECT_EQ(rig.render(), (Rects{c.damage})) << c.what;
        ASSERT_EQ(seen->draws, before + 1) << c.what;
        EXPECT_EQ(seen->width, c.scratch_w) << c.what;
        EXPECT_EQ(seen->height, c.scratch_h) << c.what;
        EXPECT_EQ(seen->transform, (Transform{c.scale, 0, 0, c.scale, c.tx, c.ty})) << c.what;

        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < rig.frame.height(); ++y) {
            for (std::uint32_t x = 0; x < rig.frame.width(); ++x) {
                const std::uint32_t word = rig.frame.view().row(y)[x];
                wrong += inside({c.damage}, x, y) ? word != colour_of(0) : word != SENTINEL;
            }
        }
        EXPECT_EQ(wrong, 0u) << c.what;
    }
}

TEST(Frame, RendersIntoAViewWithGapsBetweenRows) {
    // The same two frames, the second one partial, into a frame of its own
    // and into a view inside a larger pixmap.
    Rig plain, viewed;
    Pixmap big = *Pixmap::create(1130, 580);
    std::fill(big.words().begin(), big.words().end(), SENTINEL);
    const PixmapMut view = big.as_mut().region(PixelRect{5, 5, 1120, 570});
    plain.render();
    viewed.compositor.render(view, viewed.face, viewed.states);
    plain.compositor.set_badge("v1");
    viewed.compositor.set_badge("v1");
    plain.render();
    EXPECT_EQ(viewed.compositor.render(view, viewed.face, viewed.states).size(), 1u);
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < 580; ++y) {
        for (std::uint32_t x = 0; x < 1130; ++x) {
            const bool in = x >= 5 && x < 1125 && y >= 5 && y < 575;
            const std::uint32_t want = in ? plain.frame.view().row(y - 5)[x - 5] : SENTINEL;
            wrong += big.view().row(y)[x] != want;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(Frame, FaceplatePagesAndControlsLandWhereTheyBelong) {
    Rig rig;
    rig.compositor.set_scale(1.25f);
    rig.render();
    const PixmapRef f = rig.frame.view();
    const PixelRect region = REGION.to_physical(1.25f);  // (500, 375, 250, 125)
    EXPECT_EQ(f.row(0)[1399], coded(1399, 0));
    EXPECT_EQ(f.row(712)[1000], coded(1000, 712));
    EXPECT_EQ(f.row(374)[600], coded(600, 374));  // just above the region
    // The shown page covers its region, also where no control lies.
    EXPECT_TRUE(near(f.pixel(static_cast<std::uint32_t>(region.x), static_cast<std::uint32_t>(region.y)),
                     Rgba8{200, 0, 0, 255}));
    EXPECT_TRUE(near(f.pixel(749, 499), Rgba8{200, 0, 0, 255}));
    EXPECT_EQ(f.row(420)[550], colour_of(2));                     // control 2, page 0
    EXPECT_TRUE(near(f.pixel(650, 420), Rgba8{200, 0, 0, 255}));  // where control 3 would be

    rig.compositor.show_page(0, 1);
    // The page layer's damage meets control 3, which is now shown.
    EXPECT_EQ(rig.render(), (Rects{region}));
    EXPECT_TRUE(near(f.pixel(550, 420), Rgba8{0, 200, 0, 255}));
    EXPECT_EQ(f.row(420)[650], colour_of(3));
    // A damaged control on a page not shown is not drawn.
    rig.compositor.damage_control(ControlId{2});
    rig.render();
    EXPECT_TRUE(near(f.pixel(550, 420), Rgba8{0, 200, 0, 255}));
}

TEST(Frame, DimmedControlsShowAt40PercentUnlessTheyDrawTheirOwnLook) {
    // One pixel pair holds the three byte pairs: new 255 over old 0 (red),
    // new 0 over old 255 (green), new 200 over old 100 (blue).
    const std::uint32_t drawn = pack(Rgba8{255, 0, 200, 255});
    const std::uint32_t under = pack(Rgba8{0, 255, 100, 255});
    struct Case {
        const char* what;
        bool dimmed, own_look;
        Rgba8 shown;
    };
    const Case cases[] = {
        {"dimmed", true, false, {102, 153, 140, 255}},
        {"dimmed, drawing its own look", true, true, {255, 0, 200, 255}},
        {"not dimmed", false, false, {255, 0, 200, 255}},
    };
    for (const Case& c : cases) {
        const std::vector<Control> controls{
            {Rect{10, 10, 20, 20}, "c", nullptr, KindTag::Knob, ControlId{0}, std::nullopt}};
        const Layout one{controls, {}, Size{100, 50}};
        std::vector<std::unique_ptr<Widget>> list;
        list.push_back(std::make_unique<Ink>(drawn, nullptr, false, c.own_look));
        Compositor compositor = Compositor::with_widgets(one, std::move(list));
        Face face(one.size, [under](std::uint32_t, std::uint32_t) { return under; });
        Pixmap frame = *Pixmap::create(100, 50);
        std::vector<ControlState> states(1);
        states[0].dimmed = c.dimmed;
        compositor.render(frame.as_mut(), face, states);
        EXPECT_EQ(frame.pixel(10, 10), c.shown) << c.what;
        EXPECT_EQ(frame.pixel(29, 29), c.shown) << c.what;
        EXPECT_EQ(frame.pixel(30, 30), unpack(under)) << c.what;
    }
}

// Ink that says it covers its pixels (the ones Ink writes), when told to.
class Cover : public Ink {
public:
    Cover(std::uint32_t word, bool covers) : Ink(word, nullptr), covers_(covers) {}
    std::optional<PixelRect> covers(const Rect& rect, const Transform& t) const override {
        if (!covers_) return std::nullopt;
        const Point a = t.apply({rect.x, rect.y}), b = t.apply({rect.x + rect.w, rect.y + rect.h});
        const auto x0 = static_cast<std::int32_t>(std::floor(a.x)),
                   y0 = static_cast<std::int32_t>(std::floor(a.y));
        return PixelRect{x0, y0, static_cast<std::int32_t>(std::ceil(b.x)) - x0,
                         static_cast<std::int32_t>(std::ceil(b.y)) - y0};
    }

private:
    bool covers_;
};

// Beneath a widget that covers its pixels the background is left out; the
// frame comes out as when the widget says nothing, over a frame that held
// other pixels before: with an earlier widget reaching under and beyond it,
// dimmed (blended over what lay beneath, which is then needed), at a zoom
// that puts it off whole pixels, and with damage that cuts through it.
TEST(Frame, AWidgetThatCoversItsPixelsLeavesTheFrameAsItWas) {
    struct Case {
        const char* what;
        float scale;
        bool dimmed;
        PixelRect damage;
    };
    const Case cases[] = {
        {"whole frame", 1, false, {0, 0, 100, 50}},
        {"dimmed", 1, true, {0, 0, 100, 50}},
        {"at zoom 1.25", 1.25f, false, {0, 0, 125, 63}},
        {"damage cutting through it", 1, false, {15, 5, 10, 40}},
        {"dimmed, damage cutting through it", 1.25f, true, {18, 0, 9, 30}},
    };
    const std::vector<Control> controls{
        {Rect{5, 12, 40, 10}, "under", nullptr, KindTag::Knob, ControlId{0}, std::nullopt},
        {Rect{10.5f, 10, 20, 20.5f}, "cover", nullptr, KindTag::Knob, ControlId{1}, std::nullopt},
        {Rect{60, 10, 20, 20}, "beside", nullptr, KindTag::Knob, ControlId{2}, std::nullopt},
    };
    const Layout two{controls, {}, Size{100, 50}};
    for (const Case& c : cases) {
        std::vector<std::uint32_t> frames[2];
        for (const bool covers : {false, true}) {
            std::vector<std::unique_ptr<Widget>> list;
            list.push_back(std::make_unique<Ink>(pack(Rgba8{0, 90, 0, 255}), nullptr));
            list.push_back(std::make_unique<Cover>(pack(Rgba8{255, 0, 200, 255}), covers));
            list.push_back(std::make_unique<Ink>(pack(Rgba8{0, 0, 90, 255}), nullptr));
            Compositor compositor = Compositor::with_widgets(two, std::move(list));
            compositor.set_scale(c.scale);
            CodedFace face(two.size);
            const FrameSize size = compositor.frame_size();
            Pixmap frame = *Pixmap::create(size.width, size.height);
            std::vector<ControlState> states(3);
            states[1].dimmed = c.dimmed;
            compositor.render(frame.as_mut(), face, states);
            std::fill(frame.words().begin(), frame.words().end(), SENTINEL);
            compositor.damage(c.damage);
            compositor.render(frame.as_mut(), face, states);
            frames[covers ? 1 : 0].assign(frame.words().begin(), frame.words().end());
        }
        EXPECT_TRUE(frames[0] == frames[1]) << c.what;
    }
}

class FramePlaceholders : public ::testing::Test {
protected:
    void SetUp() override { store() = assets::Store{}; }
    void TearDown() override { store() = assets::Store{}; }
    static assets::Store& store() { return *assets::STORE.write(); }
};

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST_F(FramePlaceholders, PageCropsOfMissingAssetsAreRecutWhenTheyArrive) {
    const ScaledPng front[] = {{1.0f, bytes_of("page.front")}};
    const ScaledPng back[] = {{1.0f, bytes_of("page.back")}};
    const Raster layers[] = {{1, front, 1120, 570}, {1, back, 1120, 570}};
    const PageGroup group{"fx", layers, REGION};
    const Layout keyed{controls(), std::span(&group, 1), Size{1120, 570}};
    Widgets w = widgets();
    Compositor compositor = Compositor::with_widgets(keyed, std::move(w.list));
    CodedFace face(keyed.size);
    Pixmap frame = *Pixmap::create(1120, 570);
    const std::vector<ControlState> states(5);

    compositor.render(frame.as_mut(), face, states);
    // Every page of the group was asked for; the shown one stands in blank.
    ASSERT_EQ(store().requested().size(), 2u);
    EXPECT_EQ(store().requested()[0], "page.front");
    EXPECT_EQ(store().requested()[1], "page.back");
    EXPECT_EQ(frame.pixel(405, 305), (Rgba8{32, 32, 36, 255}));

    compositor.prepare();
    EXPECT_TRUE(compositor.damage_list().empty());
    store().insert("page.front", std::make_shared<const std::vector<std::uint8_t>>(
                                     png_file::solid(1120, 570, {0, 0, 200, 255})));
    compositor.damage(PixelRect{0, 0, 1120, 400});  // holds the region already
    compositor.prepare();
    // The region goes in as it is, beside a rectangle that contains it.
    EXPECT_EQ(Rects(compositor.damage_list().begin(), compositor.damage_list().end()),
              (Rects{{0, 0, 1120, 400}, REGION.to_physical(1)}));
    compositor.render(frame.as_mut(), face, states);
    EXPECT_TRUE(near(frame.pixel(405, 305), Rgba8{0, 0, 200, 255}));
    // A crop cut from a real image stays.
    compositor.prepare();
    EXPECT_TRUE(compositor.damage_list().empty());
}

// A coded faceplate that stands in for itself until `left` slices of
// refinement are done.
struct SlicedFace : CodedFace {
    explicit SlicedFace(int slices) : CodedFace(layout().size), left(slices) {}
    std::optional<Rows> refine(float) override {
        if (left == 0) return std::nullopt;
        --left;
        return Rows{0, 1};
    }
    int left;
};

// Stand-ins (the faceplate source's, and page crops at a scale that
// resamples) are refined a few slices a call, drawing nothing; once all is
// exact, what was drawn from them is damaged for the next render and the
// widgets hear that their backdrop changed.
TEST(Frame, StandInsAreRefinedAndThenDrawnAgain) {
    Rig rig;
    SlicedFace face(3);
    const auto render = [&] { rig.compositor.render(rig.frame.as_mut(), face, rig.states); };
    rig.compositor.set_scale(1.25f);
    rig.frame = *Pixmap::create(1400, 713);
    // The first frame at the scale comes first.
    EXPECT_TRUE(rig.compositor.refine(face, 2));
    EXPECT_EQ(rig.compositor.slices_done(), 0u);
    render();
    EXPECT_TRUE(rig.compositor.refining());
    EXPECT_TRUE(rig.compositor.refine(face, 2));
    EXPECT_EQ(rig.compositor.slices_done(), 2u);
    EXPECT_FALSE(rig.compositor.has_damage());
    // The faceplate's last slice, then the page crop's single band.
    EXPECT_TRUE(rig.compositor.refine(face, 2));
    EXPECT_EQ(rig.compositor.slices_done(), 4u);
    EXPECT_FALSE(rig.compositor.has_damage());
    EXPECT_EQ(rig.w.seen[0]->backdrops, 0);
    EXPECT_FALSE(rig.compositor.refine(face, 2));
    EXPECT_EQ(rig.compositor.slices_done(), 4u);
    EXPECT_EQ(rig.damage(), (Rects{{0, 0, 1400, 713}}));
    for (const auto& seen : rig.w.seen) EXPECT_EQ(seen->backdrops, 1);
    render();
    EmbeddedRaster red(pages().layers[0], Compositor::PAGE_BACKGROUND);
    EXPECT_EQ(rig.frame.pixel(510, 380), red.image(1.25f).pixels.pixel(510, 380));

    // Another page at this scale: its crop is a stand-in too, and once it is
    // exact the frame is drawn again whole.
    rig.compositor.show_page(0, 1);
    render();
    EXPECT_TRUE(rig.compositor.refining());
    // Its one band; that nothing is left is found within the same call, but
    // the whole frame waits for the next, which does no slice.
    EXPECT_TRUE(rig.compositor.refine(face, 2));
    EXPECT_EQ(rig.compositor.slices_done(), 5u);
    EXPECT_FALSE(rig.compositor.has_damage());
    EXPECT_FALSE(rig.compositor.refine(face, 2));
    EXPECT_EQ(rig.compositor.slices_done(), 5u);
    EXPECT_EQ(rig.damage(), (Rects{{0, 0, 1400, 713}}));
    render();
    EmbeddedRaster green(pages().layers[1], Compositor::PAGE_BACKGROUND);
    EXPECT_EQ(rig.frame.pixel(510, 380), green.image(1.25f).pixels.pixel(510, 380));

    // Back at the scale of the smallest files, the crop stands in from the
    // one at 1.25: the render decodes nothing, the refinement does.
    rig.compositor.set_scale(1.0f);
    rig.frame = *Pixmap::create(1120, 570);
    const std::uint64_t decodes = decoded::decodes();
    render();
    EXPECT_EQ(decoded::decodes(), decodes);
    EXPECT_TRUE(rig.compositor.refining());
    for (int slices = 0; rig.compositor.refine(face, 1); ++slices) ASSERT_LT(slices, 100);
    EXPECT_EQ(rig.damage(), (Rects{{0, 0, 1120, 570}}));
    render();
    EXPECT_EQ(rig.frame.pixel(510, 380), green.image(1.0f).pixels.pixel(510, 380));

    // A first frame whose images are exact at once leaves nothing to do.
    Rig fresh;
    fresh.render();
    EXPECT_FALSE(fresh.compositor.refine(fresh.face, 2));
    EXPECT_FALSE(fresh.compositor.has_damage());
}

// An Ink that, once drawn, has drawn a stand-in that `left` slices of its
// refinement make exact; it notes the scale of every refine call.
class RoughInk : public Ink {
public:
    RoughInk(std::uint32_t word, std::shared_ptr<Seen> seen, int left)
        : Ink(word, std::move(seen)), left_(left) {}
    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& t, const ControlState& state) override {
        Ink::draw(pixmap, rect, t, state);
        if (!drawn_) pending_ = left_;
        drawn_ = true;
    }
    bool drew_stand_in() const override { return pending_ > 0; }
    bool refine(float scale) override {
        scales.push_back(scale);
        if (pending_ == 0) return false;
        --pending_;
        return true;
    }
    std::vector<float> scales;

private:
    int left_, pending_ = 0;
    bool drawn_ = false;
};

// Widgets that drew stand-ins are refined after the faceplate and the page
// crops; once none is left the frame is drawn again whole. A stand-in drawn
// after that (a widget of a page shown later) starts the refinement again.
TEST(Frame, WidgetStandInsAreRefinedAndThenTheFrameIsDrawnAgain) {
    Widgets w = widgets();
    auto always = std::make_unique<RoughInk>(colour_of(0), w.seen[0], 2);
    auto back = std::make_unique<RoughInk>(colour_of(3), w.seen[3], 1);
    const RoughInk& a = *always;
    const RoughInk& b = *back;
    w.list[0] = std::move(always);
    w.list[3] = std::move(back);
    Compositor compositor = Compositor::with_widgets(layout(), std::move(w.list));
    SlicedFace face(1);
    Pixmap frame = *Pixmap::create(1120, 570);
    const std::vector<ControlState> states(5);
    const auto render = [&] { compositor.render(frame.as_mut(), face, states); };
    render();
    EXPECT_TRUE(compositor.refining());
    // The faceplate's slice, then the first of the widget's two.
    EXPECT_TRUE(compositor.refine(face, 2));
    EXPECT_EQ(compositor.slices_done(), 2u);
    EXPECT_EQ(a.scales, (std::vector<float>{1.0f}));
    EXPECT_FALSE(compositor.has_damage());
    // Its second, then none is left: the hidden widget drew nothing to
    // refine. The whole frame is damaged by the next call.
    EXPECT_TRUE(compositor.refine(face, 2));
    EXPECT_EQ(compositor.slices_done(), 3u);
    EXPECT_EQ(b.scales, (std::vector<float>{1.0f}));
    EXPECT_FALSE(compositor.has_damage());
    EXPECT_FALSE(compositor.refine(face, 2));
    EXPECT_EQ(compositor.slices_done(), 3u);
    EXPECT_EQ(Rects(compositor.damage_list().begin(), compositor.damage_list().end()),
              (Rects{{0, 0, 1120, 570}}));
    for (const auto& seen : w.seen) EXPECT_EQ(seen->backdrops, 1);
    render();
    EXPECT_FALSE(compositor.refining());

    compositor.show_page(0, 1);
    render();
    EXPECT_TRUE(compositor.refining());
    EXPECT_TRUE(compositor.refine(face, 2));
    EXPECT_EQ(compositor.slices_done(), 4u);
    EXPECT_FALSE(compositor.refine(face, 2));
    EXPECT_EQ(Rects(compositor.damage_list().begin(), compositor.damage_list().end()),
              (Rects{{0, 0, 1120, 570}}));
}

TEST(Frame, TheBadgeSitsOnItsPlateInCapitalDots) {
    Rig rig;
    rig.compositor.set_scale(2);
    rig.compositor.set_badge("0");
    rig.render();
    const PixmapRef f = rig.frame.view();
    // Plate (4, 552.5, 10.5, 13.5) is (8, 1105, 21, 27) at zoom 2; its glyph
    // starts at (7, 555.5) with dots of 1.5 units, 3 pixels here.
    const auto plate_over = [](std::uint32_t word) {
        const Rgba8 p = unpack(word);
        const auto k = [](std::uint8_t c) { return static_cast<std::uint8_t>((c * 55 + 127) / 255); };
        return Rgba8{k(p.r), k(p.g), k(p.b), 255};
    };
    // The plate lies over control 4, which covers the corner.
    const std::uint32_t under = colour_of(4);
    const Rgba8 plate = plate_over(under);
    const Rgba8 ink{230, 230, 230, 255};
    EXPECT_TRUE(near(f.pixel(8, 1105), plate));
    EXPECT_TRUE(near(f.pixel(28, 1131), plate));
    EXPECT_EQ(f.row(1104)[9], under);   // above the plate
    EXPECT_EQ(f.row(1106)[29], under);  // right of it
    EXPECT_EQ(f.pixel(14, 1111), ink);  // "0": row 0 full
    EXPECT_EQ(f.pixel(22, 1113), ink);
    EXPECT_EQ(f.pixel(15, 1115), ink);  // row 1: left and right dots
    EXPECT_EQ(f.pixel(21, 1115), ink);
    EXPECT_TRUE(near(f.pixel(18, 1115), plate));  // the hole
    EXPECT_EQ(f.pixel(18, 1125), ink);            // row 4 full
    EXPECT_TRUE(near(f.pixel(18, 1126), plate));  // below the glyph
}

// The dots of a text drawn with dot size 1 at the origin, as rows of '#' and '.'.
std::vector<std::string> dots(std::string_view text, std::uint32_t width) {
    Pixmap p = *Pixmap::create(width, 5);
    text::draw(p.as_mut(), text, Colour{1, 1, 1, 1}, Transform::identity(), 0, 0, 1);
    std::vector<std::string> rows;
    for (std::uint32_t y = 0; y < 5; ++y) {
        std::string row;
        for (std::uint32_t x = 0; x < width; ++x)
            row += p.pixel(x, y).a == 255 ? '#' : p.pixel(x, y).a == 0 ? '.' : '?';
        rows.push_back(row);
    }
    return rows;
}

TEST(Frame, BadgeFontPutsItsDotsWhereTheTableSays) {
    EXPECT_EQ(dots("0:", 8), (std::vector<std::string>{"###.....",  //
                                                       "#.#..#..",  //
                                                       "#.#.....",  //
                                                       "#.#..#..",  //
                                                       "###....."}));
    // Letters take capital shapes in either case.
    EXPECT_EQ(dots("A", 3), dots("a", 3));
    EXPECT_EQ(dots("Zz", 7), dots("zZ", 7));
    EXPECT_EQ(dots("a", 3), (std::vector<std::string>{".#.", "#.#", "###", "#.#", "#.#"}));
    // Characters without dots keep their place: the third glyph starts at 8.
    for (std::string_view gap : {" ", "<", "!", "\xC3\xA9", "{"}) {
        const std::string text = "1" + std::string(gap) + "1";
        const auto rows = dots(text, 11);
        EXPECT_EQ(rows[4], "###.....###") << text;
    }
}

TEST(Frame, OverlaysDrawAboveWidgetsAndTheBadgeInEveryRectTheyMeet) {
    Rig rig;
    rig.compositor.set_badge("v0.1.7");
    const auto stack_seen = std::make_shared<Seen>();
    rig.compositor.push_overlay(
        std::make_unique<Panel>(Rect{0, 0, 60, 570}, std::nullopt, Colour::rgba8(255, 0, 0), stack_seen));
    rig.compositor.set_top(panel({20, 0, 100, 20}, std::nullopt, Colour::rgba8(0, 255, 0)));
    rig.render();
    const PixmapRef f = rig.frame.view();
    EXPECT_EQ(f.pixel(15, 15), (Rgba8{255, 0, 0, 255}));   // over control 0
    EXPECT_EQ(f.pixel(25, 15), (Rgba8{0, 255, 0, 255}));   // the top above the stack
    EXPECT_EQ(f.pixel(10, 560), (Rgba8{255, 0, 0, 255}));  // over the badge and control 4
    EXPECT_EQ(f.pixel(150, 560), unpack(colour_of(4)));

    // Two damaged rectangles apart from each other under the panel fold
    // into one, which draws it once more; one beside it does not draw it.
    const int draws = stack_seen->draws;
    rig.compositor.damage(PixelRect{10, 100, 5, 5});
    rig.compositor.damage(PixelRect{10, 300, 5, 5});
    EXPECT_EQ(rig.render(), (Rects{{10, 100, 5, 205}}));
    EXPECT_EQ(stack_seen->draws, draws + 1);
    rig.compositor.damage(PixelRect{700, 0, 10, 10});
    EXPECT_EQ(rig.render().size(), 1u);
    EXPECT_EQ(stack_seen->draws, draws + 1);
}

TEST(Frame, RenderRefusesBrokenWiring) {
    {
        Rig rig;
        Pixmap small = *Pixmap::create(100, 100);
        const std::string text =
            broken_text([&] { rig.compositor.render(small.as_mut(), rig.face, rig.states); });
        EXPECT_EQ(text,
                  "render target must match Compositor::frame_size() (target 100 x 100, frame 1120 x 570)");
        rig.states.pop_back();
        EXPECT_EQ(broken_text([&] { rig.render(); }), "one state per control (4 states for 5 widgets)");
    }
    {
        const PageGroup off{"off", pages().layers, Rect{1200, 0, 10, 10}};
        const Layout l{controls(), std::span(&off, 1), Size{1120, 570}};
        Compositor c = Compositor::with_widgets(l, widgets().list);
        CodedFace face(l.size);
        Pixmap frame = *Pixmap::create(1120, 570);
        const std::vector<ControlState> states(5);
        EXPECT_EQ(broken_text([&] { c.render(frame.as_mut(), face, states); }),
                  "a page group's region is on the faceplate");
    }
    {
        // A faceplate smaller than the frame.
        Rig rig;
        CodedFace small(Size{1000, 570});
        EXPECT_EQ(broken_text([&] {
                      rig.compositor.render(rig.frame.as_mut(), small, rig.states);
                  }).rfind("the faceplate image must cover the frame", 0),
                  0u);
    }
}

}  // namespace
