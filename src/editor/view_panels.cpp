// The panels and widgets that the editor view takes from other parts of the
// editor: each request that opens a panel finds its maker here.
#include "editor/dropdown.hpp"
#include "editor/view.hpp"

namespace loomwright_editor::view {

using toolkit::Panel;

std::unique_ptr<Panel> menu_for(EditorState& state, core::ControlId control, std::uint32_t param,
                                float scale) {
    return dropdown::menu(state, control, param, scale);
}

std::unique_ptr<core::Widget> dropdown_field_for(const EditorState& state, const core::Control& control) {
    return DropDownField::for_control(state, control.id);
}

}  // namespace loomwright_editor::view
