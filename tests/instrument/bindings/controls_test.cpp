/*
 * Checks the instrument's faceplate bindings by sending control events through a controller and
 * reading the parameters, tips, requests and undo steps that result. The fixture joins three
 * things: an interaction context that says which oscillator, curve and segment is being edited, a
 * model of the parameter table, and a controller that owns the attached bindings. Instrument keys
 * consult the context when an event comes, so tests change it directly to turn the same key to
 * another parameter. Host updates set up values without adding undo steps, while edits from the
 * controls do add them. The last tests cover a context that is already locked and two contexts
 * side by side.
 */
#include "instrument/bindings/controls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "instrument/bindings/bindings.hpp"
#include "instrument/curve/editor_binding.hpp"
#include "instrument/params.hpp"
#include "model/binding_param.hpp"
#include "model/binding_request.hpp"
#include "model/binding_synced.hpp"
#include "model/controller.hpp"

namespace {

namespace core = loomwright_core;
namespace model = loomwright_model;
namespace engine = quorlander_engine;
namespace fp = quorlander::faceplate;
using core::ControlEvent;
using model::Request;
using quorlander::Ctx;

// Attaches each binding to the control with the same index and hands the list over in that order,
// which is what lets the controller find a binding by its ControlId. A missing binding or a failed
// attach throws with the control's name, since a fixture member's initialiser has no result to
// return.
std::vector<std::unique_ptr<model::Binding>> attached(fp::Controls controls) {
    auto array = std::move(controls).into_array();
    std::vector<std::unique_ptr<model::Binding>> out;
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (!array[i]) throw std::runtime_error("no binding for " + std::string(fp::CONTROLS[i].name));
        const auto ok = array[i]->attach(fp::CONTROLS[i], quorlander::PARAMS, fp::LAYOUT);
        if (!ok) throw std::runtime_error(std::string(fp::CONTROLS[i].name) + " " + ok.error());
        // Moved only after attach has succeeded; from here the returned list owns the binding.
        out.push_back(std::move(array[i]));
    }
    return out;
}

// The faceplate's bindings attached as the editor state attaches them, over a
// model of the instrument's table.
struct Faceplate : ::testing::Test {
    // Declared before the controller because members are initialised in order of declaration and
    // the bindings are built from this context. They share it, so what a test writes here is seen
    // by the next event.
    quorlander::SharedCtx ctx = Ctx::make();
    model::Model model{quorlander::PARAMS};
    model::Controller controller{attached(quorlander::controls::controls(ctx))};

    void send(core::ControlId id, const ControlEvent& event) { controller.handle_control(model, id, event); }
    // Sends the Click alone, with no Press before it and no position. Controls that act on the
    // press, or that need to know where it fell, have to be driven with send.
    void click(core::ControlId id) { send(id, ControlEvent::Click{{}, 1}); }
    // A value coming from the host changes the model but adds no undo step, so tests can use it
    // for preparation and still count the steps of the controls.
    void host(std::uint32_t index, float value) {
        controller.handle_host(model, model::HostUpdate::One{index, value});
    }
    // Empty when the binding has no text of its own.
    std::optional<std::string> tip(core::ControlId id) const {
        return controller.binding(id).describe(model);
    }
    std::size_t undo_steps() const { return model.undo_stack().undo().size(); }
    // The end position of the model's log. Two equal readings, or a reading of 0 in a fresh
    // fixture, mean that nothing was written in between.
    std::uint64_t logged() const { return model.log().end(); }
    float value(std::uint32_t index) const { return model.value(index); }
    // A whole gesture with its start and end, so that it closes as one undo step. A negative dy is
    // upward and raises a knob's value.
    void drag(core::ControlId id, float dy) {
        send(id, ControlEvent::DragStart{{}, {}});
        send(id, ControlEvent::Drag{{}, {0, dy}, {}});
        send(id, ControlEvent::DragEnd{id, {}});
    }
};

