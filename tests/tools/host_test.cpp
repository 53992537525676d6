// The test host against the sine fixture: the library loaded with dlopen, its
// parameters, sample-accurate renders, state files and the command line.
#include "host/host.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "support/temp_dir.hpp"

using namespace test_host;

namespace {

// Members are destroyed in reverse order, so the instance goes first, then the host it was created
// with, and the dlopened library last, while no plugin code can still run. Reordering the fields
// would break that.
struct Loaded {
    std::unique_ptr<Library> lib;
    Host host;
    std::unique_ptr<Instance> instance;

    Loaded() {
        auto l = Library::open(FIXTURE_PLUGIN);
        // A failed open or create throws, since ASSERT macros cannot return from a constructor;
        // gtest reports the exception as a failure of the test that declared the Loaded.
        if (!l) throw std::runtime_error(l.error());
        lib = std::move(*l);
        auto in = Instance::create(*lib, host);
        if (!in) throw std::runtime_error(in.error());
        instance = std::move(*in);
    }
    // Gives -1.0 both for an id that is not listed and for a row without a value, so a comparison
    // with an expected value fails instead of dereferencing nothing.
    double value(clap_id id) {
        for (const auto& row : instance->params())
            if (row.info.id == id) return row.value.value_or(-1.0);
        return -1.0;
    }
};

// Reads the left channel only: frame s of the interleaved buffer sits at index 2 * s. The range is
// half open, so to may equal the number of frames.
float peak(const std::vector<float>& stereo, std::size_t from, std::size_t to) {
    float p = 0.0f;
    for (std::size_t s = from; s < to; ++s) p = std::max(p, std::fabs(stereo[2 * s]));
    return p;
}

struct TempDir : test_support::TempDir {
    TempDir() : test_support::TempDir("host-test") {}
};

}  // namespace

TEST(TestHost, LifecycleChecksPassOnTheFixture) {
    for (const Check& c : lifecycle_checks(FIXTURE_PLUGIN)) EXPECT_TRUE(c.ok) << c.name << ": " << c.detail;
}

TEST(TestHost, ListsFormatsAndParsesParameters) {
    Loaded t;
    const auto rows = t.instance->params();
    // Fatal on a mismatch, because the loop below indexes the four expected rows by position.
    ASSERT_EQ(rows.size(), 4u);
    const struct {
        clap_id id;
        const char* name;
        std::uint32_t flags;
        const char* text;
    } want[] = {
        {0, "Gain", CLAP_PARAM_IS_AUTOMATABLE, "0.50"},
        {1, "Octave", CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM | CLAP_PARAM_IS_AUTOMATABLE, "2"},
        {2, "Mute", CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM | CLAP_PARAM_IS_AUTOMATABLE, "Off"},
        {10, "Tone", CLAP_PARAM_IS_HIDDEN, "1000 Hz"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].info.id, want[i].id);
        EXPECT_STREQ(rows[i].info.name, want[i].name);
        EXPECT_EQ(rows[i].info.flags, want[i].flags) << want[i].name;
        EXPECT_EQ(rows[i].text, want[i].text);
    }
    // Spaces around the number are accepted, and a stepped parameter rounds to the nearest step:
    // 3.6 becomes 4.
    EXPECT_EQ(t.instance->parse(1, " 3.6 "), 4.0);
    EXPECT_EQ(t.instance->parse(2, "on"), 1.0);
    EXPECT_EQ(t.instance->parse(3, "1"), std::nullopt);  // no parameter has id 3
    EXPECT_EQ(t.instance->format(10, 18000.0), "18000 Hz");
}

