#include "host-native/dbus_lib.hpp"

#include <utility>

namespace loomwright_host_native::dbus {

common::Result<Dbus> load(const Library& library) {
    Dbus table;
    QL_DBUS_FUNCTIONS(QL_LOOK_UP)
    return table;
}

namespace {

common::Result<Dbus> load_library() {
    auto opened = Library::open("libdbus-1.so.3");
    if (!opened) return common::pass_on(std::move(opened));
    auto table = load(*opened);
    if (table) opened->keep();
    return table;
}

}  // namespace

const common::Result<Dbus>& library() {
    static const common::Result<Dbus> loaded = load_library();
    return loaded;
}

}  // namespace loomwright_host_native::dbus
