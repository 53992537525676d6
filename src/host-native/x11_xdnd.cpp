/*
 * Turns the client messages and selection notifies of one window into drag events for its handler,
 * and the handler's answers into replies to the drag's source. DropTarget is the state machine: an
 * enter message fills drag_, positions and the drop work on it, and a leave or finish() clears it.
 * What it needs from the server goes through XdndRequests, which DisplayRequests implements on an
 * xcb connection. A drop of files spans two calls, since on_client_message only asks for the data
 * and on_selection completes the drop, so both kinds of event must reach the same target.
 */
#include "host-native/x11_xdnd.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "host-native/x11_util.hpp"

namespace loomwright_host_native::x11 {

namespace {

// Ties a protocol name to the XdndAtoms member that receives its atom, so one loop can fill the
// struct.
struct Name {
    const char* text;
    xcb_atom_t XdndAtoms::*atom;
};
constexpr Name ATOM_NAMES[] = {
    {"XdndAware", &XdndAtoms::aware},        {"XdndEnter", &XdndAtoms::enter},
    {"XdndPosition", &XdndAtoms::position},  {"XdndStatus", &XdndAtoms::status},
    {"XdndLeave", &XdndAtoms::leave},        {"XdndDrop", &XdndAtoms::drop},
    {"XdndFinished", &XdndAtoms::finished},  {"XdndSelection", &XdndAtoms::selection},
    {"XdndTypeList", &XdndAtoms::type_list}, {"XdndActionCopy", &XdndAtoms::action_copy},
    {"text/uri-list", &XdndAtoms::uri_list}, {"LOOMWRIGHT_DROP", &XdndAtoms::property},
};

// Every name asked for at once, then every answer taken: one round trip.
XdndAtoms intern_atoms(const Xcb& xcb, xcb_connection_t* conn) {
    std::array<xcb_intern_atom_cookie_t, std::size(ATOM_NAMES)> cookies{};
    // The 0 is only_if_exists: a name the server has not seen yet is created instead of being
    // answered with none.
    for (std::size_t i = 0; i < cookies.size(); ++i)
        cookies[i] = xcb.intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(ATOM_NAMES[i].text)),
                                     ATOM_NAMES[i].text);
    XdndAtoms atoms;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        Owned<xcb_intern_atom_reply_t> reply(xcb.intern_atom_reply(conn, cookies[i], nullptr));
        // A failed request leaves this atom at XCB_ATOM_NONE and the others are still filled.
        atoms.*ATOM_NAMES[i].atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return atoms;
}

// Keeps the xcb functions by reference and the connection as a bare pointer, so both must outlive
// it and the DropTarget that owns it.
class DisplayRequests final : public XdndRequests {
public:
    DisplayRequests(const Xcb& xcb, xcb_connection_t* conn, xcb_window_t window, xcb_window_t root)
        : xcb_(xcb), conn_(conn), window_(window), root_(root) {}

    std::vector<xcb_atom_t> atom_list(xcb_window_t window, xcb_atom_t property) override {
        // The length counts 32-bit units, so at most 1024 atoms are read; the property itself
        // stays in place.
        Owned<xcb_get_property_reply_t> reply(xcb_.get_property_reply(
            conn_, xcb_.get_property(conn_, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr));
        // A property that does not exist is answered with format 0, so it ends here too.
        if (!reply || reply->format != 32) return {};
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_.get_property_value(reply.get()));
        // The length comes in bytes and an atom takes four: 12 bytes are 3 atoms.
        const auto count = static_cast<std::size_t>(xcb_.get_property_value_length(reply.get())) / 4;
        return std::vector<xcb_atom_t>(atoms, atoms + count);
    }

    std::optional<std::pair<std::int32_t, std::int32_t>> origin() override {
        Owned<xcb_translate_coordinates_reply_t> origin(xcb_.translate_coordinates_reply(
            conn_, xcb_.translate_coordinates(conn_, window_, root_, 0, 0), nullptr));
        if (!origin) return std::nullopt;
        return std::pair<std::int32_t, std::int32_t>{origin->dst_x, origin->dst_y};
    }

    void send(xcb_window_t to, xcb_atom_t type, const std::array<std::uint32_t, 5>& data) override {
        const xcb_client_message_event_t message = client_message(to, type, data);
        // With an empty event mask the server delivers the event to the client that created the
        // window `to`.
        xcb_.send_event(conn_, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        // xcb buffers requests; unflushed, the message could wait here while the source waits for
        // it.
        xcb_.flush(conn_);
    }

    void convert_selection(xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property,
                           xcb_timestamp_t time) override {
        xcb_.convert_selection(conn_, window_, selection, target, property, time);
        xcb_.flush(conn_);
    }

    std::optional<std::string> take_text(xcb_atom_t property) override {
        // The 1 deletes the property once it has been read to its end. The limit is in 4-byte
        // units, so 1 << 24 allows 64 MiB.
        Owned<xcb_get_property_reply_t> reply(xcb_.get_property_reply(
            conn_, xcb_.get_property(conn_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 24),
            nullptr));
        if (!reply || reply->format != 8) return std::nullopt;
        const auto* text = static_cast<const char*>(xcb_.get_property_value(reply.get()));
        const auto length = static_cast<std::size_t>(xcb_.get_property_value_length(reply.get()));
        // Built from the length, as property data carries no terminating zero.
        return std::string(text, length);
    }

private:
    const Xcb& xcb_;
    xcb_connection_t* conn_;
    xcb_window_t window_;
    xcb_window_t root_;
};

}  // namespace

