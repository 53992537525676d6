// An idle tick of the instrument's whole editor damages nothing and
// allocates nothing, also while the last sound's display frame stays on
// screen.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/pixmap.hpp"
#include "session.hpp"
#include "support/alloc_counter.hpp"

namespace {

TEST(InstrumentOffscreen, AnIdleTickDamagesNothingAndAllocatesNothing) {
    std::string report;
    auto opened = offscreen::Session::open(offscreen::Options{true, 1.5f}, report);
    ASSERT_TRUE(opened) << opened.error();
    offscreen::Session& session = **opened;
    // A note and its release, long enough for every meter to fall silent,
    // and the images at the scale made exact.
    for (const char* line :
         {"tick @0", "render", "note 60 0.8", "audio 300", "tick @300", "render", "note-off 60", "audio 4000",
          "tick @4300", "settle @4316", "tick @9000", "render"}) {
        const auto ran = session.run(line);
        ASSERT_TRUE(ran) << line << ": " << ran.error();
    }
    const auto state = session.cell().write();
    loomwright_core::Pixmap frame = *loomwright_core::Pixmap::create(1680, 855);
    session.view().render(*state, frame.as_mut());
    ASSERT_FALSE(session.view().compositor().has_damage());
    alloc_counter::Scope scope;
    for (int i = 1; i <= 100; ++i) {
        session.view().tick(*state, 9000 + 16.0 * i);
        EXPECT_FALSE(session.view().compositor().has_damage()) << i;
        session.view().render(*state, frame.as_mut());
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

}  // namespace
