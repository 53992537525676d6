/*
 * Turns the key events of one X connection into key inputs, through an xkbcommon state when one
 * can be built and through the core keysym table otherwise. The constructor picks the path, and a
 * non-null state_ is what translate and on_event later test to follow it. Events given to on_event
 * reload the map or update the modifiers and group, so they have to be handled in order with the
 * key events for a key to be read under the right state. On the xkbcommon path, presses go through
 * the compose state first, which may hold a key back or replace it with finished text.
 */
#include "host-native/x11_keyboard.hpp"

// The header of libxcb-xkb names a field "explicit"; read as C++ it needs
// another name (xcb.h, which it includes, is in already).
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/utf8.hpp"
#include "host-native/x11_util.hpp"

namespace loomwright_host_native::x11 {

namespace {

// The parts of the map whose change loads it again.
constexpr std::uint16_t MAP_PARTS = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                    XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                    XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                    XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
// The parts of the state a key's translation depends on.
constexpr std::uint16_t STATE_PARTS = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
                                      XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
                                      XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;

// The locale whose compose table applies, as the C library would choose it
// for character types.
const char* compose_locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        // A variable that is set but empty counts as unset: with LC_ALL empty, LC_CTYPE unset and
        // LANG fr_FR.UTF-8, the result is LANG's value. The pointer is into the environment, not a
        // copy.
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "C";
}

// Every XKB event starts alike: its kind in the second byte, the device in
// the ninth.
struct XkbAny {
    // The fields fall at offsets 0, 1, 2, 4 and 8 with no padding, which is what lets a raw event
    // be read through this type.
    std::uint8_t response_type;
    std::uint8_t xkb_type;
    std::uint16_t sequence;
    xcb_timestamp_t time;
    std::uint8_t device;
};

}  // namespace

// Each flag tests one bit and the other bits are ignored, among them the mouse buttons and the
// group: 0x11 gives shift and num_lock, and 0x2004 gives control alone.
Mods mods_of(std::uint16_t state) noexcept {
    Mods m;
    m.shift = (state & XCB_MOD_MASK_SHIFT) != 0;
    m.caps_lock = (state & XCB_MOD_MASK_LOCK) != 0;
    m.control = (state & XCB_MOD_MASK_CONTROL) != 0;
    m.alt = (state & XCB_MOD_MASK_1) != 0;
    m.num_lock = (state & XCB_MOD_MASK_2) != 0;
    m.meta = (state & XCB_MOD_MASK_4) != 0;
    return m;
}

// Extension setup comes first, since the device query and the map need it and it yields
// xkb_event_, the code on_event compares with. A context exists only once setup and the device
// query have both succeeded. Any failure on the way leaves state_ null, and that alone selects the
// core map. The libraries and the connection are borrowed and must outlive this object.
Keyboard::Keyboard(const Libraries& libs, xcb_connection_t* conn) : libs_(libs), conn_(conn) {
    if (libs_.xkb) {
        const Xkb& k = *libs_.xkb;
        std::uint16_t major = 0, minor = 0;
        std::uint8_t error = 0;
        if (k.setup_xkb_extension(conn_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                  XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &xkb_event_,
                                  &error)) {
            device_ = k.get_core_keyboard_device_id(conn_);
            if (device_ >= 0) context_ = k.context_new(XKB_CONTEXT_NO_FLAGS);
        }
        if (context_) {
            load_xkb();
            select_notifications();
        }
    }
    if (!state_) load_core();
}

Keyboard::~Keyboard() {
    // compose_ and compose_table_ are set only when the compose table of functions exists, and
    // state_, keymap_ and context_ only when xkb does, so each check covers the calls under it.
    if (libs_.compose) {
        if (compose_) libs_.compose->state_unref(compose_);
        if (compose_table_) libs_.compose->table_unref(compose_table_);
    }
    if (!libs_.xkb) return;
    if (state_) libs_.xkb->state_unref(state_);
    if (keymap_) libs_.xkb->keymap_unref(keymap_);
    if (context_) libs_.xkb->context_unref(context_);
}

