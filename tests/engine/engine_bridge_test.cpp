// The instrument's engine on the audio end of the bridge: editor values and
// loads through the link, engine values and frames through the telemetry.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "bridge/channels.hpp"
#include "bridge/frame.hpp"
#include "bridge/link.hpp"
#include "engine/engine_support.hpp"

namespace {

using namespace engine_test;
using namespace quorlander_engine;
using namespace loomwright_bridge;

struct NoHost final : HostEvents {
    std::size_t values = 0;
    void param_value(std::uint32_t, float) override { ++values; }
    void gesture_begin(std::uint32_t) override {}
    void gesture_end(std::uint32_t) override {}
};

struct EngineOnBridge : testing::Test {
    std::span<const float> defaults{params::defaults()};
    std::pair<UiLink, EngineEnd> ends = native::bridge_with_frame(defaults, 1024, frame::FRAME_LEN);
    UiLink& ui = ends.first;
    Link link{std::move(ends.second)};
    QuorlanderEngine engine = activated(48000.0f);
    NoHost host;
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);

    // One block as the audio processor runs it: drain, render, telemetry.
    void block() {
        link.ui_to_host(host, engine);
        const std::array<std::span<float>, 2> ch{std::span<float>(left), std::span<float>(right)};
        engine.process(ch);
        link.end().tap().write_block(engine, ch);
    }
};

TEST_F(EngineOnBridge, ALoadFadesOutThenAppliesTheSetAtOnce) {
    engine.note(on(60, 1.0f));
    block();
    std::vector<float> set(defaults.begin(), defaults.end());
    const auto volume = static_cast<std::uint32_t>(Global::Volume);
    set[volume] = -3.0f;
    ui.load(set);

    link.ui_to_host(host, engine);
    EXPECT_EQ(host.values, 0u);
    EXPECT_EQ(engine.reload(), ReloadState::FadeOut);
    EXPECT_EQ(engine.patch().fx.volume, -3.0f);
    EXPECT_NE(engine.voices().patch().fx.volume, -3.0f);  // not before the fade has played

    block();  // 512 samples: the 288-sample fade, the reset, then silence
    EXPECT_EQ(engine.reload(), ReloadState::Idle);
    EXPECT_EQ(engine.voices().patch().fx.volume, -3.0f);
    EXPECT_EQ(left[300], 0.0f);
    EXPECT_EQ(link.end().seed(volume), -3.0f);
}

TEST_F(EngineOnBridge, TelemetryCarriesTheEngineValuesAndFrame) {
    engine.note(on(69, 1.0f));
    block();
    TelemetryReader& reader = ui.telemetry();
    ASSERT_TRUE(reader.poll_frame());  // the first block after a reset sends a frame
    EXPECT_EQ(reader.frame().size(), frame::FRAME_LEN);
    EXPECT_EQ(reader.frame()[frame::FRAME_VOICE], 1.0f);
    EXPECT_EQ(reader.frame()[frame::FRAME_NOTE], 69.0f);
    EXPECT_EQ(reader.engine_values()[frame::VALUE_VOICES], 1.0f);

    block();  // 512 more samples: under a sixtieth of a second since the frame
    EXPECT_FALSE(reader.poll_frame());
    block();
    EXPECT_TRUE(reader.poll_frame());
}

}  // namespace
