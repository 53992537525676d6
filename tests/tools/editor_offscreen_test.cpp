// The offscreen editor tool as a command: a script's report, the frame it
// writes, and the instrument's editor with a note playing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/pixmap.hpp"
#include "support/temp_dir.hpp"

namespace {

struct Ran {
    // Standard output and standard error interleaved, since the command ends in 2>&1.
    std::string out;
    // Stays -1 when the tool could not be started or was ended by a signal, so it matches no real
    // exit code.
    int status = -1;
};

// The arguments go through the shell as they stand, so a step holding a space needs its own quotes
// within args.
Ran run(const std::string& args) {
    const std::string cmd = std::string(EDITOR_OFFSCREEN) + " " + args + " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return {};
    Ran ran;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) ran.out += buf;
    const int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

TEST(EditorOffscreen, ReportsAScriptAndWritesTheFrame) {
    test_support::TempDir dir("editor-offscreen");
    const std::string script = dir.file("dwell.txt");
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the script before the tool opens it.
    std::ofstream(script) << "# a dwell on the cutoff knob\n"
                             "tick @0\nrender\nmove cutoff @0\ntick @499\ntick @500\n";
    // The --do step runs after the script's last line. The report shows damage piling up until a
    // render takes it: the knob's rectangle from the move is still listed at 499 and 500, where
    // the tip adds a second one, and the last render draws both.
    const Ran ran = run("--scale 1.5 --script " + script + " --do render --out " + dir.file("frame.png"));
    ASSERT_EQ(ran.status, 0) << ran.out;
    EXPECT_EQ(ran.out,
              "link: PageShown(0, 0)\n"
              "> tick @0\ndamage: (0, 0, 1680, 855)\n"
              "> render\ndrawn: (0, 0, 1680, 855)\n"
              "> move cutoff @0\ndamage: (60, 60, 72, 72)\n"
              "> tick @499\ndamage: (60, 60, 72, 72)\n"
              "> tick @500\ndamage: (60, 60, 72, 72) (42, 138, 108, 33)\ntip: \"Cutoff  0.50\" on cutoff\n"
              "> render\ndrawn: (60, 60, 72, 72) (42, 138, 108, 33)\n");
    std::ifstream png(dir.file("frame.png"), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(png)),
                                          std::istreambuf_iterator<char>());
    const auto decoded = loomwright_core::decode_png(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    // At scale 1.5 the frame is 1120 by 570 enlarged: 1120 * 1.5 = 1680 and 570 * 1.5 = 855.
    EXPECT_EQ(decoded->width(), 1680u);
    EXPECT_EQ(decoded->height(), 855u);
}

TEST(EditorOffscreen, TheInstrumentSendsItsTwoPagesAndDrawsItsWholeFaceplate) {
    test_support::TempDir dir("editor-offscreen");
    const Ran ran =
        run("--instrument --scale 2 --do 'tick @0' --do 'note 57 0.8' --do 'audio 100' --do 'tick @100' "
            "--out " +
            dir.file("instrument.png"));
    ASSERT_EQ(ran.status, 0) << ran.out;
    // The 39 characters end with the ">" that echoes the first step, so a third page sent before
    // it would fail the comparison.
    EXPECT_EQ(ran.out.substr(0, 39), "link: PageShown(0, 0) PageShown(1, 0)\n>");
    std::ifstream png(dir.file("instrument.png"), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(png)),
                                          std::istreambuf_iterator<char>());
    const auto decoded = loomwright_core::decode_png(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width(), 2240u);
    EXPECT_EQ(decoded->height(), 1140u);
    // Notes and audio belong to the instrument.
    EXPECT_EQ(run("--do 'note 60'").status, 1);
}

TEST(EditorOffscreen, ABadLineNamesItself) {
    // The failing line is reported without a "> " echo and ends the run: nothing of the render
    // after it appears.
    const Ran ran = run("--do 'tick' --do 'render'");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "link: PageShown(0, 0)\neditor-offscreen: tick: tick needs a time (@MS)\n");
}

}  // namespace
