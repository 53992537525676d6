#pragma once
// The voice engine: twenty voice slots, note allocation with stealing, the
// "Poly" and "Solo" play modes, the sustain pedal and the list of held keys.
//
// A voice (a Stack) sounds one note with one to eight unison lanes; each lane
// carries one curve oscillator for each of the patch's two oscillators. At
// most sixteen voices are held or releasing; a voice stolen to make room fades
// out over 5 ms in its own slot beside them. Everything here runs on the audio
// thread and is fixed size: nothing allocates after construction.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/curve.hpp"
#include "engine/envelope.hpp"
#include "engine/osc.hpp"
#include "engine/patch.hpp"
#include "engine/walk.hpp"

namespace quorlander_engine {

namespace synth {

inline constexpr std::size_t STACKS = 20;            // voice slots
inline constexpr std::uint64_t MAX_SOUNDING = 16;    // held or releasing voices after a start
inline constexpr std::size_t MAX_LANES = 8;          // unison lanes per voice
inline constexpr std::size_t OSCS = OSC_COUNT;       // oscillators per lane
inline constexpr std::size_t BLOCK = 64;             // samples per control step
inline constexpr std::size_t HELD_KEYS = 16;         // keys remembered by the held-key list
inline constexpr float STEAL_FADE_SECONDS = 0.005f;  // linear fade of a stolen voice
inline constexpr float VOICE_GAIN = 0.25f;           // mix gain per voice
inline constexpr std::uint64_t PHASE_RNG_SEED = 0x5DEECE66D1CE4E5Bull;
// Phase increment of middle C (261.63 Hz) at 48 kHz; the idle display is computed with it.
inline constexpr std::uint32_t IDLE_DISPLAY_INC = 23409860;

// Generators of LFO 1 for lane i of slot s are s * LFO1_SLOT_STEP + LFO1_LANE_SEEDS[i].
inline constexpr std::uint64_t LFO1_SLOT_STEP = 0x3195F2D30ull;
inline constexpr std::array<std::uint64_t, MAX_LANES> LFO1_LANE_SEEDS{
    0x53A0B9613CAC61BBull, 0x53A0B9619FD84761ull, 0x53A0B96203042D07ull, 0x53A0B962663012ADull,
    0x53A0B962C95BF853ull, 0x53A0B9632C87DDF9ull, 0x53A0B9638FB3C39Full, 0x53A0B963F2DFA945ull};

// Lane count from the patch's "Width": 0 counts as 1, above 8 as 8.
constexpr std::uint64_t lane_count(std::uint64_t lanes) {
    return lanes < 1 ? 1 : (lanes > MAX_LANES ? MAX_LANES : lanes);
}

// Left and right gains of a pan position q (clamped to -1..1, NaN as -1):
// (sqrt(1 - q), sqrt(1 + q)), unity on both sides at the centre.
void pan_gains(float pan, float& left, float& right);

// Phase increment (2^32 a period) of a pitch in cents above A4 (440 Hz) at a
// sample rate: 440 * 2^(cents / 1200) / rate periods per sample, in doubles,
// truncated, at most half a period.
std::uint32_t phase_increment(float cents, float sample_rate);
// phase_increment of each of eight pitches whose bit is set in `lanes`, the
// others not written. In the AVX2 form (common/form.hpp) they are made side by
// side wherever that gives the same increments for certain, the rest one by
// one: the results are the same, bit for bit.
void phase_increments(const std::array<float, MAX_LANES>& cents, float sample_rate, unsigned lanes,
                      std::array<std::uint32_t, MAX_LANES>& out);

// Velocity gain of a note: 1 - amount * (1 - v'), with v' = v or v^2 by the curve.
float velocity_gain(float amount, std::uint8_t curve, float velocity);

}  // namespace synth

enum class StackState : std::uint8_t { Free = 0, Held = 1, Released = 2, Stolen = 3 };

// A lane waiting to be built afresh at `phase` at the next control step; it
// stays silent until then.
struct PendingReset {
    bool reset = false;
    std::uint32_t phase = 0;
};

// A gain ramped linearly across a control step, from `prev` to `cur`.
struct GainRamp {
    float prev = 0.0f;
    float cur = 0.0f;
};

// A (left, right) gain pair ramped across a control step.
struct PanRamp {
    float prev_l = 1.0f, prev_r = 1.0f;
    float cur_l = 1.0f, cur_r = 1.0f;
};

// One voice slot.
struct Stack {
    std::array<std::array<PendingReset, synth::MAX_LANES>, synth::OSCS> pending{};
    Adsr amp_env{};
    Adsr mod_env{};
    std::uint64_t started = 0;                       // start counter at the last start (the voice's age)
    std::uint64_t stolen_at = 0;                     // steal counter at the last steal
    std::uint64_t lanes = 1;                         // 1..8
    std::array<float, synth::MAX_LANES> lane_pos{};  // spread position of each lane, -1..+1
    std::array<std::array<Oscillator, synth::MAX_LANES>, synth::OSCS> osc{};
    std::array<std::array<std::uint32_t, synth::MAX_LANES>, synth::OSCS> inc{};
    // The pitch in cents each lane's increment was made from; lane k's is
    // valid where bit k of inc_known is set.
    std::array<std::array<float, synth::MAX_LANES>, synth::OSCS> inc_cents{};
    std::array<unsigned, synth::OSCS> inc_known{};
    // Whether at the last control step all eight lanes of the oscillator got
    // the same parameters, bit for bit (see LaneParams::compute8).
    std::array<bool, synth::OSCS> lanes_alike{};
    std::array<VoiceWalks, synth::OSCS> walks{};
    std::array<DriftWalks, synth::OSCS> drift{};
    std::array<LaneLfo, synth::MAX_LANES> lfo1{};
    std::array<float, synth::MAX_LANES> lfo1_out{};
    std::array<std::array<float, synth::MAX_LANES>, synth::OSCS> morph{};
    std::array<std::array<PanRamp, synth::MAX_LANES>, synth::OSCS> lane_pan{};
    // The pan position whose gains lane_pan holds as its cur_l and cur_r.
    std::array<std::array<float, synth::MAX_LANES>, synth::OSCS> lane_pan_at{};
    std::array<GainRamp, synth::OSCS> out_gain{};
    float since_on = 0.0f;  // seconds since the note began, held at delay + fade of LFO 1
    float velocity = 1.0f;
    float lane_norm = 1.0f;  // 1 / sqrt(lanes)
    float fade = 1.0f;       // steal fade 1 -> 0; 1 while not stolen
    StackState state = StackState::Free;
    std::uint8_t note = 60;

