// The records filled for hosts: parameter info and the fixed port answers.
#include "clap/answers.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace lc = loomwright_clap;
using loomwright_model::ParamSpec;

// Each record is checked against the getters of the row it was filled from, so only the flags need
// hand-written expectations.
TEST(ParamInfo, FlagsNameAndRange) {
    // 300 characters are more than the record's 256-byte name array holds, so this name has to be
    // cut.
    static const std::string long_name(300, 'n');
    static constexpr std::string_view labels[] = {"Sine", "Saw"};
    // The toggle row is expected to count as stepped and enum, like the labelled one. Turning
    // automation off removes the automatable flag and also sets the hidden one.
    const struct {
        ParamSpec row;
        std::uint32_t flags;
    } cases[] = {
        {ParamSpec::continuous("Cutoff", 20, 18000, 1000).id(5), CLAP_PARAM_IS_AUTOMATABLE},
        {ParamSpec::stepped("Wave", labels, 1).id(6),
         CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM | CLAP_PARAM_IS_AUTOMATABLE},
        {ParamSpec::toggle("Sync", 0).automatable(false).id(7),
         CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM | CLAP_PARAM_IS_HIDDEN},
    };
    for (const auto& c : cases) {
        clap_param_info info{};
        lc::params::fill_info(c.row, info);
        EXPECT_EQ(info.id, c.row.id());
        EXPECT_EQ(info.flags, c.flags) << c.row.name();
        EXPECT_EQ(info.name, c.row.name());
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.min_value, c.row.min());
        EXPECT_EQ(info.max_value, c.row.max());
        EXPECT_EQ(info.default_value, c.row.default_value());
    }
    clap_param_info info;
    // Filling the record with 'x' first makes a missing terminator visible: the name would then
    // run on past its 255 characters.
    std::memset(&info, 'x', sizeof info);
    lc::params::fill_info(ParamSpec::continuous(long_name, 0, 1, 0).id(1), info);
    EXPECT_EQ(std::string(info.name), long_name.substr(0, 255));
}

// The bool selects the input side. The plug-in takes notes and gives audio, so audio has no input
// and one output, and notes the reverse.
TEST(Ports, FixedAnswers) {
    EXPECT_EQ(lc::ports::audio_count(true), 0u);
    EXPECT_EQ(lc::ports::audio_count(false), 1u);
    clap_audio_port_info audio{};
    EXPECT_FALSE(lc::ports::audio_info(0, true, audio));
    // Index 1 is just past the only output port, so it is refused even on the side that has one.
    EXPECT_FALSE(lc::ports::audio_info(1, false, audio));
    ASSERT_TRUE(lc::ports::audio_info(0, false, audio));
    EXPECT_STREQ(audio.name, "main");
    EXPECT_EQ(audio.flags, std::uint32_t{CLAP_AUDIO_PORT_IS_MAIN});
    EXPECT_EQ(audio.channel_count, 2u);
    EXPECT_STREQ(audio.port_type, "stereo");
    // There is no audio input port to share a buffer with, hence the invalid id.
    EXPECT_EQ(audio.in_place_pair, CLAP_INVALID_ID);

    EXPECT_EQ(lc::ports::note_count(true), 1u);
    EXPECT_EQ(lc::ports::note_count(false), 0u);
    clap_note_port_info note{};
    EXPECT_FALSE(lc::ports::note_info(0, false, note));
    ASSERT_TRUE(lc::ports::note_info(0, true, note));
    EXPECT_STREQ(note.name, "notes");
    // Supported dialects are a bit mask, while the preferred one below is a single bit out of that
    // mask.
    EXPECT_EQ(note.supported_dialects, std::uint32_t{CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI});
    EXPECT_EQ(note.preferred_dialect, std::uint32_t{CLAP_NOTE_DIALECT_CLAP});
}
