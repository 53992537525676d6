/*
 * Swaps the slot back to pending on every call, so an answer comes out once.
 */
#include "toolkit/prompt.hpp"

#include "common/error.hpp"

namespace loomwright {

PromptAnswer Prompt::answer() {
    PromptAnswer taken = std::exchange(*slot_.write(), PromptAnswer::pending());
    if (!taken.is_pending()) keep_alive_.reset();
    return taken;
}

}  // namespace loomwright
