#include "bridge/link.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/fake_engine.hpp"
#include "bridge/frame.hpp"

namespace {

using namespace loomwright_bridge;

constexpr std::uint32_t PARAMS = 238;

// One call seen by the engine or the host: what, parameter index, value.
struct Call {
    char what;  // engine: 'S' set_param, 'L' begin_load; host: 'V' value, 'B' begin, 'E' end
    std::uint32_t index = 0;
    float value = 0.0f;
    bool operator==(const Call&) const = default;
};

void PrintTo(const Call& c, std::ostream* os) { *os << c.what << '(' << c.index << ", " << c.value << ')'; }

struct RecordingEngine : bridge_test::Inert {
    std::vector<Call> calls;
    void set_param(std::uint32_t index, float value) { calls.push_back({'S', index, value}); }
    void begin_load() { calls.push_back({'L'}); }
    void values(ValueSink) {}
    void frame(FrameSink) {}
};
static_assert(Engine<RecordingEngine>);

struct RecordingHost final : HostEvents {
    std::vector<Call> calls;
    void param_value(std::uint32_t index, float value) override { calls.push_back({'V', index, value}); }
    void gesture_begin(std::uint32_t index) override { calls.push_back({'B', index}); }
    void gesture_end(std::uint32_t index) override { calls.push_back({'E', index}); }
};

static_assert(std::is_move_constructible_v<Link> && !std::is_copy_constructible_v<Link>);

EngineEvent param(std::uint32_t index, float value) { return EngineEvent{EngineEvent::Param{index, value}}; }
EngineEvent begin(std::uint32_t index) { return EngineEvent{EngineEvent::GestureBegin{index}}; }
EngineEvent end(std::uint32_t index) { return EngineEvent{EngineEvent::GestureEnd{index}}; }

// Every parameter's editor value after the test has touched a few.
float editor_value(std::uint32_t i) { return 0.5f + 0.01f * float(i); }

struct LinkTest : testing::Test {
    static constexpr std::size_t CAPACITY = 8;

    std::vector<float> defaults = std::vector<float>(PARAMS, 0.0f);
    std::pair<UiLink, EngineEnd> ends = native::bridge_with_frame(defaults, CAPACITY, frame::FRAME_LEN);
    UiLink& ui = ends.first;
    Link link{std::move(ends.second)};
    RecordingEngine engine;
    RecordingHost host;

