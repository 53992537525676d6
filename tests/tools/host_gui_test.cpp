// The test host's gui mode on the gui fixture plug-in, as a user runs it:
// the editor opens in the tool's own X11 window, a script of clicks reaches
// it through XTest, and the screenshot shows what the editor drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/library.hpp"
#include "core/pixmap.hpp"
#include "host/gui.hpp"
#include "host/host.hpp"
#include "support/temp_dir.hpp"
#include "support/test_view.hpp"
#include "support/xvfb.hpp"

namespace {

struct TempDir : test_support::TempDir {
    TempDir() : test_support::TempDir("host-gui") {}
};

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(GuiScript, StepsAndTheirErrors) {
    const auto steps = test_host::parse_gui_script(
        "# a comment\n100 click 10 20\n\n200 wheel up\n300 key a\n400 down 3\n500 key Page_Down\n");
    ASSERT_TRUE(steps) << steps.error();
    ASSERT_EQ(steps->size(), 5u);
    EXPECT_EQ((*steps)[0].kind, test_host::GuiStep::Click);
    EXPECT_EQ((*steps)[0].y, 20);
    EXPECT_EQ((*steps)[1].button, 4);
    EXPECT_EQ((*steps)[2].keysym, std::uint32_t{'a'});
    EXPECT_EQ((*steps)[3].button, 3);
    EXPECT_EQ((*steps)[4].keysym, 0xFF56u);
    const auto bad = test_host::parse_gui_script("10 jump\n");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "gui script line 1: cannot read \"10 jump\"");
}

// Steps in the host's other window, and the keys named as X names them.
TEST(GuiScript, TheOtherWindowsStepsAndNamedKeys) {
    const auto steps = test_host::parse_gui_script(
        "100 other click 10 20\n200 other move 5 6\n300 key space\n400 key KP_Enter\n");
    ASSERT_TRUE(steps) << steps.error();
    ASSERT_EQ(steps->size(), 4u);
    EXPECT_EQ((*steps)[0].kind, test_host::GuiStep::Click);
    EXPECT_TRUE((*steps)[0].other);
    EXPECT_EQ((*steps)[1].kind, test_host::GuiStep::Move);
    EXPECT_EQ((*steps)[1].y, 6);
    EXPECT_EQ((*steps)[2].keysym, 0x20u);
    EXPECT_EQ((*steps)[3].keysym, 0xFF8Du);
    EXPECT_FALSE(test_host::parse_gui_script("10 other key a\n"));
    EXPECT_FALSE(test_host::parse_gui_script("10 other click 5\n"));
    // What the tool prints of the keys the other window heard.
    for (const char* name : {"space", "Return", "KP_Enter", "x", "End"}) {
        const auto typed = test_host::parse_gui_script(std::string("1 key ") + name + "\n");
        ASSERT_TRUE(typed) << name;
        EXPECT_EQ(test_host::key_name((*typed)[0].keysym), name);
    }
}

// The host's own resizes and scale changes, each kept with its text for the
// report of times.
TEST(GuiScript, SizeAndScaleSteps) {
    const auto steps =
        test_host::parse_gui_script("100 size 2240 1140  \n200 scale 1.5 # the host's\n300  click 4 5\n");
    ASSERT_TRUE(steps) << steps.error();
    ASSERT_EQ(steps->size(), 3u);
    EXPECT_EQ((*steps)[0].kind, test_host::GuiStep::Size);
    EXPECT_EQ((*steps)[0].width, 2240u);
    EXPECT_EQ((*steps)[0].height, 1140u);
    EXPECT_EQ((*steps)[1].kind, test_host::GuiStep::Scale);
    EXPECT_EQ((*steps)[1].scale, 1.5);
    const char* texts[] = {"size 2240 1140", "scale 1.5", "click 4 5"};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*steps)[i].text, texts[i]);
    for (const char* bad : {"10 size 2240\n", "10 scale\n", "10 size a b\n"})
        EXPECT_FALSE(test_host::parse_gui_script(bad)) << bad;
}

