// editor-offscreen: an editor view without a window. Builds the sample
// editor's state (or the instrument's) over a recording link, runs a script
// of raw input events, ticks and other steps against the view, prints what
// each step changed (link events, damage, drawn rectangles, flash text,
// tooltip, open panels) and writes the final frame as a PNG file.
//
//   editor-offscreen [--instrument] [--presets] [--scale S] [--script FILE] [--do LINE]... [--out FILE.png]
//
// --presets gives the editor the instrument's factory presets and the user
// preset folder of the environment. --do lines run after the script's. The
// script language is described in
// tools/editor-offscreen/session.hpp.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "session.hpp"
#include "support/args.hpp"

namespace {

constexpr tool_args::Usage USAGE(
    "usage: editor-offscreen [--instrument] [--presets] [--scale S] [--script FILE] [--do LINE]... "
    "[--out FILE.png]\n");

}  // namespace

int main(int argc, char** argv) {
    offscreen::Options options;
    std::vector<std::string> lines;
    std::string out;
    if (const auto help = USAGE.help(argc, argv)) return *help;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--instrument") {
            options.instrument = true;
        } else if (arg == "--presets") {
            options.presets = true;
        } else if (arg == "--scale" && has_value) {
            try {
                options.scale = std::stof(argv[++i]);
            } catch (...) {
                return USAGE.error();
            }
            if (!(options.scale > 0)) return USAGE.error();
        } else if (arg == "--script" && has_value) {
            std::ifstream file(argv[++i]);
            if (!file) {
                std::fprintf(stderr, "editor-offscreen: cannot read %s\n", argv[i]);
                return 1;
            }
            for (std::string line; std::getline(file, line);) lines.push_back(line);
        } else if (arg == "--do" && has_value) {
            lines.emplace_back(argv[++i]);
        } else if (arg == "--out" && has_value) {
            out = argv[++i];
        } else {
            return USAGE.error();
        }
    }

    std::string report;
    auto session = offscreen::Session::open(options, report);
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);  // the report comes before a complaint on standard error
    if (!session) {
        std::fprintf(stderr, "editor-offscreen: %s\n", session.error().c_str());
        return 1;
    }
    for (const std::string& line : lines) {
        const auto changed = (*session)->run(line);
        if (!changed) {
            std::fprintf(stderr, "editor-offscreen: %s: %s\n", line.c_str(), changed.error().c_str());
            return 1;
        }
        if (changed->empty()) continue;
        std::printf("> %s\n%s", line.c_str(), changed->c_str());
        std::fflush(stdout);
    }
    if (!out.empty()) {
        if (auto written = (*session)->write_png(out); !written) {
            std::fprintf(stderr, "editor-offscreen: %s\n", written.error().c_str());
            return 1;
        }
    }
    return 0;
}
