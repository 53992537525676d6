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
    Pixels pixels;  // none while its decoding runs
    std::uint64_t used = 0;
};

std::size_t bytes_of(const Pixmap& p) { return p.words().size() * sizeof(std::uint32_t); }

Key key_of(std::span<const std::uint8_t> bytes) {
    return Key{bytes.size(),
               std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))};
}

class Cache {
public:
    common::Result<Pixels> get(std::span<const std::uint8_t> bytes) {
        const Key key = key_of(bytes);
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto it = entries_.find(key);
            if (it == entries_.end()) break;
            if (it->second.pixels) {
                it->second.used = ++clock_;
                return it->second.pixels;
            }
            decoded_.wait(lock);  // another thread is decoding it
        }
        entries_.emplace(key, Entry{});
        lock.unlock();

        common::Result<Pixmap> made = common::fail("");
        try {
            made = decode_png(bytes);
        } catch (...) {
            forget(key);
            throw;
        }
        decodes_.fetch_add(1, std::memory_order_relaxed);
        if (!made) {
            forget(key);
            return std::unexpected(std::move(made.error()));
        }
        Pixels pixels = std::make_shared<const Pixmap>(std::move(*made));
        lock.lock();
        Entry& entry = entries_.at(key);
        entry.pixels = pixels;
        entry.used = ++clock_;
        held_ += bytes_of(*pixels);
        trim();
        lock.unlock();
        decoded_.notify_all();
        return pixels;
    }

    Pixels find(std::span<const std::uint8_t> bytes) {
        const Key key = key_of(bytes);
        const std::lock_guard lock(mutex_);
        const auto it = entries_.find(key);
        if (it == entries_.end() || !it->second.pixels) return nullptr;
        it->second.used = ++clock_;
        return it->second.pixels;
    }

    std::uint64_t decodes() const noexcept { return decodes_.load(std::memory_order_relaxed); }

    std::size_t held() {
        const std::lock_guard lock(mutex_);
        return held_;
    }

private:
    void forget(const Key& key) {
        {
            const std::lock_guard lock(mutex_);
            entries_.erase(key);
        }
        decoded_.notify_all();
    }

    // Drops the least recently used files that nobody else holds while the
    // cache is over its budget. Nobody can take a new reference to an entry
    // without the lock, so one held only here stays so until it goes.
    void trim() {
        while (held_ > BUDGET) {
            auto oldest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (!it->second.pixels || it->second.pixels.use_count() != 1) continue;
                if (oldest == entries_.end() || it->second.used < oldest->second.used) oldest = it;
            }
            if (oldest == entries_.end()) return;
            held_ -= bytes_of(*oldest->second.pixels);
            entries_.erase(oldest);
        }
    }

    std::mutex mutex_;
    std::condition_variable decoded_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::size_t held_ = 0;
    std::uint64_t clock_ = 0;
    std::atomic<std::uint64_t> decodes_{0};
};

Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

common::Result<Pixels> png(std::span<const std::uint8_t> bytes) { return cache().get(bytes); }

Pixels find(std::span<const std::uint8_t> bytes) { return cache().find(bytes); }

std::uint64_t decodes() noexcept { return cache().decodes(); }

std::size_t held_bytes() { return cache().held(); }

}  // namespace loomwright_core::decoded
