// The trace renderer's and the scope's pixels, bit for bit: every style in
// use (and two more that mix a dash with a glow and widen everything) over
// curves with steep and flat parts, clamped tops, few and many points, on an
// opaque noisy background and on a translucent one, clipped to the whole
// pixmap, to a window through the curve and to a rectangle reaching beyond
// the pixmap, at zoom 0.75, 1, 1.5 and 2. The hashes were taken from the
// renderer as it was first written; a change of any pixel changes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "core/pixmap.hpp"
#include "support/forms.hpp"
#include "ui/scope.hpp"
#include "ui/trace.hpp"

namespace {

namespace core = loomwright_core;
using orvane_ui::Glow;
using orvane_ui::Trace;
using orvane_ui::TraceStyle;

// FNV-1a over the pixel words, folded into a running hash.
std::uint64_t fold(std::uint64_t h, std::span<const std::uint32_t> words) {
    for (const std::uint32_t w : words) {
        for (int k = 0; k < 4; ++k) {
            h ^= (w >> (8 * k)) & 0xFFu;
            h *= 0x100000001B3ull;
        }
    }
    return h;
}
constexpr std::uint64_t FNV_START = 0xCBF29CE484222325ull;

std::uint32_t mix(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// Opaque noise around a dark grey, or premultiplied translucent noise.
core::Pixmap background(std::uint32_t w, std::uint32_t h, bool opaque) {
    core::Pixmap p = *core::Pixmap::create(w, h);
    std::span<std::uint32_t> words = p.words();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint32_t n = mix(static_cast<std::uint32_t>(i) * 0x000000009e3779b1 + (opaque ? 1u : 2u));
        if (opaque) {
            const auto c = [&](int shift) { return static_cast<std::uint8_t>(20 + ((n >> shift) & 0x3F)); };
            words[i] = core::pack({c(0), c(8), c(16), 255});
        } else {
            const auto a = static_cast<std::uint8_t>(n >> 24);
            const auto c = [&](int shift) {
                return static_cast<std::uint8_t>(((n >> shift) & 0xFF) * a / 255);
            };
            words[i] = core::pack({c(0), c(8), c(16), a});
        }
    }
    return p;
}

// The curves, in logical units inside a 300 by 120 box at (10, 8).
constexpr float BOX_X = 10, BOX_Y = 8, BOX_W = 300, BOX_H = 120;

std::vector<core::Point> curve(int which, float s) {
    std::vector<float> v;
    std::size_t n = 0;
    switch (which) {
        case 0:  // the scope's window: a tone with a harmonic, tops clamped
            n = 288;
            for (std::size_t i = 0; i < n; ++i) {
                const float p = static_cast<float>(i) / 61.0f * 2 * std::numbers::pi_v<float>;
                v.push_back(std::clamp(0.7f * std::sin(p) + 0.35f * std::sin(3 * p + 0.4f), -0.8f, 0.8f));
            }
            break;
        case 1:  // a live curve: a rise, a vertical jump, a step, values beyond the plot
            n = 256;
            for (std::size_t i = 0; i < n; ++i) {
                const float u = static_cast<float>(i) / 256.0f;
                v.push_back(u < 0.4f ? -0.9f + 3 * u : u < 0.6f ? -1.3f : u < 0.8f ? 0.45f : 1.4f - 2 * u);
            }
            break;
        case 2:  // few points, long steep segments
            v = {0.0f, 0.95f, -0.95f, 0.9f, 0.9f, -0.2f, 0.3f, -1.0f, 0.1f};
            n = v.size();
            break;
        default:  // two points a few pixels apart
            v = {0.2f, 0.25f};
            n = v.size();
            break;
    }
    std::vector<core::Point> out;
    const float span = which == 3 ? 7.0f : BOX_W;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = BOX_X + 0.3f + span * static_cast<float>(i) / static_cast<float>(n - 1);
        const float y = BOX_Y + BOX_H * (1 - std::clamp(v[i], -1.2f, 1.2f) / 1.2f) * 0.5f;
        out.push_back({s * x, s * y});
    }
    return out;
}

struct Named {
    const char* name;
    TraceStyle style;
};

const Named STYLES[] = {
    {"scope", orvane_ui::scope::STYLE},
    // The curve editor's live curve with and without a voice, and its spread.
    {"voice", TraceStyle{std::nullopt, Glow{2.5f, 2.0f, 0.75f, 0.3f}, 0.95f, 1.3f, {111, 224, 196}}},
    {"no voice", TraceStyle{std::nullopt, std::nullopt, 0.55f, 1.3f, {111, 224, 196}}},
    {"spread", TraceStyle{std::pair{4.0f, 3.0f}, std::nullopt, 0.6f, 1.2f, {111, 224, 196}}},
    {"dashed glow",
     TraceStyle{std::pair{2.5f, 1.5f}, Glow{2.5f, 2.0f, 0.75f, 0.3f}, 0.8f, 1.3f, {240, 90, 30}}},
    {"wide", TraceStyle{std::nullopt, Glow{4.0f, 3.0f, 1.2f, 0.6f}, 1.0f, 3.0f, {255, 255, 255}}},
};