void Keyboard::load_xkb() {
    const Xkb& k = *libs_.xkb;
    // The new map and state are both built before the old pair is released, so a failed reload
    // changes nothing. Once state_ is set it never goes back to null, which on_event relies on.
    xkb_keymap* keymap = k.keymap_new_from_device(context_, conn_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return;  // the map in hand stays
    xkb_state* state = k.state_new_from_device(keymap, conn_, device_);
    if (!state) {
        k.keymap_unref(keymap);
        return;
    }
    if (state_) k.state_unref(state_);
    if (keymap_) k.keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    // A sequence begun under the old map is dropped; the compose table itself depends on the
    // locale, not on the map, and is kept.
    if (compose_) libs_.compose->state_reset(compose_);
}

void Keyboard::select_notifications() {
    // Without a state there is nothing to update; selected_ then stays false and translate_xkb
    // takes modifiers and group from each key event.
    if (!libs_.xcb_xkb || !state_) return;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = STATE_PARTS;
    details.stateDetails = STATE_PARTS;
    constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                     XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    // The two zeros clear nothing and select no event in full: map parts are chosen by the two
    // MAP_PARTS arguments, keyboard and state parts by the details record.
    libs_.xcb_xkb->select_events_aux(conn_, static_cast<xcb_xkb_device_spec_t>(device_), events, 0, 0,
                                     MAP_PARTS, MAP_PARTS, &details);
    selected_ = true;
}

void Keyboard::load_core() {
    const Xcb& x = libs_.xcb;
    const xcb_setup_t* setup = x.get_setup(conn_);
    const std::uint8_t first = setup->min_keycode;
    // Keycodes run from 8 to 255 at the widest, so the count is at most 248 and fits the byte the
    // request takes.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    Owned<xcb_get_keyboard_mapping_reply_t> reply(
        x.get_keyboard_mapping_reply(conn_, x.get_keyboard_mapping(conn_, first, count), nullptr));
    // On failure the table in hand stays; if there was none, core_per_ is still 0 and
    // translate_core emits nothing.
    if (!reply) return;
    const xcb_keysym_t* syms = x.get_keyboard_mapping_keysyms(reply.get());
    core_first_ = first;
    core_per_ = reply->keysyms_per_keycode;
    core_map_.assign(syms, syms + std::size_t{count} * core_per_);
}

