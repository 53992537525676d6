#pragma once
// Keys as the active keyboard layout types them, for one window's display
// connection.
//
// With xkbcommon and xkbcommon-x11, the keyboard map is the server's own
// (xkb_x11_keymap_new_from_device), and it is followed through XKB's
// notifications, which libxcb-xkb selects: a new keyboard (`setxkbmap fr`,
// a keyboard plugged in) or a changed map (keys remapped at run time, by
// xmodmap or a tool that types by remapping a spare key) load the map
// again; a state notification carries the modifiers and the layout group
// (a switch between two layouts) as the server sees them, so a key is
// translated in the group the user chose. Dead keys and compose sequences
// go through xkbcommon's compose table for the user's locale (LC_ALL,
// LC_CTYPE, LANG, else "C"), loaded at the first key: a dead key types
// nothing, the key that completes the sequence types its result, and a
// sequence that fails types nothing.
//
// Without libxcb-xkb the map is loaded again on the core MappingNotify and
// the modifiers and group are those of each key event. Without xkbcommon,
// the core keyboard map (GetKeyboardMapping) is read, and followed on
// MappingNotify: Latin-1 and Unicode keysyms type their characters, Shift
// and Caps Lock choose the case, named keys keep their names; there are no
// layout groups, dead keys or compose sequences.
//
// Input methods (typing Japanese through an IME) are not spoken to.
#include <cstdint>
#include <vector>

#include "host-native/shell.hpp"
#include "host-native/x11_lib.hpp"

namespace loomwright_host_native::x11 {

// The modifiers of a core event's state (Mod1 is Alt, Mod2 Num Lock, Mod4
// the logo key).
Mods mods_of(std::uint16_t state) noexcept;

class Keyboard {
public:
    Keyboard(const Libraries& libs, xcb_connection_t* conn);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // An event of the connection: XKB's notifications and the core
    // MappingNotify are taken (true); any other is left (false).
    bool on_event(const xcb_generic_event_t& event);

    // What a key press or release types, appended to `out`: one key event,
    // none (a dead key, a sequence that failed, a key without xkbcommon's
    // map or the core one), or one a character of a composed text.
    void translate(const xcb_key_press_event_t& event, bool down, std::vector<WindowEvent::KeyInput>& out);

    // Forgets a compose sequence under way (the window lost the focus).
    void reset();

    // Whether keys are translated through XKB's own map (else the core one),
    // and whether XKB's notifications are followed.
    bool xkb() const noexcept { return state_ != nullptr; }
    bool follows_notifications() const noexcept { return selected_; }

private:
    void load_xkb();
    void load_core();
    void select_notifications();
    void start_compose();
    void translate_xkb(const xcb_key_press_event_t& event, bool down,
                       std::vector<WindowEvent::KeyInput>& out);
    void translate_core(const xcb_key_press_event_t& event, bool down,
                        std::vector<WindowEvent::KeyInput>& out) const;

    const Libraries& libs_;
    xcb_connection_t* conn_;

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    std::int32_t device_ = -1;
    std::uint8_t xkb_event_ = 0;  // the first event code of XKB
    bool selected_ = false;       // XKB's notifications are selected

    bool compose_tried_ = false;
    xkb_compose_table* compose_table_ = nullptr;
    xkb_compose_state* compose_ = nullptr;

    // The core keyboard map: keysyms_per_keycode keysyms for each keycode
    // from min_keycode on.
    std::uint8_t core_first_ = 0;
    std::uint8_t core_per_ = 0;
    std::vector<std::uint32_t> core_map_;
};

}  // namespace loomwright_host_native::x11
