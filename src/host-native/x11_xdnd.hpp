#pragma once
// File drops onto a window of the X11 window shell: the target's side of
// XDND, version 5, for text/uri-list.
//
// A source announces a drag with XdndEnter (its first three types, or with
// bit 0 of its flags all of them in the XdndTypeList property of its
// window), moves it with XdndPosition, each answered with XdndStatus (a
// copy accepted only when the source offers text/uri-list and the window's
// handler takes a copy there), and ends it with XdndLeave or XdndDrop. A
// drop of files asks the source for its uri-list through the XdndSelection
// selection; the selection notify hands the handler the local files and
// answers XdndFinished. A drop without a uri-list reaches the handler
// without files and is finished as refused at once.
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host-native/shell.hpp"
#include "host-native/x11_lib.hpp"

namespace loomwright_host_native::x11 {

inline constexpr std::uint32_t XDND_VERSION = 5;

// The atoms the protocol names, on one display.
struct XdndAtoms {
    xcb_atom_t aware = XCB_ATOM_NONE;
    xcb_atom_t enter = XCB_ATOM_NONE;
    xcb_atom_t position = XCB_ATOM_NONE;
    xcb_atom_t status = XCB_ATOM_NONE;
    xcb_atom_t leave = XCB_ATOM_NONE;
    xcb_atom_t drop = XCB_ATOM_NONE;
    xcb_atom_t finished = XCB_ATOM_NONE;
    xcb_atom_t selection = XCB_ATOM_NONE;    // XdndSelection
    xcb_atom_t type_list = XCB_ATOM_NONE;    // XdndTypeList
    xcb_atom_t action_copy = XCB_ATOM_NONE;  // XdndActionCopy
    xcb_atom_t uri_list = XCB_ATOM_NONE;     // text/uri-list
    xcb_atom_t property = XCB_ATOM_NONE;     // the window's property the dropped data is put in
};

// A client message of five 32-bit words for `window`.
xcb_client_message_event_t client_message(xcb_window_t window, xcb_atom_t type,
                                          const std::array<std::uint32_t, 5>& data) noexcept;

// What a drop target asks of the X server, about its window (x11_xdnd.cpp
// has the connection's; tests have their own).
class XdndRequests {
public:
    virtual ~XdndRequests() = default;
    // The atoms of a window's property holding a list of them; none when it
    // holds no such list.
    virtual std::vector<xcb_atom_t> atom_list(xcb_window_t window, xcb_atom_t property) = 0;
    // The target window's origin on the root window; none without an answer.
    virtual std::optional<std::pair<std::int32_t, std::int32_t>> origin() = 0;
    // A client message of five 32-bit words to `to`, sent at once.
    virtual void send(xcb_window_t to, xcb_atom_t type, const std::array<std::uint32_t, 5>& data) = 0;
    // Asks the owner of `selection` for it as `target`, into `property` of the
    // target window; a selection notify answers.
    virtual void convert_selection(xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property,
                                   xcb_timestamp_t time) = 0;
    // The text of the target window's property, which goes with the reading;
    // none unless it holds 8-bit data.
    virtual std::optional<std::string> take_text(xcb_atom_t property) = 0;
};

// The drag under way over one window and the answers to its source.
class DropTarget {
public:
    // Hands an event to the window's handler and gives back its answer.
    using Deliver = std::function<EventStatus(const WindowEvent&)>;

    DropTarget(xcb_window_t window, const XdndAtoms& atoms, std::unique_ptr<XdndRequests> requests,
               Deliver deliver);

    // XdndEnter, XdndPosition, XdndLeave and XdndDrop; other messages, and
    // those of a source other than the current drag's, are left alone.
    void on_client_message(const xcb_client_message_event_t& e);
    // The answer to a drop's request for the uri-list.
    void on_selection(const xcb_selection_notify_event_t& e);

private:
    struct Drag {
        xcb_window_t source = 0;
        std::uint32_t version = 0;
        bool files = false;     // the source offers text/uri-list
        bool entered = false;   // the handler heard of the drag
        bool awaiting = false;  // the drop's data was asked for
        // The window's origin on the root window.
        std::int32_t origin_x = 0, origin_y = 0;
        double x = 0, y = 0;
    };

    void finish(bool accepted);

    xcb_window_t window_;
    XdndAtoms atoms_;
    std::unique_ptr<XdndRequests> requests_;
    Deliver deliver_;
    Drag drag_;
};

// The drop target of `window` on `conn` (whose root window is `root`): the
// protocol's atoms interned and the window marked XdndAware for version 5.
DropTarget display_drop_target(const Xcb& xcb, xcb_connection_t* conn, xcb_window_t window, xcb_window_t root,
                               DropTarget::Deliver deliver);

}  // namespace loomwright_host_native::x11
