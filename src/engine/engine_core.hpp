#pragma once
// The engine that the plug-in shell drives on the audio thread, written over
// its voice engine so that the shell-facing behaviour (pieces, the reload
// fade, transport, note mapping, engine values and the display frame) does
// not depend on how the voices are made. The instrument's engine is
// `QuorlanderEngine` (engine/quorlander_engine.hpp), this over `Synth`.
//
// Rendering goes in pieces of at most PIECE samples through buffers made by
// the constructor. Parameter changes collect in the patch and reach the
// voices and effects at the next `refresh`. A whole new sound is preceded by
// a 6 ms raised-cosine fade of the output and applied by a full reset.
//
// Everything after construction runs on the audio thread, one call at a
// time: nothing allocates, locks or throws.
#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "bridge/engine.hpp"
#include "bridge/frame.hpp"
#include "bridge/note.hpp"
#include "common/numeric.hpp"
#include "engine/params.hpp"
#include "engine/patch.hpp"
#include "fx/chain.hpp"

namespace quorlander_engine {

namespace engine {

inline constexpr std::size_t PIECE = 1024;             // longest piece rendered at once
inline constexpr float FADE_SECONDS = 0.006f;          // reload fade
inline constexpr float FRAME_INTERVAL = 0.016666668f;  // 1/60 s between display frames
inline constexpr float MIN_VELOCITY = 0.007874016f;    // 1/127
inline constexpr float BEND_RANGE = 2.0f;              // semitones at full bend

// MIDI controllers the engine acts on.
inline constexpr std::uint8_t CC_WHEEL = 1;
inline constexpr std::uint8_t CC_SUSTAIN = 64;
inline constexpr std::uint8_t CC_ALL_NOTES_OFF = 123;

// Reload fade length in samples: 0.006 x rate in 32-bit floats, whole
// samples only (264 at 44.1 kHz, where the product is 264.6; 288 at 48 kHz).
inline std::uint64_t fade_length(float rate) {
    return common::saturating_cast<std::uint64_t>(FADE_SECONDS * rate);
}

// Gain of fade sample `done` (samples of the fade already played) for a fade
// of `len` samples: a raised cosine from 1 at the first sample to 0 at the last.
inline float fade_gain(std::uint64_t done, std::uint64_t len) {
    const float span = static_cast<float>(std::max<std::uint64_t>(len - 1, 1));
    const float h = static_cast<float>(done) / span;
    return (std::cos(3.1415927f * std::min(h, 1.0f)) * 0.5f - 0.5f) + 1.0f;
}

// Note velocity as the voices take it: clamped to 1/127..1, a NaN counts as
// the quietest note (it would otherwise reach the effects' lines).
inline float note_velocity(float v) { return common::clamp_nan_lo(v, MIN_VELOCITY, 1.0f); }

// Pitch bend in semitones from a bend of -1..1; a NaN bends nothing.
inline float bend_semitones(float bend) { return common::clamp_nan_to(bend, -1.0f, 1.0f, 0.0f) * BEND_RANGE; }

// A double narrowed to f32, beyond the float range as an infinity (a plain
// cast of such a value is undefined).
inline float narrow(double x) {
    constexpr double max = std::numeric_limits<float>::max();
    if (x > max) return std::numeric_limits<float>::infinity();
    if (x < -max) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

}  // namespace engine

enum class ReloadState : std::uint8_t { Idle = 0, FadeOut = 1, ResetPending = 2 };

// What the engine needs of its voice engine: the note handling, patch and
// render calls, and for the transport, the engine values and the display
// frame the views `patch` (the patch in force), `current` (optional slot of
// the voice last started), `stack` (a slot with `state`, `note`, `amp_env`,
// `mod_env`, `lfo1_out`), `lfo2_out` and `display` (one record per oscillator).
template <class V>
concept VoiceEngine = requires(V& v, const V& cv, const Patch& patch, std::uint8_t key, float x, bool down,
                               std::span<float> out) {
    V(patch, x);
    v.set_patch(patch);
    v.clear();
    v.note_on(key, x);
    v.note_off(key);
    v.pedal(down);
    v.release_all();
    v.set_bend(x);
    v.set_wheel(x);
    v.set_tempo(x);
    v.restart_lfo2();
    { cv.sounding() } -> std::convertible_to<std::uint64_t>;
    v.render(out, out);
    { cv.patch() } -> std::convertible_to<const Patch&>;
    { cv.current() } -> std::convertible_to<std::optional<std::size_t>>;
    cv.stack(std::size_t{0}).state;
    { cv.lfo2_out() } -> std::convertible_to<float>;
    cv.display(std::size_t{0}).curve;
};

template <VoiceEngine Voices>
class BasicEngine {
public:
    // The rates it is made for: its effects', the narrowest part of it.
    static constexpr loomwright_bridge::SampleRates RATES{orvane_fx::LOWEST_RATE, orvane_fx::HIGHEST_RATE};

