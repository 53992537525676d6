// The factory presets, written as what each one changes from Init.
//
// Notes for whoever adds or edits one:
// - Init already has reverb on, Volume at -20 dB, Osc 1's morph on LFO 2
//   (0.25) and walks on every curve; a preset that wants none of that says so.
// - Curves are drawn as segments: each with its start height, its shape and
//   its relative width; the curve's End closes the last one. An oscillator's
//   Points must be one less than the segments drawn, and a closed oscillator
//   must end where it starts (the generator checks both).
// - Levels: the limiter is off in every preset, so the oscillator levels are
//   set to keep a held three-note chord well clear of full scale at the
//   preset's Volume.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/factory/factory_recipe.hpp"

namespace quorlander::factory {
namespace {

// Segment shapes, by label.
constexpr std::string_view STEP = "Step", LINEAR = "Linear", SINE = "Sine", COSINE = "Cosine",
                           SMOOTH = "Smooth";

struct Seg {
    float y;                 // height at the segment's start
    std::string_view shape;  // how it travels to the next height
    float weight = 1.0f;     // relative width
};

struct Wave {
    std::vector<Seg> segs;
    float end;  // End height
};

// ---- drawing --------------------------------------------------------------------

std::string height_name(std::size_t k, std::size_t last) {
    if (k == 0) return "Start Y";
    if (k == last) return "End Y";
    return "Point " + std::to_string(k) + " Y";
}

// Curve `prefix` ("Osc 1 A") drawn as the wave.
Group curve(std::string_view prefix, const Wave& w) {
    const std::string p(prefix);
    Group g;
    for (std::size_t k = 0; k < w.segs.size(); ++k) {
        const std::string seg = p + " Seg " + std::to_string(k + 1);
        g.sets.emplace_back(p + " " + height_name(k, 7), w.segs[k].y);
        g.sets.emplace_back(seg + " Weight", w.segs[k].weight);
        g.sets.emplace_back(seg + " Shape", w.segs[k].shape);
    }
    g.sets.emplace_back(p + " End Y", w.end);
    g.curve = p;
    g.segments = w.segs.size();
    g.start = w.segs.front().y;
    g.end = w.end;
    return g;
}

// Walk depths of every segment weight and every height of curve `prefix`.
Group walks(std::string_view prefix, float seg, float y) {
    const std::string p(prefix);
    Group g;
    for (std::size_t k = 1; k <= 7; ++k) g.sets.emplace_back(p + " Seg " + std::to_string(k) + " Walk", seg);
    for (std::size_t k = 0; k <= 7; ++k) g.sets.emplace_back(p + " " + height_name(k, 7) + " Walk", y);
    return g;
}

// Both curves of oscillator `osc` ("Osc 1") walking at `rate` Hz with the
// given weight and height depths.
Group walking(std::string_view osc, float rate, float seg, float y) {
    const std::string o(osc);
    Group g{{o + " Walk Rate", rate}};
    for (const Group& c : {walks(o + " A", seg, y), walks(o + " B", seg, y)})
        g.sets.insert(g.sets.end(), c.sets.begin(), c.sets.end());
    return g;
}

// Both curves of oscillator `osc` held still.
Group still(std::string_view osc) {
    const std::string o(osc);
    Group g;
    for (const Group& c : {walks(o + " A", 0, 0), walks(o + " B", 0, 0)})
        g.sets.insert(g.sets.end(), c.sets.begin(), c.sets.end());
    return g;
}

// ---- the wave shapes the presets share (three points, four segments) -----------

// Quarter-sine arcs through 0, 1, 0, -1.
Wave sine() { return {{{0, SINE}, {1, COSINE}, {0, SINE}, {-1, COSINE}}, 0}; }

Wave triangle() { return {{{0, LINEAR}, {1, LINEAR}, {0, LINEAR}, {-1, LINEAR}}, 0}; }

// A square whose edges take `edge` of each half cycle as an S-curve.
Wave soft_square(float edge) {
    return {{{-1, SMOOTH, edge}, {1, LINEAR, 1 - edge}, {1, SMOOTH, edge}, {-1, LINEAR, 1 - edge}}, -1};
}

// A hard square from held steps: high for `high` parts, low for `low` parts.
Wave pulse(float high, float low) {
    return {{{1, STEP, high}, {1, STEP, high}, {-1, STEP, low}, {-1, STEP, low}}, 1};
}
Wave square() { return pulse(1, 1); }

// A rising saw that bends over at the top and falls as an S-curve taking
// `fall` parts of the cycle (about 2.5 parts in all): small is bright.
Wave rounded_saw(float fall) {
    return {{{-1, LINEAR, 1}, {0.5f, SINE, 0.35f}, {0.95f, SMOOTH, fall}, {-0.8f, SINE, 0.12f}}, -1};
}

// Straight saws through the wrap; the oscillator must be open.
Wave falling_saw() { return {{{1, LINEAR}, {0.5f, LINEAR}, {0, LINEAR}, {-0.5f, LINEAR}}, -1}; }
Wave rising_saw() { return {{{-1, LINEAR}, {-0.5f, LINEAR}, {0, LINEAR}, {0.5f, LINEAR}}, 1}; }

// ---- the presets ------------------------------------------------------------------

// The recipes are laid out by hand, a group of related settings a line.
// clang-format off

std::vector<Recipe> bass() {
    return {
        {"Bass", "Cellar Door",
         "A soft square with a sub sine, opened a little by velocity through the mod envelope. Two lanes, "
         "barely detuned.",
         {
             // Solo, two lanes three cents apart, dry.
             {{"Width", "2"}, {"Mode", "Solo"}, {"Stack Detune", 3}, {"Stack Phase", 0.25f},
              {"Reverb On", "Off"}, {"Volume", -7.5f}},
             // A short pluck of the mod envelope opens the square a little; velocity sets the level.
             {{"Amp Attack", 0.004f}, {"Amp Decay", 0.8f}, {"Amp Sustain", 0.75f}, {"Amp Release", 0.12f},
              {"Velocity", 0.6f}, {"Mod Env Attack", 0.002f}, {"Mod Env Decay", 0.35f},
              {"Mod Env Sustain", 0.1f}, {"Mod Env Release", 0.2f}},
             // Osc 1: wide soft edges (A) towards narrower ones (B).
             {{"Osc 1 Morph", 0.1f}, {"Osc 1 Morph Env", 0.35f}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", soft_square(0.4f)), curve("Osc 1 B", soft_square(0.12f)),
             walking("Osc 1", 0.4f, 0.02f, 0.01f),
             // Osc 2: the sub sine an octave down, at Init's level.
             {{"Osc 2 Octave", "-1"}, {"Osc 2 Points", "3"}, {"Osc 2 Morph", 0}, {"Osc 2 Morph Env", 0},
              {"Osc 2 Fine", 0}},
             curve("Osc 2 A", sine()), curve("Osc 2 B", sine()), still("Osc 2"),
         }},
        {"Bass", "Gristle",
         "A narrow pulse widening and narrowing on LFO 1, synced to eighths, through drive. Hold a note and "
         "let it chew.",
         {
             {{"Mode", "Solo"}, {"Legato", "On"}, {"Reverb On", "Off"}, {"Volume", -9.5f}, {"HP Cutoff", 35}},
             {{"Amp Attack", 0.003f}, {"Amp Decay", 1}, {"Amp Sustain", 0.85f}, {"Amp Release", 0.15f}},
             // LFO 1 as a triangle on the eighth note swings the pulse width.
             {{"LFO 1 Shape", "Tri"}, {"LFO 1 Sync", "On"}, {"LFO 1 Division", "1/8"}},
             {{"Osc 1 Morph", 0.5f}, {"Osc 1 Morph LFO 1", 0.45f}, {"Osc 1 Morph LFO 2", 0}},
             // A: about 4 % duty; B: 40 %.
             curve("Osc 1 A", pulse(0.04f, 1)), curve("Osc 1 B", pulse(0.6f, 0.9f)),
             walking("Osc 1", 0.5f, 0.03f, 0),
             {{"Osc 2 Level", 0}},
             // Compressed, then driven.
             {{"Dyn On", "On"}, {"Dyn Threshold", -22}, {"Dyn Ratio", 3}, {"Dyn Attack", 5}, {"Dyn Release", 80},
              {"Dyn Drive", 15}},
         }},
        {"Bass", "Iron Lung",
         "A falling saw that dulls to a triangle as the envelope closes, driven hard. The high-pass keeps the "
         "bottom tight.",
         {
             {{"Mode", "Solo"}, {"Reverb On", "Off"}, {"Volume", -7.5f}, {"HP Cutoff", 70}},
             {{"Amp Attack", 0.002f}, {"Amp Decay", 1.2f}, {"Amp Sustain", 0.6f}, {"Amp Release", 0.2f}},
             // The mod envelope holds the saw at the strike and lets it fall back to the triangle.
             {{"Mod Env Attack", 0.001f}, {"Mod Env Decay", 0.6f}, {"Mod Env Sustain", 0},
              {"Mod Env Release", 0.3f}},
             {{"Osc 1 Morph", 1}, {"Osc 1 Morph Env", -1}, {"Osc 1 Morph LFO 2", 0}, {"Osc 1 Closed", "Off"}},
             curve("Osc 1 A", falling_saw()), curve("Osc 1 B", triangle()), walking("Osc 1", 0.6f, 0.05f, 0.02f),
             {{"Osc 2 Level", 0}},
             {{"Dyn On", "On"}, {"Dyn Threshold", -32}, {"Dyn Ratio", 8}, {"Dyn Attack", 3}, {"Dyn Release", 60},
              {"Dyn Drive", 24}},
         }},
        {"Bass", "Knuckle",
         "A three-step staircase that smooths into a ramp as the note dies: a knocking attack, a round tail.",
         {
             {{"Mode", "Solo"}, {"Reverb On", "Off"}, {"Volume", 0}},
             {{"Amp Attack", 0.001f}, {"Amp Decay", 1.4f}, {"Amp Sustain", 0.3f}, {"Amp Release", 0.25f},
              {"Velocity", 0.7f}},
             // The staircase at the strike, the ramp once the mod envelope has fallen.
             {{"Mod Env Attack", 0.001f}, {"Mod Env Decay", 0.9f}, {"Mod Env Sustain", 0},
              {"Mod Env Release", 0.4f}},
             {{"Osc 1 Morph", 1}, {"Osc 1 Morph Env", -1}, {"Osc 1 Morph LFO 2", 0}, {"Osc 1 Closed", "Off"}},
             curve("Osc 1 A", {{{-1, STEP}, {-1.0f / 3, STEP}, {1.0f / 3, STEP}, {1, STEP}}, 1}),
             curve("Osc 1 B", rising_saw()), still("Osc 1"),
             {{"Osc 2 Level", 0}},
         }},
        {"Bass", "Low Hum",
         "A triangle whose points wander slowly and widely, with a little drift: a bass that never quite "
         "repeats. Poly, for held lines.",
         {
             {{"Drift", 4}, {"Volume", -3.5f}, {"Reverb Size", 0.35f}, {"Reverb Decay", 1.2f},
              {"Reverb Mix", 0.12f}},
             {{"Amp Attack", 0.01f}, {"Amp Decay", 1}, {"Amp Sustain", 0.9f}, {"Amp Release", 0.5f}},
             // A triangle leaning a quarter of the way to a sine; slow, wide walks move its points.
             {{"Osc 1 Level", 0.7f}, {"Osc 1 Morph", 0.25f}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", triangle()), curve("Osc 1 B", sine()), walking("Osc 1", 0.12f, 0.25f, 0.3f),
             {{"Osc 2 Level", 0}},
         }},
        {"Bass", "Pocket Sub",
         "A sine with a quiet triangle an octave up to carry it on small speakers. Dry, short release.",
         {
             {{"Mode", "Solo"}, {"Legato", "On"}, {"Reverb On", "Off"}, {"Volume", -5.5f}},
             {{"Amp Attack", 0.003f}, {"Amp Decay", 0.5f}, {"Amp Sustain", 1}, {"Amp Release", 0.06f}},
             {{"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", sine()), curve("Osc 1 B", sine()), still("Osc 1"),
             // Osc 2: the triangle an octave up (Init's octave).
             {{"Osc 2 Level", 0.2f}, {"Osc 2 Points", "3"}, {"Osc 2 Morph", 0}, {"Osc 2 Morph Env", 0},
              {"Osc 2 Fine", 0}},
             curve("Osc 2 A", triangle()), curve("Osc 2 B", triangle()), still("Osc 2"),
         }},
        {"Bass", "Rubber Floor",
         "A rounded square that plucks bright and closes fast, a sine an octave down beneath it. Solo, legato.",
         {
             {{"Mode", "Solo"}, {"Legato", "On"}, {"Reverb On", "Off"}, {"Volume", -5.5f}},
             {{"Amp Attack", 0.002f}, {"Amp Decay", 0.9f}, {"Amp Sustain", 0.7f}, {"Amp Release", 0.1f}},
             // A fast exponential pluck of the mod envelope: hard square at the strike, rounded after.
             {{"Mod Env Attack", 0.001f}, {"Mod Env Decay", 0.18f}, {"Mod Env Sustain", 0.05f},
              {"Mod Env Release", 0.1f}, {"Mod Env Shape", "Exp"}},
             {{"Osc 1 Morph", 0}, {"Osc 1 Morph Env", 0.85f}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", soft_square(0.3f)), curve("Osc 1 B", square()), walking("Osc 1", 0.5f, 0.02f, 0),
             {{"Osc 2 Octave", "-1"}, {"Osc 2 Level", 0.5f}, {"Osc 2 Points", "3"}, {"Osc 2 Morph", 0},
              {"Osc 2 Morph Env", 0}, {"Osc 2 Fine", 0}},
             curve("Osc 2 A", sine()), curve("Osc 2 B", sine()), still("Osc 2"),
         }},
        {"Bass", "Tar Ribbon",
         "Three detuned lanes of rounded saw spread along the morph, through a little drive. Thick and slow to "
         "speak.",
         {
             {{"Width", "3"}, {"Mode", "Solo"}, {"Legato", "On"}, {"Stack Detune", 14}, {"Stack Pan", 0.2f},
              {"Reverb On", "Off"}, {"Volume", -3.5f}},
             {{"Amp Attack", 0.09f}, {"Amp Decay", 1.5f}, {"Amp Sustain", 0.85f}, {"Amp Release", 0.3f}},
             // The lanes sit from rounder to brighter around the middle of the morph.
             {{"Osc 1 Level", 0.8f}, {"Osc 1 Morph", 0.5f}, {"Osc 1 Morph Spread", 0.4f},
              {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", rounded_saw(0.3f)), curve("Osc 1 B", rounded_saw(0.08f)),
             walking("Osc 1", 0.5f, 0.05f, 0.02f),
             {{"Osc 2 Level", 0}},
             {{"Dyn On", "On"}, {"Dyn Threshold", -14}, {"Dyn Ratio", 2.5f}, {"Dyn Release", 120}, {"Dyn Makeup", 1},
              {"Dyn Drive", 6}},
         }},
    };
}

std::vector<Recipe> init_and_keys() {
    return {
        {"Init", "Init", "The init patch, generated from the engine's table.", {}},
        {"Keys", "Brass Tack",
         "The mod envelope opens a dull curve to a bright one over the first fifth of a second, as a brass "
         "section speaks. Three lanes.",
         {
             {{"Width", "3"}, {"Stack Detune", 9}, {"Volume", -3.5f}, {"Reverb Size", 0.45f},
              {"Reverb Mix", 0.15f}},
             {{"Amp Attack", 0.03f}, {"Amp Decay", 0.8f}, {"Amp Sustain", 0.8f}, {"Amp Release", 0.25f}},
             // 0.2 s up to the bright curve, then settling most of the way back.
             {{"Mod Env Attack", 0.2f}, {"Mod Env Decay", 0.6f}, {"Mod Env Sustain", 0.6f},
              {"Mod Env Release", 0.3f}},
             {{"Osc 1 Level", 0.55f}, {"Osc 1 Morph", 0}, {"Osc 1 Morph Env", 0.9f}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", rounded_saw(0.9f)), curve("Osc 1 B", rounded_saw(0.04f)),
             walking("Osc 1", 0.7f, 0.03f, 0.01f),
             {{"Osc 2 Level", 0}},
         }},
        {"Keys", "Felt Mallet",
         "Bright at the strike, a sine by the time it rings out, with a faint tine two octaves up. "
         "Exponential envelopes.",
         {
             {{"Volume", -5}, {"Reverb Size", 0.4f}, {"Reverb Decay", 1.6f}, {"Reverb Mix", 0.18f}},
             {{"Amp Attack", 0.002f}, {"Amp Decay", 2.2f}, {"Amp Sustain", 0}, {"Amp Release", 0.7f},
              {"Amp Shape", "Exp"}, {"Velocity", 0.7f}},
             {{"Mod Env Attack", 0.001f}, {"Mod Env Decay", 0.5f}, {"Mod Env Sustain", 0},
              {"Mod Env Release", 0.5f}, {"Mod Env Shape", "Exp"}},
             // A sine (A) that the strike throws to a double-peaked bright curve (B).
             {{"Osc 1 Morph", 0}, {"Osc 1 Morph Env", 1}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", sine()),
             curve("Osc 1 B", {{{-1, LINEAR, 0.15f}, {1, COSINE, 0.6f}, {0.3f, LINEAR, 0.15f}, {-0.6f, SINE, 0.6f}},
                               -1}),
             still("Osc 1"),
             // The tine: a sine two octaves up, a few cents sharp.
             {{"Osc 2 Octave", "+2"}, {"Osc 2 Level", 0.12f}, {"Osc 2 Points", "3"}, {"Osc 2 Morph", 0},
              {"Osc 2 Morph Env", 0}, {"Osc 2 Fine", 3}},
             curve("Osc 2 A", sine()), curve("Osc 2 B", sine()), still("Osc 2"),
         }},
        {"Keys", "Night Piano",
         "A triangle rounding to a sine as it decays, velocity-sensitive, long release into a small room.",
         {
             {{"Volume", -3}, {"Reverb Size", 0.22f}, {"Reverb Decay", 0.8f}, {"Reverb Damp", 0.55f},
              {"Reverb Mix", 0.25f}},
             {{"Amp Attack", 0.002f}, {"Amp Decay", 3.5f}, {"Amp Sustain", 0}, {"Amp Release", 1.8f},
              {"Amp Shape", "Exp"}, {"Velocity", 0.8f}},
             // The triangle at the strike, the sine as the mod envelope falls.
             {{"Mod Env Attack", 0.001f}, {"Mod Env Decay", 1.2f}, {"Mod Env Sustain", 0},
              {"Mod Env Release", 1}, {"Mod Env Shape", "Exp"}},
             {{"Osc 1 Level", 0.8f}, {"Osc 1 Morph", 1}, {"Osc 1 Morph Env", -1}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", triangle()), curve("Osc 1 B", sine()), walking("Osc 1", 0.3f, 0.02f, 0.01f),
             // A quiet sine an octave up gives the note its body.
             {{"Osc 2 Level", 0.15f}, {"Osc 2 Points", "3"}, {"Osc 2 Morph", 0}, {"Osc 2 Morph Env", 0},
              {"Osc 2 Fine", 2}},
             curve("Osc 2 A", sine()), curve("Osc 2 B", sine()), still("Osc 2"),
         }},
        {"Keys", "Sprocket",
         "A stepped curve plucked bright and smoothed in a tenth of a second: a hard little pluck with an "
         "eighth-note echo.",
         {
             {{"Width", "2"}, {"Stack Detune", 6}, {"Volume", -2}, {"Reverb Mix", 0.15f}},
             {{"Amp Attack", 0.001f}, {"Amp Decay", 0.35f}, {"Amp Sustain", 0}, {"Amp Release", 0.2f}},
             // The mod envelope falls from the steps to the sine in 0.1 s.
             {{"Mod Env Attack", 0.001f}, {"Mod Env Decay", 0.1f}, {"Mod Env Sustain", 0},
              {"Mod Env Release", 0.1f}},
             {{"Osc 1 Level", 0.7f}, {"Osc 1 Morph", 0}, {"Osc 1 Morph Env", 1}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", sine()),
             curve("Osc 1 B", {{{1, STEP}, {-0.4f, STEP}, {0.6f, STEP}, {-1, STEP}}, 1}), still("Osc 1"),
             {{"Osc 2 Level", 0}},
             // Echoes on the eighth note.
             {{"Delay On", "On"}, {"Delay Division", "1/8"}, {"Delay Feedback", 0.35f}},
         }},
        {"Keys", "Toy Organ",
         "Squares an octave apart, keyed on and off like stops, with a quick shallow warble.",
         {
             {{"Volume", -16}, {"Reverb Size", 0.3f}, {"Reverb Mix", 0.15f}},
             // Full on while held, gone at once when let go.
             {{"Amp Attack", 0.004f}, {"Amp Decay", 0.1f}, {"Amp Sustain", 1}, {"Amp Release", 0.03f}},
             // A 6.5 Hz warble of six cents.
             {{"LFO 1 Rate", 6.5f}, {"LFO 1 Pitch", 6}},
             {{"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", square()), curve("Osc 1 B", square()), still("Osc 1"),
             {{"Osc 2 Level", 0.45f}, {"Osc 2 Points", "3"}, {"Osc 2 Morph", 0}, {"Osc 2 Morph Env", 0},
              {"Osc 2 Fine", 0}},
             curve("Osc 2 A", square()), curve("Osc 2 B", square()), still("Osc 2"),
         }},
    };
}

std::vector<Recipe> lead() {
    return {
        {"Lead", "Copper Wire",
         "A saw that bends at the strike and settles rounder. Solo, legato slides; vibrato arrives after half "
         "a second, and the wheel adds more.",
         {
             {{"Width", "2"}, {"Mode", "Solo"}, {"Legato", "On"}, {"Stack Detune", 6}, {"Volume", -7.5f},
              {"Reverb Mix", 0.15f}},
             {{"Amp Attack", 0.004f}, {"Amp Decay", 1}, {"Amp Sustain", 0.85f}, {"Amp Release", 0.25f}},
             // The strike scoops up a semitone and is brighter; both settle in about a quarter second.
             {{"Mod Env Attack", 0.001f}, {"Mod Env Decay", 0.3f}, {"Mod Env Sustain", 0},
              {"Mod Env Release", 0.3f}, {"Mod Env Pitch", -1}},
             // Vibrato: none for 0.5 s, then 14 cents fading in; the wheel adds up to 40.
             {{"LFO 1 Rate", 5.5f}, {"LFO 1 Delay", 0.5f}, {"LFO 1 Fade", 0.5f}, {"LFO 1 Pitch", 14},
              {"Wheel Vibrato", 40}},
             {{"Osc 1 Morph", 0.1f}, {"Osc 1 Morph Env", 0.8f}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", rounded_saw(0.3f)), curve("Osc 1 B", rounded_saw(0.04f)),
             walking("Osc 1", 0.7f, 0.04f, 0.01f),
             {{"Osc 2 Level", 0}},
             {{"Delay On", "On"}, {"Delay Feedback", 0.3f}, {"Delay Mix", 0.18f}, {"Delay Colour", -0.4f}},
         }},
        {"Lead", "Glass Whistle",
         "Close to a sine, with a faint partial two octaves up. Vibrato fades in late. For slow, singing lines.",
         {
             {{"Mode", "Solo"}, {"Legato", "On"}, {"Volume", -12.5f}, {"Reverb Size", 0.7f},
              {"Reverb Decay", 3.5f}, {"Reverb Mix", 0.28f}},
             {{"Amp Attack", 0.08f}, {"Amp Decay", 1}, {"Amp Sustain", 0.9f}, {"Amp Release", 0.5f}},
             // Vibrato waits 0.9 s and takes 1.5 s more to reach its 18 cents.
             {{"LFO 1 Delay", 0.9f}, {"LFO 1 Fade", 1.5f}, {"LFO 1 Pitch", 18}},
             // A sine with an eighth of a triangle in it.
             {{"Osc 1 Morph", 0.12f}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", sine()), curve("Osc 1 B", triangle()), walking("Osc 1", 0.7f, 0.01f, 0.005f),
             {{"Osc 2 Octave", "+2"}, {"Osc 2 Level", 0.08f}, {"Osc 2 Points", "3"}, {"Osc 2 Morph", 0},
              {"Osc 2 Morph Env", 0}, {"Osc 2 Fine", 0}},
             curve("Osc 2 A", sine()), curve("Osc 2 B", sine()), still("Osc 2"),
             {{"Delay On", "On"}, {"Delay Division", "1/4."}, {"Delay Feedback", 0.35f}, {"Delay Mix", 0.2f},
              {"Delay Colour", -0.5f}},
         }},
        {"Lead", "Moth Wing",
         "Triangle to sine with fast, shallow walks: a flutter in the timbre rather than the pitch. Through the "
         "phaser.",
         {
             {{"Mode", "Solo"}, {"Legato", "On"}, {"Volume", -1}},
             {{"Amp Attack", 0.02f}, {"Amp Decay", 1}, {"Amp Sustain", 0.85f}, {"Amp Release", 0.4f}},
             // Halfway between the curves; the walks run at 6 Hz but only a little way.
             {{"Osc 1 Level", 0.8f}, {"Osc 1 Morph", 0.5f}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", triangle()), curve("Osc 1 B", sine()), walking("Osc 1", 6, 0.12f, 0.05f),
             {{"Osc 2 Level", 0}},
             {{"Phaser On", "On"}, {"Phaser Rate", 0.3f}, {"Phaser Depth", 0.7f}, {"Phaser Feedback", 0.5f}},
         }},
        {"Lead", "Sprung",
         "A pitch blip of an octave at each strike, and a morph that snaps from spiky to round. Poly, for stabs "
         "and hooks.",
         {
             {{"Volume", -0.5f}, {"Reverb Mix", 0.15f}},
             {{"Amp Attack", 0.001f}, {"Amp Decay", 0.5f}, {"Amp Sustain", 0.3f}, {"Amp Release", 0.2f}},
             // Twelve semitones up at the strike, gone in 60 ms, and the spikes with it.
             {{"Mod Env Attack", 0.001f}, {"Mod Env Decay", 0.06f}, {"Mod Env Sustain", 0},
              {"Mod Env Release", 0.05f}, {"Mod Env Pitch", 12}},
             {{"Osc 1 Level", 0.6f}, {"Osc 1 Morph", 0}, {"Osc 1 Morph Env", 1}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", sine()),
             curve("Osc 1 B", {{{-0.2f, LINEAR, 0.8f}, {1, LINEAR, 0.05f}, {-1, LINEAR, 0.05f},
                                {-0.3f, LINEAR, 0.8f}},
                               -0.2f}),
             still("Osc 1"),
             {{"Osc 2 Level", 0}},
             {{"Delay On", "On"}, {"Delay Feedback", 0.3f}, {"Delay Mix", 0.2f}},
         }},
        {"Lead", "Squarehead",
         "A square whose duty swings on each lane's LFO 1, driven through the dynamics' saturation. Solo.",
         {
             {{"Width", "2"}, {"Mode", "Solo"}, {"Stack Detune", 8}, {"Volume", -11.5f}, {"Reverb Mix", 0.12f}},
             {{"Amp Attack", 0.003f}, {"Amp Decay", 1}, {"Amp Sustain", 0.9f}, {"Amp Release", 0.2f}},
             // LFO 1, a slow triangle, swings the duty between 50 % (A) and 20 % (B).
             {{"LFO 1 Shape", "Tri"}, {"LFO 1 Rate", 0.8f}},
             {{"Osc 1 Morph", 0.4f}, {"Osc 1 Morph LFO 1", 0.4f}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", square()), curve("Osc 1 B", pulse(0.25f, 1)), walking("Osc 1", 0.5f, 0.02f, 0),
             {{"Osc 2 Level", 0}},
             {{"Dyn On", "On"}, {"Dyn Threshold", -20}, {"Dyn Attack", 5}, {"Dyn Drive", 14}},
         }},
        {"Lead", "Twin Engine",
         "Two saws seven cents apart, each a pair of lanes, brightening as the mod envelope rises. A big "
         "unison lead, solo and legato.",
         {
             {{"Width", "2"}, {"Mode", "Solo"}, {"Legato", "On"}, {"Stack Detune", 10}, {"Stack Pan", 0.3f},
              {"Volume", -11}, {"Reverb Mix", 0.15f}},
             {{"Amp Attack", 0.01f}, {"Amp Decay", 1}, {"Amp Sustain", 0.9f}, {"Amp Release", 0.3f}},
             // Half a second up to the bright curves, then most of the way down.
             {{"Mod Env Attack", 0.5f}, {"Mod Env Decay", 1.5f}, {"Mod Env Sustain", 0.7f},
              {"Mod Env Release", 0.6f}},
             // The two oscillators 3.5 cents either side of the note.
             {{"Osc 1 Morph", 0}, {"Osc 1 Morph Env", 0.9f}, {"Osc 1 Morph LFO 2", 0}, {"Osc 1 Fine", -3.5f}},
             curve("Osc 1 A", rounded_saw(0.3f)), curve("Osc 1 B", rounded_saw(0.04f)),
             walking("Osc 1", 0.7f, 0.03f, 0.01f),
             {{"Osc 2 Octave", "0"}, {"Osc 2 Level", 0.8f}, {"Osc 2 Points", "3"}, {"Osc 2 Morph", 0},
              {"Osc 2 Morph Env", 0.9f}, {"Osc 2 Fine", 3.5f}},
             curve("Osc 2 A", rounded_saw(0.3f)), curve("Osc 2 B", rounded_saw(0.04f)),
             walking("Osc 2", 0.6f, 0.03f, 0.01f),
             {{"Delay On", "On"}, {"Delay Feedback", 0.3f}, {"Delay Mix", 0.15f}},
         }},
    };
}

std::vector<Recipe> pad() {
    return {
        {"Pad", "Amber Glass",
         "Stepped and smooth segments in one curve: the steps give it glint, the weight walks shimmer it. Four "
         "lanes, gently detuned.",
         {
             {{"Width", "4"}, {"Stack Detune", 7}, {"Stack Pan", 0.5f}, {"Volume", -13}, {"Reverb Size", 0.7f},
              {"Reverb Decay", 3.5f}, {"Reverb Mix", 0.3f}},
             {{"Amp Attack", 0.5f}, {"Amp Decay", 2}, {"Amp Sustain", 0.8f}, {"Amp Release", 1.5f}},
             // S-curves broken by held steps; the segment widths walk deep and brisk.
             {{"Osc 1 Morph", 0.4f}, {"Osc 1 Morph LFO 2", 0.3f}},
             curve("Osc 1 A",
                   {{{-0.8f, SMOOTH, 1}, {0.9f, STEP, 0.4f}, {0.2f, SMOOTH, 1}, {-0.4f, STEP, 0.4f}}, -0.8f}),
             curve("Osc 1 B",
                   {{{-1, SMOOTH, 1}, {0.6f, STEP, 0.5f}, {0.9f, SMOOTH, 0.8f}, {-0.2f, STEP, 0.3f}}, -1}),
             walking("Osc 1", 1.2f, 0.6f, 0.02f),
             {{"Osc 2 Level", 0}},
         }},
        {"Pad", "Frost Choir",
         "Six points shaped into a pair of humps, the second moving between curves like a vowel. Five lanes "
         "spread across the morph make a section of it.",
         {
             {{"Width", "5"}, {"Stack Detune", 9}, {"Stack Pan", 0.6f}, {"Volume", -12}, {"Reverb Size", 0.75f},
              {"Reverb Decay", 4}, {"Reverb Mix", 0.3f}},
             {{"Amp Attack", 0.6f}, {"Amp Decay", 2}, {"Amp Sustain", 0.85f}, {"Amp Release", 2}},
             // The lanes spread over the morph; LFO 2 moves them all slowly.
             {{"LFO 2 Rate", 0.12f}},
             {{"Osc 1 Points", "6"}, {"Osc 1 Morph", 0.5f}, {"Osc 1 Morph Spread", 0.35f},
              {"Osc 1 Morph LFO 2", 0.3f}},
             // Both curves share the first hump; the second is wide and low in A, high and narrow in B.
             curve("Osc 1 A", {{{-0.8f, SMOOTH, 1},
                                {0.9f, SMOOTH, 1},
                                {-0.3f, SMOOTH, 0.6f},
                                {0.5f, SMOOTH, 0.6f},
                                {-0.5f, SMOOTH, 0.8f},
                                {-0.9f, SMOOTH, 0.6f},
                                {-0.85f, SMOOTH, 0.4f}},
                               -0.8f}),
             curve("Osc 1 B", {{{-0.8f, SMOOTH, 1},
                                {0.9f, SMOOTH, 1},
                                {-0.3f, SMOOTH, 0.35f},
                                {0.9f, SMOOTH, 0.35f},
                                {-0.7f, SMOOTH, 1},
                                {-0.9f, SMOOTH, 0.7f},
                                {-0.85f, SMOOTH, 0.6f}},
                               -0.8f}),
             walking("Osc 1", 0.5f, 0.1f, 0.03f),
             {{"Osc 2 Level", 0}},
         }},
        {"Pad", "Long Exposure",
         "Four seconds in, eight out, into a long hall. The morph follows LFO 2 locked to the bar, one sweep "
         "every two.",
         {
             {{"Width", "4"}, {"Stack Detune", 8}, {"Stack Pan", 0.6f}, {"Volume", -16.5f}},
             // Linear swell and fade: exactly 4 s up, 8 s down.
             {{"Amp Attack", 4}, {"Amp Decay", 2}, {"Amp Sustain", 1}, {"Amp Release", 8}},
             // LFO 2 runs one triangle per bar.
             {{"LFO 2 Sync", "On"}, {"LFO 2 Division", "1/1"}},
             {{"Osc 1 Level", 0.9f}, {"Osc 1 Morph", 0.5f}, {"Osc 1 Morph LFO 2", 0.45f}},
             curve("Osc 1 A", sine()), curve("Osc 1 B", rounded_saw(0.15f)), walking("Osc 1", 0.4f, 0.05f, 0.02f),
             // A soft sine-to-triangle an octave down follows the same sweep, less deeply.
             {{"Osc 2 Octave", "-1"}, {"Osc 2 Level", 0.2f}, {"Osc 2 Points", "3"}, {"Osc 2 Morph", 0.3f},
              {"Osc 2 Morph Env", 0}, {"Osc 2 Morph LFO 2", 0.3f}, {"Osc 2 Fine", 0}},
             curve("Osc 2 A", sine()), curve("Osc 2 B", triangle()), still("Osc 2"),
             // The long hall.
             {{"Reverb Size", 0.95f}, {"Reverb Decay", 9}, {"Reverb Damp", 0.45f}, {"Reverb Mix", 0.4f}},
         }},
        {"Pad", "Paper Lantern",
         "Triangle to soft square, its points wandering slowly on their walks so no two chords glow alike. A "
         "slow phaser turns behind it.",
         {
             {{"Width", "3"}, {"Stack Detune", 10}, {"Volume", -8}, {"Reverb Size", 0.6f}, {"Reverb Decay", 3},
              {"Reverb Mix", 0.28f}},
             {{"Amp Attack", 0.4f}, {"Amp Decay", 2}, {"Amp Sustain", 0.8f}, {"Amp Release", 1.6f}},
             {{"Osc 1 Level", 0.7f}, {"Osc 1 Morph", 0.45f}},
             curve("Osc 1 A", triangle()), curve("Osc 1 B", soft_square(0.3f)),
             walking("Osc 1", 0.15f, 0.2f, 0.12f),
             {{"Osc 2 Level", 0}},
             {{"Phaser On", "On"}, {"Phaser Rate", 0.08f}, {"Phaser Depth", 0.7f}, {"Phaser Feedback", 0.4f},
              {"Phaser Mix", 0.45f}},
         }},
        {"Pad", "Slow Tide",
         "A sine swelling into a rounded saw and back on LFO 2, four lanes spread along the morph so each sits "
         "at a different brightness. Hold chords; the tide turns every fourteen seconds.",
         {
             {{"Width", "4"}, {"Stack Detune", 7}, {"Stack Pan", 0.5f}, {"Volume", -15.5f}, {"Reverb Size", 0.8f},
              {"Reverb Decay", 5}, {"Reverb Mix", 0.3f}},
             {{"Amp Attack", 1.2f}, {"Amp Decay", 2}, {"Amp Sustain", 0.9f}, {"Amp Release", 2.5f}},
             // A 28 s triangle on LFO 2: it turns, at the sine or at the saw, every 14 s.
             {{"LFO 2 Rate", 1.0f / 28}},
             {{"Osc 1 Morph", 0.5f}, {"Osc 1 Morph LFO 2", 0.5f}, {"Osc 1 Morph Spread", 0.3f}},
             curve("Osc 1 A", sine()), curve("Osc 1 B", rounded_saw(0.2f)), walking("Osc 1", 0.4f, 0.05f, 0.02f),
             {{"Osc 2 Level", 0.18f}, {"Osc 2 Points", "3"}, {"Osc 2 Morph", 0}, {"Osc 2 Morph Env", 0},
              {"Osc 2 Fine", 5}},
             curve("Osc 2 A", sine()), curve("Osc 2 B", sine()), still("Osc 2"),
         }},
        {"Pad", "Undertow",
         "Dark and slow: an octave down, rounded curves, eight lanes tightly detuned with drift pulling each its "
         "own way.",
         {
             {{"Width", "8"}, {"Stack Detune", 4}, {"Stack Pan", 0.4f}, {"Drift", 10}, {"Volume", -17.5f},
              {"Reverb Size", 0.8f}, {"Reverb Decay", 5}, {"Reverb Damp", 0.75f}, {"Reverb Mix", 0.3f}},
             {{"Amp Attack", 1.5f}, {"Amp Decay", 3}, {"Amp Sustain", 0.9f}, {"Amp Release", 3}},
             // Osc 1 an octave down, between a sine and a very soft square.
             {{"Osc 1 Octave", "-1"}, {"Osc 1 Morph", 0.2f}, {"Osc 1 Morph LFO 2", 0.15f}},
             curve("Osc 1 A", sine()), curve("Osc 1 B", soft_square(0.4f)), walking("Osc 1", 0.3f, 0.05f, 0.02f),
             // Osc 2 a quiet sine at the played pitch.
             {{"Osc 2 Octave", "0"}, {"Osc 2 Level", 0.25f}, {"Osc 2 Points", "3"}, {"Osc 2 Morph", 0},
              {"Osc 2 Morph Env", 0}, {"Osc 2 Fine", 0}},
             curve("Osc 2 A", sine()), curve("Osc 2 B", sine()), still("Osc 2"),
         }},
        {"Pad", "Velvet Rope",
         "Two oscillators a fifth apart, each lane's LFO 1 running free so the morph breathes out of step "
         "across the stack. Ping-pong delay keeps it moving.",
         {
             {{"Width", "3"}, {"Stack Detune", 9}, {"Stack Pan", 0.5f}, {"Volume", -14}, {"Reverb Size", 0.65f},
              {"Reverb Mix", 0.25f}},
             {{"Amp Attack", 0.7f}, {"Amp Decay", 2}, {"Amp Sustain", 0.85f}, {"Amp Release", 1.8f}},
             // A slow, free-running LFO 1 breathes the morphs, the two oscillators in opposite directions;
             // Osc 1's lanes sit apart on the morph, so they reach its ends at different moments.
             {{"LFO 1 Rate", 0.35f}, {"LFO 1 Free", "On"}},
             {{"Osc 1 Morph", 0.5f}, {"Osc 1 Morph LFO 1", 0.4f}, {"Osc 1 Morph Spread", 0.25f},
              {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", triangle()), curve("Osc 1 B", rounded_saw(0.2f)),
             walking("Osc 1", 0.5f, 0.05f, 0.02f),
             // Osc 2 a pure fifth up.
             {{"Osc 2 Octave", "0"}, {"Osc 2 Semi", "+7"}, {"Osc 2 Level", 0.45f}, {"Osc 2 Points", "3"},
              {"Osc 2 Morph", 0.5f}, {"Osc 2 Morph Env", 0}, {"Osc 2 Morph LFO 1", -0.35f}, {"Osc 2 Fine", 0}},
             curve("Osc 2 A", sine()), curve("Osc 2 B", triangle()), walking("Osc 2", 0.4f, 0.05f, 0.02f),
             {{"Delay On", "On"}, {"Delay Division", "1/4"}, {"Delay Feedback", 0.4f}, {"Delay Mix", 0.22f},
              {"Delay Ping-Pong", "On"}, {"Delay Colour", -0.3f}},
         }},
        {"Pad", "Weathervane",
         "The mod envelope opens the morph over three seconds, dull triangle to bright stepped saw, across six "
         "detuned lanes panned wide. Let each chord bloom before changing.",
         {
             {{"Width", "6"}, {"Stack Detune", 14}, {"Stack Pan", 1}, {"Volume", -14.5f}, {"Reverb Size", 0.75f},
              {"Reverb Decay", 4}, {"Reverb Mix", 0.3f}},
             {{"Amp Attack", 0.8f}, {"Amp Decay", 3}, {"Amp Sustain", 0.9f}, {"Amp Release", 2.5f}},
             // Three seconds up to the stepped saw, and it stays mostly open.
             {{"Mod Env Attack", 3}, {"Mod Env Decay", 2}, {"Mod Env Sustain", 0.85f}, {"Mod Env Release", 2}},
             {{"Osc 1 Morph", 0}, {"Osc 1 Morph Env", 1}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", triangle()),
             curve("Osc 1 B", {{{-1, STEP}, {-0.5f, STEP}, {0, STEP}, {0.5f, STEP}}, -1}),
             walking("Osc 1", 0.5f, 0.05f, 0.02f),
             {{"Osc 2 Level", 0}},
         }},
    };
}

std::vector<Recipe> texture() {
    return {
        {"Texture", "Clockwork",
         "LFO 2's sample-and-hold, synced to sixteenths, throws the morph between two stepped curves: a rhythm "
         "in the timbre. Delay on the dotted eighth.",
         {
             {{"Volume", -7.5f}, {"Reverb Mix", 0.12f}},
             {{"Amp Attack", 0.002f}, {"Amp Decay", 0.6f}, {"Amp Sustain", 0.6f}, {"Amp Release", 0.3f}},
             // A new random morph every sixteenth note.
             {{"LFO 2 Shape", "S&H"}, {"LFO 2 Sync", "On"}, {"LFO 2 Division", "1/16"}},
             {{"Osc 1 Morph", 0.5f}, {"Osc 1 Morph LFO 2", 0.5f}},
             curve("Osc 1 A", {{{-1, STEP}, {0.6f, STEP}, {-0.2f, STEP}, {1, STEP}}, -1}),
             curve("Osc 1 B", {{{1, STEP}, {-0.6f, STEP}, {0.3f, STEP}, {-1, STEP}}, 1}), still("Osc 1"),
             {{"Osc 2 Level", 0}},
             // Init's delay is already on the dotted eighth.
             {{"Delay On", "On"}, {"Delay Feedback", 0.4f}},
         }},
        {"Texture", "Ghost Engine",
         "Six points walking very slowly, a morph on a ninety-second cycle, drift beneath: a drone to leave "
         "running.",
         {
             {{"Width", "6"}, {"Stack Detune", 6}, {"Stack Pan", 0.7f}, {"Drift", 7}, {"Volume", -7.5f},
              {"Reverb Size", 0.85f}, {"Reverb Decay", 6}, {"Reverb Mix", 0.35f}},
             {{"Amp Attack", 2}, {"Amp Decay", 3}, {"Amp Sustain", 1}, {"Amp Release", 4}},
             // LFO 2 takes ninety seconds per cycle.
             {{"LFO 2 Rate", 1.0f / 90}},
             {{"Osc 1 Level", 0.8f}, {"Osc 1 Points", "6"}, {"Osc 1 Morph", 0.5f}, {"Osc 1 Morph LFO 2", 0.45f}},
             curve("Osc 1 A", {{{0, SINE},
                                {0.7f, COSINE},
                                {0.2f, SINE},
                                {0.5f, COSINE},
                                {-0.4f, SINE},
                                {-0.9f, COSINE},
                                {-0.5f, SMOOTH}},
                               0}),
             curve("Osc 1 B", {{{0, LINEAR},
                                {0.9f, LINEAR, 0.6f},
                                {-0.3f, SMOOTH},
                                {0.6f, LINEAR, 0.8f},
                                {-0.6f, LINEAR},
                                {-1, SMOOTH, 0.7f},
                                {0.2f, LINEAR}},
                               0}),
             walking("Osc 1", 0.03f, 0.4f, 0.25f),
             // Osc 2 a fifth up, swept the other way.
             {{"Osc 2 Octave", "0"}, {"Osc 2 Semi", "+7"}, {"Osc 2 Level", 0.3f}, {"Osc 2 Points", "3"},
              {"Osc 2 Morph", 0.5f}, {"Osc 2 Morph Env", 0}, {"Osc 2 Morph LFO 2", -0.3f}, {"Osc 2 Fine", 0}},
             curve("Osc 2 A", triangle()), curve("Osc 2 B", sine()), walking("Osc 2", 0.03f, 0.1f, 0.1f),
         }},
        {"Texture", "Mercury",
         "Smooth curves whose weights walk hard and fast: the shape pours from side to side. Six lanes spread "
         "across the morph.",
         {
             {{"Width", "6"}, {"Stack Detune", 10}, {"Stack Pan", 0.6f}, {"Volume", -12}, {"Reverb Size", 0.6f},
              {"Reverb Mix", 0.25f}},
             {{"Amp Attack", 0.3f}, {"Amp Decay", 2}, {"Amp Sustain", 0.85f}, {"Amp Release", 1.2f}},
             {{"Osc 1 Morph", 0.5f}, {"Osc 1 Morph Spread", 0.5f}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", {{{-1, SMOOTH}, {0.8f, SMOOTH}, {-0.2f, SMOOTH}, {0.5f, SMOOTH}}, -1}),
             curve("Osc 1 B", {{{0.5f, SMOOTH}, {-0.9f, SMOOTH}, {1, SMOOTH}, {-0.3f, SMOOTH}}, 0.5f}),
             // Full-depth weight walks at 3 Hz.
             walking("Osc 1", 3, 1, 0.05f),
             {{"Osc 2 Level", 0}},
         }},
        {"Texture", "Signal Lost",
         "A stepped square falling on a slow saw LFO, drift pulling the lanes apart by a quarter-tone. Into a "
         "long, dark hall.",
         {
             {{"Width", "5"}, {"Stack Detune", 3}, {"Stack Pan", 0.6f}, {"Volume", -14}},
             {{"Amp Attack", 0.6f}, {"Amp Decay", 2}, {"Amp Sustain", 0.85f}, {"Amp Release", 2.5f}},
             // A falling saw on LFO 1 drags pitch and morph down every seven seconds or so.
             {{"LFO 1 Shape", "Saw-"}, {"LFO 1 Rate", 0.15f}, {"LFO 1 Pitch", 60}},
             // Each lane drifts up to a quarter-tone its own way.
             {{"Drift", 50}},
             {{"Osc 1 Morph", 0.5f}, {"Osc 1 Morph LFO 1", 0.3f}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", {{{1, STEP}, {0.4f, STEP}, {-1, STEP}, {-0.4f, STEP}}, 1}),
             curve("Osc 1 B", {{{1, STEP, 0.5f}, {0.6f, STEP}, {-1, STEP, 0.5f}, {-0.6f, STEP}}, 1}),
             walking("Osc 1", 0.3f, 0.05f, 0.02f),
             {{"Osc 2 Level", 0}},
             // The long, dark hall.
             {{"Reverb Size", 0.9f}, {"Reverb Decay", 10}, {"Reverb Damp", 0.85f}, {"Reverb Mix", 0.4f}},
         }},
        {"Texture", "Static Garden",
         "Six stepped points walking fast and far: the timbre crackles and reseeds itself. Four lanes, each its "
         "own walk.",
         {
             {{"Width", "4"}, {"Stack Detune", 5}, {"Stack Pan", 0.8f}, {"Volume", -8.5f}, {"Reverb Mix", 0.22f}},
             {{"Amp Attack", 0.05f}, {"Amp Decay", 1.5f}, {"Amp Sustain", 0.7f}, {"Amp Release", 0.8f}},
             // Every lane has its own pitch walk.
             {{"Drift", 12}},
             {{"Osc 1 Points", "6"}, {"Osc 1 Morph", 0.5f}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", {{{-1, STEP},
                                {0.5f, STEP},
                                {-0.3f, STEP},
                                {0.9f, STEP},
                                {-0.7f, STEP},
                                {0.2f, STEP},
                                {0.7f, STEP}},
                               -1}),
             curve("Osc 1 B", {{{0.3f, STEP},
                                {-0.8f, STEP},
                                {1, STEP},
                                {-0.1f, STEP},
                                {0.6f, STEP},
                                {-1, STEP},
                                {0.4f, STEP}},
                               0.3f}),
             // The points walk at 8 Hz across most of their range.
             walking("Osc 1", 8, 0.8f, 0.5f),
             {{"Osc 2 Level", 0}},
         }},
        {"Texture", "Tin Rain",
         "Each lane's LFO 1 is sample-and-hold at its own pace, flicking its morph about. With a high partial "
         "two octaves up and the phaser.",
         {
             {{"Width", "4"}, {"Stack Detune", 12}, {"Stack Pan", 0.9f}, {"Volume", -9.5f}, {"Reverb Mix", 0.25f}},
             {{"Amp Attack", 0.005f}, {"Amp Decay", 0.7f}, {"Amp Sustain", 0.4f}, {"Amp Release", 0.6f}},
             // Random holds of every lane's LFO 1, seven times a second.
             {{"LFO 1 Shape", "S&H"}, {"LFO 1 Rate", 7}},
             {{"Osc 1 Morph", 0.5f}, {"Osc 1 Morph LFO 1", 0.6f}, {"Osc 1 Morph LFO 2", 0}},
             curve("Osc 1 A", sine()), curve("Osc 1 B", pulse(0.3f, 1)), still("Osc 1"),
             {{"Osc 2 Octave", "+2"}, {"Osc 2 Level", 0.2f}, {"Osc 2 Points", "3"}, {"Osc 2 Morph", 0},
              {"Osc 2 Morph Env", 0}, {"Osc 2 Fine", 0}},
             curve("Osc 2 A", sine()), curve("Osc 2 B", sine()), still("Osc 2"),
             {{"Phaser On", "On"}, {"Phaser Rate", 0.5f}, {"Phaser Feedback", 0.45f}, {"Phaser Mix", 0.4f}},
         }},
    };
}

// clang-format on

}  // namespace

std::vector<Recipe> recipes() {
    std::vector<Recipe> all;
    for (std::vector<Recipe> part : {bass(), init_and_keys(), lead(), pad(), texture()})
        for (Recipe& r : part) all.push_back(std::move(r));
    return all;
}

}  // namespace quorlander::factory
