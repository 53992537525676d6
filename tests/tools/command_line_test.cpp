// Every command-line tool as its user meets it: --help and -h print the usage
// on standard output and end with 0, having written nothing; a command line
// the tool cannot use prints it on standard error and ends with 2; a folder
// it writes into is made, parents and all, and one that cannot be made is
// named in an error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct Tool {
    const char* name;
    const char* path;
    // Arguments that write into the folder {out}, and a file they write there.
    const char* writes;
    const char* written;
    // Arguments the tool cannot use.
    const char* misuse;
};

const Tool TOOLS[] = {
    {"art-gen", ART_GEN, "{out}", "faceplate.1x.png", ""},
    {"art-preview", ART_PREVIEW, "{out} 1", "editor-1.00-fx0.png", ""},
    {"browser-sample", BROWSER_SAMPLE, "--out {out} --scale 1", "browser-move-1.png", "--scale 1"},
    {"editor-offscreen", EDITOR_OFFSCREEN, "--out {out}/frame.png", "frame.png", "--scale"},
    {"frame-sample", FRAME_SAMPLE, "--zoom 1 --out {out}/frame.png", "frame.png", "--zoom 1"},
    {"loomwright-host", LOOMWRIGHT_HOST, "save-state " FIXTURE_PLUGIN " --out {out}/state", "state",
     "save-state"},
    {"text-sample", TEXT_SAMPLE, "--out {out}/sample.png", "sample.png", "--size 11"},
    {"toolkit-sample", TOOLKIT_SAMPLE, "--out {out} --scale 1", "panels-1.png", "--out"},
    {"widget-sheet", WIDGET_SHEET, "--out {out}/widgets.png", "widgets.png", "--zoom 2"},
};

// Named by the tool in test names and messages.
void PrintTo(const Tool& tool, std::ostream* os) { *os << tool.name; }

struct Ran {
    int status = -1;
    std::string out, err;
};

std::string slurp(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tool run from the folder `work` with `args`, {out} replaced by `out`.
Ran run(const Tool& tool, std::string args, const fs::path& work, const fs::path& out) {
    for (std::size_t at; (at = args.find("{out}")) != std::string::npos;) args.replace(at, 5, out.string());
    const fs::path logs = work.parent_path();
    const std::string command = "cd '" + work.string() + "' && '" + tool.path + "' " + args + " > '" +
                                (logs / "stdout").string() + "' 2> '" + (logs / "stderr").string() + "'";
    const int status = std::system(command.c_str());
    return Ran{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(logs / "stdout"), slurp(logs / "stderr")};
}

class CommandLine : public testing::TestWithParam<Tool> {
protected:
    // The tool's working folder, empty, inside a folder of the test's own.
    CommandLine() : work(dir.path / "work") { fs::create_directory(work); }

    test_support::TempDir dir{"command-line"};
    const fs::path work;
};

TEST_P(CommandLine, HelpPrintsTheUsageAndWritesNothing) {
    const Tool& tool = GetParam();
    const std::string usage = std::string("usage: ") + tool.name + " ";
    // Alone, and after arguments that would write: into a folder named by
    // the flag, or into {out}.
    for (const std::string& args : {std::string("--help"), std::string("-h"),
                                    std::string(tool.writes) + " --help", std::string(tool.writes) + " -h"}) {
        SCOPED_TRACE(args);
        const Ran ran = run(tool, args, work, work / "new" / "folder");
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.out.substr(0, usage.size()), usage);
        EXPECT_EQ(ran.out.back(), '\n');
        EXPECT_EQ(ran.err, "");
        EXPECT_TRUE(fs::is_empty(work));
    }
}

TEST_P(CommandLine, AnUnusableCommandLinePrintsTheUsageAsAnError) {
    const Tool& tool = GetParam();
    const Ran ran = run(tool, tool.misuse, work, work);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find(std::string("usage: ") + tool.name + " "), std::string::npos) << ran.err;
    EXPECT_TRUE(fs::is_empty(work));
}

TEST_P(CommandLine, AFolderToWriteIntoIsMadeWithItsParents) {
    const Tool& tool = GetParam();
    const fs::path out = work / "made" / "with parents";
    const Ran ran = run(tool, tool.writes, work, "'" + out.string() + "'");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(fs::is_regular_file(out / tool.written));
}

TEST_P(CommandLine, AFolderThatCannotBeMadeIsNamed) {
    const Tool& tool = GetParam();
    std::ofstream(work / "plain") << "a file, not a folder";
    const fs::path out = work / "plain" / "sub";
    const Ran ran = run(tool, tool.writes, work, out);
    EXPECT_EQ(ran.status, 1);
    const std::string said =
        std::string(tool.name) + ": cannot make the folder " + out.string() + ": Not a directory\n";
    EXPECT_EQ(ran.err.substr(0, said.size()), said);
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Tools, CommandLine, testing::ValuesIn(TOOLS), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

}  // namespace