    Stack() = default;
    // A silent, free slot whose walks and LFO generators derive from the seed and the slot.
    Stack(std::uint64_t seed, std::size_t slot, float control_rate);

    bool sounding() const { return state == StackState::Held || state == StackState::Released; }
    // Walks of oscillator o re-made for a seed and restarted; drift walks reset and restarted.
    void reseed(std::uint64_t seed, std::size_t slot);
};

// What the editor's curve display shows of one oscillator.
struct OscDisplay {
    bool spread = false;  // lower and upper are valid
    LaneParams lower{};   // the curve at the morph position minus and plus "Morph Spread"
    LaneParams upper{};
    LaneParams curve{};              // lane 0 of the current voice without the spread, or the patch's
    std::array<float, 8> heights{};  // Start, the used interior points, End, then zeros
    float morph = 0.0f;              // morph position of `curve`
};

// Work buffers of the rendering: one block long, and the parameters of one
// group of lanes (eight, or up to four) at a control step.
struct RenderScratch {
    std::array<std::array<float, synth::BLOCK>, synth::OSCS> osc_mix{};
    // One lane per row, for each oscillator.
    std::array<std::array<std::array<float, synth::BLOCK>, synth::MAX_LANES>, synth::OSCS> lane_out{};
    std::array<float, synth::BLOCK> discard{};  // output of lanes rendered only to fill a vector
    std::array<LaneParams, synth::MAX_LANES> lane_params{};
};

// The keys physically down, most recent last. When the last key goes up, the
// first entry keeps it (so a solo voice can stay on that pitch).
struct HeldKeys {
    std::array<std::uint8_t, synth::HELD_KEYS> keys{};
    std::uint64_t len = 0;

    // Moves or appends the key to the end, dropping the oldest when full; true
    // when another key was already down.
    bool down(std::uint8_t key);
    // Removes the key if present.
    void up(std::uint8_t key);
    std::span<const std::uint8_t> down_keys() const { return {keys.data(), static_cast<std::size_t>(len)}; }
};

class Synth {
public:
    Synth(const Patch& patch, float sample_rate);

