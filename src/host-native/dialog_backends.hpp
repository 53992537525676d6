#pragma once
// The two ways to a file dialog behind open_dialog (host-native/file_dialog.hpp),
// each usable on its own (the tests drive them one by one).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host-native/file_dialog.hpp"

struct DBusConnection;
struct DBusMessage;

namespace loomwright_host_native::dialog {

// The desktop portal's file chooser, on a private connection to the session
// bus. Everything goes out at once (Hello, the match for the request's
// Response signal, the OpenFile or SaveFile call) and every answer is read
// without waiting, by serial and by the request's token.
class PortalDialog final : public FileDialog {
public:
    // Connects and sends the call; an error (no libdbus-1, no bus) when the
    // portal cannot be asked.
    static common::Result<std::unique_ptr<PortalDialog>> start(const DialogRequest& request,
                                                               const std::string& bus_address);
    // Before the answer: closes the portal's request, then the connection.
    ~PortalDialog() override;
    PortalDialog(const PortalDialog&) = delete;
    PortalDialog& operator=(const PortalDialog&) = delete;

    // An error means that the portal did not take the call (none on the bus,
    // it refused it, or it stayed silent for 25 s): no dialog is showing.
    std::optional<DialogAnswer> poll() override;

    // The request object's path once the portal has taken the call.
    const std::optional<std::string>& request_path() const noexcept { return request_; }

private:
    PortalDialog(DBusConnection* connection, std::string token);
    // What a message from the bus means; none when it is not for this dialog
    // or does not end it.
    std::optional<DialogAnswer> take(DBusMessage* message);
    // The path the portal gives the request (known once Hello has answered).
    std::optional<std::string> expected_path() const;

    DBusConnection* connection_;
    std::string token_;
    std::uint32_t hello_ = 0;  // serials of the calls
    std::uint32_t call_ = 0;
    std::optional<std::string> unique_name_;
    std::optional<std::string> request_;
    std::chrono::steady_clock::time_point started_;
    bool done_ = false;
};

// The zenity program as a child process: its standard output (the chosen
// path) read from a non-blocking pipe, its end seen by a non-blocking wait.
class ZenityDialog final : public FileDialog {
public:
    // Starts the program (found on PATH); an error when it cannot be started.
    static common::Result<std::unique_ptr<ZenityDialog>> start(const DialogRequest& request);
    // Before the answer: kills and reaps the program.
    ~ZenityDialog() override;
    ZenityDialog(const ZenityDialog&) = delete;
    ZenityDialog& operator=(const ZenityDialog&) = delete;

    std::optional<DialogAnswer> poll() override;

    pid_t pid() const noexcept { return pid_; }

private:
    ZenityDialog(pid_t pid, int output) : pid_(pid), output_(output) {}
    // Reads what the pipe holds; true at its end.
    bool drain();
    std::optional<DialogAnswer> finish(bool chosen);

    pid_t pid_;
    int output_;
    std::string text_;
};

}  // namespace loomwright_host_native::dialog
