/*
 * Keeps one process-wide cache behind the free functions at the end, with two maps under one
 * mutex: files keyed by contents, and images made from them. Both hold weak pointers, so an entry
 * can outlive its pixels and each look-up has to lock the pointer to learn whether they still
 * exist. A file's entry is also the claim of the thread decoding it: others wait on the condition
 * variable until that thread stores pixels or removes the entry.
 */
#include "core/decoded.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace loomwright_core::decoded {

namespace {

// A file by its contents: its length and a 64-bit hash of its bytes.
struct Key {
    std::size_t size = 0;
    std::size_t hash = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept { return k.hash ^ (k.size * 0x9E3779B97F4A7C15ull); }
};

struct Entry {
    // Empty while the first decoding runs, so it locks to null just as it does after the last
    // holder has gone.
    std::weak_ptr<const Pixmap> pixels;
    bool decoding = false;  // a thread decodes it now
    // Kept here so that the sum of held bytes needs no access to the pixels: 5000 words count as
    // 20000.
    std::size_t bytes = 0;
};

struct MadeHash {
    std::size_t operator()(const MadeKey& k) const noexcept {
        std::size_t h = k.file_hash ^ (k.file_size * 0x9E3779B97F4A7C15ull);
        // Multiplying after each xor makes the order count, so a 3 by 5 image and a 5 by 3 one mix
        // differently.
        for (const std::int64_t v :
             {std::int64_t{k.image.width}, std::int64_t{k.image.height}, std::int64_t{k.area.x},
              std::int64_t{k.area.y}, std::int64_t{k.area.w}, std::int64_t{k.area.h}})
            h = (h ^ static_cast<std::size_t>(v)) * 0x100000001B3ull;
        return h;
    }
};

std::size_t bytes_of(const Pixmap& p) { return p.words().size() * sizeof(std::uint32_t); }

// Reads the whole file, so callers do this before they take the lock.
Key key_of(std::span<const std::uint8_t> bytes) {
    return Key{bytes.size(), std::hash<std::string_view>{}(std::string_view(
                                 reinterpret_cast<const char*>(bytes.data()), bytes.size()))};
}

class Cache {
public:
    common::Result<Pixels> get(std::span<const std::uint8_t> bytes) {
        const Key key = key_of(bytes);
        std::unique_lock lock(mutex_);
        // Looks the key up afresh after each wait: the wake may concern another file, and the map
        // may have changed meanwhile. After a failed decoding the entry is gone, so a waiter
        // leaves the loop and tries itself.
        for (;;) {
            const auto it = entries_.find(key);
            if (it == entries_.end()) break;
            if (Pixels held = it->second.pixels.lock()) return held;
            if (!it->second.decoding) break;  // gone with its last holder: decoded again
            decoded_.wait(lock);              // another thread is decoding it
        }
        // Claimed under the same lock as the look-up, so no second thread can start on this file
        // in between.
        entries_[key] = Entry{{}, true, 0};
        lock.unlock();

        common::Result<Pixmap> made = common::fail("");
        try {
            made = decode_png(bytes);
        } catch (...) {
            // Left in place, the claim would keep waiters asleep for good.
            forget(key);
            throw;
        }
        // Failed decodings count too, but not those that threw.
        decodes_.fetch_add(1, std::memory_order_relaxed);
        if (!made) {
            forget(key);
            return common::pass_on(std::move(made));
        }
        Pixels pixels = std::make_shared<const Pixmap>(std::move(*made));
        lock.lock();
        entries_[key] = Entry{pixels, false, bytes_of(*pixels)};
        // The local pointer still holds the new pixels, so this sweep can't take their entry.
        drop_gone();
        lock.unlock();
        decoded_.notify_all();
        return pixels;
    }

    Pixels find(std::span<const std::uint8_t> bytes) {
        const Key key = key_of(bytes);
        const std::lock_guard lock(mutex_);
        const auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        return it->second.pixels.lock();
    }

    Pixels publish(std::span<const std::uint8_t> bytes, Pixmap pixels) {
        const Key key = key_of(bytes);
        // Counted before the look-up, so pixels that lose to held ones count as well.
        decodes_.fetch_add(1, std::memory_order_relaxed);
        const std::lock_guard lock(mutex_);
        const auto it = entries_.find(key);
        if (it != entries_.end()) {
            if (Pixels held = it->second.pixels.lock()) return held;
            // Another thread decoding it meanwhile finds its own entry in place.
            if (it->second.decoding) return std::make_shared<const Pixmap>(std::move(pixels));
        }
        Pixels shared = std::make_shared<const Pixmap>(std::move(pixels));
        // No wake is needed: an entry being decoded was ruled out above, so nobody waits for this
        // one.
        entries_[key] = Entry{shared, false, bytes_of(*shared)};
        drop_gone();
        return shared;
    }

    Pixels find_made(const MadeKey& key) {
        const std::lock_guard lock(mutex_);
        const auto it = made_.find(key);
        return it == made_.end() ? nullptr : it->second.pixels.lock();
    }

    Pixels keep_made(const MadeKey& key, Pixmap pixels) {
        const std::lock_guard lock(mutex_);
        // Swept before the reference below is taken, so an expired entry under this key starts
        // afresh and a live one wins.
        std::erase_if(made_, [](const auto& e) { return e.second.pixels.expired(); });
        Entry& entry = made_[key];
        if (Pixels held = entry.pixels.lock()) return held;
        auto shared = std::make_shared<const Pixmap>(std::move(pixels));
        entry = Entry{shared, false, bytes_of(*shared)};
        return shared;
    }

    std::uint64_t decodes() const noexcept { return decodes_.load(std::memory_order_relaxed); }

    // Counts decoded files only, not the images made from them.
    std::size_t held() {
        const std::lock_guard lock(mutex_);
        std::size_t sum = 0;
        for (const auto& [key, entry] : entries_)
            if (!entry.pixels.expired()) sum += entry.bytes;
        return sum;
    }

private:
    // Takes the mutex itself, so the caller must not hold it.
    void forget(const Key& key) {
        {
            const std::lock_guard lock(mutex_);
            entries_.erase(key);
        }
        decoded_.notify_all();
    }

    // The entries of files nobody holds any more, under the lock.
    void drop_gone() {
        // A running decoding has no pixels yet and looks expired; without the flag's test, one
        // thread finishing would erase another's claim.
        std::erase_if(entries_,
                      [](const auto& e) { return !e.second.decoding && e.second.pixels.expired(); });
    }

    std::mutex mutex_;
    std::condition_variable decoded_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::unordered_map<MadeKey, Entry, MadeHash> made_;
    std::atomic<std::uint64_t> decodes_{0};
};

Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

common::Result<Pixels> png(std::span<const std::uint8_t> bytes) { return cache().get(bytes); }

Pixels find(std::span<const std::uint8_t> bytes) { return cache().find(bytes); }

Pixels publish(std::span<const std::uint8_t> bytes, Pixmap pixels) {
    return cache().publish(bytes, std::move(pixels));
}

MadeKey made_key(std::span<const std::uint8_t> file, FrameSize image, const PixelRect& area) {
    const Key k = key_of(file);
    return MadeKey{k.size, k.hash, image, area};
}

Pixels find_made(const MadeKey& key) { return cache().find_made(key); }

Pixels keep_made(const MadeKey& key, Pixmap pixels) { return cache().keep_made(key, std::move(pixels)); }

std::uint64_t decodes() noexcept { return cache().decodes(); }

std::size_t held_bytes() { return cache().held(); }

}  // namespace loomwright_core::decoded
