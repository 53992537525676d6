#pragma once
// The default curves of both oscillators: segment weights, point heights,
// segment shapes and walk depths of curves A and B. The engine's parameter
// rows take their defaults from here, and so does the editor's table.
#include <array>

#include "engine/curve.hpp"

namespace quorlander_engine::curve_defaults {

inline constexpr std::size_t OSCILLATORS = 2;

constexpr float ramp(int k) { return ramp_step(k); }

struct CurveDefaults {
    std::array<float, 7> weights;
    std::array<float, 8> heights;
    std::array<float, 7> shapes;  // choice positions: 0 Step, 1 Linear, 2 Sine, 3 Cosine, 4 Smooth
    float seg_walk;
    float y_walk;
};

inline constexpr float LIN = 1, SINE = 2, SMOOTH = 4;  // segment shape positions

// [oscillator][curve]
inline constexpr std::array<std::array<CurveDefaults, 2>, OSCILLATORS> CURVES{{
    {{
        {{1, 1, 1, 0.2f, 1, 1, 1},
         {-1.0f, -0.35f, 0.25f, 1.0f, ramp(4), ramp(5), ramp(6), -1.0f},
         {SINE, SINE, SINE, SMOOTH, LIN, LIN, LIN},
         0.15f,
         0.04f},
        {{1, 1, 1, 1, 1, 1, 1},
         {-1.0f, 0.3f, 1.0f, 0.3f, ramp(4), ramp(5), ramp(6), -1.0f},
         {SMOOTH, SMOOTH, SMOOTH, SMOOTH, LIN, LIN, LIN},
         0.15f,
         0.04f},
    }},
    {{
        {{1, 1, 1, 1, 1, 1, 1},
         {0.7f, -0.7f, ramp(2), ramp(3), ramp(4), ramp(5), ramp(6), 0.7f},
         {SMOOTH, SMOOTH, LIN, LIN, LIN, LIN, LIN},
         0.1f,
         0.03f},
        {{1, 1, 1, 1, 1, 1, 1},
         {-0.8f, 0.8f, ramp(2), ramp(3), ramp(4), ramp(5), ramp(6), -0.8f},
         {SINE, SINE, LIN, LIN, LIN, LIN, LIN},
         0.1f,
         0.03f},
    }},
}};

}  // namespace quorlander_engine::curve_defaults
