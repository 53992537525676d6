// The zenity program as the file dialog.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "host-native/dialog_backends.hpp"
#include "presets/files.hpp"

extern char** environ;

namespace loomwright_host_native::dialog {

namespace {

// Longer output than any path is not a path: reading stops there.
constexpr std::size_t MAX_OUTPUT = 1 << 16;

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace

common::Result<std::unique_ptr<ZenityDialog>> ZenityDialog::start(const DialogRequest& request) {
    const std::vector<std::string> args = zenity_arguments(request);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return common::fail("no file dialog could be opened: " + loomwright_presets::files::os_error(errno));
    }
    // Only the editor's end waits for nothing; the program writes as usual.
    ::fcntl(pipe_fds[0], F_SETFL, ::fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);

    SpawnSetup setup;
    // The path on standard output; nothing to read, its talk discarded, and
    // none of the host's descriptors.
    posix_spawn_file_actions_adddup2(&setup.actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // Whatever the host blocks or ignores, the program starts with the defaults.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int err = posix_spawnp(&pid, "zenity", &setup.actions, &setup.attributes, argv.data(), environ);
    ::close(pipe_fds[1]);
    if (err != 0) {
        ::close(pipe_fds[0]);
        return common::fail(
            "no file dialog could be opened (zenity: " + loomwright_presets::files::os_error(err) + ")");
    }
    return std::unique_ptr<ZenityDialog>(new ZenityDialog(pid, pipe_fds[0]));
}

ZenityDialog::~ZenityDialog() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    }
    if (output_ >= 0) ::close(output_);
}

bool ZenityDialog::drain() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n > 0) {
            if (text_.size() < MAX_OUTPUT) text_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return true;
        if (errno == EINTR) continue;
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

std::optional<DialogAnswer> ZenityDialog::poll() {
    if (pid_ <= 0 && output_ < 0) return std::nullopt;
    const bool ended = drain();
    int status = 0;
    const pid_t waited = ::waitpid(pid_, &status, WNOHANG);
    if (waited == pid_) {
        pid_ = -1;
        drain();
        return finish(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    if (waited < 0 && errno == ECHILD) {
        // The host reaps its children itself: the program's end shows as the
        // end of its output, and only a chosen file is ever printed.
        if (!ended) return std::nullopt;
        pid_ = -1;
        return finish(true);
    }
    return std::nullopt;
}

std::optional<DialogAnswer> ZenityDialog::finish(bool chosen) {
    ::close(output_);
    output_ = -1;
    std::string text = std::move(text_);
    if (text.ends_with('\n')) text.pop_back();
    if (!chosen || text.empty() || text.size() >= MAX_OUTPUT) return DialogAnswer(std::nullopt);
    return DialogAnswer(std::filesystem::path(std::move(text)));
}

}  // namespace loomwright_host_native::dialog
