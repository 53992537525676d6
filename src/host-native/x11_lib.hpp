#pragma once
// The X libraries, opened at run time.
//
// The plug-in links none of them (common/library.hpp): the first
// window opens them and looks up each function it uses into a table. The
// tables stay for the rest of the process (the libraries are never closed:
// other code of the host may hold them too).
//
// libxcb is required; libxcb-shm (shared-memory images), xkbcommon with
// xkbcommon-x11 (keyboard maps and key text), xkbcommon's compose tables
// (dead keys and compose sequences) and libxcb-xkb (XKB's notifications of
// a new keyboard, map or state) are used when present.
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "common/library.hpp"

namespace loomwright_host_native::x11 {

// A reply or an event of XCB, which the caller frees.
struct Free {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

using common::Library;

#define QL_XCB_FUNCTIONS(F)                                               \
    F(connect, xcb_connect)                                               \
    F(disconnect, xcb_disconnect)                                         \
    F(connection_has_error, xcb_connection_has_error)                     \
    F(get_setup, xcb_get_setup)                                           \
    F(setup_roots_iterator, xcb_setup_roots_iterator)                     \
    F(screen_next, xcb_screen_next)                                       \
    F(screen_allowed_depths_iterator, xcb_screen_allowed_depths_iterator) \
    F(depth_next, xcb_depth_next)                                         \
    F(depth_visuals_iterator, xcb_depth_visuals_iterator)                 \
    F(visualtype_next, xcb_visualtype_next)                               \
    F(setup_pixmap_formats_iterator, xcb_setup_pixmap_formats_iterator)   \
    F(format_next, xcb_format_next)                                       \
    F(generate_id, xcb_generate_id)                                       \
    F(flush, xcb_flush)                                                   \
    F(poll_for_event, xcb_poll_for_event)                                 \
    F(request_check, xcb_request_check)                                   \
    F(get_maximum_request_length, xcb_get_maximum_request_length)         \
    F(get_extension_data, xcb_get_extension_data)                         \
    F(create_window_checked, xcb_create_window_checked)                   \
    F(destroy_window, xcb_destroy_window)                                 \
    F(map_window, xcb_map_window)                                         \
    F(unmap_window, xcb_unmap_window)                                     \
    F(configure_window, xcb_configure_window)                             \
    F(change_window_attributes, xcb_change_window_attributes)             \
    F(get_window_attributes, xcb_get_window_attributes)                   \
    F(get_window_attributes_reply, xcb_get_window_attributes_reply)       \
    F(get_geometry, xcb_get_geometry)                                     \
    F(get_geometry_reply, xcb_get_geometry_reply)                         \
    F(create_colormap, xcb_create_colormap)                               \
    F(free_colormap, xcb_free_colormap)                                   \
    F(create_gc, xcb_create_gc)                                           \
    F(free_gc, xcb_free_gc)                                               \
    F(put_image, xcb_put_image)                                           \
    F(intern_atom, xcb_intern_atom)                                       \
    F(intern_atom_reply, xcb_intern_atom_reply)                           \
    F(change_property, xcb_change_property)                               \
    F(get_property, xcb_get_property)                                     \
    F(get_property_reply, xcb_get_property_reply)                         \
    F(get_property_value, xcb_get_property_value)                         \
    F(get_property_value_length, xcb_get_property_value_length)           \
    F(open_font, xcb_open_font)                                           \
    F(close_font, xcb_close_font)                                         \
    F(create_glyph_cursor, xcb_create_glyph_cursor)                       \
    F(free_cursor, xcb_free_cursor)                                       \
    F(set_input_focus, xcb_set_input_focus)                               \
    F(get_input_focus, xcb_get_input_focus)                               \
    F(get_input_focus_reply, xcb_get_input_focus_reply)                   \
    F(send_event, xcb_send_event)                                         \
    F(convert_selection, xcb_convert_selection)                           \
    F(translate_coordinates, xcb_translate_coordinates)                   \
    F(translate_coordinates_reply, xcb_translate_coordinates_reply)       \
    F(get_keyboard_mapping, xcb_get_keyboard_mapping)                     \
    F(get_keyboard_mapping_reply, xcb_get_keyboard_mapping_reply)         \
    F(get_keyboard_mapping_keysyms, xcb_get_keyboard_mapping_keysyms)

#define QL_SHM_FUNCTIONS(F)                             \
    F(query_version, xcb_shm_query_version)             \
    F(query_version_reply, xcb_shm_query_version_reply) \
    F(attach_checked, xcb_shm_attach_checked)           \
    F(detach, xcb_shm_detach)                           \
    F(put_image, xcb_shm_put_image)

#define QL_XKB_FUNCTIONS(F)                             \
    F(context_new, xkb_context_new)                     \
    F(context_unref, xkb_context_unref)                 \
    F(keymap_unref, xkb_keymap_unref)                   \
    F(state_unref, xkb_state_unref)                     \
    F(state_update_mask, xkb_state_update_mask)         \
    F(state_key_get_one_sym, xkb_state_key_get_one_sym) \
    F(keysym_to_utf8, xkb_keysym_to_utf8)

#define QL_COMPOSE_FUNCTIONS(F)                                 \
    F(table_new_from_locale, xkb_compose_table_new_from_locale) \
    F(table_unref, xkb_compose_table_unref)                     \
    F(state_new, xkb_compose_state_new)                         \
    F(state_unref, xkb_compose_state_unref)                     \
    F(state_feed, xkb_compose_state_feed)                       \
    F(state_reset, xkb_compose_state_reset)                     \
    F(state_get_status, xkb_compose_state_get_status)           \
    F(state_get_utf8, xkb_compose_state_get_utf8)

#define QL_XKB_X11_FUNCTIONS(F)                                         \
    F(setup_xkb_extension, xkb_x11_setup_xkb_extension)                 \
    F(get_core_keyboard_device_id, xkb_x11_get_core_keyboard_device_id) \
    F(keymap_new_from_device, xkb_x11_keymap_new_from_device)           \
    F(state_new_from_device, xkb_x11_state_new_from_device)

struct Xcb {
    QL_XCB_FUNCTIONS(QL_TABLE_FIELD)
};

struct Shm {
    QL_SHM_FUNCTIONS(QL_TABLE_FIELD)
    xcb_extension_t* id = nullptr;  // the extension's identity, xcb_shm_id
};

struct Xkb {
    QL_XKB_FUNCTIONS(QL_TABLE_FIELD)
    QL_XKB_X11_FUNCTIONS(QL_TABLE_FIELD)
};

struct Compose {
    QL_COMPOSE_FUNCTIONS(QL_TABLE_FIELD)
};

// libxcb-xkb's header cannot be read as C++ (a field is named "explicit"):
// its one function is declared here, its details record passed as bytes
// (x11_keyboard.cpp reads the header with that name changed).
struct XcbXkb {
    xcb_void_cookie_t (*select_events_aux)(xcb_connection_t* c, std::uint16_t device_spec,
                                           std::uint16_t affect_which, std::uint16_t clear,
                                           std::uint16_t select_all, std::uint16_t affect_map,
                                           std::uint16_t map, const void* details) = nullptr;
};

// Every table this process could load.
struct Libraries {
    Xcb xcb;
    std::optional<Shm> shm;          // none without libxcb-shm
    std::optional<Xkb> xkb;          // none without xkbcommon or xkbcommon-x11
    std::optional<Compose> compose;  // none without xkbcommon's compose tables
    std::optional<XcbXkb> xcb_xkb;   // none without libxcb-xkb
};

// The tables, loaded at the first call; the error names what is missing.
const common::Result<Libraries>& libraries();

// The tables of one library; for tests of missing functions.
common::Result<Xcb> load_xcb(const Library& library);

}  // namespace loomwright_host_native::x11
