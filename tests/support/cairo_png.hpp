#pragma once
// The rasteriser's own PNG decoder, as the reference that decode_png's
// direct reader must match pixel for pixel: cairo's image, painted into
// premultiplied words (the tests link cairo themselves).
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace cairo_png {

struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> words;  // empty when cairo could not read the file
};

inline Decoded decode(std::span<const std::uint8_t> png) {
    struct Reader {
        std::span<const std::uint8_t> bytes;
        std::size_t at = 0;
    } reader{png};
    const auto read = [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes.data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(read, &reader);
    Decoded out;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        out.width = static_cast<std::uint32_t>(cairo_image_surface_get_width(image));
        out.height = static_cast<std::uint32_t>(cairo_image_surface_get_height(image));
        out.words.assign(std::size_t{out.width} * out.height, 0u);
        cairo_surface_t* target = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(out.words.data()), CAIRO_FORMAT_ARGB32, static_cast<int>(out.width),
            static_cast<int>(out.height), static_cast<int>(out.width * 4));
        cairo_t* cr = cairo_create(target);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(target);
    }
    cairo_surface_destroy(image);
    return out;
}

}  // namespace cairo_png
