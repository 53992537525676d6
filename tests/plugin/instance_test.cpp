// A Quorlander instance's main-thread part with the instrument's editor
// state: presets without a data directory, the editor's saved pairs, and
// editor edits reaching the host as gestures and values.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "clap/shell/live.hpp"
#include "clap/state.hpp"
#include "plugin/plugin.hpp"

using quorlander_plugin::QuorlanderPlugin;
namespace lc = loomwright_clap;

namespace {

// Holds the main-thread part by itself, with no plug-in object around it, so a test can reach the
// editor's cell directly. The fields are built in declaration order: `host` is made from `raw`,
// and `main` from `host` and `shared`, so moving `main` up would hand it objects that do not exist
// yet.
struct Parts {
    Parts()
        : host(raw.raw()),
          shared(std::move(*lc::Shared::make(QuorlanderPlugin::PARAMS, QuorlanderPlugin::ID))),
          main(host, *shared) {}
    test_host::Host raw;
    lc::Host host;
    std::unique_ptr<lc::Shared> shared;
    lc::MainThread<QuorlanderPlugin> main;
};

// Decodes a saved record down to its pairs. A record that does not decode fails the expectation
// and gives an empty list, so the caller's own comparison still runs.
std::vector<lc::state::Pair> pairs_of(const std::vector<std::uint8_t>& bytes) {
    const auto ids = loomwright_model::ParamIds::make(QuorlanderPlugin::PARAMS);
    EXPECT_TRUE(ids);
    auto decoded = lc::state::decode(bytes, *ids, [](float z) { return z; });
    EXPECT_TRUE(decoded);
    return decoded ? decoded->pairs : std::vector<lc::state::Pair>{};
}

}  // namespace

TEST(Instance, WithoutADataDirectoryPresetsLiveInMemory) {
    const char* home = getenv("HOME");
    // Copied because the text behind getenv's pointer may not survive the changes to the
    // environment. After this, `home` only tells whether the variable was set.
    const std::string saved_home = home ? home : "";
    // Both variables have to go before Parts is built: by the XDG convention the data directory
    // falls back to a folder below HOME.
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    {
        Parts parts;
        EXPECT_TRUE(parts.main.holds_link());
        const auto state = parts.main.editor().read();
        const auto& session = state->preset_state;
        ASSERT_TRUE(session.presets);
        EXPECT_EQ(session.presets->factory.size(), 34u);
        ASSERT_TRUE(session.app);
        EXPECT_EQ(session.app->product, "Quorlander");
        EXPECT_EQ(session.app->version, "0.1.7");
        EXPECT_EQ(state->layout().controls.size(), 115u);
    }
    if (home) setenv("HOME", saved_home.c_str(), 1);
}

TEST(Instance, TheEditorsPagesAndPresetTravelInTheState) {
    shell_test::Live<QuorlanderPlugin> first;
    ASSERT_TRUE(first.ok);
    const auto fresh = shell_test::save(first);
    std::set<std::string> keys;
    for (const auto& p : pairs_of(fresh)) keys.insert(p.key);
    EXPECT_TRUE(keys.count("page.fx"));
    EXPECT_TRUE(keys.count("page.osc"));

    // A record whose pairs show page 2 of "fx" and a named preset.
    std::vector<lc::state::Pair> pairs = {
        {"page.fx", "2"}, {"preset.name", "Glass Choir"}, {"preset.modified", "1"}};
    std::vector<float> values;
    for (const auto& row : QuorlanderPlugin::PARAMS) values.push_back(row.default_value());
    // Gives parameter 0 a value of its own, so the byte comparison at the end covers more than
    // table defaults.
    values[0] = 0.5f;
    const auto record = lc::state::encode(QuorlanderPlugin::PARAMS, values, 1.5f, pairs);

    shell_test::Live<QuorlanderPlugin> second;
    ASSERT_TRUE(shell_test::load(second, record));
    const auto again = shell_test::save(second);
    // The record had no "page.osc", so the save fills it in with "0". Vectors compare element by
    // element, so the order of the pairs counts too.
    const std::vector<lc::state::Pair> expected = {
        {"page.fx", "2"}, {"page.osc", "0"}, {"preset.name", "Glass Choir"}, {"preset.modified", "1"}};
    EXPECT_EQ(pairs_of(again), expected);
    // Compares the first 12 + 238 * 8 + 4 = 1920 bytes. The rest must differ, since the second
    // record also carries "page.osc".
    EXPECT_EQ(std::vector<std::uint8_t>(again.begin(), again.begin() + 12 + 238 * 8 + 4),
              std::vector<std::uint8_t>(record.begin(), record.begin() + 12 + 238 * 8 + 4));
}

