#include "toolkit/random.hpp"

#include "common/error.hpp"

namespace loomwright {

namespace {
constexpr std::string_view ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
}

std::string Seed::text() const {
    std::string out(5, '0');
    for (int k = 4; k >= 0; --k) out[4 - k] = ALPHABET[(value >> (5 * k)) & 31u];
    return out;
}

float Rng::unit() noexcept {
    // 24 bits convert to float exactly; the scale is a power of two.
    return static_cast<float>(step() >> 40) * 0x1p-24f;
}

std::uint8_t Rng::pick(std::span<const Weighted> choices) {
    if (choices.empty()) throw common::Broken("weighted choice from an empty list");
    float total = 0.0f;
    for (const Weighted& c : choices) total += c.weight;
    float t = unit() * total;
    for (const Weighted& c : choices) {
        if (t < c.weight) return c.item;
        t -= c.weight;
    }
    // Rounding left t past the end, or nothing had a positive weight.
    for (auto it = choices.rbegin(); it != choices.rend(); ++it)
        if (it->weight > 0.0f) return it->item;
    return choices.back().item;
}

namespace names {

std::string name(Rng& rng) {
    const auto adjective = adjectives()[rng.step() % adjectives().size()];
    const auto noun = nouns()[rng.step() % nouns().size()];
    std::string out;
    out.reserve(adjective.size() + 1 + noun.size());
    out.append(adjective).append(" ").append(noun);
    return out;
}

}  // namespace names

}  // namespace loomwright
