#include <gtest/gtest.h>

#include "engine/curve.hpp"
#include "engine/patch.hpp"
#include "support/alloc_counter.hpp"

namespace {

using namespace quorlander_engine;

// What the audio thread does with a patch: store values and compute and play
// lane curves. None of it may allocate.
TEST(PatchAlloc, SetComputeAndEvalAllocateNothing) {
    Patch patch = params::init_patch();
    LaneParams lp;
    float sink = 0.0f;
    alloc_counter::Scope scope;
    for (std::uint32_t i = 0; i < PARAM_COUNT; ++i) {
        patch.set(params::ALL[i], 0.3f);
        sink += patch.get(params::ALL[i]);
    }
    for (const OscPatch& osc : patch.osc) {
        lp.compute(osc.curve(CurveSlot::A), osc.curve(CurveSlot::B), osc.points, 1u << 24, osc.morph);
        for (std::uint32_t i = 0; i < 256; ++i) sink += lp.eval(i << 24);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
    EXPECT_TRUE(sink == sink);
}

}  // namespace
