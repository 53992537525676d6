#pragma once
// The part of an instance that every thread reads: the table from host
// identifiers to parameter indices, and whether the host is processing.
#include <atomic>
#include <memory>
#include <span>

#include "clap/parts.hpp"
#include "common/error.hpp"
#include "model/param.hpp"
#include "model/param_ids.hpp"

namespace loomwright_clap {

inline constexpr const char* INVALID_PARAMS = "invalid parameter table (details on stderr)";

class Shared final : public SharedPart {
public:
    // Validates the table and builds its ids. On failure one line,
    // "{plugin_id}: {detail}", goes to standard error and the result is
    // "invalid parameter table (details on stderr)".
    static common::Result<std::unique_ptr<Shared>> make(std::span<const loomwright_model::ParamSpec> table,
                                                        const char* plugin_id);

    explicit Shared(loomwright_model::ParamIds ids) noexcept : ids_(std::move(ids)) {}

    // Audio thread, between the host's start and stop of processing.
    void start_processing() override { processing_.store(true, std::memory_order_relaxed); }
    void stop_processing() override { processing_.store(false, std::memory_order_relaxed); }

    const loomwright_model::ParamIds& ids() const noexcept { return ids_; }
    // Read on the main thread to decide whether to ask the host for a flush;
    // only the flag itself travels, so relaxed ordering is enough.
    bool processing() const noexcept { return processing_.load(std::memory_order_relaxed); }

private:
    const loomwright_model::ParamIds ids_;
    std::atomic<bool> processing_{false};
};

}  // namespace loomwright_clap
