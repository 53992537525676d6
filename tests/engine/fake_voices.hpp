#pragma once
// A scripted voice engine for the engine tests: it records the calls it gets
// and renders a plain signal, so that what the engine does around the voices
// (pieces, fade, reset, note mapping, values, frame) can be checked exactly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/curve.hpp"
#include "engine/engine_core.hpp"
#include "engine/envelope.hpp"
#include "engine/patch.hpp"

namespace engine_test {

using namespace quorlander_engine;

struct FakeVoices {
    enum class State : std::uint8_t { Free, Held, Released, Stolen };
    struct Stack {
        State state = State::Free;
        std::uint8_t note = 60;
        Adsr amp_env{};
        Adsr mod_env{};
        std::array<float, 8> lfo1_out{};
    };
    struct Display {
        bool spread = false;
        LaneParams lower{}, upper{}, curve{};
        std::array<float, 8> heights{};
        float morph = 0.0f;
    };

    FakeVoices(const Patch& p, float rate) : patch_in_force(p), rate(rate) {}

    // The views the engine reads.
    const Patch& patch() const { return patch_in_force; }
    std::optional<std::size_t> current() const { return current_slot; }
    const Stack& stack(std::size_t slot) const { return stacks[slot]; }
    float lfo2_out() const { return lfo2; }
    const Display& display(std::size_t osc) const { return displays[osc]; }

    // One letter per call, with its argument where it has one:
    // P set_patch, C clear, N note_on, F note_off, D/U pedal, A release_all,
    // B set_bend, W set_wheel, T set_tempo, L restart_lfo2, R render.
    std::string log;
    std::vector<float> velocities;     // note_on velocities
    std::vector<float> bends;          // set_bend semitones
    std::vector<float> wheels;         // set_wheel values
    std::vector<std::size_t> renders;  // render lengths
    std::vector<Patch> patches;        // set_patch arguments

    void set_patch(const Patch& p) {
        log += 'P';
        patch_in_force = p;
        patches.push_back(p);
    }
    void clear() {
        log += 'C';
        current_slot.reset();
        stacks = {};
        held = 0;
    }
    // Note on plays slot 0 at the key, its amp level the velocity.
    void note_on(std::uint8_t key, float v) {
        log += 'N';
        velocities.push_back(v);
        stacks[0].state = State::Held;
        stacks[0].note = key;
        stacks[0].amp_env.level = v;
        stacks[0].mod_env.level = 0.25f;
        stacks[0].lfo1_out[0] = -0.5f;
        current_slot = 0;
        ++held;
    }
    void note_off(std::uint8_t) {
        log += 'F';
        if (held > 0 && --held == 0) stacks[0].state = State::Released;
    }
    void pedal(bool down) { log += down ? 'D' : 'U'; }
    void release_all() {
        log += 'A';
        held = 0;
        if (stacks[0].state == State::Held) stacks[0].state = State::Released;
    }
    void set_bend(float s) {
        log += 'B';
        bends.push_back(s);
    }
    void set_wheel(float w) {
        log += 'W';
        wheels.push_back(w);
    }
    void set_tempo(float) { log += 'T'; }
    void restart_lfo2() { log += 'L'; }
    std::uint64_t sounding() const {
        std::uint64_t n = 0;
        for (const Stack& s : stacks) n += (s.state == State::Held || s.state == State::Released) ? 1 : 0;
        return n;
    }
    // Adds `level` to every sample while a slot sounds.
    void render(std::span<float> left, std::span<float> right) {
        log += 'R';
        renders.push_back(left.size());
        if (sounding() == 0) return;
        for (float& x : left) x += level;
        for (float& x : right) x += -level;
    }

    Patch patch_in_force;
    float rate;
    std::optional<std::size_t> current_slot;
    std::array<Stack, 20> stacks{};
    float lfo2 = 0.125f;
    std::array<Display, 2> displays{};
    float level = 0.5f;
    int held = 0;
};

static_assert(VoiceEngine<FakeVoices>);

using FakeEngine = BasicEngine<FakeVoices>;
static_assert(loomwright_bridge::Engine<FakeEngine>);

}  // namespace engine_test
