#include "instrument/state.hpp"

#include <utility>
#include <vector>

#include "instrument/bindings/controls.hpp"
#include "instrument/ctx.hpp"
#include "instrument/displays/displays.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "instrument/faceplate/palette.hpp"
#include "instrument/params.hpp"
#include "instrument/random/random.hpp"

namespace quorlander {

loomwright_editor::EditorState state(std::unique_ptr<loomwright_bridge::EngineLink> link) {
    // The bindings and the widget factories hold the context from here on;
    // it lives as long as the state.
    return state(std::move(link), Ctx::make());
}

loomwright_editor::EditorState state(std::unique_ptr<loomwright_bridge::EngineLink> link,
                                     const SharedCtx& ctx) {
    std::vector<BindingPtr> bindings;
    {
        auto array = controls::controls(ctx).into_array();
        bindings.reserve(array.size());
        for (auto& binding : array) bindings.push_back(std::move(binding));
    }
    loomwright_editor::EditorState editor(faceplate::LAYOUT, PARAMS, std::move(bindings), std::move(link));
    displays::install(editor, ctx);
    install_randomiser(editor.preset_state);
    editor.preset_state.app = loomwright_model::AppVersion{std::string(PRODUCT), std::string(VERSION)};
    return editor;
}

std::unique_ptr<loomwright_core::RasterSource> raster() {
    // A new scale shows a stand-in at once; the editor's ticks make it exact.
    return std::make_unique<loomwright_core::EmbeddedRaster>(faceplate::FACEPLATE, palette::BACKGROUND,
                                                             loomwright_core::Refine::Slices);
}

}  // namespace quorlander
