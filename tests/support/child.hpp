#pragma once
// Runs a piece of a test in a child process of its own, which may change
// what the test process must keep (a mount namespace with a small tmpfs, a
// limit, another user) and reports what it found as "key=value" lines.
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace test_support {

// The exit status of a child that could not set itself up; its report's
// "why" says why.
inline constexpr int SKIP = 77;

using Report = std::map<std::string, std::string>;

// What a child found: its exit status and its report.
struct Found {
    int status = -1;
    Report report;
    std::string text;  // the report as written, for messages
};

// Runs `body` in a child process. The body fills the report and answers 0,
// or SKIP with the reason in "why" when it cannot set itself up.
inline Found in_child(const std::function<int(Report&)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Report report;
        int code = 2;
        try {
            code = body(report);
        } catch (const std::exception& e) {
            report["exception"] = e.what();
        }
        std::string out;
        for (const auto& [key, value] : report) out += key + "=" + value + "\n";
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    Found found;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        found.text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return found;
    found.status = WEXITSTATUS(status);
    std::istringstream lines(found.text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) found.report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return found;
}

namespace child_detail {

inline bool put(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace child_detail

// Mounts of this process's own, seen by nobody else and gone with it: as
// root directly, else as the root of a user namespace of its own.
inline bool own_mounts(Report& report) {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            report["why"] = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return false;
        }
        if (!child_detail::put("/proc/self/setgroups", "deny") ||
            !child_detail::put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !child_detail::put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            report["why"] = "no user mapping in the new namespace";
            return false;
        }
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        report["why"] = std::string("mounts not private: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// A tmpfs of `size` ("256k") at `at`, in mounts of the process's own.
inline bool small_tmpfs(const std::filesystem::path& at, const char* size, Report& report) {
    if (!own_mounts(report)) return false;
    const std::string options = std::string("size=") + size + ",mode=0755";
    if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        report["why"] = std::string("no tmpfs: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Root may read and write anywhere: a child that must meet permissions
// takes the identity of "nobody" first. False (and "why") when it cannot.
inline bool leave_root(Report& report) {
    if (::geteuid() != 0) return true;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
        report["why"] = std::string("cannot leave root: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace test_support

// A child's outcome: skipped with its reason, or asserted to have run.
#define SKIP_OR_ASSERT_RAN(found)                                                        \
    do {                                                                                 \
        if ((found).status == test_support::SKIP) GTEST_SKIP() << (found).report["why"]; \
        ASSERT_EQ((found).status, 0) << (found).text;                                    \
    } while (false)
