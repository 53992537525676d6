#pragma once
// What the preset browser's sources share among themselves: borrowing the
// single-threaded cells for one call, and the names quoted in its texts.
// Not for use outside the browser.
#include <string>
#include <string_view>
#include <utility>

#include "common/error.hpp"
#include "common/shared.hpp"

namespace loomwright_editor::browser::detail {

// A cell borrowed for one store call or one field update. The browser and
// its panels never nest these borrows, so one that conflicts is broken wiring.
template <class T>
auto reading(const common::Shared<T>& cell) {
    auto guard = cell.borrow();
    if (!guard) throw common::Broken(guard.error());
    return std::move(*guard);
}

template <class T>
auto writing(const common::Shared<T>& cell) {
    auto guard = cell.borrow_mut();
    if (!guard) throw common::Broken(guard.error());
    return std::move(*guard);
}

// A name between curly quotes.
inline std::string quoted(std::string_view name) {
    std::string out("\u201C");
    out += name;
    out += "\u201D";
    return out;
}

}  // namespace loomwright_editor::browser::detail