constexpr std::uint32_t SEED = 63;
// Each oscillator's rows lie 87 apart: points at 75 and 162, closed at 76 and 163. The curve lanes
// follow at 77 and 164.
constexpr std::uint32_t POINTS_1 = 75, POINTS_2 = 162, CLOSED_1 = 76, CLOSED_2 = 163;

// One letter per control for the kind of binding it has.
char letter(const model::Binding& b) {
    // typeid of a reference to a polymorphic object gives its exact dynamic type, so a class
    // derived from one of these is not taken for its base and the order of the tests does not
    // matter. An unlisted type gives '?', which makes the comparison of kinds fail.
    const std::type_info& t = typeid(b);
    if (t == typeid(model::PresetButton)) return 'P';
    if (t == typeid(model::PresetCommand)) return 'C';
    if (t == typeid(model::Described)) return 'D';
    if (t == typeid(quorlander::Shows)) return 'S';
    if (t == typeid(quorlander::NewSeed)) return 'N';
    if (t == typeid(model::TabButton)) return 'T';
    if (t == typeid(quorlander::EditKey)) return 'E';
    if (t == typeid(quorlander::PointsStep)) return 'Q';
    if (t == typeid(quorlander::ClosedKey)) return 'X';
    if (t == typeid(quorlander::ShapeKey)) return 'H';
    if (t == typeid(model::Unbound)) return 'U';
    if (t == typeid(quorlander::EditorBinding)) return 'B';
    if (t == typeid(model::ParamFader)) return 'F';
    if (t == typeid(model::ParamRadio)) return 'R';
    if (t == typeid(model::ParamKnob)) return 'k';
    if (t == typeid(model::SyncedKnob)) return 'Y';
    if (t == typeid(model::ParamToggle)) return 'G';
    return '?';
}

TEST_F(Faceplate, EveryControlHasItsBindingAndParameters) {
    // A fatal check, because the loop below asks for 115 bindings by id.
    ASSERT_EQ(controller.size(), 115u);
    // The letter at position i is the kind of control i: control 0 is a PresetButton, 1 to 3 are
    // PresetCommands, 20 is the curve editor. Adding or moving a control shifts the letters after
    // it, and the ids in the parameter list below with them.
    const std::string kinds =
        "PCCCDSNTTEEQSQXHHHHHBUFFFFRRkRRFFFFkRRkYkkkkGGkYGRRGkkkkkTTTTUkkGUUkkkkkkGkkkkkGkYkkGGGkkkkGk"
        "kkkkkkkkkkkkkkkkkkkkkk";
    ASSERT_EQ(kinds.size(), 115u);
    std::string got;
    for (std::uint16_t i = 0; i < 115; ++i) got += letter(controller.binding(core::ControlId{i}));
    EXPECT_EQ(got, kinds);

    using P = std::vector<std::uint32_t>;
    // clang-format off
    const std::vector<std::pair<std::uint16_t, P>> params = {
        {0, {}}, {4, {}}, {5, {63}}, {6, {}}, {7, {}}, {9, {}}, {11, {75, 162}}, {12, {75}}, {14, {76, 163}},
        {15, {}}, {21, {}}, {22, {0}}, {23, {1}}, {24, {2}}, {25, {3}}, {26, {4}}, {27, {4}}, {28, {5}},
        {29, {6}}, {30, {6}}, {31, {7}}, {32, {8}}, {33, {9}}, {34, {10}}, {35, {12}}, {36, {11}}, {37, {11}},
        {38, {13}}, {39, {14, 16, 15}}, {40, {17}}, {41, {18}}, {42, {20}}, {43, {21}}, {44, {15}},
        {45, {19}}, {46, {22}}, {47, {23, 25, 24}}, {48, {24}}, {49, {27}}, {50, {27}}, {51, {28}},
        {52, {26}}, {53, {29}}, {54, {30}}, {55, {31}}, {56, {32}}, {57, {34}}, {58, {42}}, {59, {48}},
        {60, {56}}, {61, {}}, {62, {61}}, {63, {33}}, {64, {62}}, {65, {}}, {66, {}}, {67, {35}}, {68, {36}},
        {69, {40}}, {70, {37}}, {71, {38}}, {72, {39}}, {73, {34}}, {74, {41}}, {75, {43}}, {76, {44}},
        {77, {45}}, {78, {47}}, {79, {42}}, {80, {46}}, {81, {49, 51, 50}}, {82, {52}}, {83, {55}},
        {84, {50}}, {85, {54}}, {86, {48}}, {87, {53}}, {88, {57}}, {89, {58}}, {90, {59}}, {91, {56}},
        {92, {60}}, {93, {71}}, {94, {72}}, {95, {73}}, {96, {64}}, {97, {74}}, {98, {65}}, {99, {66}},
        {100, {67}}, {101, {68}}, {102, {69}}, {103, {70}}, {104, {158}}, {105, {159}}, {106, {160}},
        {107, {151}}, {108, {161}}, {109, {152}}, {110, {153}}, {111, {154}}, {112, {155}}, {113, {156}},
        {114, {157}},
    };
    // clang-format on
    for (const auto& [id, expected] : params)
        EXPECT_EQ(controller.binding(core::ControlId{id}).params(), expected) << fp::CONTROLS[id].name;
    // The editor lists the lanes of both oscillators, whichever one the context shows.
    const auto rows = quorlander::EditorBinding::curve_rows();
    EXPECT_EQ(controller.binding(fp::id::editor).params(), P(rows.begin(), rows.end()));
}

