#include "host-native/x11_lib.hpp"

#include <dlfcn.h>

#include <utility>

namespace loomwright_host_native::x11 {

common::Result<Library> Library::open(const char* name) {
    dlerror();
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return common::fail(std::string("could not load ") + name + ": " + (why ? why : "unknown error"));
    }
    return Library(name, handle);
}

Library::Library(Library&& o) noexcept : name_(o.name_), handle_(std::exchange(o.handle_, nullptr)) {}

Library::~Library() {
    if (handle_) dlclose(handle_);
}

common::Result<void*> Library::symbol(const char* symbol) const {
    void* address = handle_ ? dlsym(handle_, symbol) : nullptr;
    if (!address) return common::fail(std::string(name_) + " lacks " + symbol);
    return address;
}

namespace {

#define QL_LOOK_UP(field, c_name)                                            \
    {                                                                        \
        auto address = library.symbol(#c_name);                              \
        if (!address) return std::unexpected(std::move(address.error()));    \
        table.field = reinterpret_cast<decltype(table.field)>(*address);     \
    }

common::Result<Shm> load_shm(const Library& library) {
    Shm table;
    QL_SHM_FUNCTIONS(QL_LOOK_UP)
    auto id = library.symbol("xcb_shm_id");
    if (!id) return std::unexpected(std::move(id.error()));
    table.id = static_cast<xcb_extension_t*>(*id);
    return table;
}

common::Result<Xkb> load_xkb(const Library& common, const Library& x11) {
    Xkb table;
    {
        const Library& library = common;
        QL_XKB_FUNCTIONS(QL_LOOK_UP)
    }
    {
        const Library& library = x11;
        QL_XKB_X11_FUNCTIONS(QL_LOOK_UP)
    }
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
    if (!xcb_library) return std::unexpected(std::move(xcb_library.error()));
    auto xcb = load_xcb(*xcb_library);
    if (!xcb) return std::unexpected(std::move(xcb.error()));
    xcb_library->keep();

    Libraries libs{*xcb, std::nullopt, std::nullopt};
    libs.shm = optional_table<Shm>("libxcb-shm.so.0", load_shm);
    if (auto common = Library::open("libxkbcommon.so.0")) {
        if (auto x11 = Library::open("libxkbcommon-x11.so.0")) {
            if (auto table = load_xkb(*common, *x11)) {
                common->keep();
                x11->keep();
                libs.xkb = *table;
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

#undef QL_LOOK_UP

const common::Result<Libraries>& libraries() {
    static const common::Result<Libraries> loaded = load_all();
    return loaded;
}

}  // namespace loomwright_host_native::x11
