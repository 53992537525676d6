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

// A guard given back early frees the cell at once, and its end then leaves
// the borrows taken meanwhile alone.
TEST(Shared, AGuardGivenBackEarlyFreesTheCellOnce) {
    auto cell = common::Shared<int>::make(1);
    const auto reading = [&] {
        auto writing = cell.write();
        *writing = 2;
        writing.release();
        EXPECT_FALSE(cell.busy()) << "given back at once";
        return cell.read();
    }();  // the given-back guard ends here, the reader taken
    EXPECT_TRUE(cell.busy());
    EXPECT_FALSE(cell.borrow_mut()) << "the reader still keeps writers out";
    EXPECT_EQ(*reading, 2);
}

// Sets its flag when destroyed.
struct Watched {
    explicit Watched(bool* gone) : gone(gone) {}
    ~Watched() { *gone = true; }
    bool* gone;
};

TEST(Shared, AGuardKeepsTheValueAliveAfterTheLastHandle) {
    // The handle is a temporary: the guard is all that holds the cell.
    bool gone = false;
    {
        auto r = *common::Shared<Watched>::make(&gone).borrow();
        EXPECT_FALSE(gone);
        EXPECT_EQ(r->gone, &gone);
    }
    EXPECT_TRUE(gone);
    gone = false;
    {
        auto w = *common::Shared<Watched>::make(&gone).borrow_mut();
        EXPECT_FALSE(gone);
        EXPECT_EQ(w->gone, &gone);
    }
    EXPECT_TRUE(gone);
}

// A weak handle reaches the cell, with its borrows and its busy text, while a
// handle or a guard keeps it, and nothing once the last of them is gone.
TEST(Shared, AWeakHandleReachesTheCellOnlyWhileItIsKept) {
    bool gone = false;
    auto cell = common::Shared<Watched>::make_named("the window is busy", &gone);
    const auto weak = cell.weak();
    EXPECT_EQ(cell.holders(), 1) << "a weak handle does not keep the cell";
    {
        const auto locked = weak.lock();
        ASSERT_TRUE(locked);
        EXPECT_TRUE(locked.same_as(cell));
        const auto writing = cell.write();
        const auto refused = locked.borrow();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "the window is busy");
    }
    {
        const auto writing = cell.write();
        cell = {};
        EXPECT_FALSE(gone);
        const auto locked = weak.lock();
        ASSERT_TRUE(locked) << "the guard keeps the cell";
        EXPECT_TRUE(locked.busy());
    }
    EXPECT_TRUE(gone);
    const auto after = weak.lock();
    EXPECT_FALSE(after);
    ASSERT_FALSE(after.borrow_mut());
    EXPECT_EQ(after.borrow_mut().error(), "value is gone");
    EXPECT_FALSE(common::Shared<int>::Weak().lock()) << "a weak handle made empty reaches nothing";
}

}  // namespace

// read and write take the same borrows, and throw Broken with the cell's
// text where borrow and borrow_mut would fail.
TEST(Shared, ReadAndWriteThrowBrokenWhereABorrowFails) {
    auto cell = common::Shared<int>::make_named("the picture is busy", 3);
    const auto broken_with = [](const auto& call, const std::string& text) {
        try {
            call();
        } catch (const common::Broken& e) {
            return std::string(e.what()) == text;
        }
        return false;
    };
    {
        const auto r = cell.read();
        EXPECT_EQ(*r, 3);
        EXPECT_EQ(*cell.read(), 3);  // readers share
        EXPECT_TRUE(broken_with([&] { (void)cell.write(); }, "the picture is busy"));
    }
    {
        const auto w = cell.write();
        *w = 4;
        EXPECT_TRUE(broken_with([&] { (void)cell.read(); }, "the picture is busy"));
        EXPECT_TRUE(broken_with([&] { (void)cell.write(); }, "the picture is busy"));
    }
    EXPECT_EQ(*cell.read(), 4);
    EXPECT_TRUE(broken_with([] { (void)common::Shared<int>().read(); }, "value is gone"));
}
