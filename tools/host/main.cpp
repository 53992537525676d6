// loomwright-host: a command-line CLAP host for testing plug-ins.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui.hpp"
#include "host.hpp"
#include "support/args.hpp"

namespace {

using namespace test_host;

// Turns one command line into one run against a CLAP plug-in: main answers a help request,
// parse_args fills an Args, and run carries out the command it names. Except for the lifecycle
// checks, which work from the path alone, commands share one setup in run: open the library, make
// a Host, create an instance. Results go to standard output, while failures go through fail to
// standard error and become exit status 1. Parsing doesn't check options against the command, so
// run tests what each command needs and ignores the rest.
constexpr tool_args::Usage USAGE(
    "usage: loomwright-host <command> <plugin.clap> [options]\n"
    "  describe                         descriptor, extensions, ports and latency\n"
    "  params                           every parameter with its range and current value\n"
    "  format <id> <value>              the plug-in's text for a value\n"
    "  parse <id> <text>                the value the plug-in reads from a text\n"
    "  render --script F --out F.wav [--rate R] [--block N] [--tempo BPM] [--state F]\n"
    "                                   render a script to a 32-bit float WAV\n"
    "  save-state --out F [--set id=value ...] [--step N]\n"
    "  load-state --in F [--step N]     load a state file, then list the parameters\n"
    "  check                            lifecycle checks\n"
    "  gui [--time MS] [--scale S] [--size WxH] [--input F] [--screenshot F.png] [--times]\n"
    "      [--play KEY [--rate R] [--block N]] [--closed]\n"
    "                                   open the editor in an X11 window, pump the plug-in's\n"
    "                                   timers, play a gui script (see tools/host/gui.hpp);\n"
    "                                   --times: how long each step held the host, the peak\n"
    "                                   memory and the process's processor time; --play: a\n"
    "                                   note held meanwhile, processed on an audio thread in\n"
    "                                   real time; --closed: the same run, the editor not opened\n"
    "options: --log prints the plug-in's log lines on standard error\n");

// One flat record for all the commands. An empty string means the option was not given, which is
// how run tests for required ones, so passing an empty path counts as leaving it out.
struct Args {
    std::string command, plugin;
    std::vector<std::string> words;  // positional words after the plug-in
    std::string script, out, in, state;
    RenderOptions render;
    std::size_t step = 0;
    bool log = false;
    std::vector<std::pair<clap_id, double>> sets;
    GuiOptions gui;
    std::string input;
};

const char* const TOOL = "loomwright-host";

// Returns the exit status as well as printing, so that callers can leave with "return fail(...)".
// Standard output then carries only results, and can be piped or compared.
int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", TOOL, message.c_str());
    return 1;
}

