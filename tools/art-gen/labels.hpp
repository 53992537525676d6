#pragma once
// What the art letters at each control, by the control's name in the layout.
// Every control of the layout has exactly one entry (the generator stops
// otherwise), so a control added to the layout cannot go without its caption.
// The two oscillator pages letter alike: "osc_n_" stands for "osc_1_" and "osc_2_".
#include <array>
#include <cstdint>
#include <string_view>

namespace art_gen {

enum class Place : std::uint8_t {
    None,   // no caption: the control draws its own content, or a heading names it
    Below,  // centred under the control
    Right,  // beside the control, to its right
    Left,   // beside the control, to its left, ending at it
    Face,   // on the key's or button's face
};

// The scale printed around a knob.
struct Scale {
    std::uint8_t marks = 11;  // evenly spread over the 270 degrees of travel
    bool centred = false;     // a bipolar value: the middle mark stands out
    std::string_view ends{};  // two letters at the ends of the travel, or none
};

// The colour of a face caption: the keys' own, the curves' colours for the
// keys that pick the edited curve, the titles' orange for the random button.
enum class Tint : std::uint8_t { Plain, CurveA, CurveB, Strong };

struct Label {
    std::string_view control;
    std::string_view caption;
    Place place = Place::None;
    Scale scale{};
    std::string_view
        face{};  // a face glyph ("-", "+", "<>" for arrows both ways) when the caption stands beside
    Tint tint = Tint::Plain;
};

inline constexpr Scale PLAIN{11, false};
inline constexpr Scale BIPOLAR{11, true};

inline constexpr std::array LABELS{
    Label{"program", "PRESET", Place::Left},
    Label{"browse", "BROWSE", Place::Face},
    Label{"save", "SAVE", Place::Face},
    Label{"save_as", "SAVE AS", Place::Face},
    Label{"random", "RANDOM", Place::Face, PLAIN, "", Tint::Strong},
    Label{"seed", "SEED", Place::Left},
    Label{"new_seed", "NEW SEED", Place::Face},
    Label{"osc_0", "OSC 1", Place::Face},
    Label{"osc_1", "OSC 2", Place::Face},
    Label{"edit_a", "A", Place::Face, PLAIN, "", Tint::CurveA},
    Label{"edit_b", "B", Place::Face, PLAIN, "", Tint::CurveB},
    Label{"points_down", "POINTS", Place::Left, PLAIN, "-"},
    Label{"points", "", Place::None},
    Label{"points_up", "", Place::None, PLAIN, "+"},
    Label{"closed", "CLOSED", Place::Face},
    Label{"shape_0", "STEP", Place::Face},
    Label{"shape_1", "LINEAR", Place::Face},
    Label{"shape_2", "SINE", Place::Face},
    Label{"shape_3", "COSINE", Place::Face},
    Label{"shape_4", "SMOOTH", Place::Face},
    Label{"editor", "", Place::None},
    Label{"morphs", "", Place::None},
    Label{"amp_attack", "A", Place::Below},
    Label{"amp_decay", "D", Place::Below},
    Label{"amp_sustain", "S", Place::Below},
    Label{"amp_release", "R", Place::Below},
    Label{"amp_shape_0", "LIN", Place::Face},
    Label{"amp_shape_1", "EXP", Place::Face},
    Label{"velocity", "AMOUNT", Place::Below, PLAIN},
    Label{"velocity_curve_0", "LIN", Place::Face},
    Label{"velocity_curve_1", "EXP", Place::Face},
    Label{"mod_env_attack", "A", Place::Below},
    Label{"mod_env_decay", "D", Place::Below},
    Label{"mod_env_sustain", "S", Place::Below},
    Label{"mod_env_release", "R", Place::Below},
    Label{"mod_env_pitch", "PITCH", Place::Below, BIPOLAR},
    Label{"mod_env_shape_0", "LIN", Place::Face},
    Label{"mod_env_shape_1", "EXP", Place::Face},
    Label{"lfo_1_shape", "SHAPE", Place::Below, Scale{6, false}},
    Label{"lfo_1_rate", "RATE", Place::Below, PLAIN},
    Label{"lfo_1_delay", "DELAY", Place::Below, PLAIN},
    Label{"lfo_1_fade", "FADE", Place::Below, PLAIN},
    Label{"lfo_1_pitch", "PITCH", Place::Below, PLAIN},
    Label{"wheel_vibrato", "VIBRATO", Place::Below, PLAIN},
    Label{"lfo_1_sync", "SYNC", Place::Face},
    Label{"lfo_1_free", "FREE", Place::Face},
    Label{"lfo_2_shape", "SHAPE", Place::Below, Scale{6, false}},
    Label{"lfo_2_rate", "RATE", Place::Below, PLAIN},
    Label{"lfo_2_sync", "SYNC", Place::Face},
    Label{"mode_0", "POLY", Place::Face},
    Label{"mode_1", "SOLO", Place::Face},
    Label{"legato", "LEGATO", Place::Face},
    Label{"width", "WIDTH", Place::Below, Scale{8, false}},
    Label{"stack_detune", "DETUNE", Place::Below, PLAIN},
    Label{"stack_phase", "PHASE", Place::Below, PLAIN},
    Label{"stack_pan", "PAN", Place::Below, PLAIN},
    Label{"drift", "DRIFT", Place::Below, PLAIN},
    Label{"fx_0", "DYNAMICS", Place::Face},
    Label{"fx_1", "PHASER", Place::Face},
    Label{"fx_2", "DELAY", Place::Face},
    Label{"fx_3", "REVERB", Place::Face},
    Label{"scope", "", Place::None},
    Label{"volume", "VOLUME", Place::Below, PLAIN},
    Label{"hp_cutoff", "HIGH PASS", Place::Below, PLAIN},
    Label{"limiter", "LIMITER", Place::Face},
    Label{"output", "OUT", Place::Below},
    Label{"gain_reduction", "GR", Place::Below},
    Label{"dyn_threshold", "THRESHOLD", Place::Right, PLAIN},
    Label{"dyn_ratio", "RATIO", Place::Right, PLAIN},
    Label{"dyn_drive", "DRIVE", Place::Right, PLAIN},
    Label{"dyn_attack", "ATTACK", Place::Right, PLAIN},
    Label{"dyn_release", "RELEASE", Place::Right, PLAIN},
    Label{"dyn_makeup", "MAKEUP", Place::Right, PLAIN},
    Label{"dyn_on", "ON", Place::Face},
    Label{"dyn_mix", "MIX", Place::Below, PLAIN},
    Label{"phaser_rate", "RATE", Place::Right, PLAIN},
    Label{"phaser_depth", "DEPTH", Place::Right, PLAIN},
    Label{"phaser_feedback", "FEEDBACK", Place::Right, BIPOLAR},
    Label{"phaser_spread", "SPREAD", Place::Right, PLAIN},
    Label{"phaser_on", "ON", Place::Face},
    Label{"phaser_mix", "MIX", Place::Below, PLAIN},
    Label{"delay_time", "TIME", Place::Right, PLAIN},
    Label{"delay_feedback", "FEEDBACK", Place::Right, PLAIN},
    Label{"delay_colour", "COLOUR", Place::Right, BIPOLAR},
    Label{"delay_sync", "SYNC", Place::Face},
    Label{"delay_ping_pong", "PING-PONG", Place::Below, PLAIN, "<>"},
    Label{"delay_on", "ON", Place::Face},
    Label{"delay_mix", "MIX", Place::Below, PLAIN},
    Label{"reverb_size", "SIZE", Place::Right, PLAIN},
    Label{"reverb_decay", "DECAY", Place::Right, PLAIN},
    Label{"reverb_damp", "DAMP", Place::Right, PLAIN},
    Label{"reverb_on", "ON", Place::Face},
    Label{"reverb_mix", "MIX", Place::Below, PLAIN},
    Label{"osc_n_octave", "OCTAVE", Place::Below, Scale{7, true}},
    Label{"osc_n_semi", "SEMI", Place::Below, Scale{13, true}},
    Label{"osc_n_fine", "FINE", Place::Below, BIPOLAR},
    Label{"osc_n_level", "LEVEL", Place::Below, PLAIN},
    Label{"osc_n_pan", "PAN", Place::Below, BIPOLAR},
    Label{"osc_n_walk_rate", "WALK RATE", Place::Below, PLAIN},
    Label{"osc_n_morph", "MORPH", Place::Below, Scale{11, false, "AB"}},
    Label{"osc_n_morph_env", "ENV", Place::Below, BIPOLAR},
    Label{"osc_n_morph_lfo_1", "LFO 1", Place::Below, BIPOLAR},
    Label{"osc_n_morph_lfo_2", "LFO 2", Place::Below, BIPOLAR},
    Label{"osc_n_morph_spread", "SPREAD", Place::Below, PLAIN},
};

}  // namespace art_gen
