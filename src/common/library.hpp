#pragma once
// Shared libraries opened at run time.
//
// The plug-in links none of the desktop's libraries (X, D-Bus, fontconfig):
// it must load and play on a machine without them. Each user opens its
// library with dlopen and looks up every function it uses into a table of
// function pointers; a library or a function that is missing is an error
// text.
#include <memory>
#include <utility>

#include "common/error.hpp"

namespace common {

// A library opened with dlopen; closed when dropped.
class Library {
public:
    static common::Result<Library> open(const char* name);
    Library(Library&& o) noexcept;
    Library& operator=(Library&&) = delete;
    Library(const Library&) = delete;
    ~Library();

    const char* name() const noexcept { return name_; }
    // The symbol, or an error that names the library and the symbol.
    common::Result<void*> symbol(const char* symbol) const;
    // Keeps the library loaded for the rest of the process.
    void keep() noexcept { handle_ = nullptr; }

private:
    Library(const char* name, void* handle) noexcept : name_(name), handle_(handle) {}
    const char* name_;
    void* handle_;
};

// The table that `look_up` (library, table) -> status fills from the library
// `name`, which then stays loaded for the rest of the process; null when
// the library or one of its functions is missing.
template <class Table, class LookUp>
std::unique_ptr<Table> kept_table(const char* name, LookUp&& look_up) {
    auto library = Library::open(name);
    if (!library) return nullptr;
    auto table = std::make_unique<Table>();
    if (!look_up(*library, *table)) return nullptr;
    library->keep();
    return table;
}

// Fills `table.field` with the function `c_name` of `library`, or returns the
// error from the enclosing function (which answers a common::Result).
#define QL_LOOK_UP(field, c_name)                                        \
    {                                                                    \
        auto address = library.symbol(#c_name);                          \
        if (!address) return common::pass_on(std::move(address));        \
        table.field = reinterpret_cast<decltype(table.field)>(*address); \
    }

// One field of a table: a pointer of the function's own type.
#define QL_TABLE_FIELD(field, symbol) decltype(&::symbol) field = nullptr;

}  // namespace common