    explicit BasicEngine(float sample_rate);

    // The shell's calls (bridge/engine.hpp).
    void note(const loomwright_bridge::NoteEvent& event);
    void set_param(std::uint32_t index, float value);
    void transport(const loomwright_bridge::Transport& transport);
    void reset();
    void process(loomwright_bridge::Outputs outputs);
    void frame(loomwright_bridge::FrameSink sink);
    void values(loomwright_bridge::ValueSink sink);
    void begin_load();

    // State for tests and displays.
    ReloadState reload() const noexcept { return reload_; }
    std::uint64_t fade_samples_left() const noexcept { return fade_left_; }
    std::uint64_t fade_len() const noexcept { return fade_len_; }
    const Patch& patch() const noexcept { return patch_; }
    const Voices& voices() const noexcept { return voices_; }
    Voices& voices() noexcept { return voices_; }
    const orvane_fx::Fx& fx() const noexcept { return fx_; }
    float tempo() const noexcept { return tempo_; }
    bool processed() const noexcept { return processed_; }
    bool playing() const noexcept { return playing_; }
    std::uint64_t frame_counter() const noexcept { return frame_counter_; }
    std::span<const float> last_frame() const noexcept { return frame_; }

private:
    void refresh();
    void full_reset();
    void apply_delay_tempo(const orvane_fx::FxSettings& fx);
    void render_piece(std::span<float> left, std::span<float> right);
    void render_into(std::span<float> left, std::span<float> right);
    void fill_frame();
    void fill_osc_block(std::span<float> block, std::size_t osc);
    // The slot of the current voice when it is not Free, else null.
    const auto* current_voice() const noexcept {
        using Stack = std::remove_cvref_t<decltype(voices_.stack(0))>;
        const Stack* none = nullptr;
        const std::optional<std::size_t> slot = voices_.current();
        if (!slot) return none;
        const Stack& s = voices_.stack(*slot);
        return s.state == decltype(s.state)::Free ? none : &s;
    }

    static constexpr std::uint64_t FRAME_DUE = std::numeric_limits<std::uint64_t>::max();

