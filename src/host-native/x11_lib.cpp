/*
 * Fills tables of function pointers from the X libraries, opened by name at run time. load_all
 * runs once, through libraries(): a failure in libxcb is returned as the error, while one in
 * another library leaves its table empty and its error is dropped. A library is kept only after
 * its table has loaded, since the pointers are good only while it stays loaded.
 */
#include "host-native/x11_lib.hpp"

#include <utility>

namespace loomwright_host_native::x11 {

namespace {

common::Result<Shm> load_shm(const Library& library) {
    Shm table;
    QL_SHM_FUNCTIONS(QL_LOOK_UP)
    auto id = library.symbol("xcb_shm_id");
    if (!id) return common::pass_on(std::move(id));
    table.id = static_cast<xcb_extension_t*>(*id);
    return table;
}

common::Result<Xkb> load_xkb(const Library& common, const Library& x11) {
    Xkb table;
    {
        // The lookups work on locals named library and table, so each block binds that name to the
        // library its functions come from, and both fill one table.
        const Library& library = common;
        QL_XKB_FUNCTIONS(QL_LOOK_UP)
    }
    {
        const Library& library = x11;
        QL_XKB_X11_FUNCTIONS(QL_LOOK_UP)
    }
    return table;
}

common::Result<Compose> load_compose(const Library& library) {
    Compose table;
    QL_COMPOSE_FUNCTIONS(QL_LOOK_UP)
    return table;
}

common::Result<XcbXkb> load_xcb_xkb(const Library& library) {
    XcbXkb table;
    auto address = library.symbol("xcb_xkb_select_events_aux");
    if (!address) return common::pass_on(std::move(address));
    table.select_events_aux = reinterpret_cast<decltype(table.select_events_aux)>(*address);
    return table;
}

// A library that stays loaded, with its table; none (and no error) for an
// optional library that is missing.
template <class Table, class Load>
std::optional<Table> optional_table(const char* name, Load load) {
    auto library = Library::open(name);
    if (!library) return std::nullopt;
    auto table = load(*library);
    if (!table) return std::nullopt;
    library->keep();
    return std::move(*table);
}

common::Result<Libraries> load_all() {
    auto xcb_library = Library::open("libxcb.so.1");
    if (!xcb_library) return common::pass_on(std::move(xcb_library));
    auto xcb = load_xcb(*xcb_library);
    if (!xcb) return common::pass_on(std::move(xcb));
    xcb_library->keep();

    Libraries libs{*xcb, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    libs.shm = optional_table<Shm>("libxcb-shm.so.0", load_shm);
    if (auto common = Library::open("libxkbcommon.so.0")) {
        if (auto x11 = Library::open("libxkbcommon-x11.so.0")) {
            if (auto table = load_xkb(*common, *x11)) {
                // Compose functions live in libxkbcommon itself; lacking them costs only dead keys
                // and sequences, not the keyboard map.
                if (auto compose = load_compose(*common)) libs.compose = *compose;
                common->keep();
                x11->keep();
                libs.xkb = *table;
                libs.xcb_xkb = optional_table<XcbXkb>("libxcb-xkb.so.1", load_xcb_xkb);
            }
        }
    }
    return libs;
}

}  // namespace

common::Result<Xcb> load_xcb(const Library& library) {
    Xcb table;
    QL_XCB_FUNCTIONS(QL_LOOK_UP)
    return table;
}

const common::Result<Libraries>& libraries() {
    // Initialised once even if threads race here; a failure is stored too, so later calls return
    // the same error without another try.
    static const common::Result<Libraries> loaded = load_all();
    return loaded;
}

}  // namespace loomwright_host_native::x11