// There are 74 lane rows for each oscillator, 77 to 150 and 164 to 237. The rows in between belong
// to other controls, such as 151 to control 107, so the list is two runs and not one range.
TEST(CurveRows, AreTheLanesOfBothOscillators) {
    const auto rows = quorlander::EditorBinding::curve_rows();
    for (std::size_t k = 0; k < 74; ++k) {
        EXPECT_EQ(rows[k], 77 + k);
        EXPECT_EQ(rows[74 + k], 164 + k);
    }
}

// ---- the instrument's own keys ------------------------------------------------------

TEST_F(Faceplate, ShapeKeysNeedASegmentThatExists) {
    const char* names[] = {"Step", "Linear", "Sine", "Cosine", "Smooth"};
    // The five keys have consecutive ids, and key k writes shape number k. In a fresh context no
    // segment is selected, so the tips ask for one and the clicks do nothing.
    for (std::uint16_t k = 0; k < 5; ++k) {
        const core::ControlId key{static_cast<std::uint16_t>(fp::id::shape_0.value + k)};
        EXPECT_EQ(tip(key), std::string(names[k]) + ": click a segment first");
        click(key);
    }
    EXPECT_EQ(logged(), 0u);

    // Oscillator 2 has one interior point: segments 0 and 1 only.
    ctx.write()->osc = 1;
    // One past the last segment, which counts as no selection. The guard that write() returns ends
    // with the statement; kept alive, it would make the next click throw, as
    // ABusyContextIsBrokenWiring shows.
    ctx.write()->selected = 2;
    click(fp::id::shape_4);
    EXPECT_EQ(tip(fp::id::shape_4), "Smooth: click a segment first");
    EXPECT_EQ(logged(), 0u);

    ctx.write()->selected = 1;
    // The tip names the shape the key would set, not the one the segment has, so two keys give
    // different names for the same segment.
    EXPECT_EQ(tip(fp::id::shape_4), "Selected segment: Smooth");
    EXPECT_EQ(tip(fp::id::shape_0), "Selected segment: Step");
    click(fp::id::shape_2);  // from Smooth
    // The arguments are the oscillator counted from 0, the curve, the lane's field and the
    // segment.
    const auto a = engine::Param::Lane(1, engine::CurveSlot::A, engine::LaneField::SegShape, 1).index();
    EXPECT_EQ(value(a), 2.0f);
    EXPECT_EQ(undo_steps(), 1u);

    // The same selection now means curve B, so the key writes B's row and A keeps its Sine.
    ctx.write()->curve = engine::CurveSlot::B;
    click(fp::id::shape_0);
    const auto b = engine::Param::Lane(1, engine::CurveSlot::B, engine::LaneField::SegShape, 1).index();
    EXPECT_EQ(value(b), 0.0f);
    EXPECT_EQ(value(a), 2.0f);
    EXPECT_EQ(undo_steps(), 2u);
}