void Keyboard::start_compose() {
    // Set before anything can fail, so a missing table is looked for once and not at every key
    // press.
    compose_tried_ = true;
    if (!libs_.compose || !context_) return;
    const Compose& c = *libs_.compose;
    compose_table_ = c.table_new_from_locale(context_, compose_locale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (compose_table_) compose_ = c.state_new(compose_table_, XKB_COMPOSE_STATE_NO_FLAGS);
}

bool Keyboard::on_event(const xcb_generic_event_t& event) {
    // The top bit marks an event sent by another client and is masked off to leave the event code.
    const std::uint8_t type = event.response_type & 0x7F;
    if (selected_ && type == xkb_event_) {
        const auto& any = reinterpret_cast<const XkbAny&>(event);
        // Another device's notification is still XKB's, so it is taken, but it must not touch the
        // state of the core keyboard.
        if (static_cast<std::int32_t>(any.device) != device_) return true;
        switch (any.xkb_type) {
            case XCB_XKB_NEW_KEYBOARD_NOTIFY:
            case XCB_XKB_MAP_NOTIFY: load_xkb(); break;
            case XCB_XKB_STATE_NOTIFY: {
                const auto& e = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
                // The masks replace the state's modifiers and groups rather than adding to them,
                // so one notification is enough to bring it in step with the server.
                libs_.xkb->state_update_mask(state_, e.baseMods, e.latchedMods, e.lockedMods,
                                             static_cast<xkb_layout_index_t>(e.baseGroup),
                                             static_cast<xkb_layout_index_t>(e.latchedGroup), e.lockedGroup);
                break;
            }
            default: break;
        }
        return true;
    }
    if (type != XCB_MAPPING_NOTIFY) return false;
    const auto& e = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
    // A change of the pointer's button mapping arrives as the same event; it is taken without a
    // reload.
    if (e.request == XCB_MAPPING_KEYBOARD || e.request == XCB_MAPPING_MODIFIER) {
        if (state_) {
            load_xkb();
        } else {
            load_core();
        }
    }
    return true;
}

void Keyboard::translate(const xcb_key_press_event_t& event, bool down,
                         std::vector<WindowEvent::KeyInput>& out) {
    if (state_) {
        translate_xkb(event, down, out);
    } else {
        translate_core(event, down, out);
    }
}

void Keyboard::translate_xkb(const xcb_key_press_event_t& e, bool down,
                             std::vector<WindowEvent::KeyInput>& out) {
    const Xkb& k = *libs_.xkb;
    if (!selected_) {
        // No notifications: the modifiers and the group are the event's.
        const std::uint32_t locks = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
        // Caps Lock and Num Lock go in as locked, the other modifiers as held, and bits 13 and 14
        // as the locked group. A state of 0x2013 gives held 0x01, locked 0x12 and group 1.
        k.state_update_mask(state_, e.state & 0xFFu & ~locks, 0, e.state & locks, 0, 0, (e.state >> 13) & 3u);
    }
    const Mods mods = mods_of(e.state);
    const xkb_keysym_t sym = k.state_key_get_one_sym(state_, e.detail);
    if (down) {
        if (!compose_tried_) start_compose();
        // Only presses are fed. Modifier keysyms are ignored by the compose state, so Shift
        // pressed between a dead key and its letter is reported as usual and the sequence goes on.
        if (compose_ && libs_.compose->state_feed(compose_, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
            const Compose& c = *libs_.compose;
            switch (c.state_get_status(compose_)) {
                case XKB_COMPOSE_COMPOSING: return;  // a dead key, or a sequence under way
                // The key that breaks the sequence is swallowed with it, though its release is
                // still reported below.
                case XKB_COMPOSE_CANCELLED: c.state_reset(compose_); return;
                case XKB_COMPOSE_COMPOSED: {
                    char text[64] = {};
                    const int n = c.state_get_utf8(compose_, text, sizeof text);
                    c.state_reset(compose_);
                    const std::string_view typed(text, n > 0 ? static_cast<std::size_t>(n) : 0);
                    // decode moves the index past each character, so a result of two characters
                    // becomes two presses, with no releases of their own.
                    for (std::size_t at = 0; at < typed.size();) {
                        std::string one;
                        common::utf8::append(one, common::utf8::decode(typed, at));
                        const KeyValue key = key_value(0, one);
                        if (key.character) out.push_back(WindowEvent::KeyInput{key.value, true, mods, true});
                    }
                    return;
                }
                case XKB_COMPOSE_NOTHING: break;
            }
        }
    }
    char text[16] = {};
    const int n = k.keysym_to_utf8(sym, text, sizeof text);
    // The returned length counts the closing NUL: é gives 3, hence two bytes of text. A result of
    // 1 or less means no text, and the key is then known by its keysym alone.
    const KeyValue key = key_value(sym, n > 1 ? std::string_view(text, static_cast<std::size_t>(n - 1)) : "");
    out.push_back(WindowEvent::KeyInput{key.value, key.character, mods, down});
}

void Keyboard::translate_core(const xcb_key_press_event_t& e, bool down,
                              std::vector<WindowEvent::KeyInput>& out) const {
    if (core_per_ == 0 || e.detail < core_first_) return;
    // The row of a keycode starts at its distance from the first one times the row width: with
    // first 8 and 7 keysyms a key, keycode 38 starts at 210. A row that would run past the table
    // is skipped.
    const std::size_t at = std::size_t{static_cast<std::uint8_t>(e.detail - core_first_)} * core_per_;
    if (at + core_per_ > core_map_.size()) return;
    const std::uint32_t sym = core_keysym(std::span(core_map_).subspan(at, core_per_), e.state);
    const std::string text = keysym_text(sym);
    const KeyValue key = key_value(sym, text);
    out.push_back(WindowEvent::KeyInput{key.value, key.character, mods_of(e.state), down});
}

void Keyboard::reset() {
    if (compose_) libs_.compose->state_reset(compose_);
}

}  // namespace loomwright_host_native::x11
