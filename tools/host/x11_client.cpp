/*
 * Drives an X server over xcb for a test host: it makes windows, reads pixels, fakes input, takes
 * focus and plays the source side of a drag. Display owns the connection, and its calls that
 * change something end in sync(), so the server has handled them when they return. FocusWindow has
 * a Display of its own, while DragSource borrows the caller's and shares its event queue. Neither
 * runs a loop: state such as the kept keys or the drag's flags moves on only when the owner calls
 * poll(). A drag goes enter(), poll() until the target has answered, drop(), then poll() again for
 * the data request and the finish.
 */
#include "x11_client.hpp"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace test_host::x11 {

namespace {

// xcb hands out replies and events as malloc'd blocks, so they need free() and not delete. A null
// reply is harmless here, as free() ignores it.
struct Free {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

}  // namespace

common::Result<std::unique_ptr<Display>> Display::open(const char* name) {
    int screen_number = 0;
    xcb_connection_t* conn = xcb_connect(name, &screen_number);
    // xcb_connect returns a connection object even when it fails, so the error is asked for
    // separately and the object still has to be disconnected.
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return common::fail("cannot connect to the X server");
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // The display name may pick a screen: ":0.1" sets screen_number to 1, which moves the iterator
    // on by one.
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    return std::unique_ptr<Display>(new Display(conn, it.data->root, it.data->root_visual));
}

Display::~Display() { xcb_disconnect(conn_); }

xcb_window_t Display::create_window(std::int32_t x, std::int32_t y, std::uint16_t width, std::uint16_t height,
                                    std::uint32_t background) {
    const xcb_window_t window = xcb_generate_id(conn_);
    // The values must follow the order of the mask bits, lowest first: background,
    // override-redirect, event mask. Adding an attribute means placing its value by its bit.
    const std::uint32_t values[] = {background, 1, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, root_, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(conn_, window);
    sync();
    return window;
}

void Display::map(xcb_window_t window) {
    xcb_map_window(conn_, window);
    sync();
}

void Display::unmap(xcb_window_t window) {
    xcb_unmap_window(conn_, window);
    sync();
}

void Display::destroy(xcb_window_t window) {
    xcb_destroy_window(conn_, window);
    sync();
}

void Display::resize(xcb_window_t window, std::uint16_t width, std::uint16_t height) {
    const std::uint32_t values[] = {width, height};
    xcb_configure_window(conn_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    sync();
}

// A failed query gives an empty list, just as a window without children does. The server lists
// children from the bottom of the stack to the top.
std::vector<xcb_window_t> Display::children(xcb_window_t window) {
    Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, window), nullptr));
    if (!tree) return {};
    const xcb_window_t* list = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(list, list + xcb_query_tree_children_length(tree.get()));
}

// The position is relative to the parent window, not to the root; on_root() converts a point. A
// window that no longer exists gives nullopt.
std::optional<Geometry> Display::geometry(xcb_window_t window) {
    Owned<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr));
    if (!g) return std::nullopt;
    return Geometry{g->x, g->y, g->width, g->height};
}

std::pair<std::int32_t, std::int32_t> Display::on_root(xcb_window_t window, std::int32_t x, std::int32_t y) {
    Owned<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        conn_,
        xcb_translate_coordinates(conn_, window, root_, static_cast<std::int16_t>(x),
                                  static_cast<std::int16_t>(y)),
        nullptr));
    // Without a reply the point comes back unconverted, so a caller cannot tell this case from a
    // window at the root's origin.
    if (!t) return {x, y};
    return {t->dst_x, t->dst_y};
}

std::optional<Pixels> Display::pixels(xcb_window_t window) {
    const auto g = geometry(window);
    if (!g) return std::nullopt;
    // The server refuses this request for a window that is not viewable or lies partly off the
    // screen, and the caller then gets nullopt. The size comes from an earlier round trip, so a
    // window that shrinks in between can be refused too.
    Owned<xcb_get_image_reply_t> image(xcb_get_image_reply(
        conn_,
        xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(g->width),
                      static_cast<std::uint16_t>(g->height), 0xFFFFFFFFu),
        nullptr));
    if (!image) return std::nullopt;
    Pixels out{g->width, g->height, std::vector<std::uint32_t>(std::size_t{g->width} * g->height)};
    // The copy is bounded by both the buffer and the reply. If the reply is shorter, the remaining
    // words keep the 0 they were created with.
    const std::size_t bytes =
        std::min<std::size_t>(out.words.size() * 4, xcb_get_image_data_length(image.get()));
    std::memcpy(out.words.data(), xcb_get_image_data(image.get()), bytes);
    // The top byte of a 24-bit pixel carries no defined value, so it is cleared to let words be
    // compared directly.
    for (std::uint32_t& w : out.words) w &= 0x00FFFFFFu;
    return out;
}

