#pragma once
// The bindings of the instrument's 115 faceplate controls.
#include <array>
#include <cstdint>

#include "instrument/ctx.hpp"
#include "instrument/faceplate/faceplate.hpp"

namespace quorlander::controls {

// Every curve-lane parameter of both oscillators, in index order (77..150,
// 164..237): the parameters the curve editor control drives.
std::array<std::uint32_t, 148> curve_rows();

// One binding per control, each around the shared context where it needs it.
faceplate::Controls controls(const SharedCtx& ctx);

}  // namespace quorlander::controls
