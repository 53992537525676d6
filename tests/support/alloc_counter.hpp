#pragma once
// Counts heap allocations made by the current thread while a guard is alive.
// Linked only into the binaries made with ql_alloc_test().
#include <cstddef>

namespace alloc_counter {

// Number of malloc/calloc/realloc/aligned allocations and operator new calls
// seen on this thread since the last reset().
std::size_t count();
void reset();

// Counting is on while at least one Scope lives on this thread.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    std::size_t allocations() const;
};

}  // namespace alloc_counter