xcb_window_t Display::focus() {
    Owned<xcb_get_input_focus_reply_t> f(
        xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    // 0 means that no window has the focus or that the query failed. The server can also answer 1,
    // its pointer-root mode, which is not a window.
    return f ? f->focus : 0;
}

void Display::move_pointer(std::int32_t root_x, std::int32_t root_y) {
    // The 0 after the event type asks for an absolute position on root_ rather than a relative
    // move.
    xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                        static_cast<std::int16_t>(root_x), static_cast<std::int16_t>(root_y), XCB_NONE);
    sync();
}

// Sends one half of a click. A press holds the button down on the server until a second call with
// press false, and key() works the same way.
void Display::button(std::uint8_t button, bool press) {
    xcb_test_fake_input(conn_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, XCB_NONE);
    sync();
}

void Display::key(std::uint8_t keycode, bool press) {
    xcb_test_fake_input(conn_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, XCB_NONE);
    sync();
}

Display::KeyboardMap Display::keyboard_map() {
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    KeyboardMap out;
    out.first = setup->min_keycode;
    // Both ends of the range count: keycodes 8 to 255 make 248.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    Owned<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(conn_, xcb_get_keyboard_mapping(conn_, out.first, count), nullptr));
    // On failure per stays 0 and keysyms empty. The lookups test per before they divide by it or
    // trust an index.
    if (!map) return out;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    out.per = map->keysyms_per_keycode;
    out.keysyms.assign(syms, syms + std::size_t{count} * out.per);
    return out;
}

// Compares only the first keysym of each keycode, so one reached through a modifier is not found.
// With first = 8 and per = 7, a match at index 210 is k = 30, keycode 38. The map is fetched anew
// on each call, so an earlier remap() is taken into account.
std::optional<std::uint8_t> Display::keycode_of(std::uint32_t keysym) {
    const KeyboardMap map = keyboard_map();
    for (std::size_t k = 0; map.per > 0 && k < map.keysyms.size() / map.per; ++k)
        if (map.keysyms[k * map.per] == keysym) return static_cast<std::uint8_t>(map.first + k);
    return std::nullopt;
}

std::uint32_t Display::keysym_of(std::uint8_t keycode) {
    const KeyboardMap map = keyboard_map();
    // For a keycode below first the subtraction wraps to a large value; the keycode < first test
    // on the next line rejects it.
    const std::size_t at = std::size_t{static_cast<std::uint8_t>(keycode - map.first)} * map.per;
    if (map.per == 0 || keycode < map.first || at >= map.keysyms.size()) return 0;
    return map.keysyms[at];
}

std::optional<std::uint8_t> Display::spare_keycode() {
    const KeyboardMap map = keyboard_map();
    if (map.per == 0) return std::nullopt;
    // From the top: the highest keycodes are the ones no keyboard sends.
    for (std::size_t k = map.keysyms.size() / map.per; k-- > 0;) {
        // A keycode is spare only if its whole row of per keysyms is 0; an empty first column is
        // not enough.
        const auto first = map.keysyms.begin() + static_cast<std::ptrdiff_t>(k * map.per);
        if (std::all_of(first, first + map.per, [](std::uint32_t s) { return s == 0; }))
            return static_cast<std::uint8_t>(map.first + k);
    }
    return std::nullopt;
}

void Display::remap(std::uint8_t keycode, const std::vector<std::uint32_t>& keysyms) {
    std::vector<xcb_keysym_t> syms(keysyms.begin(), keysyms.end());
    // An empty list is sent as a single 0, the value that spare_keycode() takes for no keysym.
    if (syms.empty()) syms.push_back(0);
    xcb_change_keyboard_mapping(conn_, 1, keycode, static_cast<std::uint8_t>(syms.size()), syms.data());
    sync();
}