TEST_F(Faceplate, PointsStepsStopAtTheEnds) {
    EXPECT_EQ(tip(fp::id::points_up), "Osc 1 Points  3  (add one)");
    click(fp::id::points_up);
    EXPECT_EQ(value(POINTS_1), 4.0f);
    EXPECT_EQ(undo_steps(), 1u);

    // Six is the upper end, so the click that follows must leave the value alone.
    host(POINTS_1, 6);
    // Read after the host's change to 6 and before the click, so that only what comes later
    // counts.
    const std::uint64_t before = logged();
    click(fp::id::points_up);
    host(POINTS_1, 0);
    const std::uint64_t after_host = logged();
    click(fp::id::points_down);
    // At 0 the key writes nothing at all, rather than writing 0 again: neither the log nor the
    // undo history grows.
    EXPECT_EQ(logged(), after_host);
    EXPECT_GT(after_host, before);
    EXPECT_EQ(undo_steps(), 1u);
    EXPECT_EQ(value(POINTS_1), 0.0f);

    ctx.write()->osc = 1;
    host(POINTS_2, 3);
    EXPECT_EQ(tip(fp::id::points_down), "Osc 2 Points  3  (remove one)");
    click(fp::id::points_down);
    EXPECT_EQ(value(POINTS_2), 2.0f);
    EXPECT_EQ(value(POINTS_1), 0.0f);
    // The display's parameter follows the context. It was row 75 while oscillator 1 was shown and
    // is row 162 now.
    EXPECT_EQ(controller.binding(fp::id::points).params(), (std::vector<std::uint32_t>{POINTS_2}));
    EXPECT_EQ(tip(fp::id::points), std::nullopt);  // the editor's default text applies
}

TEST_F(Faceplate, ClosedKeyFlipsTheShownOscillator) {
    EXPECT_EQ(tip(fp::id::closed), "Osc 1 Closed  On");
    // Each click writes the opposite of the current value as an undo step of its own; two clicks
    // make two steps and restore the default of On.
    click(fp::id::closed);
    EXPECT_EQ(value(CLOSED_1), 0.0f);
    EXPECT_EQ(tip(fp::id::closed), "Osc 1 Closed  Off");
    click(fp::id::closed);
    EXPECT_EQ(value(CLOSED_1), 1.0f);
    EXPECT_EQ(undo_steps(), 2u);

    // The key now works on row 163, and oscillator 1's row 76 keeps its 1.
    ctx.write()->osc = 1;
    click(fp::id::closed);
    EXPECT_EQ(value(CLOSED_2), 0.0f);
    EXPECT_EQ(value(CLOSED_1), 1.0f);
    EXPECT_EQ(tip(fp::id::closed), "Osc 2 Closed  Off");
}

TEST_F(Faceplate, NewSeedSequence) {
    EXPECT_EQ(value(SEED), 1.0f);
    // Each seed is computed from the one before, starting at the default of 1, so the sequence is
    // fixed. A change to NewSeed::next changes these numbers.
    const float expected[] = {5264948, 13916886, 16023199, 5824194};
    for (float seed : expected) {
        click(fp::id::new_seed);
        EXPECT_EQ(value(SEED), seed);
    }
    EXPECT_EQ(undo_steps(), 4u);
    EXPECT_EQ(tip(fp::id::new_seed), "A new seed: the walks' and lanes' randomness");
    // Only clicks count.
    send(fp::id::new_seed, ControlEvent::Press{{}, {1050, 20}, core::Button::left()});
    // A key that answered the press as well would draw two seeds for a press followed by its
    // click.
    EXPECT_EQ(value(SEED), 5824194.0f);
}

