#pragma once
// Helpers shared by the voice engine tests: patches, a small script language
// for note sequences and a compact description of the voice slots.
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/synth.hpp"

namespace synth_test {

namespace engine = quorlander_engine;

inline constexpr float RATE = 48000.0f;

inline void set(engine::Patch& p, engine::Global g, float v) { p.set(engine::Param::Global(g), v); }

// The default patch with a release short enough that a released voice is
// free two control steps later.
inline engine::Patch quick_patch() {
    engine::Patch p = engine::params::init_patch();
    set(p, engine::Global::AmpRelease, 0.001f);
    return p;
}

// Renders `samples` samples into scratch buffers and throws them away.
inline void run(engine::Synth& s, std::size_t samples) {
    std::vector<float> l(samples, 0.0f), r(samples, 0.0f);
    s.render(l, r);
}

// Plays a script of space-separated tokens:
//   +K / -K   key K down / up        P / p   sustain pedal down / up
//   A         all notes off          F       render 20 ms (short releases end)
//   mP / mS   mode Poly / Solo       g1/g0   legato on / off
//   nK        K keys from 60 upwards pressed one after another
inline void play(engine::Synth& s, engine::Patch& patch, std::string_view script) {
    std::istringstream in{std::string(script)};
    std::string t;
    while (in >> t) {
        if (t[0] == '+') {
            s.note_on(static_cast<std::uint8_t>(std::stoi(t.substr(1))), 1.0f);
        } else if (t[0] == '-') {
            s.note_off(static_cast<std::uint8_t>(std::stoi(t.substr(1))));
        } else if (t == "P" || t == "p") {
            s.pedal(t == "P");
        } else if (t == "A") {
            s.release_all();
        } else if (t == "F") {
            run(s, 960);
        } else if (t == "mP" || t == "mS") {
            set(patch, engine::Global::Mode, t == "mS" ? 1.0f : 0.0f);
            s.set_patch(patch);
        } else if (t == "g1" || t == "g0") {
            set(patch, engine::Global::Legato, t == "g1" ? 1.0f : 0.0f);
            s.set_patch(patch);
        } else if (t[0] == 'n') {
            const int n = std::stoi(t.substr(1));
            for (int k = 0; k < n; ++k) s.note_on(static_cast<std::uint8_t>(60 + k), 1.0f);
        } else {
            throw std::invalid_argument("unknown token " + t);
        }
    }
}

// The slots that are not free, as "slot:<state letter><note>" (H held,
// R released, S stolen), then "solo=<slot>" when a solo voice is set.
inline std::string describe(const engine::Synth& s) {
    std::string out;
    for (std::size_t i = 0; i < engine::synth::STACKS; ++i) {
        const engine::Stack& v = s.stack(i);
        if (v.state == engine::StackState::Free) continue;
        const char* letter = v.state == engine::StackState::Held       ? "H"
                             : v.state == engine::StackState::Released ? "R"
                                                                       : "S";
        if (!out.empty()) out += ' ';
        out += std::to_string(i) + ":" + letter + std::to_string(v.note);
    }
    if (s.solo()) out += (out.empty() ? "" : " ") + std::string("solo=") + std::to_string(*s.solo());
    return out;
}

}  // namespace synth_test
