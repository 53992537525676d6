#pragma once
// The instrument's engine: the engine core over the voice engine `Synth`.
// This is what the plug-in shell constructs at activation (from the host's
// sample rate) and drives on the audio thread.
#include "bridge/engine.hpp"
#include "engine/engine_core.hpp"
#include "engine/synth.hpp"

namespace quorlander_engine {

static_assert(VoiceEngine<Synth>);

extern template class BasicEngine<Synth>;
using QuorlanderEngine = BasicEngine<Synth>;

static_assert(loomwright_bridge::Engine<QuorlanderEngine>);

}  // namespace quorlander_engine
