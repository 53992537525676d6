/*
 * Tests the default colours, the installing of a theme for the length of a call, and the text kit
 * that tooltips measure with. theme::with puts a theme in force on the current thread, runs an
 * action and gives back the earlier theme on return or throw; the tests read theme::CURRENT at
 * each depth to follow this. The lettering kit is also per thread, and its glyph cache is lent to
 * one user at a time. A theme or a borrow left behind would disturb later tests on the same
 * thread, so several tests end by checking that it is gone.
 */
#include "toolkit/theme.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/error.hpp"
#include "toolkit/tooltip.hpp"

namespace {

using namespace loomwright;

// ---- colours --------------------------------------------------------------------

TEST(Theme, DefaultsAreTheTenStraightAlphaColours) {
    struct Row {
        const char* name;
        // A pointer to member, so one loop can read a different field for each row.
        core::Colour Theme::*colour;
        std::uint8_t r, g, b, a;
    };
    // clang-format off
    const Row rows[] = {
        {"fill", &Theme::fill, 0x18, 0x18, 0x1B, 0xFF},     {"border", &Theme::border, 0xDC, 0xDC, 0xDC, 0x5A},
        {"text", &Theme::text, 0xED, 0xED, 0xED, 0xFF},     {"dim_text", &Theme::dim_text, 0xED, 0xED, 0xED, 0x60},
        {"glyph", &Theme::glyph, 0xB4, 0xB4, 0xBA, 0xFF},   {"hover", &Theme::hover, 0xFF, 0xFF, 0xFF, 0x12},
        {"accent", &Theme::accent, 0xE2, 0x26, 0x2E, 0x96}, {"warm", &Theme::warm, 0xFF, 0x6B, 0x60, 0xFF},
        {"faint", &Theme::faint, 0xFF, 0xFF, 0xFF, 0x0E},   {"wash", &Theme::wash, 0xFF, 0xFF, 0xFF, 0x46},
    };
    // clang-format on
    const Theme t;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const core::Colour& c = t.*row.colour;
        EXPECT_EQ(c, core::Colour::rgba8(row.r, row.g, row.b, row.a));
    }
    EXPECT_TRUE(t.opaque_fill());
    Theme see_through;
    // One step of 1/255 below full is already enough for the fill to stop counting as opaque.
    see_through.fill.a = 254.0f / 255.0f;
    EXPECT_FALSE(see_through.opaque_fill());
    EXPECT_NE(see_through, t) << "one channel of one colour makes another theme";
}

// ---- the theme in force ----------------------------------------------------------

Theme blue() {
    Theme t;
    t.fill = core::Colour::rgba8(0, 0, 200);
    return t;
}

TEST(ThemeWith, InstallsForTheActionAndRestoresAfterIt) {
    // Later checks compare with the defaults, so a theme left over on this thread has to stop the
    // test here.
    ASSERT_EQ(theme::CURRENT, Theme{});
    const Theme inner = blue();
    Theme outer;
    outer.text = core::Colour::rgba8(1, 2, 3);

    const int answer = theme::with(outer, [&] {
        EXPECT_EQ(theme::CURRENT, outer);
        // The two themes change different fields, text and fill. An install that merged into the
        // outer theme instead of replacing it would not equal inner.
        theme::with(inner, [&] { EXPECT_EQ(theme::CURRENT, inner); });
        EXPECT_EQ(theme::CURRENT, outer) << "a nested install gives back the outer theme";
        return 42;
    });
    // The action's result is passed through, while the nested call above covers an action that
    // returns nothing.
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(theme::CURRENT, Theme{});
}

