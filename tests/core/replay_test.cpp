// A drawing step kept and put back: only for the same key over the same
// pixels, and then exactly what drawing it again makes; a meter that draws
// the same lit segments again over other pixels or elsewhere draws anew.
#include "core/replay.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/canvas.hpp"
#include "core/meter.hpp"

namespace {

using namespace loomwright_core;

// A pixmap of w by h whose pixel i is opaque grey noise shifted by `seed`.
Pixmap noise(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    Pixmap p = *Pixmap::create(w, h);
    std::span<std::uint32_t> words = p.words();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto v = static_cast<std::uint8_t>((i * 2654435761u + seed * 0x9E3779B9u) >> 24);
        words[i] = pack({v, static_cast<std::uint8_t>(v / 2), static_cast<std::uint8_t>(255 - v), 255});
    }
    return p;
}

std::vector<std::uint32_t> words(const Pixmap& p) { return {p.words().begin(), p.words().end()}; }

// A translucent disc, which blends with what lies under it.
void disc(PixmapMut p, float x, const Transform& t) {
    if (const auto path = PathBuilder::circle(x, 10, 6))
        fill_path(p, *path, Paint::solid(Colour::rgba8(250, 40, 90, 140)), t);
}

TEST(Replay, PutsBackOnlyWhatTheSameStepMadeOfTheSamePixels) {
    struct Step {
        const char* what;
        float x;                       // the key: where the disc goes
        std::uint32_t seed;            // the pixels beneath
        std::uint32_t changed_at = 0;  // a word beneath changed there, when not 0
        bool runs;
    };
    const Step steps[] = {
        {"the first draw", 12, 1, 0, true},
        {"again", 12, 1, 0, false},
        {"one pixel beneath changed", 12, 1, 40 * 10 + 12, true},
        {"the pixels as the first time", 12, 1, 0, true},
        {"another key", 13, 1, 0, true},
        {"other pixels", 13, 2, 0, true},
        {"again", 13, 2, 0, false},
    };
    Replay<float> replay;
    const Transform t = Transform::scale_translate(1.5f, -2, 0);
    for (const Step& s : steps) {
        Pixmap kept = noise(40, 30, s.seed);
        Pixmap fresh = noise(40, 30, s.seed);
        if (s.changed_at) {
            kept.words()[s.changed_at] ^= 0x00FFFFFFu;
            fresh.words()[s.changed_at] ^= 0x00FFFFFFu;
        }
        int runs = 0;
        replay.draw(kept.as_mut(), pixels_reached(Rect{s.x - 6, 4, 12, 12}, t), s.x, [&] {
            ++runs;
            disc(kept.as_mut(), s.x, t);
        });
        disc(fresh.as_mut(), s.x, t);
        EXPECT_EQ(runs, s.runs ? 1 : 0) << s.what;
        EXPECT_TRUE(words(kept) == words(fresh)) << s.what;
    }
}

TEST(Replay, AnAreaCutByThePixmapAndOneOutsideIt) {
    Replay<int> replay;
    for (const float x : {1.0f, 1.0f, -30.0f, -30.0f}) {
        Pixmap kept = noise(20, 20, 3);
        Pixmap fresh = noise(20, 20, 3);
        replay.draw(kept.as_mut(), pixels_reached(Rect{x - 6, 4, 12, 12}, {}), 0,
                    [&] { disc(kept.as_mut(), x, {}); });
        disc(fresh.as_mut(), x, {});
        EXPECT_TRUE(words(kept) == words(fresh)) << x;
    }
}

TEST(Replay, TheMeterDrawsAnewOnlyWhenWhatShowsOrWhatLiesBeneathChanged) {
    struct Step {
        const char* what;
        float level;         // dB, one channel
        std::uint32_t seed;  // the pixels beneath
        float tx;            // where the meter lies
    };
    // The default style's segments are 2 dB: -20.5 and -21.5 light the same ones.
    const Step steps[] = {
        {"the first draw", -20.5f, 1, 0.1f},
        {"the same segments lit", -21.5f, 1, 0.1f},
        {"other pixels beneath", -21.5f, 2, 0.1f},
        {"another segment lit", -30.0f, 2, 0.1f},
        {"a tenth of a pixel along, over the same pixels", -30.0f, 2, 0.2f},
        {"back", -30.0f, 2, 0.1f},
    };
    const Rect rect{4, 2, 16, 60};
    auto shared = common::Shared<MeterLevels>::make();
    Meter meter(shared, MeterStyle{});
    for (const Step& s : steps) {
        *shared.write() = MeterLevels{1, {s.level, s.level}, {s.level, s.level}};
        auto fresh_levels = common::Shared<MeterLevels>::make();
        *fresh_levels.write() = MeterLevels{1, {s.level, s.level}, {s.level, s.level}};
        Meter fresh(fresh_levels, MeterStyle{});
        Pixmap kept = noise(30, 70, s.seed);
        Pixmap drawn = noise(30, 70, s.seed);
        const Transform t = Transform::translate(s.tx, 0);
        PixmapMut a = kept.as_mut(), b = drawn.as_mut();
        meter.draw(a, rect, t, {});
        fresh.draw(b, rect, t, {});
        EXPECT_TRUE(words(kept) == words(drawn)) << s.what;
    }
}

}  // namespace
