// The row operations and the id lookup run on the audio thread (host values
// are clamped there): none of them may allocate.
#include <gtest/gtest.h>

#include "model/param.hpp"
#include "model/param_ids.hpp"
#include "support/alloc_counter.hpp"

namespace {

using loomwright_model::ParamIds;
using loomwright_model::ParamSpec;

constexpr std::string_view WAVES[] = {"Sine", "Saw", "Square"};

TEST(ParamAudioThread, RowOperationsAndLookupAllocateNothing) {
    const ParamSpec rows[] = {
        ParamSpec::continuous("Cutoff", 20.0f, 18000.0f, 1000.0f).skew(1000.0f).unit("Hz").id(3),
        ParamSpec::continuous("Drive", 0.0f, 10.0f, 0.0f).skew(1.0f).id(1),
        ParamSpec::continuous("Detune", -10.0f, 10.0f, 0.0f).bipolar_skew(1.0f).id(2),
        ParamSpec::stepped("Wave", WAVES, 0.0f).id(0),
    };
    const auto ids = ParamIds::make(rows);
    ASSERT_TRUE(ids.has_value());
    float sink = 0.0f;
    // Counting starts only once the rows and the id table exist, so the work of building them
    // stays out of the totals.
    alloc_counter::Scope scope;
    for (const ParamSpec& row : rows) {
        for (int i = 0; i <= 100; ++i) {
            const float t = static_cast<float>(i) / 100.0f;
            sink += row.clamp(row.denormalize(t)) + row.normalize(t * 100.0f);
        }
        // Each row gets a number with trailing text and then a label. Only Wave knows "square";
        // the continuous rows refuse it, so the refusal path is counted too.
        sink += row.parse(" 440 Hz").value_or(0.0f) + row.parse("square").value_or(0.0f);
    }
    // Ids 0 to 3 exist and 4 to 7 do not, so hits and misses both run.
    for (std::uint32_t id = 0; id < 8; ++id) sink += static_cast<float>(ids->index(id).value_or(0));
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
    // Reading sink keeps the results in use, and the comparison fails if a NaN got into the sum,
    // as NaN never equals itself.
    EXPECT_TRUE(sink == sink);
}

}  // namespace
