#pragma once
// The texts with which the shell refuses a host's value: a sample rate the
// engine cannot be made for, a gui scale outside the editor's range. They go
// to the host's log, for a person to read: numbers as that person writes
// them ("1234.5678", "0.0005", "1e-300"), never rounded into the bound they
// break.
#include <string>

#include "bridge/engine.hpp"

namespace loomwright_clap::shell {

// The shortest text that reads back as the same double: plain decimals from
// a millionth up to 10^15, else with an exponent; "NaN", "infinity" and
// "-infinity" for the values that are no number.
std::string number_text(double value);

// "unsupported sample rate 40 Hz (the engine runs at 88.9 Hz to 1536000 Hz)";
// the bounds are shown to one decimal, rounded inward, so that the rates
// they show are taken.
std::string rate_refusal(double rate, loomwright_bridge::SampleRates rates);

// "gui.set_scale refused: the scale must be from 0.5 to 4, not 4.0000001".
std::string scale_refusal(double scale, double lowest, double highest);

}  // namespace loomwright_clap::shell