TEST(TestHost, RendersScriptsSampleAccurately) {
    Loaded t;
    auto script = parse_script(
        "# one note, quieter from frame 100, released at 24000\n"
        "0 on 69 1.0\n"
        "100 param 0 0.25\n"
        "24000 off 69\n"
        "48000 end\n");
    ASSERT_TRUE(script) << script.error();
    // Neither size divides 100 or 24000 (100 = 14 * 7 + 2, 24000 = 93 * 256 + 192), so both events
    // fall inside a block and a renderer that applied them at block starts would fail.
    for (std::uint32_t block : {256u, 7u}) {
        auto out = render(*t.instance, *script, {48000.0, block, 120.0});
        ASSERT_TRUE(out) << out.error();
        ASSERT_EQ(out->size(), 2u * 48000u);
        // Gain 0.5 times velocity 1.0. A period of 440 Hz is about 109 frames, so the first 100
        // already hold a positive and a negative crest.
        EXPECT_NEAR(peak(*out, 0, 100), 0.5f, 0.01f) << block;
        EXPECT_NEAR(peak(*out, 100, 2000), 0.25f, 0.01f) << block;
        // Compared exactly: the fixture has no release tail, so the output is zero from the very
        // frame of the note off.
        EXPECT_EQ(peak(*out, 24000, 48000), 0.0f) << block;
        int crossings = 0;
        for (std::size_t s = 1; s < 24000; ++s) crossings += ((*out)[2 * s - 2] < 0) != ((*out)[2 * s] < 0);
        EXPECT_NEAR(crossings, 440, 2) << block;  // 440 Hz for half a second: 440 sign changes
        // Both passes share one instance, and the script leaves the gain at 0.25; without this the
        // second pass would start at 0.25 and miss the 0.5 expected before frame 100.
        t.instance->flush_params(std::vector<std::pair<clap_id, double>>{{0, 0.5}});  // back to the default
    }
}

TEST(TestHost, RendersMidiMessages) {
    Loaded t;
    // Hexadecimal bytes: 90 45 7f is a note on for key 69 at velocity 127, and 80 45 00 its note
    // off. Full velocity gives the same peak of 0.5 as velocity 1.0 in a note event.
    auto script = parse_script("0 midi 90 45 7f\n1000 midi 80 45 00\n2000 end\n");
    ASSERT_TRUE(script) << script.error();
    auto out = render(*t.instance, *script, {44100.0, 64, std::nullopt});
    ASSERT_TRUE(out) << out.error();
    EXPECT_NEAR(peak(*out, 0, 1000), 0.5f, 0.01f);
    EXPECT_EQ(peak(*out, 1000, 2000), 0.0f);
}

TEST(TestHost, ScriptErrorsNameTheLine) {
    // The first line is accepted without a velocity, so the error comes from the second.
    EXPECT_EQ(parse_script("0 on 60\nx off 60\n").error(), "script line 2: a frame number comes first");
    EXPECT_EQ(parse_script("\n\n5 hum\n").error(), "script line 3: unknown event \"5 hum\"");
    EXPECT_EQ(parse_script("5 param 1\n").error(), "script line 1: unknown event \"5 param 1\"");
    EXPECT_EQ(parse_script("5 midi 90 zz 10\n").error(),
              "script line 1: expected: <frame> midi <status> <d1> <d2> in hexadecimal");
}

TEST(TestHost, NanFromTheHostNeverLands) {
    Loaded t;
    // The NaN comes after a good value for the same id and before a change to another: the gain
    // must keep 0.75, and the octave must still be applied, rounded to 4.
    t.instance->flush_params(std::vector<std::pair<clap_id, double>>{
        {0, 0.75}, {0, std::numeric_limits<double>::quiet_NaN()}, {1, 3.6}});
    EXPECT_EQ(t.value(0), 0.75);
    EXPECT_EQ(t.value(1), 4.0);
}

