// The plug-in state record under fuzzing, loaded the way a host loads it:
// through a stream into an instance's main-thread part that already holds
// another state (every value away from its default, zoom 1.5, a preset name
// and shown pages).
//
// A record that the layout of the format does not hold whole (bad magic,
// version 0 or above 3, too short for its entries, zoom or editor pairs) must
// be refused, and a refused record must leave the instance as it was: the
// same values, zoom and editor settings (the saved record is the same) and no
// rescan asked of the host. Any other record must load: every value finite
// and within its row, each the last finite value the record gives for it
// (clamped) or else the row's default, the zoom snapped to a zoom step, one
// rescan asked; saving and loading the result must change nothing more.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "clap/state.hpp"
#include "host-native/zoom.hpp"
#include "instance.hpp"
#include "instrument/params.hpp"
#include "promise.hpp"

namespace {

namespace state = loomwright_clap::state;
namespace zoom = loomwright_host_native::zoom;
using fuzz::Instance;
using fuzz::require;

constexpr auto& PARAMS = quorlander::PARAMS;
constexpr float BASE_ZOOM = 1.5f;

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | b[at + static_cast<std::size_t>(k)];
    return v;
}

// What the format's layout says of a record: whether it is whole, and for a
// whole one its version and entry count.
struct Shape {
    bool whole = false;
    std::uint32_t version = 0;
    std::size_t entries = 0;
};

Shape shape_of(std::span<const std::uint8_t> b) {
    Shape s;
    if (b.size() < 12 || std::memcmp(b.data(), "LMWR", 4) != 0) return s;
    s.version = u32(b, 4);
    if (s.version < 1 || s.version > 3) return s;
    const std::uint64_t n = u32(b, 8);
    std::uint64_t at = 12 + 8 * n + (s.version >= 2 ? 4 : 0);
    if (at > b.size()) return s;
    if (s.version == 3) {
        if (b.size() - at < 4) return s;
        const std::uint32_t pairs = u32(b, at);
        at += 4;
        for (std::uint64_t k = 0; k < 2ull * pairs; ++k) {
            if (b.size() - at < 2) return s;
            const std::uint64_t len = b[at] | (b[at + 1] << 8);
            at += 2;
            if (b.size() - at < len) return s;
            at += len;
        }
    }
    s.whole = true;
    s.entries = n;
    return s;
}

// The index of the row with this identifier.
std::optional<std::size_t> row_of(std::uint32_t id) {
    static const std::map<std::uint32_t, std::size_t> rows = [] {
        std::map<std::uint32_t, std::size_t> out;
        for (std::size_t i = 0; i < PARAMS.size(); ++i) out.emplace(PARAMS[i].id(), i);
        return out;
    }();
    const auto found = rows.find(id);
    if (found == rows.end()) return std::nullopt;
    return found->second;
}

// The values a whole record must leave in the model.
std::vector<float> expected_values(std::span<const std::uint8_t> b, std::size_t entries) {
    std::vector<float> out;
    for (const auto& row : PARAMS) out.push_back(row.default_value());
    for (std::size_t k = 0; k < entries; ++k) {
        const auto row = row_of(u32(b, 12 + 8 * k));
        const float value = std::bit_cast<float>(u32(b, 16 + 8 * k));
        if (row && std::isfinite(value)) out[*row] = value;
    }
    for (std::size_t i = 0; i < PARAMS.size(); ++i) out[i] = PARAMS[i].clamp(out[i]);
    return out;
}

// A state far from the defaults: every row at its own point of its range.
const std::vector<std::uint8_t>& base_record() {
    static const std::vector<std::uint8_t> record = [] {
        std::vector<float> values;
        for (std::size_t i = 0; i < PARAMS.size(); ++i) {
            const auto& row = PARAMS[i];
            const float share = static_cast<float>((i * 37 + 11) % 100) / 100.0f;
            values.push_back(row.clamp(row.min() + (row.max() - row.min()) * share));
        }
        const std::vector<state::Pair> pairs = {{"page.fx", "3"},
                                                {"page.osc", "1"},
                                                {"preset.name", "Base"},
                                                {"preset.place", "user:"},
                                                {"preset.modified", "1"}};
        return state::encode(PARAMS, values, BASE_ZOOM, pairs);
    }();
    return record;
}

// One instance serves the whole run, at the base state whenever an input
// begins: a refused record must leave it there, and after a loaded one the
// base state is loaded again, which must give the same instance as before.
struct Run {
    Instance instance;
    std::vector<std::uint8_t> base;  // the instance's record at the base state
    bool at_base = false;

    Run() {
        if (!instance.load(base_record())) fuzz::broken("the base state loads");
        base = instance.save();
        at_base = true;
    }

    void back_to_base() {
        if (at_base) return;
        require(instance.load(base_record()).has_value(), "the base state loads");
        require(instance.save() == base, "loading a state gives the same instance whatever came before");
        at_base = true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Run run;
    run.back_to_base();
    Instance& instance = run.instance;
    const std::span<const std::uint8_t> record(data, size);
    const int rescans = instance.rescans();

    const Shape shape = shape_of(record);
    const auto loaded = instance.load(record, 1 + size % 61);
    if (!loaded) {
        require(!shape.whole, "a whole record loads");
        require(loaded.error() == "invalid state (details on stderr)",
                "a refused record gives the host's text");
        require(instance.save() == run.base, "a refused record leaves the instance as it was");
        require(instance.rescans() == rescans, "a refused record asks for no rescan");
        return 0;
    }
    run.at_base = false;
    require(shape.whole, "a record the format does not hold whole is refused");
    require(instance.rescans() == rescans + 1, "a loaded record asks for one rescan");

    const auto values = instance.values();
    const auto expected = expected_values(record, shape.entries);
    for (std::size_t i = 0; i < PARAMS.size(); ++i) {
        require(fuzz::holdable(PARAMS[i], values[i]), "a loaded value is one its row can hold");
        require(fuzz::same_value(values[i], expected[i]), "a loaded value is the record's, or the default");
    }
    float zoom_expected = BASE_ZOOM;
    if (shape.version >= 2) {
        const float z = std::bit_cast<float>(u32(record, 12 + 8 * shape.entries));
        if (std::isfinite(z)) zoom_expected = zoom::nearest_zoom(z);
    }
    require(instance.zoom() == zoom_expected, "the zoom is the record's, snapped to a step");

    const auto saved = instance.save();
    require(instance.load(saved).has_value(), "a saved state loads");
    require(instance.save() == saved, "saving and loading a saved state changes nothing");
    require(instance.values() == values, "saving and loading keeps every value");
    return 0;
}