    ReloadState reload_ = ReloadState::Idle;
    std::uint64_t fade_left_ = 0;  // fade samples still to play while FadeOut
    Patch patch_;
    Voices voices_;
    orvane_fx::Fx fx_;
    std::vector<float> work_;  // left (first PIECE) and right synth output of one piece
    std::vector<float> frame_;
    std::uint64_t fade_len_;
    std::vector<float> mono_scratch_;  // the right channel when the host gives only one
    std::uint64_t frame_counter_ = FRAME_DUE;
    float sample_rate_;
    float tempo_ = 120.0f;
    bool dirty_ = false;
    bool processed_ = false;
    bool playing_ = false;
};

// ---- construction and parameters ------------------------------------------

template <VoiceEngine Voices>
BasicEngine<Voices>::BasicEngine(float sample_rate)
    : patch_(params::init_patch()),
      voices_(patch_, sample_rate),
      fx_(sample_rate),
      work_(2 * engine::PIECE, 0.0f),
      frame_(loomwright_bridge::frame::FRAME_LEN, 0.0f),
      fade_len_(engine::fade_length(sample_rate)),
      mono_scratch_(engine::PIECE, 0.0f),
      sample_rate_(sample_rate) {
    fx_.tail.set_params(patch_.fx);
    fx_.limiter_on = patch_.fx.limiter;
    fx_.tail.jump_volume(patch_.fx.volume);
}

template <VoiceEngine Voices>
void BasicEngine<Voices>::set_param(std::uint32_t index, float value) {
    const auto param = Param::at(index);
    if (!param) return;
    patch_.set(*param, value);
    dirty_ = true;
}

template <VoiceEngine Voices>
void BasicEngine<Voices>::apply_delay_tempo(const orvane_fx::FxSettings& fx) {
    fx_.tail.delay.tempo = tempo_;
    fx_.tail.delay.set_params(fx.delay);
}

template <VoiceEngine Voices>
void BasicEngine<Voices>::refresh() {
    if (reload_ == ReloadState::ResetPending) full_reset();
    // While a fade plays, changes wait for the reset that ends it.
    if (reload_ != ReloadState::Idle) return;
    if (!dirty_) return;
    dirty_ = false;
    voices_.set_patch(patch_);
    fx_.tail.set_params(patch_.fx);
    fx_.limiter_on = patch_.fx.limiter;
    apply_delay_tempo(patch_.fx);
}

template <VoiceEngine Voices>
void BasicEngine<Voices>::full_reset() {
    reload_ = ReloadState::Idle;
    dirty_ = false;
    voices_.set_patch(patch_);
    voices_.clear();
    fx_.tail.reset();
    fx_.tail.set_params(patch_.fx);
    fx_.limiter_on = patch_.fx.limiter;
    fx_.tail.jump_volume(patch_.fx.volume);  // no volume glide after a reset
    apply_delay_tempo(patch_.fx);
}

template <VoiceEngine Voices>
void BasicEngine<Voices>::reset() {
    full_reset();
    processed_ = false;
    frame_counter_ = FRAME_DUE;
}

template <VoiceEngine Voices>
void BasicEngine<Voices>::begin_load() {
    if (reload_ != ReloadState::Idle) return;  // a fade under way is not restarted
    fade_left_ = fade_len_;
    reload_ = (fade_len_ != 0 && processed_) ? ReloadState::FadeOut : ReloadState::ResetPending;
}

// ---- notes and transport --------------------------------------------------

template <VoiceEngine Voices>
void BasicEngine<Voices>::note(const loomwright_bridge::NoteEvent& event) {
    using loomwright_bridge::NoteEvent;
    refresh();
    if (const auto* on = std::get_if<NoteEvent::NoteOn>(&event.event)) {
        voices_.note_on(on->key, engine::note_velocity(on->velocity));
    } else if (const auto* off = std::get_if<NoteEvent::NoteOff>(&event.event)) {
        voices_.note_off(off->key);
    } else if (const auto* bend = std::get_if<NoteEvent::PitchBend>(&event.event)) {
        voices_.set_bend(engine::bend_semitones(bend->bend));
    } else if (const auto* midi = std::get_if<NoteEvent::Midi>(&event.event)) {
        if ((midi->status & 0xF0) != 0xB0) return;  // control changes only, any channel
        switch (midi->data1) {
            case engine::CC_WHEEL:
                voices_.set_wheel(std::min(static_cast<float>(midi->data2) / 127.0f, 1.0f));
                break;
            case engine::CC_SUSTAIN: voices_.pedal(midi->data2 > 63); break;
            case engine::CC_ALL_NOTES_OFF: voices_.release_all(); break;
            default: break;
        }
    }
}

template <VoiceEngine Voices>
void BasicEngine<Voices>::transport(const loomwright_bridge::Transport& t) {
    if (playing_ && !t.playing) voices_.release_all();
    if (!playing_ && t.playing && voices_.patch().lfo2.sync) voices_.restart_lfo2();
    playing_ = t.playing;
    const float tempo = engine::narrow(t.tempo);
    if (std::isfinite(tempo) && tempo > 0.0f && tempo != tempo_) {
        tempo_ = tempo;
        voices_.set_tempo(tempo);
        apply_delay_tempo(voices_.patch().fx);
    }
}

// ---- rendering ------------------------------------------------------------

template <VoiceEngine Voices>
void BasicEngine<Voices>::render_into(std::span<float> left, std::span<float> right) {
    const std::size_t k = left.size();
    const std::span<float> wl(work_.data(), k);
    const std::span<float> wr(work_.data() + engine::PIECE, k);
    std::fill(wl.begin(), wl.end(), 0.0f);
    std::fill(wr.begin(), wr.end(), 0.0f);
    voices_.render(wl, wr);
    fx_.process(wl, wr, left, right.first(k));
}

template <VoiceEngine Voices>
void BasicEngine<Voices>::render_piece(std::span<float> left, std::span<float> right) {
    const std::size_t n = left.size();
    if (n == 0) return;  // a pending reset waits for samples
    std::size_t b = 0;
    for (;;) {
        if (reload_ == ReloadState::ResetPending) full_reset();
        if (reload_ != ReloadState::FadeOut) {
            render_into(left.subspan(b), right.subspan(b, n - b));
            return;
        }
        const std::uint64_t c = fade_left_;
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n - b, c));
        const std::span<float> l = left.subspan(b, k);
        const std::span<float> r = right.subspan(b, k);
        render_into(l, r);
        const std::uint64_t done = fade_len_ - c;
        for (std::size_t i = 0; i < k; ++i) {
            const float g = engine::fade_gain(done + i, fade_len_);
            l[i] *= g;
            r[i] *= g;
        }
        fade_left_ = c - k;
        if (k == c) reload_ = ReloadState::ResetPending;  // the rest of the piece starts afresh
        b += k;
        if (b == n) return;
    }
}

