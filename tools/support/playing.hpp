#pragma once
// The instrument's engine playing into telemetry words, as the plug-in's
// processor drives it: every value set, notes in, blocks of 256 samples
// rendered, and after each block the scope, peaks, engine values and
// display frame published. For tools that show the editor with a note
// sounding.
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "bridge/frame.hpp"
#include "bridge/note.hpp"
#include "bridge/telemetry.hpp"
#include "engine/quorlander_engine.hpp"

namespace playing {

namespace bridge = loomwright_bridge;

class Playing {
public:
    static constexpr float RATE = 48000;
    static constexpr std::size_t BLOCK = 256;

    // The engine at `values`, publishing into `tap`.
    Playing(std::span<const float> values, bridge::TelemetryTap& tap)
        : engine_(std::make_unique<quorlander_engine::QuorlanderEngine>(RATE)),
          tap_(tap),
          left_(BLOCK),
          right_(BLOCK) {
        for (std::uint32_t i = 0; i < values.size(); ++i) engine_->set_param(i, values[i]);
        engine_->reset();
    }

    void set_param(std::uint32_t index, float value) { engine_->set_param(index, value); }
    void note_on(std::uint8_t key, float velocity) {
        engine_->note(bridge::NoteEvent{bridge::NoteEvent::NoteOn{0, key, velocity}});
    }
    void note_off(std::uint8_t key) {
        engine_->note(bridge::NoteEvent{bridge::NoteEvent::NoteOff{0, key, 0.0f}});
    }

    // Renders about `ms` milliseconds of sound.
    void render(double ms) {
        const auto blocks = static_cast<std::size_t>(ms / 1000 * RATE / BLOCK) + 1;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::span<float> channels[2] = {left_, right_};
            engine_->process(channels);
            tap_.write_block(*engine_, channels);
        }
    }

private:
    std::unique_ptr<quorlander_engine::QuorlanderEngine> engine_;
    bridge::TelemetryTap& tap_;
    std::vector<float> left_;
    std::vector<float> right_;
};

}  // namespace playing
