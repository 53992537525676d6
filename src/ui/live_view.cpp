/*
 * Gives an empty view whatever the state: zero counts, empty spans.
 */
#include "ui/live_view.hpp"

#include "toolkit/editor/state.hpp"

namespace orvane_ui {

LiveView live_of(const loomwright::EditorState&) { return {}; }

}  // namespace orvane_ui
