/*
 * Describes the whole face as compile-time constants by expanding one macro list with a different
 * row macro each time. The first expansion numbers the rows, the second wraps the numbers as
 * ControlIds, the third builds the control table and the fourth declares the binding fields, so a
 * row's position is its id, its table index and its binding slot alike. Rows point at the skins
 * and name a page by group and page number; LAYOUT joins the table, the page groups and the face
 * size. Bindings are filled in by field name, then taken out together with into_array(), which
 * leaves the fields null.
 */
#pragma once
// The instrument's face: 115 controls on a faceplate of 1120 by 570 logical
// units, two page groups ("fx" with four pages, "osc" with two), the fourteen
// sprite skins and the faceplate art.
//
// The control list is written once, in FACEPLATE_CONTROLS below; CONTROLS and
// the fields of `Controls` (one binding per control, by name) are both made
// from it, so a control's name, position and binding slot cannot disagree.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/layout.hpp"
#include "instrument/faceplate/art.hpp"
#include "model/binding.hpp"

namespace quorlander::faceplate {

namespace core = loomwright_core;
using core::ControlKind;
using core::KindTag;

// Control rectangles and page areas are in these units, and the faceplate and page layer pictures
// in art::PICTURES have the same 1120 by 570 size. Change them together, or the controls no longer
// line up with the art.
inline constexpr float WIDTH = 1120;
inline constexpr float HEIGHT = 570;

// ---- skins ---------------------------------------------------------------------

namespace skins {

// Knobs: the pointer, turned with the value, then the body, drawn unrotated
// (a knob skin with a period draws frame 0 turned and frames 1.. as the body).
// Faders: the track twice, then the cap. Keys: off, then on.
inline constexpr std::array<core::Raster, 3> FADER_FRAMES{
    art::RASTERS[art::FADER_TRACK], art::RASTERS[art::FADER_TRACK], art::RASTERS[art::FADER_CAP]};

// Relies on the two frames of a skin being neighbours in art::Pic. KNOB_24_POINTER is 9, so its
// pair is rasters 9 and 10, pointer and body. With 35 pictures the last valid start is 33,
// KEY_98X17_OFF. RASTERS has static storage, so the span stays valid for the whole run.
constexpr std::span<const core::Raster> pair_at(std::uint16_t first) {
    return std::span<const core::Raster>(art::RASTERS).subspan(first, 2);
}

// Pass the pointer picture; the body is taken as the one after it. The nonzero last value sets
// knob skins apart from the fader and the keys, which have 0 there. The skin is a constant, but
// its rasters point at art::VARIANTS, which is filled at load, so static initialisers in other
// translation units must not count on the PNG bytes being there yet.
constexpr core::Skin knob(std::string_view name, std::uint16_t pointer) {
    return {name, pair_at(pointer), 270, 360};
}
// Pass the off picture. Starting from an on picture would pair it with the next size's off frame:
// KEY_30X15_ON is 16, and 17 is KEY_44X17_OFF.
constexpr core::Skin key(std::string_view name, std::uint16_t off) { return {name, pair_at(off), 270, 0}; }

// Uses its own frame array because pair_at() can only view a run of neighbouring pictures, while
// the track, stored once, is needed twice.
inline constexpr core::Skin FADER_18X62{"fader_18x62", FADER_FRAMES, 270, 0};
// A control that uses a skin has exactly the skin's size in the list, such as 24 by 24 for KNOB_24
// and 18 by 62 for the fader. The size is written in both places, so resizing such a control means
// choosing or adding a skin as well.
inline constexpr core::Skin KNOB_24 = knob("knob_24", art::KNOB_24_POINTER);
inline constexpr core::Skin KNOB_32 = knob("knob_32", art::KNOB_32_POINTER);
inline constexpr core::Skin KNOB_52 = knob("knob_52", art::KNOB_52_POINTER);
// A key skin's name is its picture name without the .off or .on ending, so "key_30x15" stands for
// "key_30x15.off" and "key_30x15.on".
inline constexpr core::Skin KEY_30X15 = key("key_30x15", art::KEY_30X15_OFF);
inline constexpr core::Skin KEY_44X17 = key("key_44x17", art::KEY_44X17_OFF);
inline constexpr core::Skin KEY_50X17 = key("key_50x17", art::KEY_50X17_OFF);
inline constexpr core::Skin KEY_52X17 = key("key_52x17", art::KEY_52X17_OFF);
inline constexpr core::Skin KEY_54X19 = key("key_54x19", art::KEY_54X19_OFF);
inline constexpr core::Skin KEY_56X17 = key("key_56x17", art::KEY_56X17_OFF);
inline constexpr core::Skin KEY_62X17 = key("key_62x17", art::KEY_62X17_OFF);
inline constexpr core::Skin KEY_64X15 = key("key_64x15", art::KEY_64X15_OFF);
inline constexpr core::Skin KEY_68X22 = key("key_68x22", art::KEY_68X22_OFF);
inline constexpr core::Skin KEY_98X17 = key("key_98x17", art::KEY_98X17_OFF);

// The entries are the same addresses the control list uses, so a control's skin pointer can be
// looked up here by comparison. Raise the 14 when adding a skin: one entry too many does not
// compile, but a size larger than the list leaves null pointers at the end.
inline constexpr std::array<const core::Skin*, 14> ALL{
    &FADER_18X62, &KNOB_24,   &KNOB_32,   &KNOB_52,   &KEY_30X15, &KEY_44X17, &KEY_50X17,
    &KEY_52X17,   &KEY_54X19, &KEY_56X17, &KEY_62X17, &KEY_64X15, &KEY_68X22, &KEY_98X17};

}  // namespace skins

// ---- art and pages -------------------------------------------------------------------

inline constexpr const core::Raster& FACEPLATE = art::RASTERS[art::FACEPLATE];

// Group numbers are positions: they index PAGES and the shown-page list read by osc_page(), and
// they form the group part of each PageRef. Reordering PAGES without changing FX and OSC would tie
// controls to the wrong group.
inline constexpr std::uint16_t FX = 0;   // page group "fx": dynamics, phaser, delay, reverb
inline constexpr std::uint16_t OSC = 1;  // page group "osc": oscillator 1, oscillator 2

// Each group views its layers as one run of art::Pic, so a page number is an offset from the
// group's first picture: fx page 2 is FX_DELAY. Read as x, y, width and height, the last four
// numbers enclose all controls on the group's pages. For fx that is 448 to 904 across and 460 to
// 564 down, around controls that span 526 to 894 and 484 to 551. Widen the area if a paged control
// moves outside it.
inline constexpr std::array<core::PageGroup, 2> PAGES{{
    {"fx", std::span<const core::Raster>(art::RASTERS).subspan(art::FX_DYNAMICS, 4), {448, 460, 456, 104}},
    {"osc", std::span<const core::Raster>(art::RASTERS).subspan(art::OSC_1, 2), {772, 54, 342, 290}},
}};

// The shown page of the "osc" group, from the shown page of every group in
// group order (an editor state's pages); 0 when the list stops short of it.
constexpr std::uint16_t osc_page(std::span<const std::uint16_t> shown) noexcept {
    // Shown pages {2, 1} mean the delay page and oscillator 2, and give 1. With {2} alone, or an
    // empty list, index 1 is out of range and the result is 0, the page of oscillator 1.
    return OSC < shown.size() ? shown[OSC] : 0;
}

// ---- controls ------------------------------------------------------------------------

namespace detail {
// The empty optional ties a control to no page. The tab keys use it too: a tab placed on a page
// would go away together with that page.
inline constexpr std::optional<core::PageRef> ALWAYS{};
// Pages of a group reuse the same places: dyn_threshold, phaser_rate, delay_time and reverb_size
// all sit at 526, 487. Only this reference tells such controls apart, so anything that finds a
// control by position must also look at the shown page.
inline constexpr std::optional<core::PageRef> FX_0{core::PageRef{FX, 0}};
inline constexpr std::optional<core::PageRef> FX_1{core::PageRef{FX, 1}};
inline constexpr std::optional<core::PageRef> FX_2{core::PageRef{FX, 2}};
inline constexpr std::optional<core::PageRef> FX_3{core::PageRef{FX, 3}};
// Pages count from 0 but the paged controls' names count from 1: osc_1_morph is on OSC_0 and
// osc_2_morph on OSC_1. The tab keys osc_0 and osc_1 follow the page numbers.
inline constexpr std::optional<core::PageRef> OSC_0{core::PageRef{OSC, 0}};
inline constexpr std::optional<core::PageRef> OSC_1{core::PageRef{OSC, 1}};
// Typed as a skin pointer so that the skin column holds either this null or a skin's address. Code
// that reads a control's skin has to expect null; the seed and points readouts, for example, have
// none.
inline constexpr const core::Skin* NO_SKIN = nullptr;
// Lets a list row say radio(1, "mode") without a qualifier; the parentheses keep the inner comma
// from splitting the macro argument. Keys with the same group text belong together, and their
// positions count from 0 within it, as mode_0 and mode_1 do. A misspelt group would still compile,
// as a group of its own.
constexpr ControlKind radio(std::uint16_t position, std::string_view group) {
    return ControlKind::radio(position, group);
}
// The group text is spelled as the name in PAGES, and the page counts from 0 within that group:
// "fx" has tabs 0 to 3 and "osc" has 0 and 1. A new page needs its layer in PAGES and its tab in
// the list.
constexpr ControlKind tab(std::uint16_t page, std::string_view group) {
    return ControlKind::tab(page, group);
}
}  // namespace detail

// X(name, kind, x, y, w, h, skin, shown on), in ControlId order.
#define QUORLANDER_FACEPLATE_CONTROLS(X)                                                         \
    X(program, KindTag::Preset, 302, 19, 246, 18, NO_SKIN, ALWAYS)                               \
    X(browse, KindTag::Action, 562, 16, 58, 24, NO_SKIN, ALWAYS)                                 \
    X(save, KindTag::Action, 624, 16, 44, 24, NO_SKIN, ALWAYS)                                   \
    X(save_as, KindTag::Action, 672, 16, 58, 24, NO_SKIN, ALWAYS)                                \
    X(random, KindTag::Action, 746, 16, 66, 24, NO_SKIN, ALWAYS)                                 \
    X(seed, KindTag::Canvas, 940, 15, 88, 26, NO_SKIN, ALWAYS)                                   \
    X(new_seed, KindTag::Action, 1040, 16, 64, 24, NO_SKIN, ALWAYS)                              \
    X(osc_0, tab(0, "osc"), 16, 64, 68, 22, &skins::KEY_68X22, ALWAYS)                           \
    X(osc_1, tab(1, "osc"), 90, 64, 68, 22, &skins::KEY_68X22, ALWAYS)                           \
    X(edit_a, KindTag::Button, 180, 64, 40, 22, NO_SKIN, ALWAYS)                                 \
    X(edit_b, KindTag::Button, 224, 64, 40, 22, NO_SKIN, ALWAYS)                                 \
    X(points_down, KindTag::Action, 326, 64, 22, 22, NO_SKIN, ALWAYS)                            \
    X(points, KindTag::Canvas, 354, 66, 20, 18, NO_SKIN, ALWAYS)                                 \
    X(points_up, KindTag::Action, 380, 64, 22, 22, NO_SKIN, ALWAYS)                              \
    X(closed, KindTag::Button, 414, 64, 72, 22, NO_SKIN, ALWAYS)                                 \
    X(shape_0, KindTag::Button, 500, 64, 50, 22, NO_SKIN, ALWAYS)                                \
    X(shape_1, KindTag::Button, 553, 64, 50, 22, NO_SKIN, ALWAYS)                                \
    X(shape_2, KindTag::Button, 606, 64, 50, 22, NO_SKIN, ALWAYS)                                \
    X(shape_3, KindTag::Button, 659, 64, 50, 22, NO_SKIN, ALWAYS)                                \
    X(shape_4, KindTag::Button, 712, 64, 50, 22, NO_SKIN, ALWAYS)                                \
    X(editor, KindTag::Canvas, 22, 100, 728, 230, NO_SKIN, ALWAYS)                               \
    X(morphs, KindTag::Canvas, 794, 264, 298, 52, NO_SKIN, ALWAYS)                               \
    X(amp_attack, KindTag::Fader, 23, 372, 18, 62, &skins::FADER_18X62, ALWAYS)                  \
    X(amp_decay, KindTag::Fader, 53, 372, 18, 62, &skins::FADER_18X62, ALWAYS)                   \
    X(amp_sustain, KindTag::Fader, 83, 372, 18, 62, &skins::FADER_18X62, ALWAYS)                 \
    X(amp_release, KindTag::Fader, 113, 372, 18, 62, &skins::FADER_18X62, ALWAYS)                \
    X(amp_shape_0, radio(0, "amp_shape"), 142, 378, 44, 17, &skins::KEY_44X17, ALWAYS)           \
    X(amp_shape_1, radio(1, "amp_shape"), 142, 400, 44, 17, &skins::KEY_44X17, ALWAYS)           \
    X(velocity, KindTag::Knob, 216, 376, 32, 32, &skins::KNOB_32, ALWAYS)                        \
    X(velocity_curve_0, radio(0, "velocity_curve"), 200, 430, 30, 15, &skins::KEY_30X15, ALWAYS) \
    X(velocity_curve_1, radio(1, "velocity_curve"), 234, 430, 30, 15, &skins::KEY_30X15, ALWAYS) \
    X(mod_env_attack, KindTag::Fader, 299, 372, 18, 62, &skins::FADER_18X62, ALWAYS)             \
    X(mod_env_decay, KindTag::Fader, 329, 372, 18, 62, &skins::FADER_18X62, ALWAYS)              \
    X(mod_env_sustain, KindTag::Fader, 359, 372, 18, 62, &skins::FADER_18X62, ALWAYS)            \
    X(mod_env_release, KindTag::Fader, 389, 372, 18, 62, &skins::FADER_18X62, ALWAYS)            \
    X(mod_env_pitch, KindTag::Knob, 420, 380, 32, 32, &skins::KNOB_32, ALWAYS)                   \
    X(mod_env_shape_0, radio(0, "mod_env_shape"), 470, 378, 44, 17, &skins::KEY_44X17, ALWAYS)   \
    X(mod_env_shape_1, radio(1, "mod_env_shape"), 470, 400, 44, 17, &skins::KEY_44X17, ALWAYS)   \
    X(lfo_1_shape, KindTag::Knob, 542, 384, 32, 32, &skins::KNOB_32, ALWAYS)                     \
    X(lfo_1_rate, KindTag::Knob, 590, 384, 32, 32, &skins::KNOB_32, ALWAYS)                      \
    X(lfo_1_delay, KindTag::Knob, 638, 384, 32, 32, &skins::KNOB_32, ALWAYS)                     \
    X(lfo_1_fade, KindTag::Knob, 686, 384, 32, 32, &skins::KNOB_32, ALWAYS)                      \
    X(lfo_1_pitch, KindTag::Knob, 734, 384, 32, 32, &skins::KNOB_32, ALWAYS)                     \
    X(wheel_vibrato, KindTag::Knob, 782, 384, 32, 32, &skins::KNOB_32, ALWAYS)                   \
    X(lfo_1_sync, KindTag::Button, 832, 378, 62, 17, &skins::KEY_62X17, ALWAYS)                  \
    X(lfo_1_free, KindTag::Button, 832, 400, 62, 17, &skins::KEY_62X17, ALWAYS)                  \
    X(lfo_2_shape, KindTag::Knob, 32, 494, 32, 32, &skins::KNOB_32, ALWAYS)                      \
    X(lfo_2_rate, KindTag::Knob, 96, 494, 32, 32, &skins::KNOB_32, ALWAYS)                       \
    X(lfo_2_sync, KindTag::Button, 150, 502, 52, 17, &skins::KEY_52X17, ALWAYS)                  \
    X(mode_0, radio(0, "mode"), 232, 484, 64, 15, &skins::KEY_64X15, ALWAYS)                     \
    X(mode_1, radio(1, "mode"), 300, 484, 64, 15, &skins::KEY_64X15, ALWAYS)                     \
    X(legato, KindTag::Button, 368, 484, 64, 15, &skins::KEY_64X15, ALWAYS)                      \
    X(width, KindTag::Knob, 232, 508, 32, 32, &skins::KNOB_32, ALWAYS)                           \
    X(stack_detune, KindTag::Knob, 274, 508, 32, 32, &skins::KNOB_32, ALWAYS)                    \
    X(stack_phase, KindTag::Knob, 316, 508, 32, 32, &skins::KNOB_32, ALWAYS)                     \
    X(stack_pan, KindTag::Knob, 358, 508, 32, 32, &skins::KNOB_32, ALWAYS)                       \
    X(drift, KindTag::Knob, 400, 508, 32, 32, &skins::KNOB_32, ALWAYS)                           \
    X(fx_0, tab(0, "fx"), 456, 468, 54, 19, &skins::KEY_54X19, ALWAYS)                           \
    X(fx_1, tab(1, "fx"), 456, 490, 54, 19, &skins::KEY_54X19, ALWAYS)                           \
    X(fx_2, tab(2, "fx"), 456, 512, 54, 19, &skins::KEY_54X19, ALWAYS)                           \
    X(fx_3, tab(3, "fx"), 456, 534, 54, 19, &skins::KEY_54X19, ALWAYS)                           \
    X(scope, KindTag::Scope, 924, 376, 176, 70, NO_SKIN, ALWAYS)                                 \
    X(volume, KindTag::Knob, 928, 462, 32, 32, &skins::KNOB_32, ALWAYS)                          \
    X(hp_cutoff, KindTag::Knob, 982, 462, 32, 32, &skins::KNOB_32, ALWAYS)                       \
    X(limiter, KindTag::Button, 922, 514, 98, 17, &skins::KEY_98X17, ALWAYS)                     \
    X(output, KindTag::Meter, 1047, 459, 20, 88, NO_SKIN, ALWAYS)                                \
    X(gain_reduction, KindTag::Meter, 1079, 459, 6, 88, NO_SKIN, ALWAYS)                         \
    X(dyn_threshold, KindTag::Knob, 526, 487, 24, 24, &skins::KNOB_24, FX_0)                     \
    X(dyn_ratio, KindTag::Knob, 622, 487, 24, 24, &skins::KNOB_24, FX_0)                         \
    X(dyn_drive, KindTag::Knob, 718, 487, 24, 24, &skins::KNOB_24, FX_0)                         \
    X(dyn_attack, KindTag::Knob, 526, 527, 24, 24, &skins::KNOB_24, FX_0)                        \
    X(dyn_release, KindTag::Knob, 622, 527, 24, 24, &skins::KNOB_24, FX_0)                       \
    X(dyn_makeup, KindTag::Knob, 718, 527, 24, 24, &skins::KNOB_24, FX_0)                        \
    X(dyn_on, KindTag::Button, 838, 484, 56, 17, &skins::KEY_56X17, FX_0)                        \
    X(dyn_mix, KindTag::Knob, 854, 513, 24, 24, &skins::KNOB_24, FX_0)                           \
    X(phaser_rate, KindTag::Knob, 526, 487, 24, 24, &skins::KNOB_24, FX_1)                       \
    X(phaser_depth, KindTag::Knob, 622, 487, 24, 24, &skins::KNOB_24, FX_1)                      \
    X(phaser_feedback, KindTag::Knob, 526, 527, 24, 24, &skins::KNOB_24, FX_1)                   \
    X(phaser_spread, KindTag::Knob, 622, 527, 24, 24, &skins::KNOB_24, FX_1)                     \
    X(phaser_on, KindTag::Button, 838, 484, 56, 17, &skins::KEY_56X17, FX_1)                     \
    X(phaser_mix, KindTag::Knob, 854, 513, 24, 24, &skins::KNOB_24, FX_1)                        \
    X(delay_time, KindTag::Knob, 526, 487, 24, 24, &skins::KNOB_24, FX_2)                        \
    X(delay_feedback, KindTag::Knob, 526, 527, 24, 24, &skins::KNOB_24, FX_2)                    \
    X(delay_colour, KindTag::Knob, 622, 487, 24, 24, &skins::KNOB_24, FX_2)                      \
    X(delay_sync, KindTag::Button, 764, 491, 50, 17, &skins::KEY_50X17, FX_2)                    \
    X(delay_ping_pong, KindTag::Button, 764, 531, 50, 17, &skins::KEY_50X17, FX_2)               \
    X(delay_on, KindTag::Button, 838, 484, 56, 17, &skins::KEY_56X17, FX_2)                      \
    X(delay_mix, KindTag::Knob, 854, 513, 24, 24, &skins::KNOB_24, FX_2)                         \
    X(reverb_size, KindTag::Knob, 526, 487, 24, 24, &skins::KNOB_24, FX_3)                       \
    X(reverb_decay, KindTag::Knob, 622, 487, 24, 24, &skins::KNOB_24, FX_3)                      \
    X(reverb_damp, KindTag::Knob, 526, 527, 24, 24, &skins::KNOB_24, FX_3)                       \
    X(reverb_on, KindTag::Button, 838, 484, 56, 17, &skins::KEY_56X17, FX_3)                     \
    X(reverb_mix, KindTag::Knob, 854, 513, 24, 24, &skins::KNOB_24, FX_3)                        \
    X(osc_1_octave, KindTag::Knob, 792, 98, 32, 32, &skins::KNOB_32, OSC_0)                      \
    X(osc_1_semi, KindTag::Knob, 843, 98, 32, 32, &skins::KNOB_32, OSC_0)                        \
    X(osc_1_fine, KindTag::Knob, 894, 98, 32, 32, &skins::KNOB_32, OSC_0)                        \
    X(osc_1_level, KindTag::Knob, 958, 98, 32, 32, &skins::KNOB_32, OSC_0)                       \
    X(osc_1_pan, KindTag::Knob, 1009, 98, 32, 32, &skins::KNOB_32, OSC_0)                        \
    X(osc_1_walk_rate, KindTag::Knob, 1060, 98, 32, 32, &skins::KNOB_32, OSC_0)                  \
    X(osc_1_morph, KindTag::Knob, 792, 178, 52, 52, &skins::KNOB_52, OSC_0)                      \
    X(osc_1_morph_env, KindTag::Knob, 876, 188, 32, 32, &skins::KNOB_32, OSC_0)                  \
    X(osc_1_morph_lfo_1, KindTag::Knob, 938, 188, 32, 32, &skins::KNOB_32, OSC_0)                \
    X(osc_1_morph_lfo_2, KindTag::Knob, 1000, 188, 32, 32, &skins::KNOB_32, OSC_0)               \
    X(osc_1_morph_spread, KindTag::Knob, 1060, 188, 32, 32, &skins::KNOB_32, OSC_0)              \
    X(osc_2_octave, KindTag::Knob, 792, 98, 32, 32, &skins::KNOB_32, OSC_1)                      \
    X(osc_2_semi, KindTag::Knob, 843, 98, 32, 32, &skins::KNOB_32, OSC_1)                        \
    X(osc_2_fine, KindTag::Knob, 894, 98, 32, 32, &skins::KNOB_32, OSC_1)                        \
    X(osc_2_level, KindTag::Knob, 958, 98, 32, 32, &skins::KNOB_32, OSC_1)                       \
    X(osc_2_pan, KindTag::Knob, 1009, 98, 32, 32, &skins::KNOB_32, OSC_1)                        \
    X(osc_2_walk_rate, KindTag::Knob, 1060, 98, 32, 32, &skins::KNOB_32, OSC_1)                  \
    X(osc_2_morph, KindTag::Knob, 792, 178, 52, 52, &skins::KNOB_52, OSC_1)                      \
    X(osc_2_morph_env, KindTag::Knob, 876, 188, 32, 32, &skins::KNOB_32, OSC_1)                  \
    X(osc_2_morph_lfo_1, KindTag::Knob, 938, 188, 32, 32, &skins::KNOB_32, OSC_1)                \
    X(osc_2_morph_lfo_2, KindTag::Knob, 1000, 188, 32, 32, &skins::KNOB_32, OSC_1)               \
    X(osc_2_morph_spread, KindTag::Knob, 1060, 188, 32, 32, &skins::KNOB_32, OSC_1)

namespace detail {

// The position of each control: `id::name`.
namespace id {
// Counts the rows from 0, so program is 0, seed is 5 and volume is 62. A row inserted in the
// middle renumbers all rows after it, so refer to controls by name and not by number. A name used
// twice stops the build here, as a repeated enumerator.
enum : std::uint16_t {
// The dots swallow the other columns unread, so names such as tab or ALWAYS need not be visible
// where only the control's name is wanted.
#define QUORLANDER_CONTROL_ID(name, ...) name,
    // Rows carry no separators; each row macro adds its own comma or semicolon. That is why COUNT
    // can follow directly here and the same list can also produce declarations.
    QUORLANDER_FACEPLATE_CONTROLS(QUORLANDER_CONTROL_ID)
#undef QUORLANDER_CONTROL_ID
        COUNT
};
}  // namespace id

}  // namespace detail

// COUNT stands after the last row, so it equals the number of rows: the last one,
// osc_2_morph_spread, is 114.
inline constexpr std::size_t CONTROL_COUNT = detail::id::COUNT;
// Catches a row added or lost by accident. After an intended change, update this number together
// with the count in the header's opening comment.
static_assert(CONTROL_COUNT == 115);

// The ControlId of a control by name: `faceplate::id::volume`.
namespace id {
// Gives callers the row number as a core::ControlId instead of a plain enumerator. id::volume
// holds 62, which is also the index of volume in CONTROLS and in the array from into_array().
#define QUORLANDER_CONTROL_ID(name, ...) inline constexpr core::ControlId name{detail::id::name};
QUORLANDER_FACEPLATE_CONTROLS(QUORLANDER_CONTROL_ID)
#undef QUORLANDER_CONTROL_ID
}  // namespace id

// Built inside a lambda so that the using directive, which the list needs for tab, radio, NO_SKIN
// and the page constants, does not spread into the namespace of every includer. Within it a bare
// id would be ambiguous between faceplate::id and detail::id, so the row macro writes detail::id
// in full.
inline constexpr std::array<core::Control, CONTROL_COUNT> CONTROLS = [] {
    using namespace detail;
    // The volume row becomes the rectangle 928, 462, 32, 32, the name "volume", the address of
    // KNOB_32, the knob kind, id 62 and no page. ControlKind(kind) lets the kind column hold
    // either a plain KindTag or the result of radio() or tab(). The name is the row's identifier
    // turned into text, so renaming a row also changes the string that lookups by name see.
    return std::array<core::Control, CONTROL_COUNT>{{
#define QUORLANDER_CONTROL(name, kind, x, y, w, h, skin, page) \
    {core::Rect{x, y, w, h}, #name, skin, ControlKind(kind), core::ControlId{detail::id::name}, page},
        QUORLANDER_FACEPLATE_CONTROLS(QUORLANDER_CONTROL)
#undef QUORLANDER_CONTROL
    }};
}();

// Holds the controls, the page groups and the size, but not the FACEPLATE raster, which has to be
// handed over separately. It stands after both tables because a constant can only be built from
// values already complete.
inline constexpr core::Layout LAYOUT{CONTROLS, PAGES, {WIDTH, HEIGHT}};

// ---- bindings by name ---------------------------------------------------------------

using BindingPtr = std::unique_ptr<loomwright_model::Binding>;

// One binding per control, each field named like its control, in ControlId order.
struct Controls {
// Each field starts as null and stays so until a binding is assigned; an unfilled field comes out
// of into_array() as a null entry in its slot. Since the fields are unique_ptrs, a Controls can be
// moved but not copied. A new row adds its field here by itself, but the code that fills the
// struct must still give it a binding.
#define QUORLANDER_CONTROL_FIELD(name, ...) BindingPtr name;
    QUORLANDER_FACEPLATE_CONTROLS(QUORLANDER_CONTROL_FIELD)
#undef QUORLANDER_CONTROL_FIELD

    // Moves the bindings out, binding i for control i.
    std::array<BindingPtr, CONTROL_COUNT> into_array() &&;
};

}  // namespace quorlander::faceplate
