// The bridge between two threads, the editor's and the audio side's, under
// load: every event arrives in order, no torn frame is accepted, and both
// sides end with the same values. Meant to run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bridge/channels.hpp"
#include "bridge/fake_engine.hpp"
#include "bridge/link.hpp"
#include "bridge/spsc_ring.hpp"

namespace {

using namespace loomwright_bridge;

constexpr std::uint32_t COUNT = 1'000'000;  // below 2^24: every count is an exact float
constexpr std::uint32_t PARAMS = 238;
constexpr std::size_t FRAME = 64;

TEST(BridgeThreads, RingMovesEveryEventInOrder) {
    auto [tx, rx] = spsc::channel<EngineEvent>(1024);
    std::thread producer([&tx] {
        for (std::uint32_t n = 0; n < COUNT; ++n) {
            const EngineEvent e{EngineEvent::Param{n % PARAMS, static_cast<float>(n)}};
            while (!tx.push(e)) std::this_thread::yield();
        }
    });
    std::uint32_t received = 0, wrong = 0;
    while (received < COUNT) {
        if (auto e = rx.pop()) {
            const auto* p = std::get_if<EngineEvent::Param>(&e->event);
            if (!p || p->index != received % PARAMS || p->value != static_cast<float>(received)) ++wrong;
            ++received;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(rx.pop(), std::nullopt);
}

// Frame k holds 1 + k % FRAME copies of k; anything else is torn.
void fill_frame(std::vector<float>& frame, std::uint32_t k) {
    frame.assign(1 + k % FRAME, static_cast<float>(k));
}

TEST(BridgeThreads, EndsConvergeAndFramesStayWhole) {
    std::vector<float> defaults(PARAMS, -1.0f);
    auto [ui, end] = native::bridge_with_frame(defaults, 1024, FRAME);
    std::atomic<bool> editor_done{false};

    // The audio side: a frame and a host value per round, then a drain like
    // the link's (overflow: discard and take every editor value; else the queue).
    std::thread audio([&end = end, &editor_done] {
        std::vector<float> frame;
        auto drain = [&end] {
            if (end.take_overflow()) {
                end.discard();
                for (std::uint32_t i = 0; i < PARAMS; ++i) end.set_engine_value(i, end.ui_value(i));
            }
            while (auto e = end.pop()) {
                if (const auto* p = std::get_if<EngineEvent::Param>(&e->event))
                    end.set_engine_value(p->index, p->value);
            }
        };
        for (std::uint32_t k = 0; k < COUNT; ++k) {
            fill_frame(frame, k);
            end.tap().frame(frame);
            end.publish_host(k % PARAMS, static_cast<float>(k));
            drain();
        }
        while (!editor_done.load(std::memory_order_acquire)) std::this_thread::yield();
        drain();
    });

    // The editor side: sends without waiting (a full ring overflows), and
    // now and then takes host values and frames.
    std::vector<float> host_seen(PARAMS, -1.0f);
    std::uint32_t torn = 0, backwards = 0, frames_taken = 0;
    std::int64_t last_frame = -1;
    auto take = [&] {
        ui.poll_host([&](std::uint32_t i, float v) {
            if (v < host_seen[i]) ++backwards;
            host_seen[i] = v;
        });
        if (ui.telemetry().poll_frame()) {
            const auto& f = ui.telemetry().frame();
            const auto k = static_cast<std::uint32_t>(f.empty() ? 0.0f : f[0]);
            bool whole = f.size() == 1 + k % FRAME;
            for (float x : f) whole = whole && x == static_cast<float>(k);
            if (!whole || static_cast<std::int64_t>(k) <= last_frame) ++torn;
            last_frame = k;
            ++frames_taken;
        }
    };
    for (std::uint32_t n = 0; n < COUNT; ++n) {
        ui.send(EngineEvent{EngineEvent::Param{n % PARAMS, static_cast<float>(n)}});
        if (n % 64 == 0) take();
    }
    editor_done.store(true, std::memory_order_release);
    audio.join();
    take();

    RecordProperty("dropped", std::to_string(ui.shared().dropped.load()));
    RecordProperty("frames_taken", std::to_string(frames_taken));
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(backwards, 0u);
    EXPECT_GT(frames_taken, 0u);
    EXPECT_EQ(last_frame, COUNT - 1);
    for (std::uint32_t i = 0; i < PARAMS; ++i) {
        // The last value sent and the last value published for parameter i.
        std::uint32_t n = COUNT - 1;
        while (n % PARAMS != i) --n;
        EXPECT_EQ(end.engine_values()[i], static_cast<float>(n)) << i;
        EXPECT_EQ(host_seen[i], static_cast<float>(n)) << i;
    }
}

// The host's view of the link's gestures: each parameter's gesture begins
// and ends alternately, whatever the editor's ring lost.
struct GestureCheck final : HostEvents {
    std::vector<bool> open = std::vector<bool>(PARAMS, false);
    std::uint32_t broken = 0, values = 0;
    void param_value(std::uint32_t, float) override { ++values; }
    void gesture_begin(std::uint32_t i) override {
        broken += open[i] ? 1 : 0;
        open[i] = true;
    }
    void gesture_end(std::uint32_t i) override {
        broken += open[i] ? 0 : 1;
        open[i] = false;
    }
};

TEST(BridgeThreads, LinkKeepsGesturesBalancedAndConverges) {
    constexpr std::uint32_t EDITS = 200'000;
    std::vector<float> defaults(PARAMS, -1.0f);
    auto [ui, end_] = native::bridge_with_frame(defaults, 1024, FRAME);
    Link link(std::move(end_));
    std::atomic<bool> editor_done{false};
    GestureCheck host;

    std::thread audio([&] {
        bridge_test::FakeEngine engine;
        while (!editor_done.load(std::memory_order_acquire)) {
            link.ui_to_host(host, engine);
            std::this_thread::yield();
        }
        link.ui_to_host(host, engine);
    });

    // The editor: gestures of a few values each, sent without waiting, so a
    // full ring loses begins, values and ends; now and then a whole value set.
    std::vector<float> set(PARAMS);
    for (std::uint32_t n = 0; n < EDITS; ++n) {
        const std::uint32_t i = (n * 7) % PARAMS;
        ui.send(EngineEvent{EngineEvent::GestureBegin{i}});
        ui.send(EngineEvent{EngineEvent::Param{i, static_cast<float>(n)}});
        ui.send(EngineEvent{EngineEvent::Param{i, static_cast<float>(n) + 0.5f}});
        ui.send(EngineEvent{EngineEvent::GestureEnd{i}});
        if (n % 20'000 == 19'999) {
            for (std::uint32_t k = 0; k < PARAMS; ++k) set[k] = static_cast<float>(n + k);
            ui.load(set);
        }
    }
    editor_done.store(true, std::memory_order_release);
    audio.join();

    RecordProperty("dropped", std::to_string(ui.shared().dropped.load()));
    EXPECT_EQ(host.broken, 0u);
    for (std::uint32_t i = 0; i < PARAMS; ++i) {
        EXPECT_FALSE(host.open[i]) << i;
        EXPECT_FALSE(link.gesture_open(i)) << i;
        EXPECT_EQ(link.end().engine_values()[i], ui.shared().ui_values[i].load()) << i;
    }
    EXPECT_GT(host.values, 0u);
}

}  // namespace
