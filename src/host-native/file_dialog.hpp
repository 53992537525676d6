#pragma once
// The desktop's file dialogs: open one file, or choose where to save one.
//
// A dialog never blocks: opening it only starts it, and its owner polls it
// (the editor's tick) until it answers. Two ways to a dialog: the desktop
// portal's file chooser over the session bus (libdbus-1, opened at run time),
// and the `zenity` program run as a child process when there is no
// libdbus-1, no session bus or no portal answering on it. Dropping a dialog
// that has not answered closes it: the portal's request is closed, the
// program is killed and reaped.
//
// Main thread only; no thread of its own.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace loomwright_host_native {

// One name filter: its name as shown, and the file name extensions it lets
// through (without the dot).
struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;

    friend bool operator==(const DialogFilter&, const DialogFilter&) = default;
};

struct DialogRequest {
    enum class Kind : std::uint8_t { Open, Save };

    Kind kind = Kind::Open;
    std::string title;
    DialogFilter filter;
    std::string suggested_name;  // Save: the file name offered
    std::uint32_t parent = 0;    // the X window the dialog belongs to; 0 for none

    friend bool operator==(const DialogRequest&, const DialogRequest&) = default;
};

// A finished dialog's answer: the chosen file, or none when the user
// cancelled; an error when no dialog could be shown at all.
using DialogAnswer = common::Result<std::optional<std::filesystem::path>>;

class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Looks once whether the dialog has answered, without waiting: none while
    // it is open. After the answer the dialog is done.
    virtual std::optional<DialogAnswer> poll() = 0;
};

// Starts a dialog: the portal's when libdbus-1 and a session bus are there
// (the program's when the portal does not take the call), the program's
// otherwise.
std::unique_ptr<FileDialog> open_dialog(const DialogRequest& request);

namespace dialog {

// The session bus's address from the environment: DBUS_SESSION_BUS_ADDRESS,
// else the socket "bus" in XDG_RUNTIME_DIR; none without either (an
// "autolaunch:" address counts as none: it would start a bus and wait for it).
std::optional<std::string> session_bus_address();

// The path of a "file://" URI (host empty or "localhost", %XX escapes
// decoded to bytes); none for any other URI.
std::optional<std::filesystem::path> file_uri_path(std::string_view uri);

// The parent window as the portal names it: "x11:" and the id in hex; empty
// for none.
std::string portal_parent(std::uint32_t window);

// Bytes (a file name, a text from elsewhere) as UTF-8, ill-formed bytes
// replaced by U+FFFD.
std::string as_utf8(std::string_view bytes);

// The program's arguments for a request, the program's name first.
std::vector<std::string> zenity_arguments(const DialogRequest& request);

}  // namespace dialog

}  // namespace loomwright_host_native
