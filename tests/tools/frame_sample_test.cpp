// The frame-sample tool and the test editor it draws: frame sizes, the one
// rectangle a knob change damages, and incremental frames that match a
// frame drawn whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/compositor.hpp"
#include "sample_face.hpp"

namespace core = loomwright_core;

namespace {

// A folder for one test, removed with its contents when the object goes out of scope.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string, and
        // path is taken from it only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "frame-sample-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

// Returns standard output alone and drops the exit status, so a caller judges the run by its text
// and by the file it wrote.
std::string run(const std::string& args) {
    const std::string cmd = std::string(FRAME_SAMPLE) + " " + args;
    // The deleter closes the pipe on every way out; unique_ptr does not call it for a null
    // pointer, so a failed popen is never passed to pclose.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe) return "(cannot run)";
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe.get())) out += buf;
    return out;
}

// Width and height from a PNG file's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Width and height are the 4-byte numbers at offsets 16 and 20, so 24 bytes are needed. A
    // missing or cut-off file gives {0, 0}, which equals no expected size.
    if (b.size() < 24) return {0, 0};
    // Big-endian, with each shifted byte widened first so that the top one cannot overflow an int.
    // Bytes 0, 0, 5, 120 give 5 * 256 + 120 = 1400.
    const auto be = [&](std::size_t at) {
        return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
               b[at + 3];
    };
    return {be(16), be(20)};
}

std::string rect_text(const core::PixelRect& r) {
    std::ostringstream s;
    s << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
    return s.str();
}

TEST(FrameSample, AKnobChangeRedrawsExactlyItsRectangle) {
    TempDir dir;
    const std::string out = run("--zoom 1.25 --badge v0.1.7 --set knob_3=0.9 --out " + dir.file("f.png"));
    // The control's id doubles as its index in the layout's controls. The rectangle is in unzoomed
    // units, hence to_physical below.
    const core::Rect knob = frame_sample::layout().controls[frame_sample::find("knob_3")->value].rect;
    // The first render covers the whole frame, the second only the knob set by --set. At zoom 1.25
    // a height of 570 comes to 712.5, and the frame has 713 rows.
    const std::string want =
        "frame 1400 x 713 at zoom 1.25\n"
        "first render: 1 rectangle\n"
        "  (0, 0, 1400, 713)\n"
        "second render: 1 rectangle\n"
        "  " +
        rect_text(knob.to_physical(1.25f)) + "\n";
    EXPECT_EQ(out, want);
    EXPECT_EQ(png_size(dir.file("f.png")), (std::pair<std::uint32_t, std::uint32_t>{1400, 713}));
}

TEST(FrameSample, RefusesUnknownControlsAndBadZooms) {
    TempDir dir;
    const std::string out = dir.file("f.png");
    EXPECT_NE(std::system(
                  (std::string(FRAME_SAMPLE) + " --set nothing=1 --out " + out + " >/dev/null 2>&1").c_str()),
              0);
    EXPECT_NE(
        std::system((std::string(FRAME_SAMPLE) + " --zoom 0 --out " + out + " >/dev/null 2>&1").c_str()), 0);
}

// The frame after a few incremental renders equals the frame drawn whole
// from the same states: margins paint edges from their real neighbours.
TEST(FrameSample, IncrementalFramesMatchAWholeFrame) {
    // At 1.25 edges can fall between pixels, where a partial repaint is most likely to differ from
    // a whole one.
    for (const float zoom : {1.0f, 1.25f, 2.0f}) {
        core::Compositor live =
            core::Compositor::with_widgets(frame_sample::layout(), frame_sample::widgets());
        frame_sample::Faceplate face;
        std::vector<core::ControlState> states = frame_sample::states(0);
        live.set_scale(zoom);
        live.set_badge("v0.1.7");
        const core::FrameSize size = live.frame_size();
        // Kept across all the renders below: each later one repaints only what is damaged and
        // relies on the pixels already here.
        core::Pixmap frame = *core::Pixmap::create(size.width, size.height);
        live.render(frame.as_mut(), face, states);
        for (const char* name : {"knob_3", "knob_4", "fader_5", "scope", "meter_l", "key_0", "fx_knob_2"}) {
            const core::ControlId id = *frame_sample::find(name);
            // The compositor does not own the states, so the new value is stored first, then the
            // control is marked damaged, then rendered.
            states[id.value].value = 0.73f;
            live.damage_control(id);
            live.render(frame.as_mut(), face, states);
        }
        // No damage call goes with this: set_badge itself has to mark the area, including the part
        // the longer old text covered.
        live.set_badge("v0.2");
        live.render(frame.as_mut(), face, states);

        // A fresh compositor that never saw the earlier values or badge, so its first render holds
        // no leftovers to hide a mistake.
        core::Compositor whole =
            core::Compositor::with_widgets(frame_sample::layout(), frame_sample::widgets());
        whole.set_scale(zoom);
        whole.set_badge("v0.2");
        core::Pixmap reference = *core::Pixmap::create(size.width, size.height);
        whole.render(reference.as_mut(), face, states);

        // Counted over the whole frame, so that a mismatch gives one failure with its size instead
        // of one for each pixel.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < frame.words().size(); ++i)
            differ += frame.words()[i] != reference.words()[i];
        EXPECT_EQ(differ, 0u) << zoom;
    }
}

}  // namespace
