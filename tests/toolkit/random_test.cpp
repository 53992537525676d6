/*
 * Pins the random generator to exact outputs, so that a seed keeps giving the same text, state and
 * name. A Seed yields an Rng, and picks, units, seeds and names are drawn by advancing that Rng's
 * state. Several tests copy the Rng first and step the copy by hand, which shows what a draw is
 * computed from and how many steps it takes. The step count matters because one extra step would
 * shift everything drawn afterwards.
 */
#include "toolkit/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace toolkit = loomwright;

namespace {

// Expected values computed independently from the published SplitMix64 and
// xorshift64* definitions and the two word lists.
struct SeedRow {
    std::uint32_t seed;
    const char* text;
    // The state straight after seeding, before a draw has advanced it.
    std::uint64_t state;
    const char* name;
};

// The text is five base-32 digits of five bits each: 12345 is 12 * 1024 + 1 * 32 + 25, written C,
// 1, S after two zeros. The last row has all 25 bits set.
constexpr SeedRow SEEDS[] = {
    {0, "00000", 0xE220A8397B1DCDAFull, "Wistful Sock"},
    {1, "00001", 0x910A2DEC89025CC1ull, "Achy Marrow"},
    {32, "00010", 0xEAEB7F27B54E2401ull, "Rhythmic Plughole"},
    {12345, "00C1S", 0x22118258A9D111A0ull, "Soapy Dumpling"},
    {1u << 24, "G0000", 0x6DC4E0AB7011D21Cull, "Dense Chimney"},
    {0x1234567, "J6HB7", 0x3A34CE6380FC0BC5ull, "Hopeful Doormat"},
    {(1u << 25) - 1, "ZZZZZ", 0xF4BDF166E4B86DAAull, "Tacky Whisk"},
};

TEST(Seed, TableOfTextsStatesAndNames) {
    for (const SeedRow& row : SEEDS) {
        SCOPED_TRACE(row.seed);
        const toolkit::Seed seed{row.seed};
        EXPECT_EQ(seed.text(), row.text);
        toolkit::Rng rng = seed.rng();
        // Must come before the name, which advances the generator it is given.
        EXPECT_EQ(rng.state(), row.state);
        EXPECT_EQ(toolkit::names::name(rng), row.name);
    }
}

TEST(Seed, HighBitsDoNotShow) {
    // 0xFE000000 covers the seven bits above the low 25, so this seed reads the same as 32.
    EXPECT_EQ((toolkit::Seed{0xFE000000u | 32u}).text(), "00010");
    EXPECT_EQ((toolkit::Seed{0xFFFFFFFFu}).text(), "ZZZZZ");
}

// Xorshift maps 0 to 0, so a generator started there would stay at 0 forever.
TEST(Seed, ZeroMixBecomesOne) {
    // The one word whose SplitMix64 output is 0 is 0 - golden (the function
    // is a bijection after the increment); it must still give a live state.
    EXPECT_EQ(toolkit::Rng::mix(0 - toolkit::Rng::golden), 1u);
    EXPECT_NE(toolkit::Rng::mix(0), 0u);
}

TEST(Rng, StepMatchesReferenceAndRepeats) {
    // Two copies of one state draw the same stream.
    toolkit::Rng a = toolkit::Seed{0}.rng();
    toolkit::Rng b = a;
    std::vector<std::uint64_t> first;
    for (int i = 0; i < 64; ++i) first.push_back(a.step());
    // The copy runs only after the first has finished its 64 steps, so state shared between them
    // would show as a mismatch.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b.step(), first[i]) << i;
    EXPECT_EQ(a, b);
    EXPECT_EQ(first[0] % 824, 808u);  // Wistful
}

TEST(Rng, UnitDrawRange) {
    // Every draw is a multiple of 2^-24 below 1.
    toolkit::Rng probe = toolkit::Seed{7}.rng();
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        const float u = probe.unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        // 16777216 is 2^24. Scaling a float by a power of two is exact here, so a fraction left
        // over would come from the draw itself.
        const float scaled = u * 16777216.0f;
        ASSERT_EQ(scaled, std::floor(scaled));
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    // About 100 of the 100000 draws should fall below 0.001, and as many above 0.999. The seed is
    // fixed, so the outcome cannot vary between runs.
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
    EXPECT_LE(hi, 1.0f - 0x1p-24f);
}

TEST(Rng, UnitDrawUsesTopBits) {
    toolkit::Rng a = toolkit::Seed{0}.rng();
    toolkit::Rng b = a;
    // The shift leaves 64 - 40 = 24 bits, which a float holds exactly, so the conversion cannot
    // round up to 1.
    EXPECT_EQ(a.unit(), static_cast<float>(b.step() >> 40) / 16777216.0f);
}

TEST(Rng, SeedDrawKeepsLow25Bits) {
    toolkit::Rng a = toolkit::Seed{3}.rng();
    toolkit::Rng b = a;
    for (int i = 0; i < 100; ++i) {
        const toolkit::Seed s = a.seed();
        EXPECT_EQ(s.value, static_cast<std::uint32_t>(b.step() & 0x1FFFFFFu));
        EXPECT_LE(s.value, toolkit::Seed::mask);
    }
}

TEST(Rng, PickTakesOneStepAndHonoursWeights) {
    struct Case {
        std::vector<toolkit::Weighted> list;
        int only;  // the item every draw must give, or -1
    };
    // An item of weight 0 is passed over while another has a positive weight. With no positive
    // weight at all the last item is given: weights 0 and 0 yield item 2, and so do -1 and 0.
    const Case cases[] = {
        {{{1, 0.0f}, {2, 1.0f}}, 2},
        {{{1, 0.0f}, {2, 0.0f}}, 2},
        {{{1, 1.0f}, {2, 0.0f}}, 1},
        {{{1, 0.0f}, {2, 3.0f}, {3, 0.0f}}, 2},
        {{{9, 0.5f}}, 9},
        {{{1, -1.0f}, {2, 0.0f}}, 2},
    };
    for (const Case& c : cases) {
        toolkit::Rng rng = toolkit::Seed{42}.rng();
        for (int i = 0; i < 200; ++i) {
            toolkit::Rng before = rng;
            const auto got = rng.pick(c.list);
            EXPECT_EQ(got, c.only);
            // One step must be taken even where the result is already settled, as in the one-item
            // list.
            before.step();
            ASSERT_EQ(rng, before) << "pick must take exactly one step";
        }
    }
}

TEST(Rng, PickFollowsTheDraw) {
    // Weights 1, 2, 1: the unit draw times 4 falls in [0,1), [1,3) or [3,4).
    const std::array<toolkit::Weighted, 3> list = {{{10, 1.0f}, {20, 2.0f}, {30, 1.0f}}};
    toolkit::Rng rng = toolkit::Seed{5}.rng();
    std::array<int, 3> counts{};
    for (int i = 0; i < 4000; ++i) {
        toolkit::Rng copy = rng;
        const float t = copy.unit() * 4.0f;
        const auto item = rng.pick(list);
        // List order fixes the ranges, and a boundary belongs to the later item: 0.5 gives 10, 1.0
        // gives 20 and 3.0 gives 30.
        const int expect = t < 1.0f ? 10 : (t < 3.0f ? 20 : 30);
        ASSERT_EQ(item, expect);
        ++counts[item / 10 - 1];
    }
    // Item 20 has half the total weight, so about 2000 draws against about 1000 for each of the
    // others.
    EXPECT_GT(counts[1], counts[0]);
    EXPECT_GT(counts[1], counts[2]);
}

TEST(Names, TwoNamesTakeFourSteps) {
    toolkit::Rng rng = toolkit::Seed{0}.rng();
    toolkit::Rng ref = rng;
    const std::string first = toolkit::names::name(rng);
    const std::string second = toolkit::names::name(rng);
    EXPECT_EQ(first, "Wistful Sock");
    EXPECT_NE(first, second);
    for (int i = 0; i < 4; ++i) ref.step();
    EXPECT_EQ(rng, ref);
}

TEST(Names, ListsKeepTheirOrder) {
    const auto adj = toolkit::names::adjectives();
    const auto nouns = toolkit::names::nouns();
    // The size is part of the result, because the adjective's index is a step modulo 824; adding a
    // word would rename existing seeds. The assertion also guards the indexing below.
    ASSERT_EQ(adj.size(), 824u);
    ASSERT_EQ(nouns.size(), 193u);
    EXPECT_EQ(adj.front(), "Absent");
    EXPECT_EQ(adj[808], "Wistful");
    EXPECT_EQ(adj[784], "Quillish");  // out of alphabetical order, on purpose
    EXPECT_EQ(adj.back(), "Zesty");
    EXPECT_EQ(nouns.front(), "Apron");
    EXPECT_EQ(nouns[154], "Sock");
    EXPECT_EQ(nouns.back(), "Zipper");
    // A set drops repeats, so an unchanged size means no word occurs twice.
    EXPECT_EQ(std::set<std::string_view>(adj.begin(), adj.end()).size(), 824u);
    EXPECT_EQ(std::set<std::string_view>(nouns.begin(), nouns.end()).size(), 193u);
}

}  // namespace
