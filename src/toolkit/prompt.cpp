#include "toolkit/prompt.hpp"

#include "common/error.hpp"

namespace loomwright {

PromptAnswer Prompt::answer() {
    auto slot = slot_.borrow_mut();
    if (!slot) throw common::Broken(slot.error());
    PromptAnswer taken = std::exchange(**slot, PromptAnswer::pending());
    if (!taken.is_pending()) keep_alive_.reset();
    return taken;
}

}  // namespace loomwright
