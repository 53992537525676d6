/*
 * Replaces the C allocation functions, operator new and delete, the pthread and semaphore waits
 * and syscall() with versions that bump a per-thread tally and then hand over to the C library.
 * The tallies move only while a Scope is alive on the calling thread, so work done by other
 * threads doesn't show up. A test opens a Scope, runs the code under test on that same thread and
 * reads the Scope's numbers.
 */
#include "support/alloc_counter.hpp"

#include <dlfcn.h>
#include <linux/futex.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <time.h>

#include <cstdarg>
#include <cstdlib>
#include <new>

extern "C" {
// These direct entry points let the allocation replacements reach the heap without dlsym, which
// may itself allocate and so re-enter malloc.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
// Number of live Scopes on this thread: with two nested, ending the inner one leaves 1 and
// counting goes on.
thread_local int depth = 0;
thread_local std::size_t seen = 0;
thread_local std::size_t waits = 0;
inline void note() {
    if (depth > 0) ++seen;
}
inline void note_lock() {
    if (depth > 0) ++waits;
}

// The C library's own definition of a function this file replaces.
template <class F>
F next(F& cache, const char* name) {
    // RTLD_NEXT skips this definition and finds the following one; calling the function by its
    // plain name would recurse forever.
    if (!cache) cache = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return cache;
}
}  // namespace

namespace alloc_counter {
std::size_t count() { return seen; }
std::size_t lock_count() { return waits; }
void reset() {
    seen = 0;
    waits = 0;
}
// Scopes share one pair of tallies, so opening a nested Scope also restarts what the outer one
// reports.
Scope::Scope() {
    reset();
    ++depth;
}
Scope::~Scope() { --depth; }
std::size_t Scope::allocations() const { return seen; }
std::size_t Scope::locks() const { return waits; }
}  // namespace alloc_counter

extern "C" {
void* malloc(std::size_t n) {
    note();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t m) {
    note();
    return __libc_calloc(n, m);
}
void* realloc(void* p, std::size_t n) {
    note();
    return __libc_realloc(p, n);
}
// One release function serves every allocator here, because all of them draw on the C library's
// heap. Releases are not counted.
void free(void* p) { __libc_free(p); }
void* aligned_alloc(std::size_t a, std::size_t n) {
    note();
    return __libc_memalign(a, n);
}
void* memalign(std::size_t a, std::size_t n) {
    note();
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, std::size_t a, std::size_t n) {
    note();
    void* p = __libc_memalign(a, n);
    // The error is returned rather than thrown, and the caller's pointer stays untouched.
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

// operator new goes through malloc above, but count it directly in case the
// library's own operator new is bound to the C library's malloc.
void* operator new(std::size_t n) {
    note();
    // Calling malloc here would count one new twice. A request for 0 bytes becomes 1, so a null
    // result can only mean failure.
    void* p = __libc_malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
// Counted once, by the operator new it forwards to.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    note();
    return __libc_malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    note();
    return __libc_malloc(n ? n : 1);
}
void* operator new(std::size_t n, std::align_val_t a) {
    note();
    void* p = __libc_memalign(static_cast<std::size_t>(a), n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }

// Lock waits. Each replacement counts, then calls the C library's definition.
#define QL_COUNT_LOCK(ret, name, params, args) \
    extern "C" ret name params {               \
        note_lock();                           \
        static ret(*real) params = nullptr;    \
        return next(real, #name) args;         \
    }

// The tally rises before the real call, so a trylock that finds the mutex busy still counts as
// one. Each expansion keeps its own cached pointer.
QL_COUNT_LOCK(int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
QL_COUNT_LOCK(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
QL_COUNT_LOCK(int, pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t))
QL_COUNT_LOCK(int, pthread_mutex_clocklock, (pthread_mutex_t * m, clockid_t c, const timespec* t), (m, c, t))
QL_COUNT_LOCK(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
QL_COUNT_LOCK(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
QL_COUNT_LOCK(int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
QL_COUNT_LOCK(int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
QL_COUNT_LOCK(int, pthread_spin_lock, (pthread_spinlock_t * l), (l))
QL_COUNT_LOCK(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
QL_COUNT_LOCK(int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t),
              (c, m, t))
QL_COUNT_LOCK(int, sem_wait, (sem_t * s), (s))
QL_COUNT_LOCK(int, sem_timedwait, (sem_t * s, const timespec* t), (s, t))
#undef QL_COUNT_LOCK

// syscall() with a futex wait is a lock wait; every other call passes through.
extern "C" long syscall(long number, ...) {
    va_list ap;
    va_start(ap, number);
    // Six is the most arguments a Linux system call takes; a call with fewer passes on leftover
    // values that the kernel ignores.
    long a[6];
    for (long& x : a) x = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_futex) {
        // The mask strips flag bits: FUTEX_WAIT (0) with FUTEX_PRIVATE_FLAG (128) arrives as 128
        // and becomes 0 again. Wake operations match none of the cases and go uncounted.
        const long op = a[1] & FUTEX_CMD_MASK;
        if (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET || op == FUTEX_LOCK_PI || op == FUTEX_WAIT_REQUEUE_PI)
            note_lock();
    }
    static long (*real)(long, ...) = nullptr;
    return next(real, "syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
