// Every wiring mistake that attach refuses, with its remedy text.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binding_fixture.hpp"
#include "model/binding_param.hpp"
#include "model/binding_request.hpp"
#include "model/binding_synced.hpp"

namespace {

using namespace fixture;

// Lengths for three and for two divisions. They have static storage, so the spans that synced()
// captures stay valid for as long as a case or its binding lives.
constexpr float LENGTHS_3[] = {4, 2, 1};
constexpr float LENGTHS_2[] = {4, 2};

using Make = std::function<std::unique_ptr<Binding>()>;

// Wraps a constructor call so that a case can describe its binding without building it. The
// arguments are taken and captured by value, and each call of the result builds a new binding from
// those copies.
template <class B, class... A>
Make make(A... a) {
    return [=] { return std::make_unique<B>(a...); };
}

// SyncedKnob needs its own helper because make() takes arguments by value: an array such as
// LENGTHS_3 would decay to a pointer and lose its length, and an empty {} could not be deduced at
// all. The span parameter keeps the count, which is what these cases are about. Rate and sync stay
// fixed; the two cases that vary the other arguments write their own lambda.
Make synced(std::uint32_t division, std::span<const float> lengths) {
    return [=] { return std::make_unique<SyncedKnob>(RATE, division, SYNC, lengths); };
}

// The inner command is built inside the lambda because std::function needs a copyable callable,
// and a captured unique_ptr would make it uncopyable. Each call thus hands a new command to its
// wrapper.
Make described(PresetAction action) {
    return [=] { return std::make_unique<Described>(nullptr, std::make_unique<PresetCommand>(action)); };
}

// One wiring to try: a name for failure messages, a way to build the binding, the fixture control
// to attach it to and the expected outcome.
struct Case {
    const char* binding;
    Make make;
    // One of the fixture's control enumerators, used as an index into its control table.
    std::uint16_t control;
    const char* error;  // null: attach succeeds
};

// Tries each binding on a control and compares the whole message, so a change of wording must be
// made here too. The texts also carry facts of the fixture: adding a parameter changes the "8
// entries", and renaming a parameter, skin or radio group changes the quoted names.
TEST(Attach, RefusesWiringMistakesWithTheirRemedy) {
    // Radio counts come from the group name and the labels: "wave" has 3 buttons and "two" has 1,
    // so Wave with its 3 labels fits the first and not the second. Voices is stepped from 1 to 8
    // but has no labels, which counts as 0 positions. For a synced knob a toggle counts as 2
    // divisions, so two lengths fit and three do not. Its rate must also pass the ParamKnob
    // checks, which is why some of its errors name ParamKnob.
    const std::vector<Case> cases{
        {"knob beyond the table", make<ParamKnob>(99u), KNOB,
         "is bound to param 99 but the param table has only 8 entries"},
        {"fader on a knob", make<ParamFader>(CUTOFF), KNOB,
         "is a knob but is bound with ParamFader, which drives faders. Use the knob's own binding"},
        {"knob on a fader", make<ParamKnob>(CUTOFF), FADER,
         "is a fader but is bound with ParamKnob, which drives knobs. Use the fader's own binding"},
        {"knob on a toggle param", make<ParamKnob>(SYNC), KNOB,
         "uses ParamKnob on param \"Sync\", which is discrete (a toggle). ParamKnob needs a "
         "continuous param; use a selector, toggle or radio control for discrete ones"},
        {"fader on a toggle param", make<ParamFader>(SYNC), FADER,
         "uses ParamFader on param \"Sync\", which is discrete (a toggle). ParamFader needs a "
         "continuous param; use a selector, toggle or radio control for discrete ones"},
        {"knob on a stepped param", make<ParamKnob>(WAVE), KNOB, nullptr},
        {"fader beyond the table", make<ParamFader>(8u), FADER,
         "is bound to param 8 but the param table has only 8 entries"},
        {"radio beyond the table", make<ParamRadio>(1000u), RADIO_0,
         "is bound to param 1000 but the param table has only 8 entries"},
        {"radio on a knob", make<ParamRadio>(WAVE), KNOB,
         "is a knob but is bound with ParamRadio, which drives radio buttons "
         "(radio.<group>.<position>). Use the knob's own binding"},
        {"radio on a continuous param", make<ParamRadio>(CUTOFF), RADIO_2,
         "uses ParamRadio on param \"Cutoff\", which is not stepped. Make it "
         "ParamSpec::stepped(..) with one label per button of group \"wave\""},
        {"radio on a toggle param", make<ParamRadio>(SYNC), RADIO_0,
         "uses ParamRadio on param \"Sync\", which is not stepped. Make it "
         "ParamSpec::stepped(..) with one label per button of group \"wave\""},
        {"radio group of the wrong size", make<ParamRadio>(WAVE), LONE_RADIO,
         "is in radio group \"two\", which has 1 buttons, but param \"Wave\" has 3 positions. "
         "Give the param one label per button"},
        {"radio over a count without labels", make<ParamRadio>(VOICES), RADIO_0,
         "is in radio group \"wave\", which has 3 buttons, but param \"Voices\" has 0 positions. "
         "Give the param one label per button"},
        {"radio that fits", make<ParamRadio>(WAVE), RADIO_2, nullptr},
        {"toggle on a knob", make<ParamToggle>(SYNC), KNOB,
         "is a knob but is bound with ParamToggle, which drives toggles and buttons. Use the "
         "knob's own binding"},
        {"toggle on a radio", make<ParamToggle>(SYNC), RADIO_0,
         "is a radio but is bound with ParamToggle, which drives toggles and buttons. Use the "
         "radio's own binding"},
        {"toggle on a three-frame skin", make<ParamToggle>(SYNC), SWITCH,
         "has skin \"switch_3\" of 3 frames, a 3-way switch, but is bound with ParamToggle, which "
         "flips between two. Bind it with ParamSelector to a stepped param"},
        {"toggle on a continuous param", make<ParamToggle>(CUTOFF), BUTTON,
         "uses ParamToggle on param \"Cutoff\", which is not a toggle. Make it "
         "ParamSpec::toggle(..)"},
        {"toggle on a stepped param", make<ParamToggle>(WAVE), TOGGLE,
         "uses ParamToggle on param \"Wave\", which is not a toggle. Make it ParamSpec::toggle(..)"},
        {"synced knob with too few lengths", synced(DIVISION, LENGTHS_2), KNOB,
         "is bound with SyncedKnob over LFO Division, which has 3 positions but 2 lengths were "
         "given. Give one length per division"},
        {"synced knob over a toggle with three lengths", synced(SYNC, LENGTHS_3), KNOB,
         "is bound with SyncedKnob over Sync, which has 2 positions but 3 lengths were given. "
         "Give one length per division"},
        {"synced knob over a toggle with two lengths", synced(SYNC, LENGTHS_2), KNOB, nullptr},
        {"synced knob without lengths", synced(DIVISION, {}), KNOB,
         "is bound with SyncedKnob over LFO Division, which must be a stepped param with at least "
         "one division, given one length each"},
        {"synced knob over a continuous param", synced(CUTOFF, LENGTHS_3), KNOB,
         "is bound with SyncedKnob over Cutoff, which must be a stepped param with at least one "
         "division, given one length each"},
        {"synced knob on a fader", synced(DIVISION, LENGTHS_3), FADER,
         "is a fader but is bound with ParamKnob, which drives knobs. Use the fader's own binding"},
        {"synced knob beyond the table",
         [] { return std::make_unique<SyncedKnob>(RATE, 50u, SYNC, LENGTHS_3); }, KNOB,
         "is bound to param 50 but the param table has only 8 entries"},
        {"synced knob over a toggle rate",
         [] { return std::make_unique<SyncedKnob>(SYNC, DIVISION, SYNC, LENGTHS_3); }, KNOB,
         "uses ParamKnob on param \"Sync\", which is discrete (a toggle). ParamKnob needs a "
         "continuous param; use a selector, toggle or radio control for discrete ones"},
        {"synced knob that fits", synced(DIVISION, LENGTHS_3), KNOB, nullptr},
        {"tab on a knob", make<TabButton>(), KNOB,
         "is a knob but is bound with TabButton, which drives tabs. Use the knob's own binding"},
        {"tab that fits", make<TabButton>(), TAB, nullptr},
        {"preset field on an action", make<PresetButton>(), ACTION,
         "is a action but is bound with PresetButton, which drives presets. Use the action's own "
         "binding"},
        {"command on the preset field", make<PresetCommand>(PresetAction::Save), PRESET,
         "is a preset but is bound with PresetCommand, which drives actions. Use the preset's own "
         "binding"},
        {"described command on a knob", described(PresetAction::Random), KNOB,
         "is a knob but is bound with PresetCommand, which drives actions. Use the knob's own "
         "binding"},
        {"unbound knob", make<Unbound>(), KNOB,
         "is a knob but is bound with Unbound, which binds only display controls (scope, meter, "
         "canvas). Use the knob's own binding"},
        {"unbound tab", make<Unbound>(), TAB,
         "is a tab but is bound with Unbound, which binds only display controls (scope, meter, "
         "canvas). Use the tab's own binding"},
        {"unbound scope", make<Unbound>(), SCOPE, nullptr},
        {"unbound meter", make<Unbound>(), METER, nullptr},
        {"unbound canvas", make<Unbound>(), CANVAS, nullptr},
    };
    // Each case builds its own binding, so nothing that one attach stores can affect the next
    // case.
    for (const Case& c : cases) {
        auto b = c.make();
        const auto result = b->attach(control(c.control), PARAMS, LAYOUT);
        // A null error marks the wirings that must be accepted. They sit beside the refused ones
        // to show where the limit lies: a knob takes a stepped parameter but not a toggle.
        if (c.error == nullptr) {
            EXPECT_TRUE(result) << c.binding << ": " << (result ? "" : result.error());
        } else {
            // A case that is accepted by mistake has no error to read, so this must be an ASSERT.
            // It ends the whole test, and the cases after it do not run.
            ASSERT_FALSE(result) << c.binding;
            EXPECT_EQ(result.error(), c.error) << c.binding;
        }
    }
}

// Calls the two helper checks directly, without a binding. control_is() compares a control's kind
// with the wanted one and builds the message from the binding name it is given; spec_of() looks up
// a parameter's row.
TEST(Attach, ControlIsNamesEveryKind) {
    // The message names the kind the control has (meter) and the kind the binding drives (knobs),
    // so both must come from the arguments.
    const auto knob_on_meter = binding::control_is("ParamKnob", control(METER), core::KindTag::Knob);
    ASSERT_FALSE(knob_on_meter);
    EXPECT_EQ(knob_on_meter.error(),
              "is a meter but is bound with ParamKnob, which drives knobs. Use the meter's own binding");
    EXPECT_TRUE(binding::control_is("ParamKnob", control(KNOB), core::KindTag::Knob));
    // LEVEL is index 7, the last of the 8 rows, so this also covers the upper end of the valid
    // range.
    const auto row = binding::spec_of(PARAMS, LEVEL);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)->name(), "Level");
}

}  // namespace
