// The ABI declarations: the layout asserts live in the headers and fire at
// compile time; here the ids and constants that hosts match byte for byte.
#include "clap/abi/clap.h"

#include <gtest/gtest.h>

#include <string_view>

// Both sides are held as string_view, so the loop compares characters and lengths, not the
// addresses of two literals.
TEST(ClapAbi, ExtensionAndFactoryIds) {
    const struct {
        std::string_view got, want;
    } ids[] = {
        {CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory"},
        {CLAP_EXT_PARAMS, "clap.params"},
        {CLAP_EXT_STATE, "clap.state"},
        {CLAP_EXT_AUDIO_PORTS, "clap.audio-ports"},
        {CLAP_EXT_NOTE_PORTS, "clap.note-ports"},
        {CLAP_EXT_LATENCY, "clap.latency"},
        {CLAP_EXT_GUI, "clap.gui"},
        {CLAP_EXT_TIMER_SUPPORT, "clap.timer-support"},
        {CLAP_EXT_LOG, "clap.log"},
        {CLAP_WINDOW_API_X11, "x11"},
        {CLAP_PORT_STEREO, "stereo"},
    };
    for (const auto& id : ids) EXPECT_EQ(id.got, id.want);
    // This also shows that the id is a character array: if it were declared as a pointer, sizeof
    // would give the pointer's size.
    EXPECT_EQ(sizeof(CLAP_PLUGIN_FACTORY_ID), 20u);  // 19 bytes and the terminating zero
}

TEST(ClapAbi, ConstantsHaveTheirAbiValues) {
    // The three version parts are folded into one number, so 1, 2 and 2 give 10000 + 200 + 2 =
    // 10202.
    EXPECT_EQ(CLAP_VERSION_MAJOR * 10000 + CLAP_VERSION_MINOR * 100 + CLAP_VERSION_REVISION, 10202);
    EXPECT_EQ(CLAP_INVALID_ID, 0xFFFFFFFFu);
    EXPECT_EQ(CLAP_EVENT_PARAM_VALUE, 5);
    EXPECT_EQ(CLAP_EVENT_MIDI, 10);
    EXPECT_EQ(CLAP_EVENT_MIDI2, 12);
    EXPECT_EQ(CLAP_PARAM_IS_AUTOMATABLE, 1 << 5);
    EXPECT_EQ(CLAP_PARAM_IS_ENUM, 1 << 16);
    EXPECT_EQ(CLAP_PARAM_RESCAN_VALUES, 1);
    EXPECT_EQ(CLAP_TRANSPORT_IS_PLAYING, 1 << 4);
    // The one is widened before the shift because 1 << 31 does not fit a 32-bit signed int.
    EXPECT_EQ(CLAP_BEATTIME_FACTOR, std::int64_t{1} << 31);
    EXPECT_EQ(CLAP_LOG_HOST_MISBEHAVING, 5);
    EXPECT_EQ(CLAP_PROCESS_CONTINUE, 1);
    // Major version 0 is refused, while 1.0.0 is accepted although these headers are at 1.2.2.
    EXPECT_FALSE(clap_version_is_compatible(clap_version_t{0, 9, 9}));
    EXPECT_TRUE(clap_version_is_compatible(clap_version_t{1, 0, 0}));
}