    void drain() { link.ui_to_host(host, engine); }
    void forget() {
        engine.calls.clear();
        host.calls.clear();
    }
    // Gives every parameter its editor value without the ring (as a long run
    // of edits would), then opens gestures on 9 and 5 and drains once.
    void open_gestures_on_9_and_5() {
        std::vector<float> values(PARAMS);
        for (std::uint32_t i = 0; i < PARAMS; ++i) values[i] = editor_value(i);
        ui.load(values);
        drain();
        ui.send(begin(9));
        ui.send(begin(5));
        drain();
        ASSERT_TRUE(link.gesture_open(9) && link.gesture_open(5));
        forget();
    }
    std::vector<Call> every_value(char what) const {
        std::vector<Call> out;
        for (std::uint32_t i = 0; i < PARAMS; ++i) out.push_back({what, i, editor_value(i)});
        return out;
    }
};

TEST_F(LinkTest, GestureAndValuesReachTheHostAndTheEngineInOrder) {
    ui.send(begin(12));
    ui.send(param(12, 0.4f));
    ui.send(param(12, 0.5f));
    ui.send(end(12));
    drain();
    EXPECT_EQ(host.calls, (std::vector<Call>{{'B', 12}, {'V', 12, 0.4f}, {'V', 12, 0.5f}, {'E', 12}}));
    EXPECT_EQ(engine.calls, (std::vector<Call>{{'S', 12, 0.4f}, {'S', 12, 0.5f}}));
    EXPECT_EQ(link.end().engine_values()[12], 0.5f);
    EXPECT_FALSE(link.gesture_open(12));

    // Nothing queued: nothing happens.
    forget();
    drain();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(LinkTest, EachGestureBeginsAndEndsAtMostOnce) {
    ui.send(begin(3));
    ui.send(begin(3));  // already open
    ui.send(end(4));    // never opened
    ui.send(end(3));
    ui.send(end(3));  // already ended
    drain();
    EXPECT_EQ(host.calls, (std::vector<Call>{{'B', 3}, {'E', 3}}));
}

TEST_F(LinkTest, PageShownChangesNothing) {
    ui.send(EngineEvent{EngineEvent::PageShown{1, 2}});
    drain();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(LinkTest, BeginLoadGoesToTheEngineOnly) {
    ui.send(EngineEvent{EngineEvent::BeginLoad{}});
    ui.send(param(7, 0.75f));
    drain();
    EXPECT_EQ(engine.calls, (std::vector<Call>{{'L'}, {'S', 7, 0.75f}}));
    EXPECT_EQ(host.calls, (std::vector<Call>{{'V', 7, 0.75f}}));
}

TEST_F(LinkTest, OverflowResendsEveryEditorValueThenEndsOpenGestures) {
    open_gestures_on_9_and_5();
    // Fill the ring past its capacity; the queued events include a gesture
    // begin on 20 and an end on 9, all lost to the repair.
    ui.send(begin(20));
    ui.send(end(9));
    for (std::uint32_t n = 0; n < CAPACITY; ++n) ui.send(param(100, editor_value(100)));
    ASSERT_TRUE(ui.shared().overflow.load());
    drain();

    std::vector<Call> want = every_value('V');
    want.push_back({'E', 5});
    want.push_back({'E', 9});
    EXPECT_EQ(host.calls, want);
    EXPECT_EQ(engine.calls, every_value('S'));
    for (std::uint32_t i = 0; i < PARAMS; ++i) {
        EXPECT_EQ(link.end().engine_values()[i], editor_value(i));
        EXPECT_FALSE(link.gesture_open(i));
    }

    // The flag was taken: the next drain is an ordinary one.
    forget();
    ui.send(param(1, 0.25f));
    drain();
    EXPECT_EQ(host.calls, (std::vector<Call>{{'V', 1, 0.25f}}));
}

TEST_F(LinkTest, LoadDiscardsTheQueueFadesAndAppliesEveryValueWithoutHostValues) {
    open_gestures_on_9_and_5();
    ui.send(param(7, 99.0f));
    ui.send(begin(30));
    std::vector<float> set(PARAMS);
    for (std::uint32_t i = 0; i < PARAMS; ++i) set[i] = -float(i);
    ui.load(set);
    drain();

    std::vector<Call> want{{'L'}};
    for (std::uint32_t i = 0; i < PARAMS; ++i) want.push_back({'S', i, -float(i)});
    EXPECT_EQ(engine.calls, want);
    EXPECT_EQ(host.calls, (std::vector<Call>{{'E', 5}, {'E', 9}}));
    EXPECT_FALSE(link.gesture_open(30));
    for (std::uint32_t i = 0; i < PARAMS; ++i) EXPECT_EQ(link.end().engine_values()[i], -float(i));
}

TEST_F(LinkTest, LoadAndOverflowInOneDrain) {
    // A load whose ring also overflowed: the set reaches the engine once
    // after the fade begins, then every value is resent to both.
    open_gestures_on_9_and_5();
    for (std::uint32_t n = 0; n <= CAPACITY; ++n) ui.send(param(2, 0.125f));
    std::vector<float> set(PARAMS);
    for (std::uint32_t i = 0; i < PARAMS; ++i) set[i] = editor_value(i);
    ui.load(set);
    drain();

    std::vector<Call> want{{'L'}};
    for (const Call& c : every_value('S')) want.push_back(c);
    for (const Call& c : every_value('S')) want.push_back(c);
    EXPECT_EQ(engine.calls, want);
    std::vector<Call> host_want = every_value('V');
    host_want.push_back({'E', 5});
    host_want.push_back({'E', 9});
    EXPECT_EQ(host.calls, host_want);
}

TEST_F(LinkTest, WithoutAnEngineTheCopyAndTheHostSeeTheSame) {
    ui.send(begin(40));
    ui.send(param(40, 0.3f));
    link.ui_to_host(host);
    EXPECT_EQ(host.calls, (std::vector<Call>{{'B', 40}, {'V', 40, 0.3f}}));
    EXPECT_EQ(link.end().engine_values()[40], 0.3f);
    EXPECT_EQ(link.end().seed(40), 0.3f);

    // The gesture begun while inactive ends while active, after the link moved.
    Link moved = std::move(link);
    forget();
    ui.send(end(40));
    moved.ui_to_host(host, engine);
    EXPECT_EQ(host.calls, (std::vector<Call>{{'E', 40}}));

    // A load without an engine updates the copy, and still closes gestures.
    ui.send(begin(41));
    moved.ui_to_host(host);
    forget();
    std::vector<float> set(PARAMS, 0.875f);
    ui.load(set);
    moved.ui_to_host(host);
    EXPECT_EQ(host.calls, (std::vector<Call>{{'E', 41}}));
    EXPECT_EQ(moved.end().engine_values()[200], 0.875f);
}

TEST(LinkEmpty, LoadOfAnEmptyTableDoesNotStartAFade) {
    auto [ui, end_] = native::bridge_with_frame({}, 4, 0);
    Link link(std::move(end_));
    RecordingEngine engine;
    RecordingHost host;
    ui.load({});
    link.ui_to_host(host, engine);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
