#pragma once
// What the preset browser's sources share among themselves: the names
// quoted in its texts. Not for use outside the browser.
#include <string>
#include <string_view>

namespace loomwright_editor::browser::detail {

// A name between curly quotes.
inline std::string quoted(std::string_view name) {
    std::string out("\u201C");
    out += name;
    out += "\u201D";
    return out;
}

}  // namespace loomwright_editor::browser::detail