TEST(NewSeed, AlwaysChangesAndStaysInRange) {
    // Besides ordinary seeds these are the top of the range, 2^24 - 1, and values no seed should
    // have. Up to that top a float holds each whole number exactly, so the seed survives being
    // stored as a parameter.
    for (float old : {0.0f, 1.0f, 16777215.0f, 12345.0f, -5.0f, NAN, 1e20f}) {
        const std::uint32_t next = quorlander::NewSeed::next(old);
        EXPECT_LE(next, 0xFFFFFFu) << old;
        EXPECT_EQ(next, quorlander::NewSeed::next(old)) << old;
        // A plain cast of a negative number, NaN or 1e20 to an unsigned integer is undefined in
        // C++, so the starting seed is found with the saturating one.
        const auto s = common::saturating_cast<std::uint32_t>(old);
        EXPECT_NE(next, s) << old;
    }
    // Negative and NaN seeds start from 0.
    EXPECT_EQ(quorlander::NewSeed::next(-5.0f), quorlander::NewSeed::next(0.0f));
    EXPECT_EQ(quorlander::NewSeed::next(NAN), quorlander::NewSeed::next(0.0f));
}

// Which curve is shown lives in the context and not in a parameter, so choosing one leaves both
// the log and the undo history untouched.
TEST_F(Faceplate, EditKeysChooseTheCurveWithoutAnEdit) {
    EXPECT_EQ(tip(fp::id::edit_a), "Edit curve A");
    EXPECT_EQ(tip(fp::id::edit_b), "Edit curve B");
    click(fp::id::edit_b);
    EXPECT_EQ(ctx.read()->curve, engine::CurveSlot::B);
    click(fp::id::edit_a);
    EXPECT_EQ(ctx.read()->curve, engine::CurveSlot::A);
    EXPECT_EQ(logged(), 0u);
    EXPECT_EQ(undo_steps(), 0u);
    // Instrument keys draw nothing of their own and leave the cursor to the kind.
    EXPECT_EQ(controller.binding(fp::id::edit_a).display(model), core::ControlState{});
    EXPECT_EQ(controller.binding(fp::id::closed).cursor(), std::nullopt);
}

TEST_F(Faceplate, CurveEditorDragsAreOneUndoStepEach) {
    // Oscillator 1 with one interior point at u 0.5, height 0: drawn at (386, 230).
    using engine::LaneField;
    const auto row = [](LaneField f, std::uint8_t e) {
        return engine::Param::Lane(0, engine::CurveSlot::A, f, e).index();
    };
    host(POINTS_1, 1);
    host(CLOSED_1, 0);
    // Equal weights put the interior point in the middle: 1 / (1 + 1) is u 0.5.
    host(row(LaneField::SegWeight, 0), 1);
    host(row(LaneField::SegWeight, 1), 1);
    host(row(LaneField::PointY, 1), 0);
    // The pointer is two pixels off the point in each direction and still finds it. The hover is
    // what gives the editor its tip and its hand cursor.
    send(fp::id::editor, ControlEvent::Hover{{388, 232}});
    EXPECT_EQ(tip(fp::id::editor), "A point 1   x 0.500   y +0.00");
    EXPECT_EQ(controller.binding(fp::id::editor).cursor(), core::Cursor::Hand);
    send(fp::id::editor, ControlEvent::Press{{}, {388, 232}, core::Button::left()});
    send(fp::id::editor, ControlEvent::DragStart{{}, {388, 232}});
    // From (388, 232) by (70, -44) to (458, 188). The 70 pixels move u from 0.5 to 0.6, so the
    // weights of sum 2 become 1.2 and 0.8; the 44 pixels upward raise the height by 0.5.
    send(fp::id::editor, ControlEvent::Drag{{}, {70, -44}, {458, 188}});
    send(fp::id::editor, ControlEvent::DragEnd{fp::id::editor, {}});
    EXPECT_FLOAT_EQ(value(row(LaneField::PointY, 1)), 0.5f);
    EXPECT_FLOAT_EQ(value(row(LaneField::SegWeight, 0)), 1.0f);
    // Dividing by 1.2 leaves 1 and 2/3. The point stays at 1 / (1 + 2/3) = 0.6, because only the
    // ratio of the weights places it.
    EXPECT_FLOAT_EQ(value(row(LaneField::SegWeight, 1)), 2.0f / 3);  // 1.2 and 0.8, scaled by the larger
    EXPECT_EQ(undo_steps(), 1u);
    // The drag changed a height and a weight, and a single undo brings both back.
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(value(row(LaneField::PointY, 1)), 0.0f);
    EXPECT_EQ(value(row(LaneField::SegWeight, 1)), 1.0f);
}

