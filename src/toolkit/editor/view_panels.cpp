// The panels and widgets that the editor view takes from other parts of the
// editor: each request that opens a panel finds its maker here.
#include "toolkit/editor/dropdown.hpp"
#include "toolkit/editor/save_as_dialog.hpp"
#include "toolkit/editor/view.hpp"

namespace loomwright::view {

std::unique_ptr<Panel> menu_for(EditorState& state, core::ControlId control, std::uint32_t param, float scale) {
    return dropdown::menu(state, control, param, scale);
}

// The preset browser is not part of this editor yet: browsing opens nothing.
std::unique_ptr<Panel> browser_for(EditorState&) { return nullptr; }

std::unique_ptr<Panel> save_as_for(EditorState& state, const core::Rect& rect) {
    return browser::save_as_dialog(state, rect, std::nullopt);
}

std::unique_ptr<core::Widget> dropdown_field_for(const EditorState& state, const core::Control& control) {
    return DropDownField::for_control(state, control.id);
}

}  // namespace loomwright::view
