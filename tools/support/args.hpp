#pragma once
// What every tool does with its command line before anything else, and
// with the folders it writes into.
//
// --help or -h anywhere among the arguments prints the tool's usage on
// standard output and ends the tool with status 0, before it reads or
// writes anything; a command line the tool cannot use prints the usage on
// standard error and ends it with status 2. A folder the tool writes into
// is made with its parents when it does not exist.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace tool_args {

class Usage {
public:
    // `text`: the usage, whole lines, beginning "usage: <tool>".
    explicit constexpr Usage(const char* text) : text_(text) {}

    // 0, after printing the usage on standard output, when an argument asks
    // for it; otherwise none, and the tool goes on.
    std::optional<int> help(int argc, char** argv) const {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--help" || arg == "-h") {
                std::fputs(text_, stdout);
                return 0;
            }
        }
        return std::nullopt;
    }

    // 2, after printing the usage on standard error.
    int error() const {
        std::fputs(text_, stderr);
        return 2;
    }

private:
    const char* text_;
};

// Makes `folder` and the parents it lacks (nothing for an empty path, the
// working folder). False, with "<tool>: cannot make the folder <folder>:
// <reason>" on standard error, when it cannot be made.
inline bool make_folder(const char* tool, const std::filesystem::path& folder) {
    if (folder.empty()) return true;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) return true;
    std::fprintf(stderr, "%s: cannot make the folder %s: %s\n", tool, folder.c_str(),
                 error.message().c_str());
    return false;
}

// make_folder for the folder that `file` is written into.
inline bool make_folder_of(const char* tool, const std::filesystem::path& file) {
    return make_folder(tool, file.parent_path());
}

}  // namespace tool_args