template <VoiceEngine Voices>
void BasicEngine<Voices>::process(loomwright_bridge::Outputs outputs) {
    refresh();
    if (outputs.empty()) return;
    const std::span<float> left = outputs[0];
    const std::size_t len = left.size();
    if (outputs.size() == 1) {
        for (std::size_t at = 0; at < len; at += engine::PIECE) {
            const std::size_t n = std::min(len - at, engine::PIECE);
            render_piece(left.subspan(at, n), std::span<float>(mono_scratch_.data(), n));
        }
    } else {
        const std::span<float> right = outputs[1];
        // Channels of unequal length (a malformed block) render over the shorter one.
        const std::size_t both = std::min(len, right.size());
        for (std::size_t at = 0; at < both; at += engine::PIECE) {
            const std::size_t n = std::min(both - at, engine::PIECE);
            render_piece(left.subspan(at, n), right.subspan(at, n));
        }
        for (std::size_t ch = 2; ch < outputs.size(); ++ch)
            std::fill(outputs[ch].begin(), outputs[ch].end(), 0.0f);
    }
    if (len != 0) processed_ = true;
    frame_counter_ = frame_counter_ > FRAME_DUE - len ? FRAME_DUE : frame_counter_ + len;
}

// ---- engine values and the display frame ----------------------------------

template <VoiceEngine Voices>
void BasicEngine<Voices>::values(loomwright_bridge::ValueSink sink) {
    namespace fr = loomwright_bridge::frame;
    float& hold = fx_.tail.limiter.hold;
    sink(fr::VALUE_GAIN_REDUCTION, 20.0f * std::log10(hold));
    hold = 1.0f;
    sink(fr::VALUE_VOICES, static_cast<float>(voices_.sounding()));
    const auto* voice = current_voice();
    sink(fr::VALUE_AMP_ENV, voice ? voice->amp_env.level : 0.0f);
    sink(fr::VALUE_MOD_ENV, voice ? voice->mod_env.level : 0.0f);
    sink(fr::VALUE_LFO1, voice ? voice->lfo1_out[0] : 0.0f);
    sink(fr::VALUE_LFO2, voices_.lfo2_out());
    sink(fr::VALUE_MORPH1, voices_.display(0).morph);
    sink(fr::VALUE_MORPH2, voices_.display(1).morph);
}

template <VoiceEngine Voices>
void BasicEngine<Voices>::frame(loomwright_bridge::FrameSink sink) {
    if (static_cast<float>(frame_counter_) < sample_rate_ * engine::FRAME_INTERVAL) return;
    frame_counter_ = 0;
    fill_frame();
    sink(frame_);
}

template <VoiceEngine Voices>
void BasicEngine<Voices>::fill_frame() {
    namespace fr = loomwright_bridge::frame;
    const auto* voice = current_voice();
    frame_[fr::FRAME_VOICE] = voice ? 1.0f : 0.0f;
    frame_[fr::FRAME_NOTE] = voice ? static_cast<float>(voice->note) : 0.0f;
    for (std::size_t osc = 0; osc < fr::FRAME_OSC_COUNT; ++osc) {
        fill_osc_block(std::span<float>(frame_).subspan(fr::osc_block(osc), fr::FRAME_OSC_LEN), osc);
    }
}

template <VoiceEngine Voices>
void BasicEngine<Voices>::fill_osc_block(std::span<float> block, std::size_t osc) {
    namespace fr = loomwright_bridge::frame;
    const auto& d = voices_.display(osc);
    auto sample = [&](const LaneParams& lp, std::size_t at) {
        for (std::size_t i = 0; i < fr::CURVE_SAMPLES; ++i) {
            block[at + i] = lp.eval(static_cast<std::uint32_t>(i) << 24);
        }
    };
    block[fr::FRAME_MORPH] = d.morph;
    block[fr::FRAME_SEGMENTS] = static_cast<float>(d.curve.n);
    for (std::size_t k = 0; k < fr::MAX_SEGMENTS; ++k) {
        block[fr::FRAME_STARTS + k] = static_cast<float>(static_cast<double>(d.curve.start[k]) * 0x1p-32);
    }
    sample(d.curve, fr::FRAME_CURVE);
    block[fr::FRAME_SPREAD] = d.spread ? 1.0f : 0.0f;
    if (d.spread) {
        sample(d.lower, fr::FRAME_LOWER);
        sample(d.upper, fr::FRAME_UPPER);
    }
    std::copy(d.heights.begin(), d.heights.end(), block.begin() + fr::FRAME_HEIGHTS);
}

}  // namespace quorlander_engine
