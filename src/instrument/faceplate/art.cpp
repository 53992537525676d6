#include "instrument/faceplate/art.hpp"

#include "common/error.hpp"
#include "instrument/faceplate/art_files.hpp"  // the PNG files drawn at build time, in IMAGES order

namespace quorlander::art {

static_assert(files::PNGS.size() == IMAGE_COUNT);

std::span<const std::uint8_t> png(std::size_t image) {
    if (image >= files::PNGS.size()) throw common::Broken("no image " + std::to_string(image));
    return *files::PNGS[image].second;
}

// The compiled-in spans are constant-initialised, so they are in place before
// this runs.
const std::array<std::array<core::ScaledPng, 3>, PICTURE_COUNT> VARIANTS = [] {
    std::array<std::array<core::ScaledPng, 3>, PICTURE_COUNT> out{};
    for (std::uint16_t p = 0; p < PICTURE_COUNT; ++p)
        for (std::uint8_t s = 0; s < SCALES.size(); ++s)
            out[p][s] = core::ScaledPng{SCALES[s], *files::PNGS[image_of(p, s)].second};
    return out;
}();

}  // namespace quorlander::art