// The command and the plug-in must be the first two arguments; after them options and positional
// words may mix in any order. On false, error is set and a may be partly filled, so it must not be
// used. A repeated option overwrites the earlier value, except --set, which accumulates.
bool parse_args(int argc, char** argv, Args& a, std::string& error) {
    if (argc < 3) {
        error = "missing command or plug-in";
        return false;
    }
    a.command = argv[1];
    a.plugin = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string w = argv[i];
        // Takes the next argument and moves i past it, so the loop doesn't read it again as a
        // word. The argument is taken whatever it looks like: "--out --log" sets the output path
        // to "--log". At the end of the line it returns null and leaves i alone.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        // Each option with a value tests the name first, so value() consumes an argument only for
        // the option that matched. If the value is missing, v stays null, the later names don't
        // match either, and the word reaches the "--" branch at the end, which reports it.
        if (w == "--log")
            a.log = true;
        else if (w == "--script" && (v = value()))
            a.script = v;
        else if (w == "--out" && (v = value()))
            a.out = v;
        else if (w == "--in" && (v = value()))
            a.in = v;
        else if (w == "--state" && (v = value()))
            a.state = v;
        else if (w == "--rate" && (v = value()))
            a.render.rate = std::strtod(v, nullptr);
        else if (w == "--block" && (v = value()))
            a.render.block = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
        else if (w == "--tempo" && (v = value()))
            a.render.tempo = std::strtod(v, nullptr);
        else if (w == "--step" && (v = value()))
            a.step = std::strtoul(v, nullptr, 10);
        else if (w == "--time" && (v = value()))
            a.gui.time_ms = std::strtod(v, nullptr);
        else if (w == "--scale" && (v = value()))
            a.gui.scale = std::strtod(v, nullptr);
        else if (w == "--input" && (v = value()))
            a.input = v;
        else if (w == "--screenshot" && (v = value()))
            a.gui.screenshot = v;
        else if (w == "--times")
            a.gui.times = true;
        else if (w == "--closed")
            a.gui.closed = true;
        else if (w == "--play" && (v = value()))
            a.gui.play = std::atoi(v);
        else if (w == "--size" && (v = value())) {
            char* end = nullptr;
            const auto width = static_cast<std::uint32_t>(std::strtoul(v, &end, 10));
            // strtoul leaves end at the first character it didn't read, which must be the
            // separator: for "800x600" the width is 800, end points at "x", and the height is read
            // from "600". "800" or "800,600" is refused here.
            if (!end || *end != 'x') {
                error = "--size needs WxH";
                return false;
            }
            a.gui.size = std::pair{width, static_cast<std::uint32_t>(std::strtoul(end + 1, nullptr, 10))};
        } else if (w == "--set" && (v = value())) {
            const char* eq = std::strchr(v, '=');
            if (!eq) {
                error = "--set needs id=value";
                return false;
            }
            // The id can be parsed from the whole text because strtoul stops at "=": "12=0.5"
            // gives id 12 and value 0.5. Pairs keep their command-line order.
            a.sets.emplace_back(static_cast<clap_id>(std::strtoul(v, nullptr, 10)),
                                std::strtod(eq + 1, nullptr));
        } else if (w.starts_with("--")) {
            // Only a double dash marks an option, so a negative number such as "-6" still arrives
            // as a positional word, as the format command needs.
            error = "unknown or incomplete option " + w;
            return false;
        } else
            a.words.push_back(w);
    }
    return true;
}

// Expects an inited instance; it need not be active. A parameter without a value prints as 0 and
// one without a text as "", so these can't be told from a real zero or an empty text.
void print_params(const Instance& instance) {
    std::printf("%-10s %-24s %12s %12s %12s %12s  %s\n", "id", "name", "min", "max", "default", "value",
                "text");
    for (const ParamRow& row : instance.params()) {
        // Each flag brings its own leading space, so a row without flags ends right after the
        // quoted text.
        std::string flags;
        if (row.info.flags & CLAP_PARAM_IS_STEPPED) flags += " stepped";
        if (row.info.flags & CLAP_PARAM_IS_ENUM) flags += " enum";
        if (row.info.flags & CLAP_PARAM_IS_AUTOMATABLE) flags += " automatable";
        if (row.info.flags & CLAP_PARAM_IS_HIDDEN) flags += " hidden";
        std::printf("%-10" PRIu32 " %-24s %12g %12g %12g %12g  \"%s\"%s\n", row.info.id, row.info.name,
                    row.info.min_value, row.info.max_value, row.info.default_value, row.value.value_or(0.0),
                    row.text.value_or("").c_str(), flags.c_str());
    }
}

