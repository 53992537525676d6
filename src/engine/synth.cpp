/*
 * Allocates voices and tracks keys and pedal for the synthesizer, leaving the rendering of samples
 * to other code. note_on either retriggers a stack that already holds the key or calls make_room
 * and then start_stack, and note_off, pedal and release_all move Held stacks to Released. Each
 * stack's state decides who may take it: Free slots go first, then the one stolen longest ago.
 * Solo mode adds solo_, the slot it plays, and held_, the keys down in order of pressing, so that
 * slot follows the key list instead of its own note.
 */
#include "engine/synth.hpp"

#include <cmath>
#include <limits>

#include "common/numeric.hpp"

namespace quorlander_engine {

namespace {

// Any other mode value plays as Poly, since the code here only compares with this one.
constexpr std::uint8_t MODE_SOLO = 1;
constexpr std::uint8_t VELOCITY_EXP = 1;

// Oscillator pan gains with the previous pair equal to the current one.
void set_pan(PanRamp& r, float pan) {
    synth::pan_gains(pan, r.cur_l, r.cur_r);
    r.prev_l = r.cur_l;
    r.prev_r = r.cur_r;
}

}  // namespace

// The squares of the two gains add up to 2 at any position: the centre gives 1 and 1, hard right 0
// and about 1.414. The clamp keeps both roots' arguments from going negative.
void synth::pan_gains(float pan, float& left, float& right) {
    const float q = common::clamp_nan_lo(pan, -1.0f, 1.0f);
    left = std::sqrt(1.0f - q);
    right = std::sqrt(1.0f + q);
}

float synth::velocity_gain(float amount, std::uint8_t curve, float velocity) {
    const float a = common::clamp_nan_lo(amount, 0.0f, 1.0f);
    const float v = common::clamp_nan_lo(velocity, 0.0f, 1.0f);
    const float shaped = curve == VELOCITY_EXP ? v * v : v;
    return 1.0f - a * (1.0f - shaped);
}

Stack::Stack(std::uint64_t seed, std::size_t slot, float control_rate)
    : since_on(std::numeric_limits<float>::max()) {
    for (std::size_t o = 0; o < synth::OSCS; ++o) {
        const std::uint64_t s = walk::osc_seed(seed, static_cast<int>(o));
        walks[o] = VoiceWalks(s, slot);
        drift[o] = DriftWalks(s, slot);
    }
    for (std::size_t i = 0; i < synth::MAX_LANES; ++i)
        lfo1[i] =
            LaneLfo(static_cast<std::uint64_t>(slot) * synth::LFO1_SLOT_STEP + synth::LFO1_LANE_SEEDS[i],
                    control_rate);
}

// Unlike the constructor, this starts the new walks at once, because the stack may be in the
// middle of a note and start_stack starts them only for a Free slot. The lane LFOs stay as they
// are, as their seeds do not depend on the patch seed.
void Stack::reseed(std::uint64_t seed, std::size_t slot) {
    for (std::size_t o = 0; o < synth::OSCS; ++o) {
        const std::uint64_t s = walk::osc_seed(seed, static_cast<int>(o));
        walks[o] = VoiceWalks(s, slot);
        walks[o].start();
        drift[o] = DriftWalks(s, slot);
        drift[o].start();
    }
}

namespace {

// Removes entry i of the list, moving the later keys down one place.
void remove_key(HeldKeys& h, std::uint64_t i) {
    for (std::uint64_t j = i + 1; j < h.len; ++j) h.keys[j - 1] = h.keys[j];
    --h.len;
}

std::optional<std::uint64_t> find_key(const HeldKeys& h, std::uint8_t key) {
    for (std::uint64_t i = 0; i < h.len; ++i)
        if (h.keys[i] == key) return i;
    return std::nullopt;
}

}  // namespace

// A key already listed is taken out first, so it moves to the newest place and a full list loses
// its oldest key only for a truly new one. With 60 and 64 down, pressing 60 again leaves 64, 60
// and returns true.
bool HeldKeys::down(std::uint8_t key) {
    if (const auto i = find_key(*this, key)) remove_key(*this, *i);
    if (len == synth::HELD_KEYS) remove_key(*this, 0);
    const bool others = len > 0;
    keys[len++] = key;
    return others;
}

void HeldKeys::up(std::uint8_t key) {
    const auto i = find_key(*this, key);
    if (!i) return;
    remove_key(*this, *i);
    // The last key stays readable in keys[0] after the list empties; note_off takes the solo
    // voice's pitch from there for its release.
    if (len == 0) keys[0] = key;
}

Synth::Synth(const Patch& patch, float sample_rate)
    : patch_(patch),
      stacks_(std::make_unique<Stacks>()),
      scratch_(std::make_unique<RenderScratch>()),
      sample_rate_(sample_rate) {
    wheel_coeff_ = 1.0f - std::exp(-64.0f / (0.01f * sample_rate_));
    reset_generators();
}

// Replaces every stack, so the start and steal counters can return to 0 without upsetting
// comparisons of age. The phase generator returns to its fixed seed too, which makes the start
// phases repeat after each clear.
void Synth::reset_generators() {
    const float dt = static_cast<float>(synth::BLOCK) / sample_rate_;
    for (std::size_t o = 0; o < synth::OSCS; ++o) {
        walk_rates_[o] = WalkRates();
        walk_rates_[o].set(walk::osc_seed(patch_.seed, static_cast<int>(o)), patch_.osc[o].walk_rate, dt);
    }
    for (std::size_t slot = 0; slot < synth::STACKS; ++slot)
        (*stacks_)[slot] = Stack(patch_.seed, slot, control_rate());
    lfo2_ = GlobalLfo(control_rate());
    lfo2_out_ = 0.0f;
    block_pos_ = synth::BLOCK;
    solo_.reset();
    current_.reset();
    held_ = HeldKeys{};
    sustained_.reset();
    pedal_ = false;
    bend_ = 0.0f;
    wheel_target_ = 0.0f;
    wheel_ = 0.0f;
    start_count_ = 0;
    steal_count_ = 0;
    shown_ = false;
    display_ = {};
    phase_rng_ = synth::PHASE_RNG_SEED;
    stack_pan_prev_ = stack_pan_ = patch_.voice.stack_pan;
    for (std::size_t o = 0; o < synth::OSCS; ++o) set_pan(osc_pan_[o], patch_.osc[o].pan);
}

void Synth::clear() { reset_generators(); }

void Synth::set_patch(const Patch& patch) {
    // Must run before patch_ is overwritten, as it compares the old seed with the new.
    if (patch.seed != patch_.seed)
        for (std::size_t slot = 0; slot < synth::STACKS; ++slot) (*stacks_)[slot].reseed(patch.seed, slot);
    patch_ = patch;
}

std::uint64_t Synth::sounding() const {
    std::uint64_t n = 0;
    for (const Stack& s : *stacks_) n += s.sounding() ? 1 : 0;
    return n;
}

double Synth::next_phase_draw() {
    std::uint64_t& x = phase_rng_;
    walk::advance(x);
    // The top 53 bits of the product fill a double's mantissa exactly, so the draw is at least 0
    // and stays below 1.
    return static_cast<double>((x * walk::XORSHIFT_STAR) >> 11) * 0x1p-53;
}

void Synth::restart_lfo1(Stack& s) {
    if (patch_.lfo1.free) return;
    const float phase = lfo_start_phase(lfo_shape(patch_.lfo1.shape));
    for (LaneLfo& l : s.lfo1) l.phase = phase;
}

// Leaves started alone, so a voice struck again keeps its age when make_room looks for the oldest.
void Synth::retrigger(std::size_t slot, float gain) {
    Stack& s = (*stacks_)[slot];
    s.amp_env.trigger();
    s.mod_env.trigger();
    s.velocity = gain;
    s.since_on = 0.0f;
    restart_lfo1(s);
    current_ = slot;
}

void Synth::release(Stack& s) {
    s.state = StackState::Released;
    s.amp_env.release();
    s.mod_env.release();
}

// Steals the oldest Released stack, and a Held one only when none is Released. Each pass takes one
// stack out of those two states, so the loop ends.
void Synth::make_room() {
    while (sounding() >= synth::MAX_SOUNDING) {
        std::optional<std::size_t> victim;
        for (const StackState wanted : {StackState::Released, StackState::Held}) {
            for (std::size_t i = 0; i < synth::STACKS; ++i) {
                const Stack& s = (*stacks_)[i];
                if (s.state == wanted && (!victim || s.started < (*stacks_)[*victim].started)) victim = i;
            }
            if (victim) break;
        }
        if (!victim) return;
        ++steal_count_;
        Stack& v = (*stacks_)[*victim];
        v.state = StackState::Stolen;
        v.stolen_at = steal_count_;
        // Without this, solo_ would still name the slot after another voice had taken it over.
        if (solo_ == victim) solo_.reset();
    }
}

std::size_t Synth::start_stack(std::uint8_t key, float gain) {
    Stacks& stacks = *stacks_;
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < synth::STACKS && !chosen; ++i)
        if (stacks[i].state == StackState::Free) chosen = i;
    if (!chosen)
        for (std::size_t i = 0; i < synth::STACKS; ++i)
            if (stacks[i].state == StackState::Stolen &&
                (!chosen || stacks[i].stolen_at < stacks[*chosen].stolen_at))
                chosen = i;
    const std::size_t slot = chosen.value_or(0);
    Stack& s = stacks[slot];