TEST(HostGui, OpensTheEditorPlaysAScriptAndTakesAScreenshot) {
    if (!test_support::xvfb().running()) GTEST_SKIP() << test_support::xvfb().why();
    TempDir dir;
    {
        std::ofstream script(dir.file("clicks.txt"));
        script << "100 click 400 150\n";  // on the test view's button at zoom 1.25: it toggles
    }
    const std::string cmd = std::string(HOST_TOOL) + " gui " + GUI_FIXTURE +
                            " --time 400 --size 1400x713 --input " + dir.file("clicks.txt") +
                            " --screenshot " + dir.file("editor.png") + " > " + dir.file("out.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read(dir.file("out.txt"));
    EXPECT_EQ(read(dir.file("out.txt")),
              "window 1400x713\ntimers 1, after destroy 0\nscreenshot " + dir.file("editor.png") + "\n");

    const auto bytes = test_host::read_file(dir.file("editor.png"));
    ASSERT_TRUE(bytes) << bytes.error();
    const auto png = loomwright_core::decode_png(*bytes);
    ASSERT_TRUE(png) << png.error();
    ASSERT_EQ(png->width(), 1400u);
    ASSERT_EQ(png->height(), 713u);
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        return loomwright_core::xrgb(png->view().row(y)[x]);
    };
    EXPECT_EQ(at(30, 200), test_view::background(30, 200) & 0xFFFFFFu);
    EXPECT_EQ(at(1300, 700), test_view::background(1300, 700) & 0xFFFFFFu);
    EXPECT_EQ(at(175, 175), test_view::control_colour(0, 0.5f) & 0xFFFFFFu);  // the knob
    EXPECT_EQ(at(400, 150), test_view::control_colour(1, 1.0f) & 0xFFFFFFu);  // the button, on
}

TEST(HostGui, WithoutTheDesktopsTextAndKeyboardLibrariesThePluginDrawsLatinAndTakesKeys) {
    // FriBidi, HarfBuzz, xkbcommon (with its x11 part) and libxcb-xkb stood
    // for by a library that defines nothing, found first: as on a machine
    // without them. The plug-in opens Save As, takes "café" (é through a
    // key the host remaps, read from the core keyboard map) and Enter, and
    // its window shows what it shows with them all, pixel for pixel.
    if (!test_support::xvfb().running()) GTEST_SKIP() << test_support::xvfb().why();
    TempDir dir;
    const std::filesystem::path absent = dir.path / "absent";
    std::filesystem::create_directory(absent);
    for (const char* name : {"libfribidi.so.0", "libharfbuzz.so.0", "libxkbcommon.so.0",
                             "libxkbcommon-x11.so.0", "libxcb-xkb.so.1"}) {
        const std::string file = (absent / name).string();  // the library keeps its name's pointer
        std::filesystem::copy_file(ABSENT_LIBRARY, file);
        auto stand_in = common::Library::open(file.c_str());
        ASSERT_TRUE(stand_in) << stand_in.error();
        EXPECT_FALSE(stand_in->symbol("xkb_context_new")) << name << " defines nothing";
    }
    {
        std::ofstream script(dir.file("type.txt"));
        script << "100 click 701 28\n"  // Save As, on the faceplate at zoom 1
                  "300 key c\n350 key a\n400 key f\n450 key \u00E9\n"
                  "600 key Return\n";
    }
    const auto run = [&](const std::string& name, const std::string& environment) {
        std::filesystem::create_directory(dir.path / name);
        const std::string cmd = environment + " XDG_DATA_HOME=" + dir.file(name.c_str()) + " " + HOST_TOOL +
                                " gui " + QUORLANDER_CLAP + " --time 1000 --input " + dir.file("type.txt") +
                                " --screenshot " + dir.file((name + ".png").c_str()) + " > " +
                                dir.file((name + ".txt").c_str());
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read(dir.file((name + ".txt").c_str()));
        std::optional<loomwright_core::Pixmap> png;
        if (const auto bytes = test_host::read_file(dir.file((name + ".png").c_str()))) {
            if (auto decoded = loomwright_core::decode_png(*bytes)) png = std::move(*decoded);
        }
        EXPECT_TRUE(std::filesystem::exists(dir.path / name / "Quorlander" / "presets" / "caf\u00E9.preset"))
            << name << ": the typed name saved";
        return png;
    };
    const char* paths = std::getenv("LD_LIBRARY_PATH");
    const auto without =
        run("without", "LD_LIBRARY_PATH=" + absent.string() + (paths ? std::string(":") + paths : ""));
    const auto with = run("with", "");
    ASSERT_TRUE(without && with);
    ASSERT_EQ(without->width(), with->width());
    ASSERT_EQ(without->height(), with->height());
    EXPECT_TRUE(std::ranges::equal(without->words(), with->words()))
        << "the same Latin text, the same pixels";
}