TEST(ThemeWith, RestoresWhenTheActionThrows) {
    Theme outer;
    outer.border = core::Colour::rgba8(9, 9, 9);
    // The throws happen inside an outer theme, so that restoring the previous theme can be told
    // apart from resetting to the defaults.
    theme::with(outer, [&] {
        // A lambda that only throws would be deduced as returning void. The explicit int covers
        // unwinding for an action with a result; the second throw covers one without.
        EXPECT_THROW(theme::with(blue(), []() -> int { throw common::Broken("drawing failed"); }),
                     common::Broken);
        EXPECT_EQ(theme::CURRENT, outer);
        EXPECT_THROW(theme::with(blue(), [] { throw std::runtime_error("anything else"); }),
                     std::runtime_error);
        EXPECT_EQ(theme::CURRENT, outer);
    });
    EXPECT_EQ(theme::CURRENT, Theme{});
}

TEST(ThemeWith, EachThreadHasItsOwnTheme) {
    theme::with(blue(), [] {
        // Starts out blue, so the check below fails if the thread never stores what it saw.
        Theme seen = blue();
        // Joining before the read makes the thread's write to seen visible and free of a data
        // race.
        std::thread([&] { seen = theme::CURRENT; }).join();
        EXPECT_EQ(seen, Theme{}) << "another thread starts from the defaults";
        EXPECT_EQ(theme::CURRENT, blue());
    });
}

// ---- shared lettering ------------------------------------------------------------

TEST(Lettering, IsBuiltOncePerThread) {
    const tooltip::Lettering a = tooltip::Lettering::shared();
    // A second call must hand out the same face and cache, not equal copies of them.
    const tooltip::Lettering b = tooltip::Lettering::shared();
    EXPECT_EQ(a.face, b.face);
    EXPECT_TRUE(a.cache.same_as(b.cache));
    EXPECT_EQ(a.face->id(), 0u);

    tooltip::Lettering other;
    std::thread([&] { other = tooltip::Lettering::shared(); }).join();
    // The first kit is still held here, so its address cannot have been reused for the other
    // thread's face.
    EXPECT_NE(other.face, a.face);
    EXPECT_FALSE(other.cache.same_as(a.cache));
    // The clone keeps the other thread's kit alive after that thread ended.
    EXPECT_GT(other.width("Cutoff", 1), 0.0f);
    // Every thread's face borrows from the process's one set of system fonts.
    EXPECT_EQ(a.face->fallback(), loomwright_text::Fallback::system().get());
    EXPECT_EQ(other.face->fallback(), a.face->fallback());
}

TEST(Lettering, MeasuresAtSizeEleven) {
    const tooltip::Lettering kit = tooltip::Lettering::shared();
    EXPECT_EQ(kit.width("", 2), 0.0f);
    // The same measurement made by hand at size 11 and scale 1.5. Both sides run one computation
    // on the same input, so exact equality is expected.
    const float direct =
        kit.with_cache([&](loomwright_text::Text& t) { return t.width(*kit.face, "Resonance", 11, 1.5f); });
    EXPECT_EQ(kit.width("Resonance", 1.5f), direct);
    const loomwright_text::LineMetrics m = kit.metrics();
    EXPECT_EQ(m.ascent, kit.face->line_metrics(11).ascent);
    // Descent is negative below the baseline, so a line's height is ascent minus descent.
    EXPECT_LT(m.descent, 0.0f);
}

TEST(Lettering, ACacheInUseIsABrokenInvariantAndAnErrorReleasesIt) {
    const tooltip::Lettering kit = tooltip::Lettering::shared();
    try {
        // width borrows the cache itself, so calling it inside with_cache asks for the same cache
        // twice.
        kit.with_cache([&](loomwright_text::Text&) { return kit.width("nested", 1); });
        FAIL() << "a nested borrow must not pass";
    } catch (const common::Broken& e) {
        EXPECT_EQ(std::string(e.what()), "the glyph cache is busy");
    }
    EXPECT_FALSE(kit.cache.busy()) << "the outer borrow ended with the error";

    // This time the action's own exception ends the borrow, so the release must not depend on the
    // error's type.
    EXPECT_THROW(kit.with_cache([](loomwright_text::Text&) -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_FALSE(kit.cache.busy());
    EXPECT_GT(kit.width("Cutoff", 1), 0.0f);
}

}  // namespace
