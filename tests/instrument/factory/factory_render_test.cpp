// Every factory preset played through the instrument's engine.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bridge/note.hpp"
#include "engine/quorlander_engine.hpp"
#include "instrument/factory/factory_presets.hpp"
#include "instrument/params.hpp"
#include "model/preset.hpp"

namespace {

using loomwright_bridge::NoteEvent;
using quorlander::FACTORY_PRESETS;

constexpr float RATE = 48000.0f;
constexpr std::size_t BLOCK = 256;
constexpr std::size_t HELD = 120000;                      // 2.5 s of a held chord
constexpr std::size_t RELEASED = 72000;                   // then 1.5 s of release and tails
constexpr std::array<std::uint8_t, 3> CHORD{48, 55, 64};  // C3, G3, E4
constexpr float VELOCITY = 100.0f / 127.0f;

struct Take {
    std::vector<float> left, right;
};

// The preset loaded as activation would load it, then a chord held and let go.
Take play(const loomwright_model::FactoryPreset& row) {
    // A failed parse is recorded without stopping the test. The empty vector then stands in for
    // the values, so the loop below sets nothing and the optional is not dereferenced.
    const auto preset = loomwright_model::Preset::parse(row.text);
    EXPECT_TRUE(preset.has_value()) << row.name;
    const std::vector<float> values = preset ? preset->values_for(quorlander::PARAMS) : std::vector<float>();

    quorlander_engine::QuorlanderEngine engine(RATE);
    // Values come in the order of PARAMS, and the row number doubles as the engine's parameter
    // index. They are all set before reset() and before the first note.
    for (std::uint32_t i = 0; i < values.size(); ++i) engine.set_param(i, values[i]);
    engine.reset();
    engine.transport({});

    Take take{std::vector<float>(HELD + RELEASED, 0.0f), std::vector<float>(HELD + RELEASED, 0.0f)};
    for (std::uint8_t key : CHORD) engine.note(NoteEvent{NoteEvent::NoteOn{0, key, VELOCITY}});
    // The take is 192000 frames, which is exactly 750 blocks of 256, so each subspan has a full
    // block to cover. A total that is not a multiple of BLOCK would make the last subspan reach
    // past the end.
    for (std::size_t at = 0; at < take.left.size(); at += BLOCK) {
        if (at == HELD)
            for (std::uint8_t key : CHORD) engine.note(NoteEvent{NoteEvent::NoteOff{0, key, 0.0f}});
        const std::array<std::span<float>, 2> out{std::span(take.left).subspan(at, BLOCK),
                                                  std::span(take.right).subspan(at, BLOCK)};
        engine.process(out);
    }
    return take;
}

// The floor of 1e-12 keeps digital silence finite: it reads as -240 dB instead of minus infinity.
float dbfs(double linear) { return static_cast<float>(20.0 * std::log10(std::max(linear, 1e-12))); }

TEST(FactoryRender, EveryPresetSoundsWithinBoundsAndUnlikeTheOthers) {
    std::vector<Take> takes;
    for (const auto& row : FACTORY_PRESETS) {
        SCOPED_TRACE(row.name);
        Take t = play(row);
        double sum = 0.0, peak = 0.0;
        // Tracked separately because std::max(peak, NaN) returns peak, so a NaN sample would leave
        // no trace in the peak.
        bool finite = true;
        for (const std::vector<float>* ch : {&t.left, &t.right}) {
            for (float v : *ch) {
                finite = finite && std::isfinite(v);
                sum += static_cast<double>(v) * v;
                peak = std::max(peak, static_cast<double>(std::fabs(v)));
            }
        }
        // One figure for both channels: the squares of 2 * 192000 = 384000 samples are averaged
        // before the root.
        const float rms = dbfs(std::sqrt(sum / static_cast<double>(2 * t.left.size())));
        // Setting the variable to anything, even an empty string, prints the level table.
        if (std::getenv("QL_PRESET_LEVELS"))
            std::printf("%-14s rms %6.1f dBFS  peak %6.1f dBFS\n", std::string(row.name).c_str(), rms,
                        dbfs(peak));
        EXPECT_TRUE(finite);
        EXPECT_GT(rms, -45.0f);
        EXPECT_LT(dbfs(peak), -0.3f);
        // Each row adds its take even when a check above fails, since EXPECT does not return. This
        // keeps takes[i] lined up with FACTORY_PRESETS[i] for the names below.
        takes.push_back(std::move(t));
    }
    // Each pair is compared once, sample for sample. Two presets count as alike when both channels
    // match exactly, so one differing sample in either channel is enough to tell them apart.
    for (std::size_t i = 0; i < takes.size(); ++i)
        for (std::size_t j = i + 1; j < takes.size(); ++j)
            EXPECT_FALSE(takes[i].left == takes[j].left && takes[i].right == takes[j].right)
                << FACTORY_PRESETS[i].name << " and " << FACTORY_PRESETS[j].name << " render alike";
}

}  // namespace
