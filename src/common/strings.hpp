#pragma once
// Texts joined into one string.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace common {

// The parts one after another in a new string, its room reserved once. For
// a text that starts with a literal: `"literal" + std::string(...)` inserts
// the literal before the temporary's text, where GCC 12 warns falsely
// (-Wrestrict) inside the standard library.
inline std::string concat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view p : parts) size += p.size();
    std::string out;
    out.reserve(size);
    for (const std::string_view p : parts) out += p;
    return out;
}

}  // namespace common
