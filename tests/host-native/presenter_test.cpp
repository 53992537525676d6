// The presenter: what it converts (everything, or the damage only) and what
// it hands the framebuffer to present, by the full and exposed flags and the
// framebuffer's memory of the previous frame; and what it has a framebuffer
// without its buffer at hand write.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "fakes.hpp"
#include "host-native/presenter.hpp"

namespace hn = loomwright_host_native;
namespace core = loomwright_core;

namespace {

struct PresenterTest : testing::Test {
    PresenterTest() : presenter(std::make_unique<fakes::FakeFramebuffer>(log)) {
        frame.resize(W * H);
        std::iota(frame.begin(), frame.end(), 0xFF000000u);
        EXPECT_TRUE(presenter.resize(W, H));
    }
    // Presents once so that the framebuffer holds a frame, then marks its pixels untouched.
    void settle() {
        ASSERT_TRUE(presenter.present(pixels(), {}, true, false));
        log->untouch();
        log->presents.clear();
    }
    core::PixmapRef pixels() const { return {frame.data(), W, H, W}; }

    static constexpr std::uint32_t W = 40, H = 30;
    std::shared_ptr<fakes::FramebufferLog> log = std::make_shared<fakes::FramebufferLog>();
    hn::Presenter presenter;
    std::vector<std::uint32_t> frame;
    const core::PixelRect whole{0, 0, 40, 30};
};

}  // namespace

TEST(Presenter, APixelDropsItsAlphaAndKeepsItsChannels) {
    auto log = std::make_shared<fakes::FramebufferLog>();
    hn::Presenter presenter(std::make_unique<fakes::FakeFramebuffer>(log));
    ASSERT_TRUE(presenter.resize(2, 1));
    const std::uint32_t frame[] = {core::pack({0x12, 0x34, 0x56, 0x78}),
                                   core::pack({0xFF, 0xFF, 0xFF, 0xFF})};
    ASSERT_TRUE(presenter.present({frame, 2, 1, 2}, {}, true, false));
    EXPECT_EQ(log->words, (std::vector<std::uint32_t>{0x00123456u, 0x00FFFFFFu}));
}

TEST_F(PresenterTest, TheFirstPresentAfterAResizeIsWhole) {
    const core::PixelRect small[] = {{1, 1, 2, 2}};
    const auto whole_frame = presenter.present(pixels(), small, false, false);
    ASSERT_TRUE(whole_frame);
    EXPECT_TRUE(*whole_frame);
    EXPECT_EQ(log->converted(), std::size_t{W} * H);
    ASSERT_EQ(log->presents.size(), 1u);
    EXPECT_EQ(log->presents[0], std::vector<core::PixelRect>{whole});
    EXPECT_EQ(log->words[5 * W + 7], core::xrgb(frame[5 * W + 7]));
}

TEST_F(PresenterTest, FullOrNoRectanglesConvertsAndPresentsEverything) {
    const core::PixelRect small[] = {{1, 1, 2, 2}};
    for (const bool full : {true, false}) {
        settle();
        const auto result = full ? presenter.present(pixels(), small, true, false)
                                 : presenter.present(pixels(), {}, false, false);
        ASSERT_TRUE(result);
        EXPECT_TRUE(*result);
        EXPECT_EQ(log->converted(), std::size_t{W} * H);
        EXPECT_EQ(log->presents.back(), std::vector<core::PixelRect>{whole});
    }
}

TEST_F(PresenterTest, DamageOnlyConvertsAndPresentsTheRectangles) {
    settle();
    const core::PixelRect damage[] = {{2, 3, 4, 5}, {10, 0, 0, 7}, {30, 20, 10, 10}};
    const auto result = presenter.present(pixels(), damage, false, false);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(log->converted(), 4u * 5u + 10u * 10u);
    // The zero-width rectangle is converted as nothing and left out.
    EXPECT_EQ(log->presents.back(), (std::vector<core::PixelRect>{{2, 3, 4, 5}, {30, 20, 10, 10}}));
    EXPECT_EQ(log->words[3 * W + 2], core::xrgb(frame[3 * W + 2]));
    EXPECT_EQ(log->words[0], fakes::UNTOUCHED);
}

TEST_F(PresenterTest, AnExposeConvertsTheDamageAndPresentsTheWholeBuffer) {
    settle();
    const core::PixelRect damage[] = {{2, 3, 4, 5}};
    const auto result = presenter.present(pixels(), damage, false, true);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(log->converted(), 20u);
    EXPECT_EQ(log->presents.back(), std::vector<core::PixelRect>{whole});
}

TEST_F(PresenterTest, ABufferThatLostItsContentsIsConvertedWhole) {
    settle();
    log->lose_contents = true;
    const core::PixelRect damage[] = {{2, 3, 4, 5}};
    const auto result = presenter.present(pixels(), damage, false, false);
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(log->converted(), std::size_t{W} * H);
}