// The 0 lets the server create the atom if the name is new, so XCB_ATOM_NONE comes back only when
// there is no reply. Nothing is cached: each call is a round trip.
xcb_atom_t Display::atom(std::string_view name) {
    Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The server handles one connection's requests in order, so the answer to this one shows that
// those before it are done. The focus itself is not used; the request serves because it has a
// small reply.
void Display::sync() {
    Owned<xcb_get_input_focus_reply_t> f(
        xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

// ---- a window of the host's that takes the focus ----------------------------------------

common::Result<std::unique_ptr<FocusWindow>> FocusWindow::open(std::int32_t x, std::int32_t y,
                                                               std::uint16_t width, std::uint16_t height) {
    auto display = Display::open();
    if (!display) return common::pass_on(display);
    xcb_connection_t* c = (*display)->connection();
    const xcb_window_t window = (*display)->create_window(x, y, width, height, 0x303038);
    const std::uint32_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS;
    // This replaces the mask set by create_window(), so structure events are no longer reported
    // and presses and keys are.
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &events);
    (*display)->sync();
    return std::unique_ptr<FocusWindow>(new FocusWindow(std::move(*display), window));
}

// The window is destroyed while display_ still holds the connection; the member is released, and
// the connection closed, after this body.
FocusWindow::~FocusWindow() { display_->destroy(window_); }

void FocusWindow::poll() {
    xcb_connection_t* c = display_->connection();
    display_->sync();  // what the server did so far has been sent here
    while (Owned<xcb_generic_event_t> e{xcb_poll_for_event(c)}) {
        const std::uint8_t type = e->response_type & 0x7F;
        if (type == XCB_BUTTON_PRESS) {
            // As a toolkit does on a click in its window: the focus, with the click's time.
            const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(*e);
            // The server ignores a focus request older than the last focus change, so the click's
            // own time keeps a late poll() from overriding a newer one.
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window_, press.time);
            display_->sync();
        } else if (type == XCB_KEY_PRESS) {
            // The keysym is looked up when the event is polled, not when the key went down, so a
            // remap() in between changes what is kept. A key without a keysym is kept as 0.
            keys_.push_back(display_->keysym_of(reinterpret_cast<const xcb_key_press_event_t&>(*e).detail));
        }
    }
}

// ---- the drag source ---------------------------------------------------------------

DragSource::DragSource(Display& display, std::string uri_list)
    : display_(display), uri_list_(std::move(uri_list)) {
    xcb_connection_t* c = display_.connection();
    window_ = xcb_generate_id(c);
    // The window is never mapped. It exists to own the selection and to be the address for the
    // target's answers, which need no event mask to arrive. display_ is a reference, so the
    // Display must outlive this object.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, display_.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, window_, display_.atom("XdndSelection"), XCB_CURRENT_TIME);
    display_.sync();
}

DragSource::~DragSource() { display_.destroy(window_); }

void DragSource::send(xcb_atom_t type, std::uint32_t d1, std::uint32_t d2, std::uint32_t d3,
                      std::uint32_t d4) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = target_;
    m.type = type;
    // The target learns from this field which window to answer.
    m.data.data32[0] = window_;
    m.data.data32[1] = d1;
    m.data.data32[2] = d2;
    m.data.data32[3] = d3;
    m.data.data32[4] = d4;
    // With an empty event mask the server delivers the event to the client that created the target
    // window.
    xcb_send_event(display_.connection(), 0, target_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&m));
    display_.sync();
}

void DragSource::enter(xcb_window_t target, std::int32_t root_x, std::int32_t root_y) {
    target_ = target;
    send(display_.atom("XdndEnter"), 5u << 24, display_.atom("text/uri-list"), 0, 0);
    // Packs x into the high half and y into the low: (300, 200) becomes 0x012C00C8. The mask stops
    // a negative y from spilling into x.
    send(display_.atom("XdndPosition"), 0, (std::uint32_t(root_x) << 16) | std::uint32_t(root_y & 0xFFFF),
         XCB_CURRENT_TIME, display_.atom("XdndActionCopy"));
}

// Needs an earlier enter(), which sets the target_ that send() addresses.
void DragSource::drop() { send(display_.atom("XdndDrop"), 0, XCB_CURRENT_TIME, 0, 0); }

void DragSource::poll() {
    xcb_connection_t* c = display_.connection();
    // Drains the queue of the shared Display without checking the window, so events meant for
    // other windows on that connection are consumed and dropped here.
    while (Owned<xcb_generic_event_t> e{xcb_poll_for_event(c)}) {
        const std::uint8_t type = e->response_type & 0x7F;
        if (type == XCB_CLIENT_MESSAGE) {
            const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(*e);
            if (m.type == display_.atom("XdndStatus")) {
                status_seen_ = true;
                accepted_ = (m.data.data32[1] & 1u) != 0;
            } else if (m.type == display_.atom("XdndFinished")) {
                finished_ = true;
                finished_accepted_ = (m.data.data32[1] & 1u) != 0;
            }
        } else if (type == XCB_SELECTION_REQUEST) {
            const auto& r = reinterpret_cast<const xcb_selection_request_event_t&>(*e);
            xcb_selection_notify_event_t n{};
            n.response_type = XCB_SELECTION_NOTIFY;
            n.time = r.time;
            n.requestor = r.requestor;
            n.selection = r.selection;
            n.target = r.target;
            // A request for any other type is answered with no property, which tells the requestor
            // it was refused.
            n.property = XCB_ATOM_NONE;
            if (r.target == display_.atom("text/uri-list")) {
                // The data must be in the property before the notification goes out, since the
                // requestor reads it on being notified.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, r.property, r.target, 8,
                                    static_cast<std::uint32_t>(uri_list_.size()), uri_list_.data());
                n.property = r.property;
                data_sent_ = true;
            }
            xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
            display_.sync();
        }
    }
}

}  // namespace test_host::x11
