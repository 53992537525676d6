// Renders of Quorlander.clap through the test host: a note is audible, every
// sample finite and at most full scale, and the same script renders the same
// WAV bytes twice.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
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
std::vector<float> render(const std::string& script_text, double tempo = 0) {
    auto lib = test_host::Library::open(PATH);
    EXPECT_TRUE(lib);
    test_host::Host host;
    auto instance = test_host::Instance::create(**lib, host);
    EXPECT_TRUE(instance);
    const auto script = test_host::parse_script(script_text);
    EXPECT_TRUE(script);
    test_host::RenderOptions options;
    if (tempo > 0) options.tempo = tempo;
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
