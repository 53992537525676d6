// The state extension: the record a fresh instance writes, round trips
// through streams that move a few bytes at a time, malformed records, older
// versions, the zoom, and a load while active.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "clap/state.hpp"
#include "records.hpp"
#include "rig.hpp"

using namespace shell_test;

namespace {

// Sets parameters as a host can between blocks: each pair becomes an event at time 0 in one list,
// handed to the plugin's flush. The output list is null, so nothing is collected from the plugin.
void flush_values(const Live<TestPlugin>& live, std::vector<std::pair<clap_id, double>> values) {
    test_host::InputList in;
    for (auto [id, v] : values) in.add_param(0, id, v);
    live.params().flush(live.plugin, in.raw(), nullptr);
}

double value_of(const Live<TestPlugin>& live, clap_id id) {
    // Starting from NaN makes a get_value that writes nothing fail the later comparison, since NaN
    // equals no number.
    double v = std::nan("");
    live.params().get_value(live.plugin, id, &v);
    return v;
}

}  // namespace

TEST(State, AFreshInstanceWritesEveryDefaultAtZoomOne) {
    Live<TestPlugin> live;
    const auto bytes = save(live);
    const std::size_t n = std::size(TABLE);
    // 12 bytes of header, 8 for each parameter, then 4 for the zoom and 4 for the pair count.
    // Pairs may follow, so this is a lower bound; it also keeps the offsets read below inside the
    // vector.
    ASSERT_GE(bytes.size(), 12 + 8 * n + 8);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "LMWR");
    EXPECT_EQ(u32_at(bytes, 4), 3u);
    EXPECT_EQ(u32_at(bytes, 8), n);
    // Entries follow TABLE order, id before value: for k = 2 the id is at byte 28 and the value at
    // 32.
    for (std::size_t k = 0; k < n; ++k) {
        EXPECT_EQ(u32_at(bytes, 12 + 8 * k), TABLE[k].id());
        EXPECT_EQ(f32_at(bytes, 16 + 8 * k), TABLE[k].default_value());
    }
    EXPECT_EQ(f32_at(bytes, 12 + 8 * n), 1.0f);
}

TEST(State, SaveLoadSaveGivesTheSameBytesThroughNarrowStreams) {
    Live<TestPlugin> first;
    flush_values(first, {{0, 0.3}, {1, 4.0}, {7, 123.0}, {9, 270.0}});
    const auto bytes = save(first, 3);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, save(first));

    Live<TestPlugin> second;
    ASSERT_TRUE(load(second, bytes, 5));
    EXPECT_EQ(second.host.rescans, 1);
    EXPECT_EQ(second.host.flush_requests, 1);  // nothing is processing: a flush carries the load
    EXPECT_EQ(second.host.rescan_flags, static_cast<std::uint32_t>(CLAP_PARAM_RESCAN_VALUES));
    // 123 and 4 are exact in the record's 32-bit floats, so they compare equal as doubles. 0.3 is
    // rounded there; the byte comparison below covers it.
    EXPECT_EQ(value_of(second, 7), 123.0);
    EXPECT_EQ(value_of(second, 1), 4.0);
    EXPECT_EQ(save(second, 1), bytes);
}

