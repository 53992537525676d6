/*
 * Checks text drawing on small in-memory pixmaps by looking at which columns receive ink, and
 * checks how one face and text are shared within a thread. `inked` reduces a pixmap to its
 * outermost painted columns, which the empty-text and anchor tests compare with the expected
 * position. The other tests look at the shared state itself: the glyph count seen through two
 * handles, a second thread's separate face, and the refusal to draw or measure while the text is
 * held for writing.
 */
#include "instrument/faceplate/lettering.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "common/error.hpp"
#include "core/pixmap.hpp"
#include "host-native/zoom.hpp"

namespace {

namespace core = loomwright_core;
using quorlander::lettering::Lettering;

const core::Colour INK = core::Colour::rgba8(255, 255, 255);

// The leftmost and rightmost inked columns of a pixmap, or (-1, -1).
std::pair<int, int> inked(const core::Pixmap& p) {
    int lo = -1, hi = -1;
    for (std::uint32_t x = 0; x < p.width(); ++x)
        for (std::uint32_t y = 0; y < p.height(); ++y)
            if (p.pixel(x, y).a != 0) {
                // Columns are visited left to right, so the first hit fixes lo and later hits only
                // move hi; a single inked column 7 gives {7, 7}.
                if (lo < 0) lo = static_cast<int>(x);
                hi = static_cast<int>(x);
            }
    return {lo, hi};
}

TEST(Lettering, OnePerThreadSharedByItsUsers) {
    const Lettering a = Lettering::shared();
    const Lettering b = Lettering::shared();
    EXPECT_EQ(a.face, b.face);
    EXPECT_TRUE(a.text.same_as(b.text));
    EXPECT_EQ(a.face->id(), 0u);
    // A glyph drawn through one is cached for the other.
    core::Pixmap p = *core::Pixmap::create(40, 20);
    a.draw(p.as_mut(), "Q", INK, core::Transform::identity(), 2, 15, 0, 12);
    const std::size_t cached = b.text.read()->cached_glyphs();
    b.draw(p.as_mut(), "Q", INK, core::Transform::identity(), 20, 15, 0, 12);
    EXPECT_EQ(a.text.read()->cached_glyphs(), cached);

    Lettering other;
    // The join comes before `other` is read, so the two threads never touch it at once.
    std::thread([&] { other = Lettering::shared(); }).join();
    EXPECT_NE(other.face, a.face);
    // Over the process's system fonts, the same the editor shell's panels use.
    EXPECT_EQ(a.face->fallback(), loomwright_text::Fallback::system().get());
    EXPECT_EQ(other.face->fallback(), a.face->fallback());
}

TEST(Lettering, EmptyTextDrawsNothing) {
    const Lettering l = Lettering::shared();
    EXPECT_EQ(l.width("", 12, 2), 0.0f);
    core::Pixmap p = *core::Pixmap::create(40, 20);
    l.draw(p.as_mut(), "", INK, core::Transform::identity(), 20, 15, 1, 12);
    EXPECT_EQ(inked(p), (std::pair{-1, -1}));
}

// Anchor 1 ends the text at x whatever the zoom; 0.5 centres it.
TEST(Lettering, AnchorsHoldAtEveryZoom) {
    const Lettering l = Lettering::shared();
    for (const float scale : loomwright_host_native::zoom::ZOOM_STEPS) {
        SCOPED_TRACE(scale);
        const auto w = static_cast<std::uint32_t>(120 * scale);
        core::Pixmap right = *core::Pixmap::create(w, static_cast<std::uint32_t>(30 * scale));
        l.draw(right.as_mut(), "00000042", INK, core::Transform::scale(scale, scale), 100, 20, 1, 12);
        // At scale 2 the last ink must lie within 4 pixels of column 200.
        EXPECT_NEAR(inked(right).second, 100 * scale, 2.0 * scale);
        core::Pixmap centred = *core::Pixmap::create(w, static_cast<std::uint32_t>(30 * scale));
        l.draw(centred.as_mut(), "00000042", INK, core::Transform::scale(scale, scale), 60, 20, 0.5f, 12);
        const auto [lo, hi] = inked(centred);
        EXPECT_NEAR((lo + hi) / 2.0, 60 * scale, 2.0 * scale);
    }
}

TEST(Lettering, ADrawInsideADrawIsRefused) {
    const Lettering l = Lettering::shared();
    // This guard lives to the end of the test, so both calls below meet text that is already held.
    const auto held = l.text.write();
    core::Pixmap p = *core::Pixmap::create(40, 20);
    EXPECT_THROW(l.draw(p.as_mut(), "A", INK, core::Transform::identity(), 2, 15, 0, 12), common::Broken);
    EXPECT_THROW((void)l.width("A", 12, 1), common::Broken);
}

}  // namespace
