#pragma once
// Writes a drawing tool's pixels to a PNG file; the tool's exit status.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "args.hpp"
#include "core/pixmap.hpp"

namespace png_out {

// 0 when the file was written, into a folder made when it was missing; 1,
// with a line on standard error naming `tool`, when the pixels cannot be
// encoded, the folder cannot be made or the file cannot be written.
inline int write(const char* tool, loomwright_core::PixmapRef pixels, const std::string& path) {
    const common::Result<std::vector<std::uint8_t>> png = loomwright_core::encode_png(pixels);
    if (!png) {
        std::fprintf(stderr, "%s: %s\n", tool, png.error().c_str());
        return 1;
    }
    if (!tool_args::make_folder_of(tool, path)) return 1;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    if (!file) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace png_out
