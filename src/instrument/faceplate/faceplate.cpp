/*
 * Empties a Controls into an array by expanding the control list, which keeps slots in ControlId
 * order.
 */
#include "instrument/faceplate/faceplate.hpp"

#include <utility>

namespace quorlander::faceplate {

std::array<BindingPtr, CONTROL_COUNT> Controls::into_array() && {
    return {
#define QUORLANDER_CONTROL_MOVE(name, ...) std::move(name),
        QUORLANDER_FACEPLATE_CONTROLS(QUORLANDER_CONTROL_MOVE)
#undef QUORLANDER_CONTROL_MOVE
    };
}

}  // namespace quorlander::faceplate
