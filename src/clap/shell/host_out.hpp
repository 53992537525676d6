#pragma once
// The link's host events written into the host's output event list: each
// parameter index becomes its table id, every event is at time 0, and an
// event the host refuses is lost.
#include <cstdint>
#include <span>

#include "bridge/link.hpp"
#include "clap/events.hpp"
#include "model/param.hpp"

namespace loomwright_clap {

class HostOut final : public loomwright_bridge::HostEvents {
public:
    HostOut(std::span<const loomwright_model::ParamSpec> table, OutputEvents out) noexcept
        : table_(table), out_(out) {}

    void param_value(std::uint32_t index, float value) noexcept override;
    void gesture_begin(std::uint32_t index) noexcept override;
    void gesture_end(std::uint32_t index) noexcept override;

private:
    void gesture(std::uint16_t type, std::uint32_t index) noexcept;

    std::span<const loomwright_model::ParamSpec> table_;
    OutputEvents out_;
};

}  // namespace loomwright_clap