// A host that resizes the editor and changes its scale: the window follows
// each step, and --times reports every step with what its host calls and
// the ticks after it took, and the peak memory.
TEST(HostGui, ResizesAndScaleChangesWithTheirTimes) {
    if (!test_support::xvfb().running()) GTEST_SKIP() << test_support::xvfb().why();
    TempDir dir;
    {
        std::ofstream script(dir.file("steps.txt"));
        script << "100 size 1000 1000\n"  // snapped to zoom 1.25: 1400 by 713
                  "200 click 400 150\n"
                  "300 scale 2\n";  // zoom 1.25 at scale 2: 2800 by 1425
    }
    const std::string cmd = std::string(HOST_TOOL) + " gui " + GUI_FIXTURE + " --time 500 --input " +
                            dir.file("steps.txt") + " --times > " + dir.file("out.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read(dir.file("out.txt"));
    const std::string out = read(dir.file("out.txt"));
    const std::string ms = "[0-9]+\\.[0-9]{2} ms";
    const std::string ticks = "then [0-9]+ ticks, the first " + ms + ", the longest after it " + ms +
                              "; the longest host call " + ms;
    const std::regex expected(
        "window 2800x1425\n"
        "timers 1, after destroy 0\n"
        "open " +
        ms + "; then [0-9]+ ticks, the first " + ms + ", the longest after it " + ms +
        "\n"
        "step at 100 ms \\(size 1000 1000\\): host calls " +
        ms + ", " + ticks +
        "\n"
        "step at 200 ms \\(click 400 150\\): " +
        ticks +
        "\n"
        "step at 300 ms \\(scale 2\\): host calls " +
        ms + ", " + ticks +
        "\n"
        "peak memory [0-9]+\\.[0-9] MiB\n"
        "processor time [0-9]+\\.[0-9] ms in [0-9]+\\.[0-9] ms: [0-9]+\\.[0-9]{2} % of a core\n");
    EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

// A note held while the editor is open, as a DAW plays one: the plug-in is
// processed on the host's audio thread, its telemetry reaches the editor
// and moves the live widgets (the curve editor's live curve and the scope
// among them), and nothing else of the window changes. The same note with
// the editor left closed reports its blocks too; a key beyond MIDI's is
// refused.
TEST(HostGui, ANoteHeldWhileTheEditorIsOpenMovesItsLiveWidgetsAlone) {
    if (!test_support::xvfb().running()) GTEST_SKIP() << test_support::xvfb().why();
    TempDir dir;
    const auto run = [&](const std::string& name, const std::string& options) {
        std::filesystem::create_directory(dir.path / name);
        const std::string out = dir.file((name + ".txt").c_str());
        const std::string cmd = "XDG_DATA_HOME=" + dir.file(name.c_str()) + " " + HOST_TOOL + " gui " +
                                QUORLANDER_CLAP + " --time 1500 " + options + " > " + out + " 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read(out);
        return read(out);
    };
    const auto picture = [&](const std::string& name) {
        std::optional<loomwright_core::Pixmap> png;
        if (const auto bytes = test_host::read_file(dir.file((name + ".png").c_str()))) {
            if (auto decoded = loomwright_core::decode_png(*bytes)) png = std::move(*decoded);
        }
        return png;
    };
    run("silent", "--screenshot " + dir.file("silent.png"));
    const std::string played = run("played", "--play 57 --times --screenshot " + dir.file("played.png"));
    const std::string blocks = "note 57 held: [1-9][0-9]* blocks of 256 frames at 48000 Hz\n";
    EXPECT_TRUE(
        std::regex_search(played, std::regex("^window 1120x570\ntimers 1, after destroy 0\n" + blocks)))
        << played;
    EXPECT_TRUE(std::regex_search(played, std::regex("\nprocessor time [0-9.]+ ms in [0-9.]+ ms: ")))
        << played;
    const std::string closed = run("closed", "--play 57 --closed --times");
    EXPECT_TRUE(std::regex_search(closed, std::regex("^editor not opened\n" + blocks))) << closed;

    const auto silent = picture("silent");
    const auto moved = picture("played");
    ASSERT_TRUE(silent && moved);
    ASSERT_EQ(silent->width(), 1120u);
    ASSERT_EQ(moved->width(), 1120u);
    ASSERT_EQ(silent->height(), moved->height());
    // The live widgets at zoom 1: the curve editor, the scope, the voice
    // display and the output meter.
    using Rect = loomwright_core::PixelRect;
    const std::array<Rect, 4> live{Rect{22, 100, 728, 230}, Rect{794, 264, 298, 52}, Rect{924, 376, 176, 70},
                                   Rect{1047, 459, 20, 88}};
    std::array<std::size_t, 4> changed{};
    std::size_t elsewhere = 0;
    for (std::uint32_t y = 0; y < silent->height(); ++y) {
        for (std::uint32_t x = 0; x < silent->width(); ++x) {
            if (silent->view().row(y)[x] == moved->view().row(y)[x]) continue;
            const auto in = std::ranges::find_if(live, [&](const Rect& r) {
                return std::int64_t{x} >= r.x && x < std::int64_t{r.x} + r.w && std::int64_t{y} >= r.y &&
                       y < std::int64_t{r.y} + r.h;
            });
            if (in == live.end())
                ++elsewhere;
            else
                ++changed[static_cast<std::size_t>(in - live.begin())];
        }
    }
    EXPECT_GT(changed[0], 0u) << "the curve editor's live curve";
    EXPECT_GT(changed[1], 0u) << "the scope";
    EXPECT_EQ(elsewhere, 0u) << "changed: " << changed[0] << " " << changed[1] << " " << changed[2] << " "
                             << changed[3];

    const std::string cmd = std::string(HOST_TOOL) + " gui " + QUORLANDER_CLAP + " --play 128 > " +
                            dir.file("refused.txt") + " 2>&1";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read(dir.file("refused.txt")), "loomwright-host: --play needs a key of 0 to 127\n");
}

// ---- the Save As folder picker ----------------------------------------------------------------

// The Save As folder picker of the instrument: a folder picked by keys (End
// and the keypad's Enter) shows as the same folder picked with the pointer,
// pixel for pixel, and not as the folder before; the preset goes there.
TEST(HostGui, TheSaveAsPickerShowsAFolderPickedByKeysAsOnePickedWithThePointer) {
    if (!test_support::xvfb().running()) GTEST_SKIP() << test_support::xvfb().why();
    TempDir dir;
    const std::filesystem::path presets = dir.path / "data" / "Quorlander" / "presets";
    std::filesystem::create_directories(presets / "Full");
    std::filesystem::create_directories(presets / "ReadOnly");
    // The dialog at (420, 220, 280, 130) over the faceplate at zoom 1: its
    // picker box at (482, 258, 208, 20), the list's rows below it from 282,
    // 18 high (Uncategorised, Full, ReadOnly).
    const std::string open = "100 click 701 28\n300 click 586 268\n";
    const std::string rest = "900 move 440 250\n";  // on nothing that lights up
    const struct Run {
        const char* name;
        std::string steps;
    } runs[] = {
        {"none", open + "500 key Escape\n" + rest},
        {"keys", open + "500 key End\n600 key KP_Enter\n" + rest},
        {"pointer", open + "500 click 586 327\n" + rest},
        {"saved", open + "500 key End\n600 key KP_Enter\n" + rest + "1000 key Return\n"},
    };
    std::vector<std::vector<std::uint32_t>> shots;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        const std::string script = dir.file((std::string(r.name) + ".txt").c_str());
        std::ofstream(script) << r.steps;
        const std::string png = dir.file((std::string(r.name) + ".png").c_str());
        const std::string cmd = "XDG_DATA_HOME=" + dir.file("data") + " " + HOST_TOOL + " gui " +
                                QUORLANDER_CLAP + " --time 1300 --input " + script + " --screenshot " + png +
                                " > " + dir.file("out.txt");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read(dir.file("out.txt"));
        const auto bytes = test_host::read_file(png);
        ASSERT_TRUE(bytes) << bytes.error();
        const auto decoded = loomwright_core::decode_png(*bytes);
        ASSERT_TRUE(decoded) << decoded.error();
        shots.emplace_back(decoded->words().begin(), decoded->words().end());
    }
    EXPECT_TRUE(shots[1] == shots[2]) << "picked by keys, the dialog shows what the pointer's pick shows";
    EXPECT_FALSE(shots[1] == shots[0]) << "and not the folder before";
    EXPECT_TRUE(std::filesystem::exists(presets / "ReadOnly" / "New Preset.preset"))
        << "the preset goes where the box says";
    EXPECT_FALSE(std::filesystem::exists(presets / "New Preset.preset"));
}

