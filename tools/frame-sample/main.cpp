// frame-sample: renders a frame of a test editor through the compositor into
// a PNG file, then changes what it is told and renders again, and prints the
// rectangles each render drew.
//
//   frame-sample --out FILE.png [--zoom Z] [--badge TEXT] [--page P] [--panel]
//                [--dim NAME]... [--set NAME=VALUE]... [--first FILE.png]
//
// --badge, --page, --panel and --dim shape the first frame; each --set
// changes a control's value (0 to 1) before the second render, which is what
// FILE.png shows. --first writes the first frame too. Control names are
// those of tools/frame-sample/sample_face.hpp ("knob_3", "scope", ...).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../support/args.hpp"
#include "../support/png_out.hpp"
#include "core/compositor.hpp"
#include "sample_face.hpp"

namespace core = loomwright_core;

namespace {

constexpr tool_args::Usage USAGE(
    "usage: frame-sample --out FILE.png [--zoom Z] [--badge TEXT] [--page P] [--panel]\n"
    "                    [--dim NAME]... [--set NAME=VALUE]... [--first FILE.png]\n");

bool write_png(const core::Pixmap& frame, const std::string& path) {
    return png_out::write("frame-sample", frame.view(), path) == 0;
}

void print(const char* which, std::span<const core::PixelRect> rects) {
    std::printf("%s render: %zu rectangle%s\n", which, rects.size(), rects.size() == 1 ? "" : "s");
    for (const core::PixelRect& r : rects) std::printf("  (%d, %d, %d, %d)\n", r.x, r.y, r.w, r.h);
}

std::optional<core::ControlId> control(std::string_view name) {
    const std::optional<core::ControlId> id = frame_sample::find(name);
    if (!id)
        std::fprintf(stderr, "frame-sample: no control named %.*s\n", static_cast<int>(name.size()),
                     name.data());
    return id;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, first;
    float zoom = 1;
    std::optional<std::string> badge;
    long page = 0;
    bool with_panel = false;
    std::vector<std::string> dimmed;
    std::vector<std::pair<std::string, float>> changes;
    if (const auto help = USAGE.help(argc, argv)) return *help;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--panel") {
            with_panel = true;
            continue;
        }
        if (i + 1 >= argc) return USAGE.error();
        const std::string value = argv[++i];
        if (arg == "--out")
            out = value;
        else if (arg == "--first")
            first = value;
        else if (arg == "--zoom")
            zoom = std::strtof(value.c_str(), nullptr);
        else if (arg == "--badge")
            badge = value;
        else if (arg == "--page")
            page = std::strtol(value.c_str(), nullptr, 10);
        else if (arg == "--dim")
            dimmed.push_back(value);
        else if (arg == "--set") {
            const std::size_t eq = value.find('=');
            if (eq == std::string::npos) return USAGE.error();
            changes.emplace_back(value.substr(0, eq), std::strtof(value.c_str() + eq + 1, nullptr));
        } else {
            return USAGE.error();
        }
    }
    if (out.empty() || !(zoom > 0 && zoom <= 4) || page < 0 || page > 1) return USAGE.error();

    try {
        core::Compositor compositor =
            core::Compositor::with_widgets(frame_sample::layout(), frame_sample::widgets());
        frame_sample::Faceplate faceplate;
        std::vector<core::ControlState> states = frame_sample::states(static_cast<std::uint16_t>(page));
        compositor.set_scale(zoom);
        compositor.show_page(0, static_cast<std::uint16_t>(page));
        compositor.set_badge(badge);
        if (with_panel) compositor.push_overlay(frame_sample::panel());
        for (const std::string& name : dimmed) {
            const auto id = control(name);
            if (!id) return 2;
            states[id->value].dimmed = true;
        }

        const core::FrameSize size = compositor.frame_size();
        std::optional<core::Pixmap> frame = core::Pixmap::create(size.width, size.height);
        if (!frame) return USAGE.error();
        std::printf("frame %u x %u at zoom %g\n", size.width, size.height, static_cast<double>(zoom));
        print("first", compositor.render(frame->as_mut(), faceplate, states));
        if (!first.empty() && !write_png(*frame, first)) return 1;

        for (const auto& [name, value] : changes) {
            const auto id = control(name);
            if (!id) return 2;
            states[id->value].value = value;
            compositor.damage_control(*id);
        }
        print("second", compositor.render(frame->as_mut(), faceplate, states));
        if (!write_png(*frame, out)) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frame-sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