// ---- the framework's bindings on the faceplate ------------------------------------------

TEST_F(Faceplate, PresetControlsQueueRequests) {
    EXPECT_EQ(tip(fp::id::random), "Random: a new sound from one of nine flavours");
    EXPECT_EQ(tip(fp::id::browse), "Browse presets");
    EXPECT_EQ(tip(fp::id::save), "Save preset");
    EXPECT_EQ(tip(fp::id::save_as), "Save preset as\xE2\x80\xA6");
    click(fp::id::random);
    click(fp::id::save);
    click(fp::id::save_as);
    // A click carries no position, so the binding goes by the press before it: at x 540 the click
    // asks for a step, at x 400 for the browser.
    send(fp::id::program, ControlEvent::Press{{}, {540, 25}, core::Button::left()});
    click(fp::id::program);
    send(fp::id::program, ControlEvent::Press{{}, {400, 25}, core::Button::left()});
    click(fp::id::program);
    const std::vector<Request> expected{
        Request::random_preset(), Request::save_preset(), Request::save_preset_as(),
        Request::step_preset(true, core::ControlId{0}), Request::browse_presets(core::ControlId{0})};
    // The model only queues requests and gives them out in the order they were made. Asking for a
    // preset writes no parameter, so the log stays empty.
    EXPECT_EQ(model.take_requests(), expected);
    EXPECT_EQ(logged(), 0u);
}

TEST_F(Faceplate, TabsShowTheirPagesAndLampTheirEffect) {
    // Tabs act on the press and need no click. The request carries the tab's own control id: 58
    // for fx_1 and 8 for osc_1.
    send(fp::id::fx_1, ControlEvent::Press{{}, {460, 495}, core::Button::left()});
    send(fp::id::osc_1, ControlEvent::Press{{}, {100, 70}, core::Button::left()});
    EXPECT_EQ(model.take_requests(), (std::vector<Request>{Request::show_page(core::ControlId{58}),
                                                           Request::show_page(core::ControlId{8})}));
    EXPECT_EQ(controller.binding(fp::id::fx_3).display(model).value, 1.0f);  // Reverb On by default
    EXPECT_EQ(controller.binding(fp::id::fx_1).display(model).value, 0.0f);
    // The tab's lamp shows parameter 42, the one this key switches, so the tab lights without
    // being touched itself.
    click(fp::id::phaser_on);
    EXPECT_EQ(controller.binding(fp::id::fx_1).display(model).value, 1.0f);
}

TEST_F(Faceplate, KnobsFadersRadiosAndToggles) {
    drag(fp::id::velocity, -100);  // half the travel up
    EXPECT_FLOAT_EQ(value(5), 1.0f);
    EXPECT_EQ(undo_steps(), 1u);

    send(fp::id::amp_sustain, ControlEvent::Scroll{{}, {0, 1}});
    EXPECT_FLOAT_EQ(value(2), 0.81f);

    click(fp::id::mode_1);
    EXPECT_EQ(value(27), 1.0f);
    const std::size_t steps = undo_steps();
    // Clicking the radio key that is already chosen adds no undo step.
    click(fp::id::mode_1);
    EXPECT_EQ(undo_steps(), steps);
    click(fp::id::mode_0);
    EXPECT_EQ(value(27), 0.0f);

    click(fp::id::legato);
    EXPECT_EQ(value(28), 1.0f);

    // A stepped knob moves by whole positions: Osc 2 Semi from 0 to +1.
    send(fp::id::osc_2_semi, ControlEvent::Scroll{{}, {0, 1}});
    EXPECT_EQ(model.params()[159].format(value(159)), "+1");
}

