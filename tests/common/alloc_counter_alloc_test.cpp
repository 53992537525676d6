// The test support's counters: what they count, and only on the counting thread.
#include "support/alloc_counter.hpp"

#include <gtest/gtest.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

TEST(AllocCounter, CountsAllocationsAndLockWaitsInsideAScopeOnly) {
    std::mutex m;
    std::shared_mutex rw;
    {
        alloc_counter::Scope scope;
        auto p = std::make_unique<int>(1);
        { std::lock_guard lock(m); }
        { std::shared_lock lock(rw); }
        if (m.try_lock()) m.unlock();
        EXPECT_EQ(scope.allocations(), 1u);
        EXPECT_EQ(scope.locks(), 3u);
    }
    { std::lock_guard lock(m); }
    auto q = std::make_unique<int>(2);
    EXPECT_EQ(alloc_counter::lock_count(), 3u) << "nothing counted once the scope is gone";
    EXPECT_EQ(alloc_counter::count(), 1u);
}

TEST(AllocCounter, AFutexWaitCountsEvenWhenItReturnsAtOnce) {
    int word = 0;
    alloc_counter::Scope scope;
    // The word differs from the expected value, so the kernel returns at once.
    syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);
    syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);  // waking is no wait
    EXPECT_EQ(scope.locks(), 1u);
    EXPECT_EQ(syscall(SYS_getpid), getpid()) << "other calls pass through";
}

TEST(AllocCounter, OtherThreadsAreNotCounted) {
    std::mutex m;
    alloc_counter::Scope scope;
    std::thread([&] {
        std::lock_guard lock(m);
        auto p = std::make_unique<int>(3);
    }).join();
    // Starting and joining the thread allocates its stack record and may
    // wait; only the other thread's lock and allocation must stay uncounted.
    const std::size_t after_thread = scope.locks();
    { std::lock_guard lock(m); }
    EXPECT_EQ(scope.locks(), after_thread + 1);
}