// Every curve over both backgrounds and through the three clips, with one
// renderer (its brush and scratch reused from draw to draw).
std::uint64_t draw_all(const TraceStyle& style, float s) {
    const auto w = static_cast<std::uint32_t>(std::ceil((2 * BOX_X + BOX_W) * s));
    const auto h = static_cast<std::uint32_t>(std::ceil((2 * BOX_Y + BOX_H) * s));
    const auto wi = static_cast<std::int32_t>(w);
    const auto hi = static_cast<std::int32_t>(h);
    const core::PixelRect clips[] = {
        {0, 0, wi, hi},
        {wi / 3, hi / 4, wi / 3, hi / 2},
        {-7, -5, wi + 20, hi + 11},
    };
    Trace trace;
    std::uint64_t hash = FNV_START;
    for (const bool opaque : {true, false}) {
        for (int c = 0; c < 4; ++c) {
            const std::vector<core::Point> points = curve(c, s);
            for (const core::PixelRect& clip : clips) {
                core::Pixmap p = background(w, h, opaque);
                core::PixmapMut m = p.as_mut();
                trace.draw(m, points, style, clip, s);
                hash = fold(hash, p.words());
            }
        }
    }
    return hash;
}

constexpr float SCALES[] = {0.75f, 1.0f, 1.5f, 2.0f};

// By style, then by scale as in SCALES.
constexpr std::uint64_t TRACE_HASHES[6][4] = {
    {0x01e4a8b20acd4f63, 0x94370ab368084539, 0xba1a16949ab22ea6, 0xd63d538adb32c69e},
    {0x02a05144ab8032e0, 0x5be107a3a2ab7fe2, 0x5eb63614dec02a4b, 0x15f5d0af61ee734c},
    {0x66cbcce74a17d5e0, 0xe5c5b3df127ce54b, 0xfcb44d8b257cca4c, 0xb588cfc04dc8ae9c},
    {0x3e42324079eb2eb1, 0x5a57da5e831f6b64, 0x7d2aff9bcb6c139b, 0x5b3144506e6e179d},
    {0x14ec6c49b6f5cee9, 0x4a714ec434c22f64, 0x04f70382e82e803c, 0x2d8396ff4a797fd5},
    {0xfb9b95cc2fef9041, 0x865b7a01e642089f, 0x2e0cde8202d7458c, 0x29849d638b84c24b},
};

TEST(TracePixels, EveryStyleAtEveryZoomAsFirstDrawn) {
    for (const common::Form f : test_support::available_forms()) {
        const test_support::PinnedForm pinned(f);
        for (std::size_t k = 0; k < std::size(STYLES); ++k) {
            for (std::size_t z = 0; z < std::size(SCALES); ++z) {
                EXPECT_EQ(draw_all(STYLES[k].style, SCALES[z]), TRACE_HASHES[k][z])
                    << STYLES[k].name << " at zoom " << SCALES[z] << " in the " << test_support::form_name(f)
                    << " form";
            }
        }
    }
}

// The scope control over noise, its window from a capture at two phases
// (one with a rising crossing in reach, one clipped flat), drawn at each
// zoom with the control on whole pixels and half a pixel off.
constexpr std::uint64_t SCOPE_HASHES[4] = {0x8f85f7d566eeb31d, 0x4d106186aea8dbf1, 0x4a058722f5d4fdae,
                                           0xaae79e1a6ced23cd};

TEST(TracePixels, TheScopeAtEveryZoomAsFirstDrawn) {
    const core::Rect rect{693, 282, 132, 53};
    for (const common::Form f : test_support::available_forms())
        for (std::size_t z = 0; z < std::size(SCALES); ++z) {
            const test_support::PinnedForm pinned(f);
            const float s = SCALES[z];
            orvane_ui::scope::Scope scope;
            std::uint64_t hash = FNV_START;
            for (int phase = 0; phase < 2; ++phase) {
                std::vector<float> capture(4096);
                for (std::size_t i = 0; i < capture.size(); ++i) {
                    const float p =
                        static_cast<float>(i + 37 * phase) / 183.0f * 2 * std::numbers::pi_v<float>;
                    capture[i] = (phase == 0 ? 0.6f : 1.6f) * std::sin(p) + 0.2f * std::sin(3 * p);
                }
                ASSERT_TRUE(scope.take(static_cast<std::uint64_t>(phase + 1), capture, 100.0 * phase));
                for (const float offset : {0.0f, 0.5f}) {
                    const auto w = static_cast<std::uint32_t>(std::ceil(rect.w * s)) + 4;
                    const auto h = static_cast<std::uint32_t>(std::ceil(rect.h * s)) + 4;
                    core::Pixmap p = background(w, h, true);
                    core::PixmapMut m = p.as_mut();
                    const core::Transform t = core::Transform::scale_translate(s, -rect.x * s + 2 + offset,
                                                                               -rect.y * s + 2 + offset);
                    scope.draw(m, rect, t, {});
                    hash = fold(hash, p.words());
                }
            }
            EXPECT_EQ(hash, SCOPE_HASHES[z])
                << "zoom " << s << " in the " << test_support::form_name(f) << " form";
        }
}

}  // namespace
