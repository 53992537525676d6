// Renders of Quorlander.clap through the test host: a note is audible, every
// sample finite and at most full scale, and the same script renders the same
// WAV bytes twice.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "host/host.hpp"

namespace {

// No X server: the plug-in must load and run without one.
const bool NO_DISPLAY = [] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    return true;
}();

const char* const PATH = QUORLANDER_CLAP;

// A temporary directory, removed with the object.
struct TempDir {
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "quorlander-render-XXXXXX").string();
        if (mkdtemp(templ.data())) path = templ;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The interleaved stereo render of a script by a fresh instance.
std::vector<float> render(const std::string& script_text, double tempo = 0, double rate = 48000.0) {
    auto lib = test_host::Library::open(PATH);
    EXPECT_TRUE(lib);
    test_host::Host host;
    auto instance = test_host::Instance::create(**lib, host);
    EXPECT_TRUE(instance);
    const auto script = test_host::parse_script(script_text);
    EXPECT_TRUE(script);
    test_host::RenderOptions options;
    if (tempo > 0) options.tempo = tempo;
    options.rate = rate;
    auto samples = test_host::render(**instance, *script, options);
    EXPECT_TRUE(samples) << (samples ? "" : samples.error());
    return samples ? *samples : std::vector<float>{};
}

float peak(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float p = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i) p = std::max(p, std::fabs(samples[i]));
    return p;
}

const char* const CHORD =
    "0 on 48 0.9\n0 on 55 0.9\n0 on 60 0.9\n0 on 64 0.9\n"
    "4000 midi E0 00 50\n6000 param 62 1\n8000 midi B0 40 7F\n12000 off 48\n12000 off 55\n"
    "12000 off 60\n12000 off 64\n16000 midi B0 40 00\n30000 end\n";

}  // namespace

TEST(Render, ANoteIsAudibleFiniteAndWithinFullScale) {
    const auto samples = render("0 on 60 1.0\n24000 off 60\n48000 end\n");
    ASSERT_EQ(samples.size(), 2u * 48000);
    for (float s : samples) ASSERT_TRUE(std::isfinite(s));
    EXPECT_GT(peak(samples, 0, 2 * 24000), 0.01f);
    EXPECT_LE(peak(samples), 1.0f);

    // Silence before any note is exact.
    const auto quiet = render("4800 end\n");
    EXPECT_EQ(peak(quiet), 0.0f);
}

TEST(Render, TheWorstCaseStaysFiniteAndTheLimiterHoldsFullScale) {
    std::string script =
        "0 param 26 7\n0 param 34 1\n0 param 40 36\n0 param 42 1\n0 param 48 1\n0 param 56 1\n"
        "0 param 62 1\n0 param 61 6\n";
    for (int k = 0; k < 16; ++k) script += "0 on " + std::to_string(36 + 3 * k) + " 1.0\n";
    script += "24000 end\n";
    const auto samples = render(script, 128.0);
    for (float s : samples) ASSERT_TRUE(std::isfinite(s));
    EXPECT_GT(peak(samples), 0.01f);
    EXPECT_LE(peak(samples), 1.0f);
}

TEST(Render, TheSameScriptRendersTheSameWavBytes) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const auto a = render(CHORD, 100.0);
    const auto b = render(CHORD, 100.0);
    ASSERT_TRUE(test_host::write_wav((dir.path / "a.wav").string(), a, 48000, 2));
    ASSERT_TRUE(test_host::write_wav((dir.path / "b.wav").string(), b, 48000, 2));
    const auto bytes_a = test_host::read_file((dir.path / "a.wav").string());
    const auto bytes_b = test_host::read_file((dir.path / "b.wav").string());
    ASSERT_TRUE(bytes_a && bytes_b);
    EXPECT_GT(bytes_a->size(), 2u * 30000 * 4);
    EXPECT_EQ(*bytes_a, *bytes_b);
    EXPECT_GT(peak(a), 0.01f);
}

// Activation takes every rate the engine can run, fractional ones too, and
// refuses the rest with one log line that names the bounds. At the rates it
// takes, silence stays exactly silent, a soft note sounds finite and softer
// than a hard one, and nothing comes near full scale.
TEST(Render, EveryRateTheEngineRunsAtPlaysAndTheRestAreRefused) {
    const std::string bounds = "(the engine runs at 88.9 Hz to 1536000 Hz)";
    const struct {
        double rate;
        const char* refusal;  // the rate as the log line shows it; null: taken
        bool rendered;        // the test host renders up to 1 MHz
    } cases[] = {
        {1000.0, nullptr, true},      {1234.5678, nullptr, true},
        {8000.0, nullptr, true},      {48000.0, nullptr, true},
        {768000.0, nullptr, true},    {88.9, nullptr, false},
        {1536000.0, nullptr, false},  // the bounds, as shown
        {88.8, "88.8 Hz", false},     {1536000.5, "1536000.5 Hz", false},
        {0.0, "0 Hz", false},         {-1.0, "-1 Hz", false},
        {std::nan(""), "NaN", false}, {std::numeric_limits<double>::infinity(), "infinity", false},
    };
    auto lib = test_host::Library::open(PATH);
    ASSERT_TRUE(lib);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        test_host::Host host;
        auto instance = test_host::Instance::create(**lib, host);
        ASSERT_TRUE(instance);
        const common::Status activated = (*instance)->activate(c.rate, 256);
        if (c.refusal) {
            EXPECT_FALSE(activated);
            ASSERT_EQ(host.log.size(), 1u);
            EXPECT_EQ(host.log[0].text, "unsupported sample rate " + std::string(c.refusal) + " " + bounds);
            continue;
        }
        ASSERT_TRUE(activated) << activated.error();
        EXPECT_TRUE(host.log.empty());
        (*instance)->deactivate();
        if (!c.rendered) continue;

        // 0.1 s of silence, a note for 0.2 s, 0.1 s of its release.
        const auto frame = [&](double seconds) { return std::to_string(std::lround(seconds * c.rate)); };
        const auto note = [&](const char* velocity) {
            return frame(0.1) + " on 60 " + velocity + "\n" + frame(0.3) + " off 60\n" + frame(0.4) +
                   " end\n";
        };
        const auto soft = render(note("0.1"), 0, c.rate);
        const auto hard = render(note("1.0"), 0, c.rate);
        ASSERT_FALSE(soft.empty());
        ASSERT_EQ(soft.size(), hard.size());
        EXPECT_TRUE(std::all_of(soft.begin(), soft.end(), [](float s) { return std::isfinite(s); }));
        EXPECT_TRUE(std::all_of(hard.begin(), hard.end(), [](float s) { return std::isfinite(s); }));
        const std::size_t onset = 2 * static_cast<std::size_t>(std::lround(0.1 * c.rate));
        EXPECT_EQ(peak(soft, 0, onset), 0.0f) << "silence before the note";
        EXPECT_GT(peak(soft), 0.001f);
        EXPECT_LT(peak(soft), peak(hard));
        EXPECT_LT(peak(hard), 0.5f);
    }
}