std::vector<std::string_view> division_walk(const model::Binding& b) {
    // The cast to a reference throws std::bad_cast if the control has another kind of binding,
    // which fails the test.
    const auto& knob = dynamic_cast<const model::SyncedKnob&>(b);
    std::vector<std::string_view> out;
    // The order holds division numbers in the sequence the knob walks them. The names come from
    // parameter 16's labels for each knob, the delay's included, so the walks can be compared by
    // name.
    for (std::uint32_t p : knob.order) out.push_back(quorlander::PARAMS[16].labels()[p]);
    return out;
}

TEST_F(Faceplate, SyncedKnobsWalkTheDivisions) {
    const auto lfo = division_walk(controller.binding(fp::id::lfo_1_rate));
    ASSERT_EQ(lfo.size(), 18u);
    EXPECT_EQ(lfo.front(), "1/1.");
    EXPECT_EQ(lfo.back(), "1/32T");
    const auto delay = division_walk(controller.binding(fp::id::delay_time));
    // Turning the LFO knob up shortens the division, while turning the delay knob up lengthens it,
    // so the same 18 divisions are walked in opposite directions.
    EXPECT_EQ(std::vector<std::string_view>(delay.rbegin(), delay.rend()), lfo);
    EXPECT_EQ(division_walk(controller.binding(fp::id::lfo_2_rate)), lfo);

    // Synced, a drag to the top lands on the last division of the walk.
    host(15, 1);  // LFO 1 Sync
    // Far more than the knob's travel, so the value stops at the end of the walk. With sync on,
    // the drag moves the division in 16 and leaves the free rate in 14.
    drag(fp::id::lfo_1_rate, -1000);
    EXPECT_EQ(model.params()[16].format(value(16)), "1/32T");
    drag(fp::id::lfo_1_rate, 1000);
    EXPECT_EQ(model.params()[16].format(value(16)), "1/1.");
    EXPECT_FLOAT_EQ(value(14), 5.0f);  // the free rate stays

    // The top of the delay's walk is the longest division, where the LFO's top was the shortest.
    drag(fp::id::delay_time, -1000);  // Delay Sync is on by default
    EXPECT_EQ(model.params()[51].format(value(51)), "1/1.");
}

}  // namespace

namespace {

TEST_F(Faceplate, ABusyContextIsBrokenWiring) {
    // Held across the click, so the key finds the context locked. It must report that by throwing
    // common::Broken and neither wait nor ignore the event.
    const auto guard = ctx.write();
    try {
        click(fp::id::edit_b);
        FAIL() << "no error";
    } catch (const common::Broken& e) {
        EXPECT_STREQ(e.what(), "the interaction context is busy");
    }
}

TEST(Contexts, OfTwoFaceplatesAreIndependent) {
    const auto one = Ctx::make();
    const auto two = Ctx::make();
    // This key chooses curve B, as the click below shows. It is driven without a controller, so
    // the test makes the model's edit itself.
    auto key_one = Ctx::edit(one, 1);
    model::Model m{quorlander::PARAMS};
    auto edit = m.edit(model::Origin::Ui);
    key_one->on_event(ControlEvent::Click{{}, 1}, edit);
    EXPECT_EQ(one.read()->curve, engine::CurveSlot::B);
    EXPECT_EQ(two.read()->curve, engine::CurveSlot::A);
    // The two holders are the variable and the key, which keeps its own share of the context.
    EXPECT_EQ(one.holders(), 2);
}

}  // namespace
