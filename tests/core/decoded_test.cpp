// The process-wide cache of decoded PNG files: equal bytes decode once and
// share their pixels while somebody holds them, also when threads ask at the
// same time; a broken file keeps nothing; a file nobody holds goes at once.
#include "core/decoded.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/paint.hpp"
#include "support/png_file.hpp"

namespace {

using namespace loomwright_core;

// A PNG file of one colour, compressed (small however large the image).
std::vector<std::uint8_t> solid_png(std::uint32_t w, std::uint32_t h, Rgba8 colour) {
    Pixmap p = *Pixmap::create(w, h);
    p.fill(Colour::rgba8(colour.r, colour.g, colour.b, colour.a));
    return *encode_png(p.view());
}

TEST(Decoded, EqualBytesDecodeOnceAndShareTheirPixels) {
    const std::vector<std::uint8_t> a = png_file::solid(30, 20, {1, 2, 3, 255});
    const std::vector<std::uint8_t> copy = a;  // other bytes, same contents
    const std::uint64_t before = decoded::decodes();
    const auto first = decoded::png(a);
    ASSERT_TRUE(first) << first.error();
    const auto second = decoded::png(copy);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(decoded::decodes(), before + 1);
    EXPECT_EQ((*first)->pixel(29, 19), (Rgba8{1, 2, 3, 255}));

    const auto other = decoded::png(png_file::solid(30, 20, {1, 2, 4, 255}));
    ASSERT_TRUE(other);
    EXPECT_NE(other->get(), first->get());
    EXPECT_EQ(decoded::decodes(), before + 2);
}

TEST(Decoded, ABrokenFileKeepsNothing) {
    std::vector<std::uint8_t> broken = png_file::solid(9, 9, {5, 5, 5, 255});
    broken.resize(broken.size() / 2);
    const std::size_t held = decoded::held_bytes();
    const std::uint64_t before = decoded::decodes();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto got = decoded::png(broken);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), decode_png(broken).error());
    }
    EXPECT_EQ(decoded::decodes(), before + 2);  // each attempt decodes again
    EXPECT_EQ(decoded::held_bytes(), held);
}

TEST(Decoded, ThreadsAskingAtOnceShareOneDecoding) {
    const std::vector<std::uint8_t> png = solid_png(1024, 512, {9, 8, 7, 255});
    const std::uint64_t before = decoded::decodes();
    constexpr int THREADS = 8;
    // Each thread holds what it got until all are done, as editors hold
    // what they show.
    std::vector<decoded::Pixels> seen(THREADS);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < THREADS) std::this_thread::yield();
            const auto got = decoded::png(png);
            if (got) seen[static_cast<std::size_t>(t)] = *got;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(decoded::decodes(), before + 1);
    for (const decoded::Pixels& p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_NE(seen[0], nullptr);
}

// Pixels stay while somebody holds them and go with the last holder: the
// cache keeps no file for itself, however small or recent.
TEST(Decoded, AFileNobodyHoldsGoesAndIsDecodedAgainWhenAskedFor) {
    const std::vector<std::uint8_t> file = solid_png(256, 128, {40, 50, 60, 255});
    const std::size_t bytes = std::size_t{256} * 128 * 4;
    const std::size_t held_before = decoded::held_bytes();
    const std::uint64_t before = decoded::decodes();
    decoded::Pixels first = *decoded::png(file);
    decoded::Pixels second = *decoded::png(file);
    EXPECT_EQ(first, second);
    EXPECT_EQ(decoded::find(file), first);
    EXPECT_EQ(decoded::held_bytes(), held_before + bytes);
    first.reset();
    EXPECT_EQ(decoded::find(file), second) << "one holder is left";
    EXPECT_EQ(decoded::decodes(), before + 1);

    second.reset();
    EXPECT_EQ(decoded::find(file), nullptr) << "nobody holds it: it went";
    EXPECT_EQ(decoded::held_bytes(), held_before);
    const decoded::Pixels again = *decoded::png(file);
    EXPECT_EQ(decoded::decodes(), before + 2);
    EXPECT_EQ(again->pixel(255, 127), (Rgba8{40, 50, 60, 255}));
}

}  // namespace
