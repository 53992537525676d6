// The file dialogs' settings and the pieces the two ways to a dialog share.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "host-native/dialog_fixture.hpp"
#include "host-native/file_dialog.hpp"
#include "host-native/native_io.hpp"

namespace {

namespace hn = loomwright_host_native;
namespace dialog = loomwright_host_native::dialog;
using dialog_test::fs::path;
using Kind = hn::DialogRequest::Kind;

// Sends suggested names through export_request and checks which of two title and filter pairs
// comes back. A name whose extension is exactly presetbank gets the library pair; every other name
// here, even one with no extension, gets the single-preset pair.
TEST(DialogSettings, TheSuggestedNamesExtensionChoosesTheExportDialog) {
    struct Case {
        const char* name;
        bool library;
    };
    // The last dot of the final component decides: "v1.2.presetbank" has the extension presetbank,
    // while "a.presetbank/Pad.preset" is judged by Pad.preset alone.
    const Case cases[] = {
        {"User presets.presetbank", true},
        {"Pad.preset", false},
        {"Pad.PRESETBANK", false},           // compared byte for byte
        {".presetbank", false},              // a leading dot alone is no extension
        {"a.presetbank/Pad.preset", false},  // only the final component counts
        {"Pad", false},
        {"v1.2.presetbank", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hn::DialogRequest request = hn::export_request(c.name, 7);
        EXPECT_EQ(request.kind, Kind::Save);
        // The name is passed on whole, folder part included; the extension is only read from it,
        // never cut off.
        EXPECT_EQ(request.suggested_name, c.name);
        EXPECT_EQ(request.parent, 7u);
        if (c.library) {
            EXPECT_EQ(request.title, "Export User Presets");
            EXPECT_EQ(request.filter, (hn::DialogFilter{"Preset library", {"presetbank"}}));
        } else {
            EXPECT_EQ(request.title, "Export Preset");
            EXPECT_EQ(request.filter, (hn::DialogFilter{"Preset", {"preset"}}));
        }
    }
    // An import offers both extensions in one filter, since either kind of file may be chosen, and
    // suggests no name.
    const hn::DialogRequest open = hn::import_request(7);
    EXPECT_EQ(open.kind, Kind::Open);
    EXPECT_EQ(open.title, "Import Presets");
    EXPECT_EQ(open.filter, (hn::DialogFilter{"Preset or library", {"preset", "presetbank"}}));
    EXPECT_EQ(open.suggested_name, "");
}

// Compares the whole argument list, so order counts too. Each option and its value form one
// string, which is why the spaces in titles and names carry no quotes. The parent window is
// written in decimal: 0x2a becomes --attach=42.
TEST(DialogSettings, TheProgramGetsTitleFilterNameAndParent) {
    EXPECT_EQ(dialog::zenity_arguments(hn::export_request("User presets.presetbank", 0x2a)),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Export User Presets",
                                        "--file-filter=Preset library | *.presetbank", "--save",
                                        "--confirm-overwrite", "--filename=User presets.presetbank",
                                        "--modal", "--attach=42"}));
    // Without a parent window, nothing to attach to.
    EXPECT_EQ(dialog::zenity_arguments(hn::import_request(0)),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Import Presets",
                                        "--file-filter=Preset or library | *.preset *.presetbank"}));
}

// Here the parent is lowercase hex without a 0x prefix, unlike the decimal of the zenity
// arguments; zero, meaning no parent, gives an empty string.
TEST(DialogSettings, ThePortalNamesTheParentInHex) {
    EXPECT_EQ(dialog::portal_parent(0x2a0001f), "x11:2a0001f");
    EXPECT_EQ(dialog::portal_parent(0), "");
}

TEST(FileUris, LocalFileUrisBecomePaths) {
    struct Case {
        const char* uri;
        std::optional<path> expected;
    };
    // The scheme matches in either case, and the host must be empty or localhost. Escapes are
    // decoded once, to raw bytes: %2F becomes a slash and %25 a percent sign.
    const Case cases[] = {
        {"file:///home/me/Pad.preset", path("/home/me/Pad.preset")},
        {"file://localhost/home/me/Pad.preset", path("/home/me/Pad.preset")},
        {"FILE:///a", path("/a")},
        {"file:///home/me/two%20presets.presetbank", path("/home/me/two presets.presetbank")},
        {"file:///a%2Fb%25", path("/a/b%")},
        {"file:///caf%C3%A9%ff", path("/caf\xc3\xa9\xff")},  // bytes, whatever they are
        {"file:///bad%2", path("/bad%2")},                   // an escape cut short stays as it is
        {"file:///bad%zz", path("/bad%zz")},
        {"file://otherhost/a", std::nullopt},
        {"https://example.org/a.preset", std::nullopt},
        {"file:", std::nullopt},
        {"file://", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        // Comparing optionals keeps a refused URI (nullopt) distinct from one that yields a path.
        EXPECT_EQ(dialog::file_uri_path(c.uri), c.expected);
    }
}

// The steps share the process environment, each building on what the one before left, so their
// order matters.
TEST(SessionBus, TheAddressComesFromTheEnvironmentOrTheRuntimeFolder) {
    test_support::TempDir dir("session-bus");
    ::setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);

    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
    // The variable wins over the runtime folder, which is set as well.
    EXPECT_EQ(dialog::session_bus_address(), "unix:path=/run/user/1000/bus");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "autolaunch:", 1);
    EXPECT_EQ(dialog::session_bus_address(), std::nullopt);

    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // With the variable unset, the address depends on the entry named bus in XDG_RUNTIME_DIR:
    // absent here, then a plain file, then a socket.
    EXPECT_EQ(dialog::session_bus_address(), std::nullopt);  // no socket there
    dialog_test::put(dir.path / "bus", "");
    EXPECT_EQ(dialog::session_bus_address(), std::nullopt);  // a plain file is no bus

    // A socket: its path, escaped as bus addresses are.
    test_support::TempDir spaced("session bus");
    ::setenv("XDG_RUNTIME_DIR", spaced.path.c_str(), 1);
    // Binding is enough to create the socket's entry in the folder; nothing listens on it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (spaced.path / "bus").string();
    // sun_path is a fixed array, so the path and its terminating zero must fit before the copy
    // below; a very long temporary folder path stops the test here.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::string escaped = socket_path;
    // Escapes the first space only, the one expected from the folder's name; with no space in the
    // path, replace would throw.
    escaped.replace(escaped.find(' '), 1, "%20");
    EXPECT_EQ(dialog::session_bus_address(), "unix:path=" + escaped);
    ::close(fd);

    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    // A relative runtime folder gives no address.
    EXPECT_EQ(dialog::session_bus_address(), std::nullopt);
}

}  // namespace
