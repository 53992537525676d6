#pragma once
// The art generator: draws every image of the instrument's art (quorlander::art)
// from the faceplate layout, with the drawing layer and the embedded typeface.
//
// The images depend on nothing but this code, the layout and the typeface:
// the same source always gives the same pixels, and so the same PNG bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/pixmap.hpp"
#include "core/png_strips.hpp"
#include "instrument/faceplate/art.hpp"

namespace art_gen {

namespace core = loomwright_core;

// How far beyond its group's region a page layer repeats the faceplate, in
// logical units: the part of a layer that the editor cuts out at zooms between
// the variants' scales takes a few pixels around the region into its resampling.
inline constexpr float BLEED = 4;

// The faceplate at art::SCALES[scale].
core::Pixmap faceplate(std::uint8_t scale);
// The page layer `picture` (one of art::FX_DYNAMICS .. art::OSC_2) at a scale,
// over the faceplate drawn at that scale: the faceplate with the page's art,
// cut to its region and the bleed around it, transparent beyond.
core::Pixmap page_layer(std::uint16_t picture, std::uint8_t scale, const core::Pixmap& faceplate);
// A frame of a skin (art::FADER_TRACK .. art::KEY_98X17_ON) at a scale.
core::Pixmap skin_frame(std::uint16_t picture, std::uint8_t scale);

// The pixels of art::IMAGES[image]; a page layer needs the faceplate at its scale.
core::Pixmap draw_image(std::size_t image, const core::Pixmap* faceplate_at_scale);
// The pixels as a PNG file: 8-bit RGBA with straight alpha, even when opaque.
// An image of more than `strip_pixels` pixels is written in strips of at
// most that many (whole rows, at least one) with a strip table
// (core/png_strips.hpp).
std::vector<std::uint8_t> encode(const core::Pixmap& pixels,
                                 std::uint32_t strip_pixels = core::png_strips::STRIP_PIXELS);

}  // namespace art_gen
