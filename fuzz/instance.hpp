#pragma once
// The shell's main-thread part with the instrument's parameter table and
// factory presets, but without its faceplate and engine: what loading and
// saving a state touches, and nothing that draws or sounds. The user presets
// live in memory, so nothing reaches the user's preset folder. Compiled once
// (instance.cpp) for the state harness and the seed generator.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/error.hpp"

namespace fuzz {

// One instance's main-thread part, as the shell makes it at the host's init,
// under a host with the params extension that counts the rescans it is
// asked for.
class Instance {
public:
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The record a save writes.
    std::vector<std::uint8_t> save();
    // Loads a record through a stream that hands over at most `step` bytes a read.
    common::Status load(std::span<const std::uint8_t> bytes, std::size_t step = 4096);

    std::vector<float> values() const;
    float zoom() const;
    // The rescans the host was asked for so far.
    int rescans() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace fuzz
