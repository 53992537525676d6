#include "common/shared.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Shared, ReadersShareWritersExclude) {
    auto cell = common::Shared<int>::make_named("editor state is busy", 7);
    auto other = cell;
    EXPECT_EQ(cell.holders(), 2);
    EXPECT_TRUE(cell.same_as(other));
    {
        auto r1 = cell.borrow();
        auto r2 = other.borrow();
        ASSERT_TRUE(r1 && r2);
        EXPECT_EQ(**r1, 7);
        auto w = other.borrow_mut();
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error(), "editor state is busy");
    }
    {
        auto w = cell.borrow_mut();
        ASSERT_TRUE(w);
        **w = 9;
        EXPECT_FALSE(other.borrow());
        EXPECT_EQ(other.borrow().error(), "editor state is busy");
        EXPECT_FALSE(other.borrow_mut());
    }
    auto r = other.borrow();
    ASSERT_TRUE(r);
    EXPECT_EQ(**r, 9);
}

TEST(Shared, MovedGuardReleasesOnce) {
    auto cell = common::Shared<std::string>::make("x");
    {
        auto w = cell.borrow_mut();
        ASSERT_TRUE(w);
        auto moved = std::move(*w);
        EXPECT_TRUE(cell.busy());
    }
    EXPECT_FALSE(cell.busy());
    EXPECT_TRUE(cell.borrow_mut());
    common::Shared<int> empty;
    EXPECT_FALSE(empty.borrow());
}

}  // namespace
