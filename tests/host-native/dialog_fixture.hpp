#pragma once
// What the file dialog tests stand on: a stub `zenity` first on PATH (a
// script that records its arguments and pid, then prints the answer the test
// gave it, exits 1 or waits), a session bus of the test's own with a fake
// desktop portal (fake_portal.py under dbus-run-session), and bounded waits.
//
// Every wait polls with a deadline; every process started here is killed and
// reaped by its id at teardown.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace dialog_test {

namespace fs = std::filesystem;

// Polls `done` until it holds or the time is up; answers its last value.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void put(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Whether a program is on PATH.
inline bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Kills a child of this process that still runs, and reaps it.
inline void end_child(pid_t pid) {
    if (pid <= 0 || ::waitpid(pid, nullptr, WNOHANG) != 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// No session bus for this process: the dialogs go straight to the program.
inline void without_bus(const fs::path& runtime_dir) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
}

// The stub program. Its log holds, per run, "pid N", one "arg X" line per
// argument and "end"; its answer file says what it does: "cancel" exits 1,
// "hold" waits, anything else is printed as the chosen path.
class StubZenity {
public:
    explicit StubZenity(const fs::path& dir) : dir_(dir / "stub") {
        fs::create_directories(dir_);
        const fs::path script = dir_ / "zenity";
        put(script,
            "#!/bin/sh\n"
            "log=\"$STUB_DIR/zenity.log\"\n"
            "{ echo \"pid $$\"; for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; echo end; } >> \"$log\"\n"
            "answer=$(cat \"$STUB_DIR/answer\")\n"
            "case \"$answer\" in\n"
            "  cancel) exit 1 ;;\n"
            "  hold) exec sleep 600 ;;\n"
            "esac\n"
            "printf '%s\\n' \"$answer\"\n");
        fs::permissions(script, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (dir_.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        ::setenv("STUB_DIR", dir_.c_str(), 1);
        answer("cancel");
    }
    ~StubZenity() {
        for (const pid_t pid : pids()) end_child(pid);
    }

    void answer(std::string_view text) const { put(dir_ / "answer", text); }
    std::string log() const { return slurp(dir_ / "zenity.log"); }
    // The runs that have recorded all their arguments.
    int runs() const {
        const std::string text = log();
        int n = 0;
        for (std::size_t at = text.find("end\n"); at != std::string::npos; at = text.find("end\n", at + 1))
            ++n;
        return n;
    }
    std::vector<pid_t> pids() const {
        std::vector<pid_t> out;
        std::istringstream lines(log());
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("pid ")) out.push_back(static_cast<pid_t>(std::stol(line.substr(4))));
        return out;
    }
    bool has_arg(std::string_view arg) const {
        return log().find("arg " + std::string(arg) + "\n") != std::string::npos;
    }

private:
    fs::path dir_;
};

// A session bus of the test's own (dbus-run-session with a configuration
// that activates nothing) with the fake portal on it, which records every
// call in its record file. The bus's address becomes this process's
// DBUS_SESSION_BUS_ADDRESS.
class FakePortal {
public:
    // The system's interpreter, which Debian's python3-dbus and python3-gi
    // belong to (a python3 earlier on PATH may be another one, without them).
    static constexpr const char* PYTHON = "/usr/bin/python3";

    // mode: a URI to answer with, "cancel", "hold" (never answers), or
    // "absent" (the bus runs, no portal on it).
    FakePortal(const fs::path& dir, const std::string& mode) : record_(dir / "portal.log") {
        if (!on_path("dbus-run-session") || ::access(PYTHON, X_OK) != 0) {
            why_ = "dbus-run-session or python3 is not installed";
            return;
        }
        const fs::path config = dir / "bus.conf";
        put(config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir=" +
                dir.string() +
                "</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n");
        int to_child[2], from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
            why_ = "no pipes";
            return;
        }
        const std::string config_arg = "--config-file=" + config.string();
        const std::string record = record_.string();
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // One group, for the teardown's last resort. However the test
            // ends, the fake's input closes with it: the fake ends, and
            // dbus-run-session then ends its bus.
            ::setpgid(0, 0);
            ::dup2(to_child[0], 0);
            ::dup2(from_child[1], 1);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 2);
            ::execlp("dbus-run-session", "dbus-run-session", config_arg.c_str(), "--", PYTHON, QL_FAKE_PORTAL,
                     record.c_str(), mode.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        pid_ = pid;
        stdin_ = to_child[1];
        ::fcntl(from_child[0], F_SETFL, O_NONBLOCK);
        std::string line;
        wait_until([&] {
            char c = 0;
            while (::read(from_child[0], &c, 1) == 1) {
                if (c == '\n') return true;
                line.push_back(c);
            }
            return ::waitpid(pid_, nullptr, WNOHANG) != 0;
        });
        ::close(from_child[0]);
        if (line.empty()) {
            why_ = "the fake portal did not start";
            return;
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
    }
    ~FakePortal() {
        if (pid_ <= 0) return;
        // The fake ends when its input closes, and the bus with it; what the
        // session leaves behind is this process's to reap (a subreaper).
        ::close(stdin_);
        const auto reaped = [] {
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
            return errno == ECHILD;
        };
        if (!wait_until(reaped, std::chrono::seconds(5))) {
            ::kill(-pid_, SIGKILL);
            wait_until(reaped, std::chrono::seconds(5));
        }
    }
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    bool running() const noexcept { return why_.empty(); }
    const std::string& why() const noexcept { return why_; }
    std::string record() const { return slurp(record_); }
    bool recorded(std::string_view line) const {
        return record().find(std::string(line) + "\n") != std::string::npos;
    }

private:
    fs::path record_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string why_;
};

}  // namespace dialog_test
