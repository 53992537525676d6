#pragma once
// PNG files of window pixels (8-bit RGB), written with stored deflate
// blocks: no compression library is needed, and read_png reads back
// exactly the files write_png makes.
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace test_host::png {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> words;  // 0x00RRGGBB, row after row
};

common::Status write_png(const std::string& path, const Image& image);
common::Result<Image> read_png(const std::string& path);

}  // namespace test_host::png
