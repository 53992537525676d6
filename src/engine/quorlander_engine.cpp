/*
 * Holds the one explicit instantiation that the header's extern template declares.
 */
#include "engine/quorlander_engine.hpp"

namespace quorlander_engine {

template class BasicEngine<Synth>;

}  // namespace quorlander_engine
