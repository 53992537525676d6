#pragma once
// State records byte by byte, for tests that write or read them.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace shell_test {

inline std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline float f32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline void put(std::vector<std::uint8_t>& b, std::uint32_t v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    b.insert(b.end(), p, p + 4);
}
inline void put(std::vector<std::uint8_t>& b, float v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    b.insert(b.end(), p, p + 4);
}

// A record header and entries of the given version.
inline std::vector<std::uint8_t> record(std::uint32_t version,
                                        std::vector<std::pair<std::uint32_t, float>> entries) {
    std::vector<std::uint8_t> b = {'L', 'M', 'W', 'R'};
    put(b, version);
    put(b, static_cast<std::uint32_t>(entries.size()));
    for (auto [id, value] : entries) {
        put(b, id);
        put(b, value);
    }
    return b;
}

}  // namespace shell_test