int describe(const Library& lib, const Instance& instance) {
    const clap_plugin_descriptor* d = instance.raw()->desc;
    std::printf("id: %s\nname: %s\nvendor: %s\nversion: %s\n", d->id, d->name, d->vendor, d->version);
    std::printf("clap version: %u.%u.%u\n", d->clap_version.major, d->clap_version.minor,
                d->clap_version.revision);
    std::printf("features:");
    // The features are an array ended by a null pointer; the test of f itself also covers a
    // descriptor that has no array.
    for (const char* const* f = d->features; f && *f; ++f) std::printf(" %s", *f);
    std::printf("\nextensions:");
    // Asks for a fixed list of ids, since CLAP lets a host query an extension by name but not
    // enumerate them. Another extension the plug-in offers won't show until its id is added here.
    for (const char* id : {CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS,
                           CLAP_EXT_LATENCY, CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT})
        if (instance.raw()->get_extension(instance.raw(), id)) std::printf(" %s", id);
    std::printf("\n");
    if (const auto* ports = instance.extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS)) {
        for (bool input : {true, false}) {
            const std::uint32_t n = ports->count(instance.raw(), input);
            std::printf("audio %s: %u\n", input ? "inputs" : "outputs", n);
            for (std::uint32_t i = 0; i < n; ++i) {
                // Zeroed for each port, so nothing carries over from the port before. A port whose
                // get returns false is left out, so fewer lines than the printed count means that
                // the plug-in refused some indexes.
                clap_audio_port_info info{};
                if (ports->get(instance.raw(), i, input, &info))
                    std::printf("  %u \"%s\" %u channels %s%s\n", info.id, info.name, info.channel_count,
                                info.port_type ? info.port_type : "",
                                info.flags & CLAP_AUDIO_PORT_IS_MAIN ? " main" : "");
            }
        }
    }
    if (const auto* ports = instance.extension<clap_plugin_note_ports>(CLAP_EXT_NOTE_PORTS)) {
        for (bool input : {true, false}) {
            const std::uint32_t n = ports->count(instance.raw(), input);
            std::printf("note %s: %u\n", input ? "inputs" : "outputs", n);
            for (std::uint32_t i = 0; i < n; ++i) {
                clap_note_port_info info{};
                if (ports->get(instance.raw(), i, input, &info))
                    std::printf("  %u \"%s\" dialects %u preferred %u\n", info.id, info.name,
                                info.supported_dialects, info.preferred_dialect);
            }
        }
    }
    if (const auto* latency = instance.extension<clap_plugin_latency>(CLAP_EXT_LATENCY))
        std::printf("latency: %u\n", latency->get(instance.raw()));
    std::printf("library: %s\n", lib.path().c_str());
    return 0;
}