    // A Poly voice that reuses the slot Solo mode last played must not be
    // mistaken for the solo voice when its key goes up or the pedal lifts.
    if (patch_.voice.mode != MODE_SOLO && solo_ == slot) solo_.reset();

    ++start_count_;
    const std::uint64_t n = synth::lane_count(patch_.voice.lanes);
    const bool was_free = s.state == StackState::Free;
    // Only a Free slot starts from silence. A slot taken over keeps its walks, envelope levels and
    // gains, so that the sound carries on without a jump.
    if (was_free) {
        for (VoiceWalks& w : s.walks) w.start();
        s.amp_env.clear();
        s.mod_env.clear();
        s.out_gain = {};
    } else if (s.state == StackState::Stolen) {
        // Take the fading voice over from where its fade has brought it.
        s.amp_env.level *= common::clamp_nan_lo(s.fade, 0.0f, 1.0f);
        for (GainRamp& g : s.out_gain) {
            g.prev *= s.fade;
            g.cur *= s.fade;
        }
        // The fade is now contained in the level and gains, so it returns to 1 to avoid being
        // applied twice: level 0.8 at fade 0.25 becomes 0.2 at fade 1.
        s.fade = 1.0f;
    }

    // Lane start phases: 16 draws per start whatever the lane count.
    const double spread = static_cast<double>(common::clamp_nan_lo(patch_.voice.stack_phase, 0.0f, 1.0f));
    // Scales a draw to a fraction of the full 32-bit cycle: u = 0.5 with spread 0.5 gives 0.25 *
    // 2^32 = 1073741824. With spread 0 all lanes start at phase 0.
    const auto lane_phase = [spread](double u) {
        return common::saturating_cast<std::uint32_t>(u * spread * 4294967296.0);
    };
    for (std::size_t i = 0; i < synth::MAX_LANES; ++i) {
        const double u1 = next_phase_draw();
        const double u2 = next_phase_draw();
        // A single lane sits at the centre and starts at phase 0 whatever the spread; leaving here
        // also avoids dividing by n - 1 = 0 below.
        if (n == 1) {
            s.lane_pos[i] = 0.0f;
            if (i == 0 && was_free) s.pending[0][0] = s.pending[1][0] = PendingReset{true, 0};
            continue;
        }
        // Lanes already running in a slot taken over keep their phase. Going from 3 lanes to 5
        // resets only lanes 3 and 4, which is why s.lanes may change only after this loop.
        if (i < n && (was_free || i >= s.lanes)) {
            s.pending[0][i] = PendingReset{true, lane_phase(u1)};
            s.pending[1][i] = PendingReset{true, lane_phase(u2)};
        }
        // Spaces the lanes evenly from -1 to 1: five lanes give -1, -0.5, 0, 0.5, 1.
        s.lane_pos[i] = i < n ? static_cast<float>(i) / static_cast<float>(n - 1) * 2.0f - 1.0f : 0.0f;
    }

