// An idle editor tick allocates nothing: with the faceplate at rest, with a
// tooltip shown, with a panel open and with a flash bubble shown; nor does a
// render with nothing to draw.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "presets/dir_listing.hpp"
#include "presets/dir_store.hpp"
#include "support/alloc_counter.hpp"
#include "support/temp_dir.hpp"
#include "view_fixture.hpp"

namespace {

using namespace view_test;

// Ticks from `from` every 16 ms, rendering after each, with counting on.
std::size_t idle_allocations(ViewRig& rig, double from, int ticks = 100) {
    core::Pixmap frame = *core::Pixmap::create(1120, 570);
    return rig.with_state([&](EditorState& s) {
        rig.view().render(s, frame.as_mut());
        alloc_counter::Scope scope;
        for (int i = 1; i <= ticks; ++i) {
            rig.view().tick(s, from + 16.0 * i);
            rig.view().render(s, frame.as_mut());
        }
        EXPECT_TRUE(rig.damage().empty());
        return scope.allocations();
    });
}

TEST(ViewAlloc, IdleTicksAllocateNothing) {
    ViewRig rig;
    // The scope and the meters have had their first sound (their buffers
    // have their sizes) and the meters have fallen silent since.
    rig.run({"sine 0.5", "tick @0", "render", "tick @5000", "render"});
    EXPECT_EQ(idle_allocations(rig, 5000), 0u);

    rig.run({"move cutoff @7000", "tick @7500", "render"});
    ASSERT_TRUE(rig.view().tip());
    EXPECT_EQ(idle_allocations(rig, 7500), 0u) << "with a tooltip shown";

    rig.run({"click card @10000", "move card @10010", "tick @10020", "render"});
    ASSERT_EQ(rig.view().panels().size(), 1u);
    EXPECT_EQ(idle_allocations(rig, 10020), 0u) << "with a panel open";

    // A flash the preset field cuts, with its bubble, for less than its 1.5 s.
    rig.run({"key Escape @11000",
             "flash Couldn't import: \u201CHuge.presetbank\u201D: the file is larger than 64 MiB",
             "tick @11016", "render"});
    ASSERT_TRUE(rig.view().flash_bubble() && rig.view().flash_bubble()->bubble);
    EXPECT_EQ(idle_allocations(rig, 11016, 50), 0u) << "with a flash bubble shown";
}

// The ticks that look for changes of a user folder on disk (by inotify, or
// by the folders' stamps) allocate nothing while nothing changes.
TEST(ViewAlloc, IdleTicksOverAUserFolderOnDiskAllocateNothing) {
    for (const bool watch : {true, false}) {
        test_support::TempDir dir("ql-alloc-listing");
        const std::filesystem::path root = dir.path / "presets";
        std::filesystem::create_directories(root / "Keys");
        std::ofstream(root / "Keys" / "EP.preset") << "x";
        loomwright_presets::DirListing::Options options;
        options.watch = watch;
        // Every reading comes long after the folders' last change, so none
        // is taken again for coming too soon after it.
        options.now = [] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch())
                .count();
        };
        const auto kept = std::make_shared<loomwright_presets::DirListing>(root, options);
        ViewRig rig;
        rig.with_state([&](EditorState& s) {
            s.set_presets(std::make_unique<loomwright_presets::DirStore>(root, kept), {});
        });
        rig.run({"tick @0", "render", "tick @100", "render"});
        EXPECT_EQ(idle_allocations(rig, 100), 0u) << (watch ? "watched" : "by stamps");
    }
}

}  // namespace