xcb_client_message_event_t client_message(xcb_window_t window, xcb_atom_t type,
                                          const std::array<std::uint32_t, 5>& data) noexcept {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    return message;
}

DropTarget::DropTarget(xcb_window_t window, const XdndAtoms& atoms, std::unique_ptr<XdndRequests> requests,
                       Deliver deliver)
    : window_(window), atoms_(atoms), requests_(std::move(requests)), deliver_(std::move(deliver)) {}

void DropTarget::on_client_message(const xcb_client_message_event_t& e) {
    if (e.format != 32) return;
    const std::uint32_t* d = e.data.data32;
    if (e.type == atoms_.enter) {
        // A new enter replaces whatever drag was held, so no flag or position of an earlier one
        // carries over.
        drag_ = Drag{};
        drag_.source = d[0];
        // The top byte is the source's version and bit 0 says that there are more than three
        // types: 0x05000001 is version 5 with a type list.
        drag_.version = d[1] >> 24;
        std::vector<xcb_atom_t> types(d + 2, d + 5);
        if (d[1] & 1u) types = requests_->atom_list(drag_.source, atoms_.type_list);
        drag_.files = std::find(types.begin(), types.end(), atoms_.uri_list) != types.end();
        // Asked once per drag, which spares each position a round trip. Without an answer the
        // origin stays 0,0 and positions stay relative to the root window.
        if (const auto origin = requests_->origin()) {
            drag_.origin_x = origin->first;
            drag_.origin_y = origin->second;
        }
    } else if (e.type == atoms_.position) {
        // With no drag under way drag_.source is 0, so the second test stops a message whose
        // source word is 0 from matching.
        if (d[0] != drag_.source || drag_.source == 0) return;
        // Root coordinates share one word, x in the high half and y in the low: 0x012C00C8 is
        // 300,200, and with the window's origin at 100,50 the handler gets 200,150.
        drag_.x = double(std::int32_t(d[2] >> 16) - drag_.origin_x);
        drag_.y = double(std::int32_t(d[2] & 0xFFFFu) - drag_.origin_y);
        // The enter message carries no position, so the handler first hears of a drag here, at its
        // first position.
        const EventStatus status = drag_.entered ? deliver_(WindowEvent::DragMoved{drag_.x, drag_.y})
                                                 : deliver_(WindowEvent::DragEntered{drag_.x, drag_.y});
        drag_.entered = true;
        const bool accept = drag_.files && status == EventStatus::AcceptDropCopy;
        // Bit 1: positions are wanted all the time (the rectangle is empty).
        requests_->send(drag_.source, atoms_.status,
                        {window_, (accept ? 1u : 0u) | 2u, 0, 0, accept ? atoms_.action_copy : 0u});
    } else if (e.type == atoms_.leave) {
        if (d[0] != drag_.source) return;
        // A drag that left before its first position was never announced, so its leaving is not
        // either.
        if (drag_.entered) deliver_(WindowEvent::DragLeft{});
        drag_ = Drag{};
    } else if (e.type == atoms_.drop) {
        if (d[0] != drag_.source || drag_.source == 0) return;
        if (!drag_.files) {
            deliver_(WindowEvent::DragDropped{drag_.x, drag_.y, std::nullopt});
            finish(false);
            return;
        }
        // Set before the request so that on_selection takes the answer; drag_ is kept until then
        // for its source and position.
        drag_.awaiting = true;
        // Word 2 of a drop is its timestamp, which sources of version 0 do not send.
        requests_->convert_selection(atoms_.selection, atoms_.uri_list, atoms_.property,
                                     drag_.version >= 1 ? d[2] : XCB_CURRENT_TIME);
    }
}

void DropTarget::on_selection(const xcb_selection_notify_event_t& e) {
    // A notify that no drop is waiting for, such as one arriving after the drag was replaced, is
    // dropped here.
    if (e.requestor != window_ || e.selection != atoms_.selection || !drag_.awaiting) return;
    std::optional<std::vector<std::filesystem::path>> files;
    // The property is none when the source could not convert; files then stays empty and the drop
    // is still delivered.
    if (e.property != XCB_ATOM_NONE)
        if (const auto text = requests_->take_text(e.property)) files = file_paths(*text);
    // A list without a local file is a drop without files.
    const bool any = files && !files->empty();
    const EventStatus status =
        deliver_(WindowEvent::DragDropped{drag_.x, drag_.y, any ? std::move(files) : std::nullopt});
    // Finished comes after the handler's answer because it reports it. Any answer but Ignored
    // counts as accepted here, while a position needs AcceptDropCopy.
    finish(any && status != EventStatus::Ignored);
}

// Ends the drag for both sides; the reply must go first, since clearing drag_ forgets the source.
void DropTarget::finish(bool accepted) {
    requests_->send(drag_.source, atoms_.finished,
                    {window_, accepted ? 1u : 0u, accepted ? atoms_.action_copy : 0u, 0, 0});
    drag_ = Drag{};
}

DropTarget display_drop_target(const Xcb& xcb, xcb_connection_t* conn, xcb_window_t window, xcb_window_t root,
                               DropTarget::Deliver deliver) {
    const XdndAtoms atoms = intern_atoms(xcb, conn);
    // Sources look for this property before they send anything, and its single 32-bit value is the
    // protocol version.
    xcb.change_property(conn, XCB_PROP_MODE_REPLACE, window, atoms.aware, XCB_ATOM_ATOM, 32, 1,
                        &XDND_VERSION);
    return DropTarget(window, atoms, std::make_unique<DisplayRequests>(xcb, conn, window, root),
                      std::move(deliver));
}

}  // namespace loomwright_host_native::x11