    s.lanes = n;
    s.lane_norm = 1.0f / std::sqrt(static_cast<float>(n));
    s.note = key;
    s.started = start_count_;
    s.state = StackState::Held;
    retrigger(slot, gain);  // both envelopes attack (from 0, or the faded level of a stolen voice)
    return slot;
}

void Synth::note_on(std::uint8_t key_in, float velocity) {
    const auto key = static_cast<std::uint8_t>(key_in & 127u);
    // A key struck again under the pedal is down once more, so lifting the pedal must not release
    // it.
    sustained_.reset(key);
    const float gain = synth::velocity_gain(patch_.velocity, patch_.velocity_curve, velocity);
    Stacks& stacks = *stacks_;

    if (patch_.voice.mode != MODE_SOLO) {
        for (std::size_t i = 0; i < synth::STACKS; ++i) {
            const Stack& s = stacks[i];
            if (s.state == StackState::Held && s.note == key && solo_ != i) {
                retrigger(i, gain);
                return;
            }
        }
        make_room();
        start_stack(key, gain);
        return;
    }

    const bool others_down = held_.down(key);
    if (solo_ && stacks[*solo_].state != StackState::Stolen) {
        Stack& s = stacks[*solo_];
        s.note = key;
        s.state = StackState::Held;
        // Legato skips the attack only while another key is down; a key pressed alone retriggers
        // the envelopes.
        if (patch_.voice.legato && others_down)
            current_ = solo_;  // glides to the new pitch at the next control step
        else
            retrigger(*solo_, gain);
        return;
    }
    solo_.reset();  // a stolen solo slot keeps fading on its own
    make_room();
    solo_ = start_stack(key, gain);
}