    // Every voice and generator back to the construction state (patch,
    // sample rate and tempo kept).
    void clear();
    // Takes a new patch; a changed "Seed" re-seeds every slot's walks at once.
    void set_patch(const Patch& patch);

    void note_on(std::uint8_t key, float velocity);
    void note_off(std::uint8_t key);
    void pedal(bool down);
    // All notes off: pedal up, held keys forgotten, every held voice released.
    void release_all();
    void set_bend(float semitones) { bend_ = semitones; }
    void set_wheel(float value) { wheel_target_ = value; }
    void set_tempo(float bpm) { tempo_ = bpm; }
    void restart_lfo2() { lfo2_.restart(); }

    // Adds the voices to min(len(left), len(right)) samples of both slices.
    void render(std::span<float> left, std::span<float> right);

    // Renders the lanes of a voice one after another instead of four side by
    // side in vector registers; the output is the same bit for bit. For
    // comparison and measurement.
    void set_lane_parallel(bool on) { lane_parallel_ = on; }

    // Slots Held or Released (stolen slots do not count).
    std::uint64_t sounding() const;

    // Read-only views for the engine, the displays and tests.
    const Stack& stack(std::size_t slot) const { return (*stacks_)[slot]; }
    std::optional<std::size_t> current() const { return current_; }
    std::optional<std::size_t> solo() const { return solo_; }
    const HeldKeys& held() const { return held_; }
    bool sustained(std::uint8_t key) const { return sustained_.test(key & 127u); }
    bool pedal_down() const { return pedal_; }
    const Patch& patch() const { return patch_; }
    float sample_rate() const { return sample_rate_; }
    float tempo() const { return tempo_; }
    float bend() const { return bend_; }
    float lfo2_out() const { return lfo2_out_; }
    const OscDisplay& display(std::size_t osc) const { return display_[osc]; }
    bool shown() const { return shown_; }

private:
    using Stacks = std::array<Stack, synth::STACKS>;

    std::size_t start_stack(std::uint8_t key, float gain);
    void make_room();
    void retrigger(std::size_t slot, float gain);
    void release(Stack& s);
    void restart_lfo1(Stack& s);
    void reset_generators();
    float control_rate() const { return sample_rate_ / static_cast<float>(synth::BLOCK); }
    double next_phase_draw();
    void control_step();
    void step_voice(std::size_t slot, float lfo1_rate, float vibrato);
    void idle_display();
    void render_chunk(float* left, float* right, std::size_t len);

    std::optional<std::size_t> solo_{};
    std::optional<std::size_t> current_{};
    Patch patch_;
    std::array<WalkRates, synth::OSCS> walk_rates_{};
    // Curves A and B of each oscillator as drawn, made ready once per control
    // step; each voice walks its copy.
    std::array<CurvePair, synth::OSCS> drawn_{};
    std::bitset<128> sustained_{};
    std::array<OscDisplay, synth::OSCS> display_{};
    std::array<PanRamp, synth::OSCS> osc_pan_{};
    std::unique_ptr<Stacks> stacks_;
    std::unique_ptr<RenderScratch> scratch_;
    GlobalLfo lfo2_{};
    float lfo2_out_ = 0.0f;
    std::uint64_t block_pos_ = synth::BLOCK;
    std::uint64_t start_count_ = 0;
    std::uint64_t steal_count_ = 0;
    HeldKeys held_{};
    std::uint64_t phase_rng_ = synth::PHASE_RNG_SEED;
    float stack_pan_prev_ = 0.0f;
    float stack_pan_ = 0.0f;
    float sample_rate_;
    float tempo_ = 120.0f;
    float bend_ = 0.0f;
    float wheel_target_ = 0.0f;
    float wheel_ = 0.0f;
    float wheel_coeff_ = 0.0f;
    bool pedal_ = false;
    bool shown_ = false;
    bool lane_parallel_ = true;
};

namespace synth {

// One voice's chunk of up to 64 samples with every lane panned on its own:
// each lane is added into its oscillator's left and right mixes with its
// ramped lane pan, then the mixes are added to `left` and `right` with the
// voice's ramped output gains and steal fade.
void render_spread(Stack& voice, std::uint64_t block_pos, float* left, float* right, std::size_t length,
                   float fade_step, RenderScratch& scratch, bool lane_parallel);

}  // namespace synth

}  // namespace quorlander_engine