TEST(Instance, EditorEditsReachTheHostAsGesturesAndValues) {
    Parts parts;
    {
        // The write handle ends with this block, before the flush and the later read use the same
        // cell.
        const auto state = parts.main.editor().write();
        ASSERT_TRUE(state->step_preset(true));  // the first factory preset
    }
    test_host::InputList in;
    test_host::OutputList out;
    // The input list is empty, so the events that come out stem from the preset step.
    parts.main.flush(lc::InputEvents(in.raw()), lc::OutputEvents(out.raw()));
    ASSERT_FALSE(out.events.empty());
    const auto state = parts.main.editor().read();
    const auto current = state->current_values();
    int begins = 0, ends = 0;
    // Keyed by parameter: if one is sent several times, its last value is the one compared with
    // the editor's.
    std::map<clap_id, double> last;
    for (const auto& e : out.events) {
        EXPECT_EQ(e.header.time, 0u);
        if (e.header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) ++begins;
        if (e.header.type == CLAP_EVENT_PARAM_GESTURE_END) ++ends;
        if (e.header.type == CLAP_EVENT_PARAM_VALUE) {
            EXPECT_EQ(e.param.note_id, -1);
            last[e.param.param_id] = e.param.value;
        }
    }
    EXPECT_GT(begins, 0);
    EXPECT_EQ(begins, ends);
    EXPECT_GE(static_cast<int>(last.size()), begins);
    for (const auto& [id, value] : last) {
        // Stops the test before an id past the end could index `current`.
        ASSERT_LT(id, 238u);
        EXPECT_EQ(value, current[id]) << id;
    }
}

TEST(Instance, ZeroFrameAndPortlessBlocksAreHarmless) {
    shell_test::Live<QuorlanderPlugin> live;
    ASSERT_TRUE(live.plugin->activate(live.plugin, 44100.0, 1, 512));
    test_host::InputList in;
    in.add_note(0, CLAP_EVENT_NOTE_ON, 60, 1.0);
    in.add_param(0, 0, 0.002);
    EXPECT_EQ(live.process(0, in), CLAP_PROCESS_CONTINUE);
    // 64 frames with no transport, no audio buffers on either side and no output event list.
    const clap_process bare{0, 64, nullptr, nullptr, nullptr, 0, 0, in.raw(), nullptr};
    EXPECT_EQ(live.plugin->process(live.plugin, &bare), CLAP_PROCESS_CONTINUE);
    test_host::InputList none;
    // 4096 is more than the 512 frames named at activation, and the empty block sits between two
    // that carry samples.
    for (std::uint32_t frames : {1u, 0u, 4096u, 7u}) {
        EXPECT_EQ(live.process(frames, none), CLAP_PROCESS_CONTINUE);
        for (float s : live.left) ASSERT_TRUE(std::isfinite(s) && s != -7.0f);
    }
    double v = 0;
    ASSERT_TRUE(live.params().get_value(live.plugin, 0, &v));
    // The parameter change came with the zero-frame block and must still have taken hold. The
    // comparison is in float precision, as 0.002 has no exact binary form.
    EXPECT_FLOAT_EQ(v, 0.002);
}
