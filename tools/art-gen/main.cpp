// art-gen: draws the instrument's art and writes it as PNG files.
//
//   art-gen <output folder>
//
// Writes every image of quorlander::art::IMAGES as <folder>/<file_name>. A
// file that already holds the same bytes is left alone, so the build compiles
// in again only the images that changed.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../support/args.hpp"
#include "art_gen.hpp"

namespace {

namespace art = quorlander::art;

constexpr tool_args::Usage USAGE("usage: art-gen <output folder>\n");

// A file that can't be opened counts as different, so a missing image is simply written. Otherwise
// the whole file is read and compared byte for byte, length included.
bool same_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<std::uint8_t> old{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return old == bytes;
}

// Writes to a sibling file with ".tmp" appended, then renames it over the target, so the target
// itself is never opened for writing.
bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    // The block above has closed the stream by now, which flushes its buffer before the file is
    // renamed. With an error code passed in, a failed rename comes back as false instead of a
    // filesystem exception.
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

}  // namespace

// Returns 1 as soon as an image can't be written or an exception arrives; images already replaced
// by then stay replaced.
int main(int argc, char** argv) {
    if (const auto help = USAGE.help(argc, argv)) return *help;
    if (argc != 2) return USAGE.error();
    const std::filesystem::path folder = argv[1];
    const auto start = std::chrono::steady_clock::now();
    try {
        if (!tool_args::make_folder("art-gen", folder)) return 1;
        std::size_t bytes = 0, written = 0;
        for (std::uint8_t scale = 0; scale < art::SCALES.size(); ++scale) {
            // Holds the faceplate of the current scale only, and starts empty for each one. Images
            // listed before the faceplate in IMAGES are therefore drawn with a null pointer, later
            // ones with its pixels.
            std::optional<loomwright_core::Pixmap> face;
            for (std::size_t i = 0; i < art::IMAGES.size(); ++i) {
                if (art::IMAGES[i].source.scale != scale) continue;
                loomwright_core::Pixmap pixels = art_gen::draw_image(i, face ? &*face : nullptr);
                const std::vector<std::uint8_t> png = art_gen::encode(pixels);
                // Moving is fine only because the PNG has already been encoded; the pixels must
                // not be used after this.
                if (art::IMAGES[i].source.picture == art::FACEPLATE) face = std::move(pixels);
                const std::filesystem::path path = folder / art::file_name(i);
                // Counts every image, including those skipped below as unchanged, whereas the
                // written count covers only replaced files.
                bytes += png.size();
                if (same_file(path, png)) continue;
                if (!write_file(path, png)) {
                    std::fprintf(stderr, "art-gen: cannot write %s\n", path.c_str());
                    return 1;
                }
                ++written;
            }
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("art-gen: %zu images, %zu bytes of PNG, %zu written, %.0f ms\n", art::IMAGES.size(),
                    bytes, written, ms);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "art-gen: %s\n", e.what());
        return 1;
    }
    return 0;
}
