/*
 * Exercises the bindings that queue requests on the model instead of editing parameters: a page
 * tab, a preset field with zones, preset commands, a wrapper that supplies a tooltip, and a
 * binding that does nothing. Events go through a Bench, and the outcome is read from the model's
 * request queue. take_requests() empties that queue while requests() leaves it as it is. A binding
 * has to be attached before its events queue anything.
 */
#include "model/binding_request.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binding_fixture.hpp"

namespace {

using namespace fixture;
using namespace fixture::ev;

TEST(TabButton, PressWithAnyButtonShowsThePage) {
    Bench b;
    TabButton tab;
    b.send(tab, press(5, 385));
    EXPECT_TRUE(b.model.requests().empty());  // not attached yet
    b.attach(tab, TAB);
    EXPECT_EQ(tab.control, core::ControlId(TAB));
    // The request comes from the press, whichever button it is. Three presses give three requests,
    // and the click sent after them must not add a fourth.
    for (core::Button button : {core::Button::left(), core::Button::right(), core::Button::other(4)}) {
        b.send(tab, press(5, 385, button));
    }
    b.send(tab, click());
    EXPECT_EQ(b.model.take_requests(), std::vector<Request>(3, Request::show_page(core::ControlId(TAB))));
    EXPECT_TRUE(tab.params().empty());
    EXPECT_EQ(tab.display(b.model), core::ControlState{});
}

TEST(TabButton, ItsParamLightsIt) {
    Bench b;
    TabButton tab(SYNC);
    b.attach(tab, TAB);
    EXPECT_EQ(tab.params(), (std::vector<std::uint32_t>{SYNC}));
    // The lit state follows the model: 0 at the start, 1 once the host has set SYNC.
    EXPECT_EQ(tab.display(b.model).value, 0);
    b.host_set(SYNC, 1);
    EXPECT_EQ(tab.display(b.model), (core::ControlState{1, 0, 0}));
}

struct ZoneCase {
    float left;
    float width;
    float x;
    Request expected;
};

TEST(PresetButton, ZonesStepOrBrowse) {
    // The edge zones fit the smaller of 16 and a quarter of the width. At width 200 that is 16, so
    // 15.9 steps back, 16 browses and 184 (200 - 16) steps forward. At width 40 it is 10, so the
    // middle runs from 10 up to, but not including, 30. The last two rows start at 100 and show
    // that x counts from the field's own left edge: 105 is 5 inside it.
    const ZoneCase cases[] = {
        {0, 200, 10, Request::step_preset(false, core::ControlId(PRESET))},
        {0, 200, 190, Request::step_preset(true, core::ControlId(PRESET))},
        {0, 200, 100, Request::browse_presets(core::ControlId(PRESET))},
        {0, 200, 15.9f, Request::step_preset(false, core::ControlId(PRESET))},
        {0, 200, 16, Request::browse_presets(core::ControlId(PRESET))},
        {0, 200, 184, Request::step_preset(true, core::ControlId(PRESET))},
        {0, 40, 9.9f, Request::step_preset(false, core::ControlId(PRESET))},
        {0, 40, 10, Request::browse_presets(core::ControlId(PRESET))},
        {0, 40, 29.9f, Request::browse_presets(core::ControlId(PRESET))},
        {0, 40, 30, Request::step_preset(true, core::ControlId(PRESET))},
        {100, 40, 105, Request::step_preset(false, core::ControlId(PRESET))},
        {100, 40, 120, Request::browse_presets(core::ControlId(PRESET))},
    };
    for (const ZoneCase& c : cases) {
        Bench b;
        PresetButton field;
        core::Control shaped = control(PRESET);
        shaped.rect = {c.left, 300, c.width, 20};
        ASSERT_TRUE(field.attach(shaped, PARAMS, LAYOUT));
        b.send(field, press(c.x, 310, core::Button::right()));
        b.send(field, click());
        // An ASSERT, because the next line indexes the queue. A size of one also proves that the
        // click after the press adds nothing.
        ASSERT_EQ(b.model.requests().size(), 1u) << c.width << " " << c.x;
        EXPECT_EQ(b.model.requests()[0], c.expected) << c.width << " " << c.x;
    }
}

TEST(PresetButton, NothingBeforeAttachAndNoParams) {
    Bench b;
    PresetButton field;
    b.send(field, press(10, 310));
    b.send(field, click());
    EXPECT_TRUE(b.model.requests().empty());
    EXPECT_TRUE(field.params().empty());
    EXPECT_EQ(field.describe(b.model), std::nullopt);
}

TEST(PresetCommand, ActionsQueueTheirRequestAndNameThemselves) {
    struct Case {
        PresetAction action;
        Request request;
        const char* text;
    };
    // Only Browse names the control it came from. The steps made here carry no control, unlike the
    // ones PresetButton queues.
    const Case cases[] = {
        {PresetAction::Save, Request::save_preset(), "Save preset"},
        {PresetAction::SaveAs, Request::save_preset_as(), "Save preset as\xE2\x80\xA6"},
        {PresetAction::Init, Request::init_preset(), "Init: every control to its default"},
        {PresetAction::Random, Request::random_preset(), "Random: a new sound from scratch"},
        {PresetAction::Previous, Request::step_preset(false), "Previous preset"},
        {PresetAction::Next, Request::step_preset(true), "Next preset"},
        {PresetAction::Browse, Request::browse_presets(core::ControlId(ACTION)), "Browse presets"},
    };
    for (const Case& c : cases) {
        Bench b;
        PresetCommand command(c.action);
        b.send(command, click());
        EXPECT_TRUE(b.model.requests().empty());  // not attached yet
        b.attach(command, ACTION);
        // A command acts on the click, not on the press, and a click with count 2 still queues a
        // single request.
        b.send(command, press(225, 305));
        b.send(command, click(2));
        EXPECT_EQ(b.model.take_requests(), std::vector<Request>{c.request}) << c.text;
        EXPECT_EQ(command.describe(b.model), c.text);
        EXPECT_EQ(command.display(b.model), core::ControlState{});
    }
    EXPECT_EQ(std::string(action_text(PresetAction::SaveAs)).size(),
              17u);  // the ellipsis is one character, three bytes
}

TEST(Described, OwnTextFirstThenTheInnerOne) {
    Bench b;
    bool have_text = false;
    // The lambda holds have_text by reference, so flipping the flag later changes the answer
    // without building a new wrapper.
    Described d(
        [&](const Model& m) -> std::optional<std::string> {
            if (!have_text) return std::nullopt;
            return "Randomise: " + m.params()[CUTOFF].format(m.value(CUTOFF));
        },
        std::make_unique<PresetCommand>(PresetAction::Random));
    b.attach(d, ACTION);
    EXPECT_EQ(d.describe(b.model), "Random: a new sound from scratch");
    have_text = true;
    EXPECT_EQ(d.describe(b.model), "Randomise: 0.50");
    // The click passes through to the wrapped command, which queues its request as if it stood
    // alone.
    b.send(d, click());
    EXPECT_EQ(b.model.take_requests(), std::vector<Request>{Request::random_preset()});
    EXPECT_TRUE(d.params().empty());
    EXPECT_EQ(d.cursor(), std::nullopt);

    // A null text function is allowed and leaves the inner text in place, but a null inner binding
    // is refused.
    Described no_fn(nullptr, std::make_unique<PresetCommand>(PresetAction::Init));
    EXPECT_EQ(no_fn.describe(b.model), "Init: every control to its default");
    EXPECT_THROW(Described(nullptr, nullptr), common::Broken);
}

TEST(Unbound, DoesNothing) {
    Bench b;
    Unbound u;
    b.attach(u, SCOPE);
    b.send(u, press(310, 10));
    b.send(u, click());
    EXPECT_TRUE(b.model.requests().empty());
    EXPECT_TRUE(drain(b.model).empty());
    EXPECT_EQ(u.display(b.model), core::ControlState{});
    EXPECT_EQ(u.describe(b.model), std::nullopt);
}

}  // namespace
