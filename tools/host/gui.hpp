#pragma once
// The test host's gui mode: opens a plug-in's editor in an X11 window of the
// host's own, pumps the plug-in's timers, injects input through XTest and
// takes a screenshot of the editor's window.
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
//                            Return, Escape, Tab, BackSpace, Delete, Home, End,
//                            Page_Up, Page_Down, Up, Down, Left or Right; a
//                            character no key types is given to a spare key
//                            first (ChangeKeyboardMapping), as typing tools do
struct GuiStep {
    enum Kind : std::uint8_t { Move, Down, Up, Click, Wheel, Key };
    double at = 0;
    Kind kind = Move;
    std::int32_t x = 0, y = 0;
    std::uint8_t button = 1;
    std::uint32_t keysym = 0;
};
common::Result<std::vector<GuiStep>> parse_gui_script(std::string_view text);

struct GuiOptions {
    double time_ms = 500;  // how long the timers are pumped
    double scale = 1.0;    // set_scale
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;  // set_size, after adjust_size
    std::vector<GuiStep> steps;
    std::string screenshot;  // a PNG of the editor's window, when given
};

struct GuiReport {
    std::uint32_t width = 0;  // the editor's window
    std::uint32_t height = 0;
    std::size_t timers = 0;   // host timers registered while the editor was open
    std::size_t timers_after = 0;  // and after gui destroy
};

common::Result<GuiReport> run_gui(const Instance& instance, Host& host, const GuiOptions& options);

}  // namespace test_host