TEST_F(PresenterTest, AFrameOfAnotherSizeThanTheBufferIsRefused) {
    std::vector<std::uint32_t> other(10 * 10);
    const auto result = presenter.present({other.data(), 10, 10, 10}, {}, true, false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the frame is 10x10 pixels but the window's buffer 40x30");
    EXPECT_TRUE(log->presents.empty());
}

TEST_F(PresenterTest, ADamageRectanglePastTheEdgeIsClipped) {
    settle();
    const core::PixelRect damage[] = {{35, 25, 100, 100}, {-5, -5, 7, 7}};
    ASSERT_TRUE(presenter.present(pixels(), damage, false, false));
    EXPECT_EQ(log->presents.back(), (std::vector<core::PixelRect>{{35, 25, 5, 5}, {0, 0, 2, 2}}));
    EXPECT_EQ(log->converted(), 29u);
}

// Over a buffer that holds the previous frame, the damage comes out as a
// whole conversion would make it, whatever changed where: single pixels at
// the start, middle and end of stretches of 16, across rows, in rectangles
// of widths that are and are not a multiple of 16, at odd offsets; and a
// pixel that changed outside the damage stays as the buffer held it.
TEST_F(PresenterTest, DamageOverThePreviousFrameComesOutAsAWholeConversion) {
    struct Case {
        const char* what;
        core::PixelRect damage;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> changed;  // (x, y) of pixels that changed
    };
    const std::vector<Case> cases = {
        {"nothing changed", {0, 0, 32, 4}, {}},
        {"the first and the last pixel of a stretch", {0, 0, 32, 4}, {{0, 1}, {15, 1}, {31, 3}}},
        {"a width of 19 at an odd offset", {3, 5, 19, 6}, {{3, 5}, {18, 6}, {19, 6}, {21, 10}, {22, 10}}},
        {"the whole width", {0, 10, 40, 3}, {{16, 10}, {39, 12}, {39, 13}}},
        {"narrower than a stretch", {7, 20, 5, 5}, {{9, 22}, {6, 22}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(presenter.present(pixels(), {}, true, false));
        std::vector<std::uint32_t> next = frame;
        for (const auto& [x, y] : c.changed) next[y * W + x] ^= 0x00A5A5A5u;
        const core::PixelRect damage[] = {c.damage};
        ASSERT_TRUE(presenter.present({next.data(), W, H, W}, damage, false, false)) << c.what;
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x) {
                const core::PixelRect p{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 1, 1};
                const std::uint32_t want = core::xrgb((c.damage.contains(p) ? next : frame)[y * W + x]);
                wrong += log->words[y * W + x] != want;
            }
        EXPECT_EQ(wrong, 0u) << c.what;
    }
}

// A framebuffer without its buffer at hand writes the rectangles the
// presenter would have converted (the whole frame where one converts it
// whole, or the window lost it) with the presenter's writer: the same
// pixels, and nothing goes through the buffer's own present.
TEST_F(PresenterTest, AFramebufferWithoutItsBufferAtHandWritesWhatWouldBeConverted) {
    struct Case {
        const char* what;
        bool full, exposed, lose;
        std::vector<core::PixelRect> damage;
        std::vector<core::PixelRect> written;
        bool whole_frame;  // the answer
    };
    const std::vector<Case> cases = {
        {"damage",
         false,
         false,
         false,
         {{2, 3, 4, 5}, {30, 20, 10, 10}},
         {{2, 3, 4, 5}, {30, 20, 10, 10}},
         false},
        {"damage past the edge",
         false,
         false,
         false,
         {{35, 25, 100, 100}, {3, 3, 0, 4}},
         {{35, 25, 5, 5}},
         false},
        {"full", true, false, false, {{2, 3, 4, 5}}, {whole}, true},
        {"no rectangles", false, false, false, {}, {whole}, true},
        {"an expose", false, true, false, {{2, 3, 4, 5}}, {whole}, false},
        {"the contents lost", false, false, true, {{2, 3, 4, 5}}, {whole}, true},
    };
    for (const Case& c : cases) {
        settle();
        log->at_hand = false;
        log->parts.clear();
        log->lose_contents = c.lose;
        const auto result = presenter.present(pixels(), c.damage, c.full, c.exposed);
        log->at_hand = true;
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(*result, c.whole_frame) << c.what;
        EXPECT_TRUE(log->presents.empty()) << c.what;
        ASSERT_EQ(log->parts.size(), 1u) << c.what;
        EXPECT_EQ(log->parts[0], c.written) << c.what;
        std::size_t area = 0, wrong = 0;
        for (const core::PixelRect& r : c.written) {
            area += std::size_t(r.w) * std::size_t(r.h);
            for (std::int32_t y = r.y; y < r.y + r.h; ++y)
                for (std::int32_t x = r.x; x < r.x + r.w; ++x)
                    wrong += log->words[std::size_t(y) * W + std::size_t(x)] !=
                             core::xrgb(frame[std::size_t(y) * W + std::size_t(x)]);
        }
        EXPECT_EQ(log->converted(), area) << c.what;
        EXPECT_EQ(wrong, 0u) << c.what;
    }
}
