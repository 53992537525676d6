#pragma once
// The test host's gui mode: opens a plug-in's editor in an X11 window of the
// host's own, pumps the plug-in's timers, injects input through XTest and
// takes a screenshot of the editor's window. It can also play a held note
// meanwhile, as a DAW does: the plug-in activated and processed block by
// block on an audio thread of the host's, in real time; and it can play that
// note with the editor left closed, so that the editor's own cost is what
// one run takes more than the other.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "host.hpp"

namespace test_host {

// One input step of a gui script, one a line ("#" starts a comment):
//   <ms> move <x> <y>        the pointer to (x, y) of the editor's window
//   <ms> down <button>       press a button (1 left, 2 middle, 3 right)
//   <ms> up <button>
//   <ms> click <x> <y>       move there, press and release button 1
//   <ms> wheel up|down       one wheel step
//   <ms> key <name>          press and release a key: one character (UTF-8), or
//                            space, Return, KP_Enter, Escape, Tab, BackSpace,
//                            Delete, Home, End, Page_Up, Page_Down, Up, Down,
//                            Left or Right; a character no key types is given
//                            to a spare key first (ChangeKeyboardMapping), as
//                            typing tools do
//   <ms> other move <x> <y>  the same in the host's other window (x, y of that
//   <ms> other click <x> <y> window): a second top-level window below the
//                            editor's, which takes the input focus when
//                            pressed, as a host's window does, and reports
//                            the keys it heard
//   <ms> size <w> <h>        the host resizes the editor: adjust_size, its
//                            window to the adjusted size, set_size
//   <ms> scale <s>           the host's scale changes: set_scale, get_size,
//                            its window to that size, set_size
// Steps due together (the host late, after a stall) go one at a time, the
// plug-in's timers run between them, so that the plug-in has read and
// answered one step's input before the next comes.
struct GuiStep {
    enum Kind : std::uint8_t { Move, Down, Up, Click, Wheel, Key, Size, Scale };
    double at = 0;
    Kind kind = Move;
    std::int32_t x = 0, y = 0;
    std::uint8_t button = 1;
    std::uint32_t keysym = 0;
    std::uint32_t width = 0, height = 0;  // Size
    double scale = 1.0;                   // Scale
    std::string text;                     // the line after its time, as written
    bool other = false;                   // Move, Click: in the host's other window
};
// A keysym as a gui script names it ("a", "space", "Return"; else 0x… in hex).
std::string key_name(std::uint32_t keysym);
common::Result<std::vector<GuiStep>> parse_gui_script(std::string_view text);

struct GuiOptions {
    double time_ms = 500;                                         // how long the timers are pumped
    double scale = 1.0;                                           // set_scale
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;  // set_size, after adjust_size
    std::vector<GuiStep> steps;
    std::string screenshot;  // a PNG of the editor's window, when given
    bool times = false;      // report how long the host calls took (GuiReport's times)
    // A note (its key) held from before the editor opens to after it
    // closes: the plug-in is activated and processed on an audio thread.
    std::optional<int> play;
    double rate = 48000.0;
    std::uint32_t block = 256;
    bool closed = false;  // the editor is not opened: only the timers' time passes (and the note plays)
};

// How long the host's main thread was held, in milliseconds.
struct GuiTimes {
    // What a script step cost: the host calls it made itself (a size or
    // scale step), then every timer tick up to the next step (or the end).
    struct Step {
        double at = 0;
        std::string text;
        bool calls = false;  // a step that made host calls of its own
        double calls_ms = 0;
        std::size_t ticks = 0;
        double first_tick_ms = 0;     // the tick right after the step
        double longest_later_ms = 0;  // the longest of the ticks after that one
        double longest_tick_ms() const noexcept {
            return first_tick_ms > longest_later_ms ? first_tick_ms : longest_later_ms;
        }
        double longest_ms() const noexcept {
            return calls_ms > longest_tick_ms() ? calls_ms : longest_tick_ms();
        }
    };
    double open_ms = 0;  // gui create to show
    Step opening;        // the ticks before the first step (calls_ms is open_ms)
    std::vector<Step> steps;
    std::uint64_t peak_kib = 0;  // the process's peak resident memory (VmHWM) with the editor open
    // The process's processor time (user and system, every thread) over the
    // time the timers were pumped from a second in (from the start in a run
    // shorter than two seconds), against that time.
    double cpu_ms = 0;
    double wall_ms = 0;
    double cpu_share() const noexcept { return wall_ms > 0 ? cpu_ms / wall_ms : 0.0; }
};

struct GuiReport {
    std::uint32_t width = 0;  // the editor's window
    std::uint32_t height = 0;
    std::size_t timers = 0;        // host timers registered while the editor was open
    std::size_t timers_after = 0;  // and after gui destroy
    GuiTimes times;
    // With a script that uses the other window: the keysyms it heard.
    std::optional<std::vector<std::uint32_t>> other_keys;
    // With a note played: the blocks processed, and whether one failed.
    std::uint64_t blocks = 0;
    bool process_failed = false;
};

// The times as the tool prints them, one line each.
std::string format_times(const GuiTimes& times);

// Runs the gui mode. A note played activates the instance for the run and
// deactivates it after.
common::Result<GuiReport> run_gui(Instance& instance, Host& host, const GuiOptions& options);

}  // namespace test_host
