#pragma once
// Counts heap allocations and lock waits made by the current thread while a
// guard is alive. Linked only into the binaries made with ql_alloc_test().
//
// A lock wait is any call that takes or waits for a lock: pthread mutex,
// read-write and spin locks (try-locks included), condition and semaphore
// waits, and futex waits made through syscall(), which is how std::atomic
// waits and std::counting_semaphore block.
#include <cstddef>

namespace alloc_counter {

// Number of malloc/calloc/realloc/aligned allocations and operator new calls
// seen on this thread since the last reset().
std::size_t count();
// Number of lock waits seen on this thread since the last reset().
std::size_t lock_count();
void reset();

// Counting is on while at least one Scope lives on this thread.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    std::size_t allocations() const;
    std::size_t locks() const;
};

}  // namespace alloc_counter
