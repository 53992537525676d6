/*
 * Builds the bindings that connect the faceplate's controls to engine parameters, preset commands
 * and the shared editing context. controls() fills the Controls struct field by field, calling
 * either the small factories of the inner anonymous namespace, which take no context, or the Ctx
 * constructors, most of which pass the context on. Controls that depend on the shown oscillator
 * get a pair of parameter indices, one per oscillator, together with that context. The factories
 * return newly made objects owned by the caller, so two controls on one parameter have two
 * separate bindings.
 */
#include "instrument/bindings/controls.hpp"

#include <memory>
#include <utility>

#include "instrument/bindings/bindings.hpp"
#include "model/binding_param.hpp"
#include "model/binding_request.hpp"
#include "model/binding_synced.hpp"

namespace quorlander {

namespace engine = quorlander_engine;
using engine::Global;
using engine::Param;
using model::PresetAction;

namespace {

// Gives the plain index that the bindings take for an engine-wide parameter; oscillator scalars go
// through both() or knob(Param) instead.
constexpr std::uint32_t global(Global g) { return Param::Global(g).index(); }

// The index of an oscillator scalar for oscillators 1 and 2.
std::pair<std::uint32_t, std::uint32_t> both(Param (*scalar)(std::uint8_t)) {
    // The scalar factories count oscillators from 0, so oscillator 1 is scalar(0) and oscillator 2
    // is scalar(1). Callers unpack the pair as one and two, so its order must stay.
    return {scalar(0).index(), scalar(1).index()};
}

}  // namespace

// ---- constructors around the context --------------------------------------------------------

BindingPtr Ctx::seed(const SharedCtx& ctx) {
    // Seed does not belong to one oscillator, so the same index fills both places and the readout
    // is the same on either page.
    return std::make_unique<Shows>(ctx, global(Global::Seed), global(Global::Seed));
}

BindingPtr Ctx::points(const SharedCtx& ctx) {
    const auto [one, two] = both(&Param::Points);
    // Both indices are handed over at construction, because the shown oscillator can change later
    // through Ctx::follow_page.
    return std::make_unique<Shows>(ctx, one, two);
}

BindingPtr Ctx::edit(const SharedCtx& ctx, std::uint8_t slot) {
    // A slot other than 1 becomes curve A, the same fallback that current_curve() uses.
    return std::make_unique<EditKey>(ctx, slot == 1 ? engine::CurveSlot::B : engine::CurveSlot::A);
}

BindingPtr Ctx::shape(const SharedCtx& ctx, std::uint8_t k) { return std::make_unique<ShapeKey>(ctx, k); }

BindingPtr Ctx::closed(const SharedCtx& ctx) {
    const auto [one, two] = both(&Param::Closed);
    return std::make_unique<ClosedKey>(ctx, one, two);
}

BindingPtr Ctx::points_by(const SharedCtx& ctx, std::uint8_t step) {
    const auto [one, two] = both(&Param::Points);
    // The cast turns the byte back into a signed step: 1 stays 1, while 255 becomes 255 - 256 =
    // -1, which is how controls() asks for the points_down key.
    return std::make_unique<PointsStep>(ctx, one, two, static_cast<std::int8_t>(step));
}

// Joins three parameters in one knob. The table of lengths is a local copy, so inverting it for
// one knob leaves the tables of the others alone.
BindingPtr Ctx::synced(std::uint32_t rate, std::uint32_t division, std::uint32_t sync) {
    // Division lengths in beats; a rate in Hz walks them as cycles per beat,
    // so that more knob travel means a faster rhythm, as it means a faster rate.
    auto lengths = engine::params::division_beats();
    const auto param = Param::at(rate);
    // For a rate in Hz a division of 4 beats becomes 0.25 cycles per beat, and one of half a beat
    // becomes 2. Another unit keeps its lengths in beats, as does an index that Param::at does not
    // find.
    if (param && param->spec().unit == "Hz")
        for (float& l : lengths) l = 1.0f / l;
    return std::make_unique<model::SyncedKnob>(rate, division, sync, lengths);
}

namespace controls {

namespace {

// The two overloads below end here, after turning a Global or a Param into its index.
BindingPtr knob(std::uint32_t param) { return std::make_unique<model::ParamKnob>(param); }
BindingPtr knob(Global g) { return knob(global(g)); }
BindingPtr knob(Param p) { return knob(p.index()); }
BindingPtr fader(Global g) { return std::make_unique<model::ParamFader>(global(g)); }
// The keys of one group get the same index and no option number: amp_shape_0 and amp_shape_1 are
// built by identical calls, so nothing here tells a key which option it stands for.
BindingPtr radio(Global g) { return std::make_unique<model::ParamRadio>(global(g)); }
BindingPtr toggle(Global g) { return std::make_unique<model::ParamToggle>(global(g)); }
BindingPtr tab() { return std::make_unique<model::TabButton>(); }
// The effect tabs use this form with the parameter that the effect's own toggle also binds, as
// fx_0 and dyn_on do with DynOn.
BindingPtr tab(Global lamp) { return std::make_unique<model::TabButton>(global(lamp)); }
BindingPtr command(PresetAction action) { return std::make_unique<model::PresetCommand>(action); }
// Gives a control without a parameter or command a real object, so its field does not hold a null
// pointer.
BindingPtr unbound() { return std::make_unique<model::Unbound>(); }
// The order rate, division, sync matters: the three share one type, so a swapped pair would still
// compile.
BindingPtr synced(Global rate, Global division, Global sync) {
    return Ctx::synced(global(rate), global(division), global(sync));
}

BindingPtr random_button() {
    // Wraps the plain Random command with a function that supplies its text. The function ignores
    // the model, so the text is the same in every state.
    return std::make_unique<model::Described>(
        [](const model::Model&) -> std::optional<std::string> {
            return "Random: a new sound from one of nine flavours";
        },
        command(PresetAction::Random));
}

}  // namespace

// Makes a fresh set on each call. Bindings given `ctx` refer to one shared context, so a selection
// or page change recorded there is common to them.
faceplate::Controls controls(const SharedCtx& ctx) {
    using G = Global;
    // Designated initialisers must follow the order in which the struct declares its fields, so a
    // new control has to be added at the matching place. The oscillator knobs count from 1 in
    // their names and from 0 in their parameters: osc_1_octave binds Param::Octave(0) and
    // osc_2_octave binds Param::Octave(1).
    return faceplate::Controls{
        .program = std::make_unique<model::PresetButton>(),
        .browse = command(PresetAction::Browse),
        .save = command(PresetAction::Save),
        .save_as = command(PresetAction::SaveAs),
        .random = random_button(),
        .seed = Ctx::seed(ctx),
        .new_seed = std::make_unique<NewSeed>(),
        .osc_0 = tab(),
        .osc_1 = tab(),
        .edit_a = Ctx::edit(ctx, 0),
        .edit_b = Ctx::edit(ctx, 1),
        .points_down = Ctx::points_by(ctx, 255),
        .points = Ctx::points(ctx),
        .points_up = Ctx::points_by(ctx, 1),
        .closed = Ctx::closed(ctx),
        .shape_0 = Ctx::shape(ctx, 0),
        .shape_1 = Ctx::shape(ctx, 1),
        .shape_2 = Ctx::shape(ctx, 2),
        .shape_3 = Ctx::shape(ctx, 3),
        .shape_4 = Ctx::shape(ctx, 4),
        .editor = Ctx::editor(ctx),
        .morphs = unbound(),
        .amp_attack = fader(G::AmpAttack),
        .amp_decay = fader(G::AmpDecay),
        .amp_sustain = fader(G::AmpSustain),
        .amp_release = fader(G::AmpRelease),
        .amp_shape_0 = radio(G::AmpShape),
        .amp_shape_1 = radio(G::AmpShape),
        .velocity = knob(G::Velocity),
        .velocity_curve_0 = radio(G::VelocityCurve),
        .velocity_curve_1 = radio(G::VelocityCurve),
        .mod_env_attack = fader(G::ModEnvAttack),
        .mod_env_decay = fader(G::ModEnvDecay),
        .mod_env_sustain = fader(G::ModEnvSustain),
        .mod_env_release = fader(G::ModEnvRelease),
        .mod_env_pitch = knob(G::ModEnvPitch),
        .mod_env_shape_0 = radio(G::ModEnvShape),
        .mod_env_shape_1 = radio(G::ModEnvShape),
        .lfo_1_shape = knob(G::Lfo1Shape),
        .lfo_1_rate = synced(G::Lfo1Rate, G::Lfo1Division, G::Lfo1Sync),
        .lfo_1_delay = knob(G::Lfo1Delay),
        .lfo_1_fade = knob(G::Lfo1Fade),
        .lfo_1_pitch = knob(G::Lfo1Pitch),
        .wheel_vibrato = knob(G::WheelVibrato),
        .lfo_1_sync = toggle(G::Lfo1Sync),
        .lfo_1_free = toggle(G::Lfo1Free),
        .lfo_2_shape = knob(G::Lfo2Shape),
        .lfo_2_rate = synced(G::Lfo2Rate, G::Lfo2Division, G::Lfo2Sync),
        .lfo_2_sync = toggle(G::Lfo2Sync),
        .mode_0 = radio(G::Mode),
        .mode_1 = radio(G::Mode),
        .legato = toggle(G::Legato),
        .width = knob(G::Width),
        .stack_detune = knob(G::StackDetune),
        .stack_phase = knob(G::StackPhase),
        .stack_pan = knob(G::StackPan),
        .drift = knob(G::Drift),
        .fx_0 = tab(G::DynOn),
        .fx_1 = tab(G::PhaserOn),
        .fx_2 = tab(G::DelayOn),
        .fx_3 = tab(G::ReverbOn),
        .scope = unbound(),
        .volume = knob(G::Volume),
        .hp_cutoff = knob(G::HpCutoff),
        .limiter = toggle(G::Limiter),
        .output = unbound(),
        .gain_reduction = unbound(),
        .dyn_threshold = knob(G::DynThreshold),
        .dyn_ratio = knob(G::DynRatio),
        .dyn_drive = knob(G::DynDrive),
        .dyn_attack = knob(G::DynAttack),
        .dyn_release = knob(G::DynRelease),
        .dyn_makeup = knob(G::DynMakeup),
        .dyn_on = toggle(G::DynOn),
        .dyn_mix = knob(G::DynMix),
        .phaser_rate = knob(G::PhaserRate),
        .phaser_depth = knob(G::PhaserDepth),
        .phaser_feedback = knob(G::PhaserFeedback),
        .phaser_spread = knob(G::PhaserSpread),
        .phaser_on = toggle(G::PhaserOn),
        .phaser_mix = knob(G::PhaserMix),
        .delay_time = synced(G::DelayTime, G::DelayDivision, G::DelaySync),
        .delay_feedback = knob(G::DelayFeedback),
        .delay_colour = knob(G::DelayColour),
        .delay_sync = toggle(G::DelaySync),
        .delay_ping_pong = toggle(G::DelayPingPong),
        .delay_on = toggle(G::DelayOn),
        .delay_mix = knob(G::DelayMix),
        .reverb_size = knob(G::ReverbSize),
        .reverb_decay = knob(G::ReverbDecay),
        .reverb_damp = knob(G::ReverbDamp),
        .reverb_on = toggle(G::ReverbOn),
        .reverb_mix = knob(G::ReverbMix),
        .osc_1_octave = knob(Param::Octave(0)),
        .osc_1_semi = knob(Param::Semi(0)),
        .osc_1_fine = knob(Param::Fine(0)),
        .osc_1_level = knob(Param::Level(0)),
        .osc_1_pan = knob(Param::Pan(0)),
        .osc_1_walk_rate = knob(Param::WalkRate(0)),
        .osc_1_morph = knob(Param::Morph(0)),
        .osc_1_morph_env = knob(Param::MorphEnv(0)),
        .osc_1_morph_lfo_1 = knob(Param::MorphLfo1(0)),
        .osc_1_morph_lfo_2 = knob(Param::MorphLfo2(0)),
        .osc_1_morph_spread = knob(Param::MorphSpread(0)),
        .osc_2_octave = knob(Param::Octave(1)),
        .osc_2_semi = knob(Param::Semi(1)),
        .osc_2_fine = knob(Param::Fine(1)),
        .osc_2_level = knob(Param::Level(1)),
        .osc_2_pan = knob(Param::Pan(1)),
        .osc_2_walk_rate = knob(Param::WalkRate(1)),
        .osc_2_morph = knob(Param::Morph(1)),
        .osc_2_morph_env = knob(Param::MorphEnv(1)),
        .osc_2_morph_lfo_1 = knob(Param::MorphLfo1(1)),
        .osc_2_morph_lfo_2 = knob(Param::MorphLfo2(1)),
        .osc_2_morph_spread = knob(Param::MorphSpread(1)),
    };
}

}  // namespace controls

}  // namespace quorlander
