#pragma once
// Small helpers shared by the preset store tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "presets/memory_store.hpp"
#include "presets/store.hpp"

namespace store_helpers {

inline loomwright_presets::PresetPath top(std::string name) {
    return loomwright_presets::PresetPath(std::nullopt, std::move(name));
}
inline loomwright_presets::PresetPath in(std::string folder, std::string name) {
    return loomwright_presets::PresetPath(std::move(folder), std::move(name));
}
// The error text of a status, or "(ok)".
inline std::string error_of(const common::Status& s) { return s ? std::string("(ok)") : s.error(); }

// A store that hands every operation to a memory store, `inner`; tests
// derive from it and override only what they change.
class OverMemory : public loomwright_presets::PresetStore {
public:
    loomwright_presets::MemoryStore inner;

    loomwright_presets::SharedListing listing() const override { return inner.listing(); }
    std::optional<std::string> read(const loomwright_presets::PresetPath& p) const override {
        return inner.read(p);
    }
    common::Status write(const loomwright_presets::PresetPath& p, std::string_view text) override {
        return inner.write(p, text);
    }
    common::Status remove(const loomwright_presets::PresetPath& p) override { return inner.remove(p); }
    common::Status add_folder(std::string_view n) override { return inner.add_folder(n); }
    common::Status rename_folder(std::string_view a, std::string_view b) override {
        return inner.rename_folder(a, b);
    }
    common::Status remove_folder(std::string_view n) override { return inner.remove_folder(n); }
};

// A memory store that logs the batch calls of an import: "w" for a write of
// a batch, "e" for a call that ends the batch only in part, "d" for one
// that finds only the disk at work (Waiting) and "E" for the call that
// makes it durable; mark() adds "|" (a test's slice boundary). Each batch's
// end takes three pieces, then answers Waiting to `waits` calls with a
// bound (the whole end waits for the disk instead).
class BatchLog final : public OverMemory {
public:
    static constexpr std::size_t END_PIECES = 3;
    std::size_t waits = 0;

    const std::string& calls() const noexcept { return log_; }
    void mark() { log_ += '|'; }
    // The log as runs: "w500 e2 E1 ...".
    std::string runs() const {
        std::string out;
        for (std::size_t i = 0; i < log_.size();) {
            std::size_t n = 1;
            while (i + n < log_.size() && log_[i + n] == log_[i]) ++n;
            out += (out.empty() ? "" : " ") + std::string(1, log_[i]) + std::to_string(n);
            i += n;
        }
        return out;
    }

    loomwright_presets::BatchStatus write_in_batch(const loomwright_presets::PresetPath& p,
                                                   std::string_view text) override {
        log_ += 'w';
        left_ = END_PIECES;
        waits_left_ = waits;
        return inner.write_in_batch(p, text);
    }
    loomwright_presets::BatchEnd end_batch(std::size_t pieces) override {
        left_ -= std::min(left_, pieces);
        if (left_ == 0 && waits_left_ > 0 && pieces != SIZE_MAX) {
            --waits_left_;
            log_ += 'd';
            return loomwright_presets::BatchEnd::waiting();
        }
        log_ += left_ == 0 ? 'E' : 'e';
        if (left_ > 0) return loomwright_presets::BatchEnd::working();
        waits_left_ = 0;
        return loomwright_presets::BatchEnd::durable();
    }

private:
    std::string log_;
    std::size_t left_ = 0;
    std::size_t waits_left_ = 0;
};

}  // namespace store_helpers
