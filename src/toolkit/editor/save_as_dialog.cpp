/*
 * Builds the Save As dialog from the session and supplies the callback that saves. The callback
 * either writes a new preset at once or swaps the dialog for an overwrite question, whose own
 * callback does the writing. Both callbacks receive the editor state when they run and keep no
 * reference to it.
 */
#include "toolkit/editor/save_as_dialog.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/utf8.hpp"
#include "toolkit/dialog.hpp"

namespace loomwright::browser {

namespace store_ns = loomwright_presets;

namespace {

// Writes the preset and flashes the outcome, for the overwrite question.
Reply write_and_flash(EditorState& state, const std::string& name, const std::optional<std::string>& folder) {
    // A failure is flashed and the question still closes, because it has replaced the dialog that
    // had the error line.
    if (auto written = state.write_user_preset(name, folder); written) {
        state.flash_preset(presets::saved_text(name));
    } else {
        state.flash_preset(written.error());
    }
    return Reply::close();
}

}  // namespace

std::unique_ptr<SaveAs> save_as_dialog(EditorState& state, const core::Rect& anchor,
                                       std::optional<std::string> folder) {
    auto setup = state.preset_setup();
    if (!setup) return nullptr;
    std::shared_ptr<store_ns::PresetStore> store = std::move(setup->first);
    const PresetSession& session = state.preset_state;

    std::vector<std::string> folders;
    for (store_ns::Folder& f : store->tree()) {
        if (f.name) folders.push_back(std::move(*f.name));
    }

    std::optional<std::string> chosen;
    // A user place settles the choice even if it has no folder: chosen then stays none, and
    // neither the flavour nor the caller's folder is tried.
    if (session.place && !session.place->is_factory()) {
        chosen = session.place->folder;
    } else if (session.flavour) {
        const auto same = std::find_if(folders.begin(), folders.end(), [&](const std::string& f) {
            return common::utf8::equal_ignoring_ascii_case(f, *session.flavour);
        });
        if (same != folders.end()) {
            // Takes the store's spelling: flavour "pad" selects an existing "Pad" instead of
            // adding a second entry.
            chosen = *same;
        } else {
            chosen = *session.flavour;
            folders.push_back(*session.flavour);
            store_ns::presets::sort_names(folders);
        }
    } else {
        chosen = std::move(folder);
    }

    const core::Size bounds = state.layout().size;
    // Runs after this function has returned, so it captures copies; the shared pointer keeps the
    // store alive with it.
    auto on_save = [store, anchor, bounds](std::string name, std::optional<std::string> in,
                                           EditorState& st) -> common::Result<Reply> {
        auto clean = store_ns::presets::valid_name(name);
        if (!clean) return common::fail(clean.error());
        // Looks up the checked name, the same one that is written, not the raw input.
        if (!store->exists(store_ns::PresetPath(in, *clean))) {
            if (auto written = st.write_user_preset(*clean, in); !written) return common::fail(written.error());
            st.flash_preset(presets::saved_text(*clean));
            return Reply::close();
        }
        const core::Rect ask = dialog::centred_over(anchor, CONFIRM_W, CONFIRM_H, bounds.w, bounds.h);
        return Reply::replace(std::make_unique<Confirm>(
            ask, presets::replace_question(*clean), "Replace",
            [name = *clean, in](EditorState& s) { return write_and_flash(s, name, in); }));
    };
    return std::make_unique<SaveAs>(SaveAs::place(anchor, bounds),
                                    session.name.value_or(std::string(NEW_PRESET)), std::move(chosen),
                                    std::move(folders), bounds.w, bounds.h, std::move(on_save));
}

}  // namespace loomwright::browser
