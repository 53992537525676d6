// The panels and widgets that the editor view takes from other parts of the
// editor: each request that opens a panel finds its maker here.
#include "core/sprite_widgets.hpp"
#include "toolkit/editor/view.hpp"

namespace loomwright::view {

std::unique_ptr<Panel> menu_for(EditorState&, core::ControlId, std::uint32_t, float) { return nullptr; }

std::unique_ptr<Panel> browser_for(EditorState&) { return nullptr; }

std::unique_ptr<Panel> save_as_for(EditorState&, const core::Rect&) { return nullptr; }

std::unique_ptr<core::Widget> dropdown_field_for(const EditorState&, const core::Control& control,
                                                 core::SkinCache& skins) {
    return core::widget_for(control, skins);
}

}  // namespace loomwright::view
