#pragma once
// libdbus-1, opened at run time (common/library.hpp) by the portal's
// file dialog. Only its header's types and constants are used at build time;
// without the library the file dialog runs its dialog program instead.
#include <dbus/dbus.h>

#include "common/error.hpp"
#include "common/library.hpp"

namespace loomwright_host_native::dbus {

using common::Library;

#define QL_DBUS_FUNCTIONS(F)                                                     \
    F(error_init, dbus_error_init)                                               \
    F(error_free, dbus_error_free)                                               \
    F(connection_open_private, dbus_connection_open_private)                     \
    F(connection_set_exit_on_disconnect, dbus_connection_set_exit_on_disconnect) \
    F(connection_close, dbus_connection_close)                                   \
    F(connection_unref, dbus_connection_unref)                                   \
    F(connection_send, dbus_connection_send)                                     \
    F(connection_flush, dbus_connection_flush)                                   \
    F(connection_read_write, dbus_connection_read_write)                         \
    F(connection_pop_message, dbus_connection_pop_message)                       \
    F(connection_get_is_connected, dbus_connection_get_is_connected)             \
    F(message_new_method_call, dbus_message_new_method_call)                     \
    F(message_unref, dbus_message_unref)                                         \
    F(message_set_no_reply, dbus_message_set_no_reply)                           \
    F(message_get_type, dbus_message_get_type)                                   \
    F(message_get_reply_serial, dbus_message_get_reply_serial)                   \
    F(message_get_path, dbus_message_get_path)                                   \
    F(message_get_interface, dbus_message_get_interface)                         \
    F(message_get_member, dbus_message_get_member)                               \
    F(message_iter_init, dbus_message_iter_init)                                 \
    F(message_iter_init_append, dbus_message_iter_init_append)                   \
    F(message_iter_append_basic, dbus_message_iter_append_basic)                 \
    F(message_iter_open_container, dbus_message_iter_open_container)             \
    F(message_iter_close_container, dbus_message_iter_close_container)           \
    F(message_iter_get_arg_type, dbus_message_iter_get_arg_type)                 \
    F(message_iter_get_basic, dbus_message_iter_get_basic)                       \
    F(message_iter_next, dbus_message_iter_next)                                 \
    F(message_iter_recurse, dbus_message_iter_recurse)

struct Dbus {
    QL_DBUS_FUNCTIONS(QL_TABLE_FIELD)
};

// The table, loaded at the first call (libdbus-1.so.3, kept for the rest of
// the process); the error names what is missing.
const common::Result<Dbus>& library();

// The table of one opened library; for tests of missing functions.
common::Result<Dbus> load(const Library& library);

}  // namespace loomwright_host_native::dbus
