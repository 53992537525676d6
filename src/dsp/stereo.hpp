#pragma once
// One stereo sample pair, the unit every effect processes.

namespace orvane_dsp {

struct Stereo {
    float left = 0.0f;
    float right = 0.0f;

    bool operator==(const Stereo&) const = default;
};

}  // namespace orvane_dsp
