/*
 * Checks the instrument's editor on a fresh start, after a click and after a random request, with
 * no window involved. A click goes through the controller into the model, a flush passes the
 * change over the bridge, and drain() reads it at the engine end. Construction already sends
 * events of its own, so a test that compares the events of one action has to empty the bridge
 * first.
 */
#include "instrument/state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/params.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "instrument/params.hpp"
#include "instrument/random/random.hpp"
#include "model/request.hpp"

namespace {

namespace core = loomwright_core;
namespace fp = quorlander::faceplate;
namespace engine = quorlander_engine;
using loomwright_bridge::EngineEvent;

std::vector<float> defaults() {
    std::vector<float> out;
    for (const auto& row : quorlander::PARAMS) out.push_back(row.default_value());
    return out;
}

// The instrument's editor state over a real bridge, with the audio end kept
// to see what the editor sends.
struct Instance : ::testing::Test {
    // The bridge comes as a pair of ends, so this delegates to a constructor that can name the
    // pair and move each half into its own member.
    Instance() : Instance(loomwright_bridge::native::bridge_with_frame(defaults(), 1024, 0)) {}
    explicit Instance(std::pair<loomwright_bridge::UiLink, loomwright_bridge::EngineEnd> ends)
        : end(std::move(ends.second)),
          state(quorlander::state(std::make_unique<loomwright_bridge::UiLink>(std::move(ends.first)))) {}

    std::vector<EngineEvent> drain() {
        std::vector<EngineEvent> out;
        while (auto e = end.pop()) out.push_back(*e);
        return out;
    }
    void click(core::ControlId id) {
        // The edit lands in the model first; the flush then sends it on, so a drain() after
        // click() sees the whole gesture.
        state.controller().handle_control(state.model(), id, core::ControlEvent::Click{{}, 1});
        state.flush_engine();
    }

    loomwright_bridge::EngineEnd end;
    loomwright_editor::EditorState state;
};

TEST_F(Instance, StartsAtTheDefaultsWithTheFirstPages) {
    EXPECT_EQ(state.controller().size(), 115u);
    // Compares addresses, not contents: the state must use the faceplate's own table rather than a
    // copy of it.
    EXPECT_EQ(state.layout().controls.data(), fp::CONTROLS.data());
    EXPECT_EQ(state.current_values(), defaults());
    EXPECT_EQ(std::vector<std::uint16_t>(state.pages().begin(), state.pages().end()),
              (std::vector<std::uint16_t>{0, 0}));
    // There is no flush before this drain, so the two events come from construction: one per page
    // group, each showing page 0.
    EXPECT_EQ(drain(),
              (std::vector<EngineEvent>{{EngineEvent::PageShown{0, 0}}, {EngineEvent::PageShown{1, 0}}}));
    ASSERT_TRUE(state.preset_state.app.has_value());
    EXPECT_EQ(state.preset_state.app->product, "Quorlander");
    EXPECT_EQ(state.preset_state.app->version, "0.1.7");
}

TEST_F(Instance, ControlsOfAParameter) {
    const auto of = [&](std::uint32_t index) {
        const auto ids = state.controls_of(index);
        std::vector<std::string_view> names;
        // Looking the name up by id.value relies on a control's id being its position in the
        // table. The expected lists also fix the order of the ids.
        for (const auto id : ids) names.push_back(fp::CONTROLS[id.value].name);
        return names;
    };
    using N = std::vector<std::string_view>;
    EXPECT_EQ(of(4), (N{"amp_shape_0", "amp_shape_1"}));
    EXPECT_EQ(of(34), (N{"fx_0", "dyn_on"}));
    EXPECT_EQ(of(15), (N{"lfo_1_rate", "lfo_1_sync"}));
    EXPECT_EQ(of(63), (N{"seed"}));
    EXPECT_EQ(of(162), (N{"points_down", "points_up"}));
    EXPECT_EQ(of(163), (N{"closed"}));
}

TEST_F(Instance, ANewSeedReachesTheAudioSideAsOneGesture) {
    drain();
    click(fp::id::new_seed);
    // An exact seed can be expected because the draw repeats from the same starting state. The
    // number is below 2^24 (16777216), so a float holds it without rounding.
    EXPECT_EQ(drain(), (std::vector<EngineEvent>{{EngineEvent::GestureBegin{63}},
                                                 {EngineEvent::Param{63, 5264948.0f}},
                                                 {EngineEvent::GestureEnd{63}}}));
    // One undo is enough, since the whole gesture is one step; it brings back the starting seed of
    // 1.
    EXPECT_TRUE(state.undo());
    EXPECT_EQ(state.model().value(63), 1.0f);
}

// The random button queues its request; the view carries it out. With no
// window ever opened the instrument's randomiser already makes the sound.
TEST_F(Instance, RandomBeforeAnyWindowLoadsAFlavouredSound) {
    ASSERT_TRUE(state.preset_state.randomiser && state.preset_state.picker);
    EXPECT_EQ(state.preset_state.picker(loomwright::Seed{12345}),
              quorlander::pick_flavour(loomwright::Seed{12345}));
    drain();
    // This calls the controller directly instead of click(), as the request waits in the model and
    // is not an engine event.
    state.controller().handle_control(state.model(), fp::id::random, core::ControlEvent::Click{{}, 1});
    const auto requests = state.model().take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, loomwright_model::Request::RandomPreset);
    // Stands in for the view, which would call this on finding the request taken above.
    state.randomise_preset();

    const auto& session = state.preset_state;
    ASSERT_TRUE(session.flavour.has_value());
    const auto& names = quorlander::random::FLAVOURS;
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const auto& f) {
        return f.name == *session.flavour;
    })) << *session.flavour;
    ASSERT_TRUE(session.comment.has_value());
    EXPECT_TRUE(session.comment->starts_with("Random " + *session.flavour + ", seed ")) << *session.comment;
    ASSERT_TRUE(session.name.has_value());
    EXPECT_NE(*session.name, "Random");
    EXPECT_FALSE(session.place.has_value());
    // The sound itself: made safe, and sent to the engine.
    EXPECT_EQ(state.model().value(engine::Param::Global(engine::Global::Limiter).index()), 1.0f);
    EXPECT_EQ(state.model().value(engine::Param::Global(engine::Global::DynOn).index()), 0.0f);
    // The two fixed values above would not show that a sound was loaded, so the values as a whole
    // must also differ from the defaults.
    EXPECT_NE(state.current_values(), defaults());
    state.flush_engine();
    EXPECT_FALSE(drain().empty());
}

}  // namespace