int run(const Args& a) {
    // Handled before the library is opened, because the checks take the path and drive the entry's
    // own init and deinit; an init already made here would disturb what they observe.
    if (a.command == "check") {
        int failed = 0;
        for (const Check& c : lifecycle_checks(a.plugin)) {
            std::printf("%s %s%s%s\n", c.ok ? "ok  " : "FAIL", c.name.c_str(), c.detail.empty() ? "" : ": ",
                        c.detail.c_str());
            failed += c.ok ? 0 : 1;
        }
        std::printf("%d failed\n", failed);
        return failed ? 1 : 0;
    }
    // The order of these three locals matters: they are destroyed in reverse, so the instance goes
    // first, while its host record still exists and the plug-in's code is still loaded.
    auto lib = Library::open(a.plugin);
    if (!lib) return fail(lib.error());
    Host host;
    host.echo_log = a.log;
    auto instance = Instance::create(**lib, host);
    if (!instance) return fail(instance.error());
    Instance& in = **instance;

    if (a.command == "describe") return describe(**lib, in);
    if (a.command == "params") {
        print_params(in);
        return 0;
    }
    if (a.command == "format" || a.command == "parse") {
        if (a.words.size() != 2)
            return fail(a.command + " needs an id and a " + (a.command == "format" ? "value" : "text"));
        const auto id = static_cast<clap_id>(std::strtoul(a.words[0].c_str(), nullptr, 10));
        if (a.command == "format") {
            const auto text = in.format(id, std::strtod(a.words[1].c_str(), nullptr));
            if (!text) return fail("the plug-in has no text for that");
            std::printf("%s\n", text->c_str());
        } else {
            const auto value = in.parse(id, a.words[1]);
            if (!value) return fail("the plug-in reads no value from that");
            // Nine significant digits are enough to tell any two 32-bit floats apart, though not
            // any two doubles.
            std::printf("%.9g\n", *value);
        }
        return 0;
    }
    if (a.command == "render") {
        if (a.script.empty() || a.out.empty()) return fail("render needs --script and --out");
        auto text = read_file(a.script);
        if (!text) return fail(text.error());
        auto script =
            parse_script(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
        if (!script) return fail(script.error());
        // The state is loaded before render activates the instance, so the first block already
        // plays with it. A failed load ends the command before any output is written.
        if (!a.state.empty()) {
            auto state = read_file(a.state);
            if (!state) return fail(state.error());
            if (auto ok = in.load(*state, a.step); !ok) return fail(ok.error());
        }
        auto samples = render(in, *script, a.render);
        if (!samples) return fail(samples.error());
        if (!tool_args::make_folder_of(TOOL, a.out)) return 1;
        if (auto ok = write_wav(a.out, *samples, static_cast<std::uint32_t>(a.render.rate), 2); !ok)
            return fail(ok.error());
        // Samples are interleaved, so even indexes belong to the first channel and odd ones to the
        // second. Finiteness is tracked apart from the peak because std::max keeps the old peak
        // when compared with a NaN, which would otherwise go unnoticed.
        float peak[2] = {0.0f, 0.0f};
        bool finite = true;
        for (std::size_t s = 0; s < samples->size(); ++s) {
            finite = finite && std::isfinite((*samples)[s]);
            peak[s % 2] = std::max(peak[s % 2], std::fabs((*samples)[s]));
        }
        // Two samples make a frame, so 96000 samples print as 48000 frames. A non-finite sample
        // changes only this line: the file is already written and the exit status stays 0.
        std::printf("%zu frames at %g Hz in blocks of %u; peak %.6f %.6f%s\n", samples->size() / 2,
                    a.render.rate, a.render.block, peak[0], peak[1], finite ? "" : "; NOT FINITE");
        return 0;
    }
    if (a.command == "save-state") {
        if (a.out.empty()) return fail("save-state needs --out");
        // Must come before the save, so that the --set values are part of the state written.
        // Without --set the list is empty.
        in.flush_params(a.sets);
        auto bytes = in.save(a.step);
        if (!bytes) return fail(bytes.error());
        if (!tool_args::make_folder_of(TOOL, a.out)) return 1;
        if (auto ok = write_file(a.out, *bytes); !ok) return fail(ok.error());
        std::printf("%zu bytes\n", bytes->size());
        return 0;
    }
    if (a.command == "load-state") {
        if (a.in.empty()) return fail("load-state needs --in");
        auto bytes = read_file(a.in);
        if (!bytes) return fail(bytes.error());
        // The newest log line is added to the error, as the plug-in may have said there why it
        // refused. The host collects lines even without --log, which only echoes them.
        if (auto ok = in.load(*bytes, a.step); !ok)
            return fail(ok.error() + (host.log.empty() ? "" : ": " + host.log.back().text));
        print_params(in);
        return 0;
    }
    if (a.command == "gui") {
        // A copy, because a is const and the options are completed here: --rate and --block are
        // parsed into the render options, and the gui command shares them.
        GuiOptions options = a.gui;
        options.rate = a.render.rate;
        options.block = a.render.block;
        // Tests whether a key was given, not its value, so key 0 is a valid note.
        if (options.play && (*options.play < 0 || *options.play > 127))
            return fail("--play needs a key of 0 to 127");
        if (!a.input.empty()) {
            auto text = read_file(a.input);
            if (!text) return fail(text.error());
            auto steps =
                parse_gui_script(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
            if (!steps) return fail(steps.error());
            options.steps = std::move(*steps);
        }
        // Done before the run, so that a folder that can't be made fails at once and not after the
        // whole script has played.
        if (!tool_args::make_folder_of(TOOL, options.screenshot)) return 1;
        const auto report = run_gui(in, host, options);
        if (!report) return fail(report.error());
        if (options.closed)
            std::printf("editor not opened\n");
        else
            std::printf("window %ux%u\ntimers %zu, after destroy %zu\n", report->width, report->height,
                        report->timers, report->timers_after);
        if (options.play)
            std::printf("note %d held: %" PRIu64 " blocks of %u frames at %g Hz%s\n", *options.play,
                        report->blocks, options.block, options.rate,
                        report->process_failed ? "; a process call FAILED" : "");
        if (!options.screenshot.empty()) std::printf("screenshot %s\n", options.screenshot.c_str());
        // Present but empty differs from absent: an empty list prints "nothing", while an absent
        // one prints no line at all.
        if (report->other_keys) {
            std::string keys;
            for (const std::uint32_t k : *report->other_keys) keys += " " + key_name(k);
            // Every name in keys has a leading space, so two keys named a and b give "other window
            // heard: a b". The temporary string behind c_str() lives until the printf call has
            // returned.
            std::printf("other window heard%s\n", keys.empty() ? " nothing" : (":" + keys).c_str());
        }
        if (options.times) std::printf("%s", format_times(report->times).c_str());
        return 0;
    }
    return fail("unknown command " + a.command);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before parse_args, which demands a command and a plug-in and would turn a bare help
    // request into an error.
    if (const auto help = USAGE.help(argc, argv)) return *help;
    Args args;
    std::string error;
    if (!parse_args(argc, argv, args, error)) {
        std::fprintf(stderr, "%s: %s\n", TOOL, error.c_str());
        return USAGE.error();
    }
    return run(args);
}