// ---- the keyboard with another window of the host ---------------------------------------------

// The instrument in the test host, with the host's other window beside the
// editor taking the focus as a DAW's window does: while Save As is open a
// click in the other window gives it the keys, and a click back in the name
// field takes them back for the field, a space included, with the pointer
// then gone from the editor. Nothing typed after that click reaches the
// other window; the preset gets the typed name. The same when every step
// is due at once, as after a stall of the host: the order of the steps
// decides, not their times.
TEST(HostGui, AClickBackInTheNameFieldTakesTheKeysBackFromTheHostsOtherWindow) {
    if (!test_support::xvfb().running()) GTEST_SKIP() << test_support::xvfb().why();
    TempDir dir;
    const std::vector<std::pair<int, std::string>> steps = {
        {100, "click 701 28"},        // Save As, on the faceplate at zoom 1
        {300, "other click 150 60"},  // the host's window takes the focus
        {400, "key x"},               // and its key
        {500, "click 686 240"},       // back at the end of the name field
        {600, "other move 150 60"},   // the pointer leaves the editor
        {700, "key space"},
        {750, "key z"},
        {900, "key Return"},
    };
    for (const bool at_once : {false, true}) {
        const std::string name = at_once ? "at-once" : "timed";
        SCOPED_TRACE(name);
        {
            std::ofstream script(dir.file((name + ".txt").c_str()));
            for (const auto& [at, step] : steps) script << (at_once ? 100 : at) << ' ' << step << '\n';
        }
        const std::string data = dir.file((name + "-data").c_str());
        const std::string cmd = "XDG_DATA_HOME=" + data + " " + HOST_TOOL + " gui " + QUORLANDER_CLAP +
                                " --time 1200 --input " + dir.file((name + ".txt").c_str()) + " > " +
                                dir.file("out.txt");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read(dir.file("out.txt"));
        EXPECT_EQ(read(dir.file("out.txt")),
                  "window 1120x570\ntimers 1, after destroy 0\nother window heard: x\n");
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(data) / "Quorlander" / "presets" /
                                            "New Preset z.preset"))
            << "the keys after the click back reached the field";
    }
}