void Synth::note_off(std::uint8_t key_in) {
    const auto key = static_cast<std::uint8_t>(key_in & 127u);
    Stacks& stacks = *stacks_;
    if (pedal_) {
        // Under the pedal the stacks stay Held, and the key is only noted for pedal() to release
        // later.
        sustained_.set(key);
        held_.up(key);
    } else {
        for (std::size_t i = 0; i < synth::STACKS; ++i)
            if (stacks[i].state == StackState::Held && stacks[i].note == key && solo_ != i)
                release(stacks[i]);
        held_.up(key);
    }
    if (!solo_) return;

    Stack& s = stacks[*solo_];
    if (s.state != StackState::Held) return;
    // The solo voice falls back to the newest key still down, without a new attack: with 60 and
    // then 64 held, letting go of 64 returns it to 60.
    s.note = held_.len > 0 ? held_.keys[held_.len - 1] : held_.keys[0];
    if (held_.len == 0 && !pedal_) release(s);
}

void Synth::pedal(bool down) {
    pedal_ = down;
    if (down) return;
    const std::bitset<128> set = sustained_;
    sustained_.reset();
    Stacks& stacks = *stacks_;
    const bool keys_down = held_.len > 0;
    for (std::size_t i = 0; i < synth::STACKS; ++i) {
        Stack& s = stacks[i];
        if (s.state != StackState::Held) continue;
        const bool is_solo = solo_ == i;
        if (is_solo && keys_down) continue;
        // The solo voice goes by the key list alone: it is released once no key is down, even if
        // its note is not in the set.
        if (set.test(s.note) || (is_solo && !keys_down)) release(s);
    }
}

void Synth::release_all() {
    pedal_ = false;
    sustained_.reset();
    // With the list empty, the next solo key counts as pressed alone and attacks afresh, even in
    // legato.
    held_.len = 0;
    for (Stack& s : *stacks_)
        if (s.state == StackState::Held) release(s);
}

}  // namespace quorlander_engine
