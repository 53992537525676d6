#pragma once
// The bindings of the instrument's 115 faceplate controls.
#include "instrument/ctx.hpp"
#include "instrument/faceplate/faceplate.hpp"

namespace quorlander::controls {

// One binding per control, each around the shared context where it needs it.
faceplate::Controls controls(const SharedCtx& ctx);

}  // namespace quorlander::controls