TEST(TestHost, StateRoundTripsThroughTrickleStreams) {
    // The same step goes to save and load, and the result must not depend on it.
    for (std::size_t step : {1u, 2u, 3u, 0u}) {
        std::vector<std::uint8_t> saved;
        {
            Loaded t;
            t.instance->flush_params(
                std::vector<std::pair<clap_id, double>>{{0, 0.125}, {2, 1.0}, {10, 440.0}});
            auto bytes = t.instance->save(step);
            ASSERT_TRUE(bytes) << bytes.error();
            saved = *bytes;
        }
        // A 12 byte header, four entries of 8 bytes and at least 8 bytes more, 52 in all. Fatal,
        // because the reads below go up to byte 40.
        ASSERT_GE(saved.size(), 12u + 4 * 8 + 8);
        // The tag, then 3 as the state version and 4 as the parameter count, both little endian.
        // The length is given because the literal contains zero bytes.
        EXPECT_EQ(std::memcmp(saved.data(), "LMWR\3\0\0\0\4\0\0\0", 12), 0);
        std::uint32_t ids[4];
        // Each entry starts with its id, so the ids lie at bytes 12, 20, 28 and 36.
        for (int k = 0; k < 4; ++k) std::memcpy(&ids[k], saved.data() + 12 + 8 * k, 4);
        EXPECT_EQ(ids[3], 10u);

        Loaded u;
        ASSERT_TRUE(u.instance->load(saved, step));
        EXPECT_EQ(u.value(0), 0.125);
        // Never changed before the save, so it comes back as the default.
        EXPECT_EQ(u.value(1), 2.0);
        EXPECT_EQ(u.value(2), 1.0);
        EXPECT_EQ(u.value(10), 440.0);
        // One load asks the host for a single rescan, however many parameters it changed.
        EXPECT_EQ(u.host.rescans, 1);
        EXPECT_EQ(u.host.rescan_flags, std::uint32_t{CLAP_PARAM_RESCAN_VALUES});
    }
}

TEST(TestHost, BadStateIsReportedOnStderrAndInTheLog) {
    Loaded t;
    // A well-formed header with version 7 and no parameters, so the version alone is the reason
    // for refusal.
    const std::uint8_t bad[] = {'L', 'M', 'W', 'R', 7, 0, 0, 0, 0, 0, 0, 0};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(t.instance->load(bad, 2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "labs.orvane.test-sine: state version 7 is newer than this build supports (3)\n");
    EXPECT_EQ(t.host.log.back().text, "invalid state (details on stderr)");
    EXPECT_EQ(t.value(0), 0.5);  // nothing applied
}

TEST(TestHost, CommandLineRendersAFloatWav) {
    TempDir dir;
    {
        std::FILE* f = std::fopen(dir.file("script.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("0 on 60 0.5\n1000 off 60\n4410 end\n", f);
        // Closing flushes the script to disk before the tool, a separate process, reads it.
        std::fclose(f);
    }
    const std::string cmd = std::string(HOST_TOOL) + " render " + FIXTURE_PLUGIN + " --script " +
                            dir.file("script.txt") + " --out " + dir.file("out.wav") +
                            " --rate 44100 --block 100 > " + dir.file("stdout.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto wav = read_file(dir.file("out.wav"));
    ASSERT_TRUE(wav);
    // The header takes 58 bytes: 12 for RIFF and WAVE, 26 for the fmt chunk with its 18 byte body,
    // 12 for a fact chunk and 8 for the data chunk's head. A stereo float frame takes 8.
    ASSERT_EQ(wav->size(), 58u + 4410u * 8u);
    const auto u16 = [&](std::size_t at) { return (*wav)[at] | ((*wav)[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at) | (u16(at + 2) << 16));
    };
    EXPECT_EQ(std::memcmp(wav->data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own tag and size field, 8 bytes.
    EXPECT_EQ(u32(4), wav->size() - 8);
    EXPECT_EQ(std::memcmp(wav->data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u16(20), 3);  // IEEE float
    EXPECT_EQ(u16(22), 2);
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u16(34), 32);
    EXPECT_EQ(std::memcmp(wav->data() + 50, "data", 4), 0);
    EXPECT_EQ(u32(54), 4410u * 8u);
    float first_peak = 0.0f;
    for (std::size_t s = 0; s < 1000; ++s) {
        float v;
        // Copied rather than cast, since offset 58 is not a multiple of 4. A stride of 8 bytes
        // picks the left sample of each frame.
        std::memcpy(&v, wav->data() + 58 + 8 * s, 4);
        first_peak = std::max(first_peak, std::fabs(v));
    }
    EXPECT_NEAR(first_peak, 0.25f, 0.01f);  // gain 0.5 times velocity 0.5

    EXPECT_EQ(
        std::system(
            (std::string(HOST_TOOL) + " check " + FIXTURE_PLUGIN + " > " + dir.file("check.txt")).c_str()),
        0);
}
