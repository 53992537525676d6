#pragma once
// A lock-free single-producer single-consumer ring of fixed capacity.
//
// `channel(capacity)` makes the two ends over one shared store. The ring
// holds exactly `capacity` entries: a push onto a full ring fails and leaves
// the ring as it was. Each end keeps its own position and a cached copy of
// the other's, so a push or pop touches the shared counters only when the
// cache says the ring looks full (or empty). Neither end allocates, locks or
// waits after creation. Each end belongs to one thread at a time; handing an
// end to another thread needs the usual synchronisation of that hand-over.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace loomwright_bridge::spsc {

template <class T>
class Producer;
template <class T>
class Consumer;

namespace detail {

template <class T>
struct Store {
    explicit Store(std::size_t cap) : capacity(cap), slots(std::make_unique<T[]>(cap)) {}
    const std::size_t capacity;
    std::unique_ptr<T[]> slots;
    // Positions count every push and pop since creation; 64 bits never wrap in practice.
    alignas(64) std::atomic<std::uint64_t> head{0};  // next entry to pop, written by the consumer
    alignas(64) std::atomic<std::uint64_t> tail{0};  // next entry to push, written by the producer
};

}  // namespace detail

template <class T>
class Producer {
public:
    // One end, one owner: a copy would keep a second position of its own.
    Producer(Producer&&) noexcept = default;
    Producer& operator=(Producer&&) noexcept = default;
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    // Queues a copy of `value`; false when the ring is full.
    bool push(const T& value) noexcept {
        if (tail_ - head_seen_ == store_->capacity) {
            // Acquire: the consumer's read of the slot we are about to reuse
            // happens before our write to it.
            head_seen_ = store_->head.load(std::memory_order_acquire);
            if (tail_ - head_seen_ == store_->capacity) return false;
        }
        store_->slots[tail_ % store_->capacity] = value;
        ++tail_;
        // Release: the slot's contents are visible to the consumer that sees the new tail.
        store_->tail.store(tail_, std::memory_order_release);
        return true;
    }

    std::size_t capacity() const noexcept { return store_->capacity; }

private:
    template <class U>
    friend std::pair<Producer<U>, Consumer<U>> channel(std::size_t);
    explicit Producer(std::shared_ptr<detail::Store<T>> store) : store_(std::move(store)) {}

    std::shared_ptr<detail::Store<T>> store_;
    std::uint64_t tail_ = 0;
    std::uint64_t head_seen_ = 0;
};

template <class T>
class Consumer {
public:
    // One end, one owner: a copy would keep a second position of its own.
    Consumer(Consumer&&) noexcept = default;
    Consumer& operator=(Consumer&&) noexcept = default;
    Consumer(const Consumer&) = delete;
    Consumer& operator=(const Consumer&) = delete;

    // The oldest queued entry, or none when the ring is empty.
    std::optional<T> pop() noexcept {
        if (head_ == tail_seen_) {
            // Acquire: pairs with the producer's release of the tail.
            tail_seen_ = store_->tail.load(std::memory_order_acquire);
            if (head_ == tail_seen_) return std::nullopt;
        }
        T value = store_->slots[head_ % store_->capacity];
        ++head_;
        // Release: our read of the slot is done before the producer may reuse it.
        store_->head.store(head_, std::memory_order_release);
        return value;
    }

    // Drops everything queued now; returns how many entries that was.
    std::size_t discard() noexcept {
        // Acquire, though no slot is read: whatever the producer wrote before
        // queueing the dropped entries (values they announce) must be visible
        // to the caller, who reads it instead of the entries.
        tail_seen_ = store_->tail.load(std::memory_order_acquire);
        const auto dropped = static_cast<std::size_t>(tail_seen_ - head_);
        head_ = tail_seen_;
        // Release: earlier pops' reads stay ordered before the slots are reused.
        store_->head.store(head_, std::memory_order_release);
        return dropped;
    }

    std::size_t capacity() const noexcept { return store_->capacity; }

private:
    template <class U>
    friend std::pair<Producer<U>, Consumer<U>> channel(std::size_t);
    explicit Consumer(std::shared_ptr<detail::Store<T>> store) : store_(std::move(store)) {}

    std::shared_ptr<detail::Store<T>> store_;
    std::uint64_t head_ = 0;
    std::uint64_t tail_seen_ = 0;
};

// The two ends of a new, empty ring that holds `capacity` entries.
template <class T>
std::pair<Producer<T>, Consumer<T>> channel(std::size_t capacity) {
    static_assert(std::is_trivially_copyable_v<T>, "ring entries are copied as plain values");
    auto store = std::make_shared<detail::Store<T>>(capacity);
    return {Producer<T>(store), Consumer<T>(store)};
}

}  // namespace loomwright_bridge::spsc