TEST(State, MalformedRecordsChangeNothing) {
    std::vector<std::uint8_t> too_long_n = record(3, {{0, 0.1f}});
    // Byte 8 is the low byte of the little-endian entry count. Two entries need 12 + 2 * 8 = 28
    // bytes, which is the whole record once the zoom and pair count are added, so the second entry
    // uses those up and nothing is left for the zoom.
    too_long_n[8] = 2;  // claims two entries
    put(too_long_n, 1.0f);
    put(too_long_n, 0u);
    std::vector<std::uint8_t> short_pair = record(3, {{0, 0.1f}});
    put(short_pair, 1.0f);
    put(short_pair, 1u);
    short_pair.insert(short_pair.end(), {1, 0, 'k', 9, 0, 'v'});  // value of 9 bytes, 1 there
    std::vector<std::uint8_t> eleven = record(1, {});
    eleven.pop_back();

    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* detail;
    } cases[] = {
        {"three bytes", {'L', 'M', 'W'}, "not loomwright state (bad magic)"},
        {"wrong magic", {'L', 'M', 'W', 'X', 3, 0, 0, 0, 0, 0, 0, 0}, "not loomwright state (bad magic)"},
        {"eleven bytes", eleven, "state is truncated"},
        {"too new", record(7, {}), "state version 7 is newer than this build supports (3)"},
        {"version 0", record(0, {}), "state version 0 is not a valid version"},
        {"N past the end", too_long_n, "state is truncated"},
        {"pair past the end", short_pair, "state is truncated"},
    };
    for (const auto& c : cases) {
        Live<TestPlugin> live;
        // 0.9 is neither the default nor the 0.1 that two of the bad records carry for this id, so
        // a reset or a half-applied load would show in the bytes saved afterwards.
        flush_values(live, {{0, 0.9}});
        const auto before = save(live);
        // The capture spans the load alone, so the whole text can be compared, not just searched.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load(live, c.bytes)) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string("labs.orvane.shell-test: ") + c.detail + "\n") << c.what;
        EXPECT_EQ(live.host.logged("invalid state (details on stderr)"), 1u) << c.what;
        EXPECT_EQ(live.host.rescans, 0) << c.what;
        EXPECT_EQ(save(live), before) << c.what;
    }
}

TEST(State, OlderVersionsAndUnknownIds) {
    Live<TestPlugin> live;
    // Both values are moved off their defaults, 0.5 and 1000, so that the next load can be seen to
    // put them back.
    flush_values(live, {{0, 0.9}, {7, 500.0}});
    // Version 1: values only; parameters it does not give take their defaults.
    ASSERT_TRUE(load(live, record(1, {{1, 3.0f}, {4242, 1.0f}, {0xFFFFFFFF, 1.0f}})));
    EXPECT_EQ(value_of(live, 1), 3.0);
    EXPECT_EQ(value_of(live, 0), 0.5);
    EXPECT_EQ(value_of(live, 7), 1000.0);
    auto bytes = save(live);
    EXPECT_EQ(f32_at(bytes, 12 + 8 * std::size(TABLE)), 1.0f);

    // Version 2: the zoom snaps to a step; NaN leaves it alone.
    auto v2 = record(2, {{0, 0.25f}});
    put(v2, 1.3f);
    ASSERT_TRUE(load(live, v2));
    bytes = save(live);
    EXPECT_EQ(f32_at(bytes, 12 + 8 * std::size(TABLE)), 1.25f);
    // This relies on the load above having left the zoom at 1.25, which differs from the initial
    // 1.
    auto nan_zoom = record(2, {});
    put(nan_zoom, std::nanf(""));
    ASSERT_TRUE(load(live, nan_zoom));
    bytes = save(live);
    EXPECT_EQ(f32_at(bytes, 12 + 8 * std::size(TABLE)), 1.25f);

    // Values that are out of range or not finite: clamped, or the default.
    ASSERT_TRUE(load(live, record(1, {{0, 7.0f}, {7, std::nanf("")}})));
    EXPECT_EQ(value_of(live, 0), 1.0);
    EXPECT_EQ(value_of(live, 7), 1000.0);
}

TEST(State, ALoadWhileActiveReachesTheEngineAtTheNextBlock) {
    Live<TestPlugin> source;
    flush_values(source, {{0, 0.2}, {1, 5.0}});
    const auto bytes = save(source);

    Live<TestPlugin> live;
    ASSERT_TRUE(live.plugin->activate(live.plugin, 48000.0, 1, 64));
    ASSERT_TRUE(live.plugin->start_processing(live.plugin));
    // Drops what activation and start may have recorded, so that calls seen below come from the
    // load or the block.
    calls().clear();
    ASSERT_TRUE(load(live, bytes));
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(live.host.flush_requests, 0);  // the next block carries it
    test_host::OutputList out;
    test_host::InputList in;
    live.process(32, in, &out);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls()[0].kind, Call::Load);
    const auto set = params_set();
    // The load sends the full table, not just the two changed values, and the lookups by position
    // below need that size.
    ASSERT_EQ(set.size(), std::size(TABLE));
    EXPECT_EQ(set[GAIN].second, 0.2f);
    EXPECT_EQ(set[WAVE].second, 5.0f);
    EXPECT_TRUE(out.events.empty());  // the host rescans instead
    EXPECT_EQ(save(live), bytes);
}
