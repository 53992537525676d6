#pragma once
// The instrument's embedded images: the faceplate, the six page layers and
// the frames of the fourteen control skins.
//
// Each picture has a logical size and is stored as three PNG variants, at
// scales 1.0, 1.5 and 2.0, whose pixel sizes are the logical size times the
// scale rounded to whole pixels (halves up). Two pictures share their
// variants where the pixels agree: the 1.5 variants of the 32-unit knob are
// the 2.0 variants of the 24-unit knob (both 48 by 48). That leaves 103
// distinct images, listed in IMAGES; a variant's bytes are its image's PNG file.
//
// The images are drawn by the art generator (tools/art-gen) when the program is
// built and compiled in as "<picture>.<scale>.png" files, in IMAGES order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/numeric.hpp"
#include "core/layout.hpp"

namespace quorlander::art {

namespace core = loomwright_core;

inline constexpr std::array<float, 3> SCALES{1.0f, 1.5f, 2.0f};
// The scales as the image files name them.
inline constexpr std::array<std::string_view, 3> SCALE_NAMES{"1x", "1.5x", "2x"};

// One picture: what the drawing core sees as one Raster.
struct Picture {
    std::string_view name;
    float width;  // logical units
    float height;
};

// The pictures, in this order; page layers of one group are contiguous.
// clang-format off
enum Pic : std::uint16_t {
    FACEPLATE,
    FX_DYNAMICS, FX_PHASER, FX_DELAY, FX_REVERB,
    OSC_1, OSC_2,
    FADER_TRACK, FADER_CAP,
    KNOB_24_POINTER, KNOB_24_BODY,
    KNOB_32_POINTER, KNOB_32_BODY,
    KNOB_52_POINTER, KNOB_52_BODY,
    KEY_30X15_OFF, KEY_30X15_ON,
    KEY_44X17_OFF, KEY_44X17_ON,
    KEY_50X17_OFF, KEY_50X17_ON,
    KEY_52X17_OFF, KEY_52X17_ON,
    KEY_54X19_OFF, KEY_54X19_ON,
    KEY_56X17_OFF, KEY_56X17_ON,
    KEY_62X17_OFF, KEY_62X17_ON,
    KEY_64X15_OFF, KEY_64X15_ON,
    KEY_68X22_OFF, KEY_68X22_ON,
    KEY_98X17_OFF, KEY_98X17_ON,
    PICTURE_COUNT,
};
// clang-format on

inline constexpr std::array<Picture, PICTURE_COUNT> PICTURES{{
    {"faceplate", 1120, 570},    {"fx.dynamics", 1120, 570},    {"fx.phaser", 1120, 570},
    {"fx.delay", 1120, 570},     {"fx.reverb", 1120, 570},      {"osc.1", 1120, 570},
    {"osc.2", 1120, 570},        {"fader_18x62.track", 18, 62}, {"fader_18x62.cap", 18, 10.8f},
    {"knob_24.pointer", 24, 24}, {"knob_24.body", 24, 24},      {"knob_32.pointer", 32, 32},
    {"knob_32.body", 32, 32},    {"knob_52.pointer", 52, 52},   {"knob_52.body", 52, 52},
    {"key_30x15.off", 30, 15},   {"key_30x15.on", 30, 15},      {"key_44x17.off", 44, 17},
    {"key_44x17.on", 44, 17},    {"key_50x17.off", 50, 17},     {"key_50x17.on", 50, 17},
    {"key_52x17.off", 52, 17},   {"key_52x17.on", 52, 17},      {"key_54x19.off", 54, 19},
    {"key_54x19.on", 54, 19},    {"key_56x17.off", 56, 17},     {"key_56x17.on", 56, 17},
    {"key_62x17.off", 62, 17},   {"key_62x17.on", 62, 17},      {"key_64x15.off", 64, 15},
    {"key_64x15.on", 64, 15},    {"key_68x22.off", 68, 22},     {"key_68x22.on", 68, 22},
    {"key_98x17.off", 98, 17},   {"key_98x17.on", 98, 17},
}};

// Pixels of a logical length at a scale, rounded halves up (lengths are positive).
constexpr std::uint32_t pixels(float logical, float scale) {
    return common::saturating_cast<std::uint32_t>(logical * scale + 0.5f);
}

// The picture and scale whose image a variant uses: itself, except where a
// variant borrows another picture's pixels.
struct Source {
    std::uint16_t picture;
    std::uint8_t scale;  // index into SCALES
    friend constexpr bool operator==(const Source&, const Source&) = default;
};

constexpr Source source_of(std::uint16_t picture, std::uint8_t scale) {
    if (scale == 1 && picture == KNOB_32_BODY) return {KNOB_24_BODY, 2};
    if (scale == 1 && picture == KNOB_32_POINTER) return {KNOB_24_POINTER, 2};
    return {picture, scale};
}

// One distinct PNG image.
struct Image {
    Source source;        // the picture and scale it was drawn for
    std::uint32_t width;  // pixels
    std::uint32_t height;
};

inline constexpr std::size_t IMAGE_COUNT = [] {
    std::size_t n = 0;
    for (std::uint16_t p = 0; p < PICTURE_COUNT; ++p)
        for (std::uint8_t s = 0; s < SCALES.size(); ++s) n += source_of(p, s) == Source{p, s} ? 1 : 0;
    return n;
}();

inline constexpr std::array<Image, IMAGE_COUNT> IMAGES = [] {
    std::array<Image, IMAGE_COUNT> out{};
    std::size_t n = 0;
    for (std::uint16_t p = 0; p < PICTURE_COUNT; ++p)
        for (std::uint8_t s = 0; s < SCALES.size(); ++s)
            if (source_of(p, s) == Source{p, s})
                out[n++] = Image{
                    {p, s}, pixels(PICTURES[p].width, SCALES[s]), pixels(PICTURES[p].height, SCALES[s])};
    return out;
}();
static_assert(IMAGE_COUNT == 103);

// The position in IMAGES of a picture's variant.
constexpr std::size_t image_of(std::uint16_t picture, std::uint8_t scale) {
    const Source want = source_of(picture, scale);
    for (std::size_t i = 0; i < IMAGES.size(); ++i)
        if (IMAGES[i].source == want) return i;
    return IMAGES.size();
}

// The file an image is compiled in from: "knob_24.body.2x.png".
inline std::string file_name(std::size_t image) {
    const Source& at = IMAGES[image].source;
    return std::string(PICTURES[at.picture].name) + "." + std::string(SCALE_NAMES[at.scale]) + ".png";
}

// The PNG file of an image, as compiled into the program.
std::span<const std::uint8_t> png(std::size_t image);

// The three variants of every picture, in Pic order, each over its image's
// PNG file. The table is filled from the compiled-in files when the program
// is loaded (their byte spans are constants of other translation units, so
// it cannot be a constant itself); the Rasters below only point at it.
extern const std::array<std::array<core::ScaledPng, 3>, PICTURE_COUNT> VARIANTS;

// One Raster per picture, in Pic order.
inline constexpr std::array<core::Raster, PICTURE_COUNT> RASTERS = [] {
    std::array<core::Raster, PICTURE_COUNT> out{};
    for (std::uint16_t p = 0; p < PICTURE_COUNT; ++p)
        out[p] = core::Raster{0, std::span<const core::ScaledPng>(VARIANTS[p]), PICTURES[p].width,
                              PICTURES[p].height};
    return out;
}();

}  // namespace quorlander::art
