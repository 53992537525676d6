#pragma once
// An X server of the tests' own: Xvfb on a display number it picks itself
// (-displayfd), without TCP, started once per test binary, exported as
// DISPLAY and stopped by its pid when the binary ends.
//
//   if (!test_support::xvfb().running()) GTEST_SKIP() << test_support::xvfb().why();
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace test_support {

class Xvfb {
public:
    Xvfb() { start(); }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const noexcept { return pid_ > 0; }
    // Why it is not running ("Xvfb is not installed" lets a test skip).
    const std::string& why() const noexcept { return why_; }
    const std::string& display() const noexcept { return display_; }

private:
    static bool installed() {
        const char* path = std::getenv("PATH");
        std::istringstream dirs(path ? path : "");
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (!dir.empty() && access((dir + "/Xvfb").c_str(), X_OK) == 0) return true;
        return false;
    }

    void start() {
        if (!installed()) {
            why_ = "Xvfb is not installed";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            why_ = "no pipe for Xvfb";
            return;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // it goes with the test binary, however that ends
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "3000x2000x24", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(fds[0]);
        if (pid <= 0 || number.empty()) {
            why_ = "Xvfb did not start";
            if (pid > 0) waitpid(pid, nullptr, 0);
            return;
        }
        pid_ = pid;
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
    }

    pid_t pid_ = -1;
    std::string display_;
    std::string why_;
};

inline Xvfb& xvfb() {
    static Xvfb server;
    return server;
}

// The files (sockets and pipes included) this process has open.
inline int open_files_of_this_process() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
}

// Shared-memory segments that this process made and that still exist.
inline int shm_segments_of_this_process() {
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the header
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0, id = 0, perms = 0, size = 0, cpid = 0;
        if (fields >> key >> id >> perms >> size >> cpid && cpid == getpid()) ++count;
    }
    return count;
}

}  // namespace test_support
