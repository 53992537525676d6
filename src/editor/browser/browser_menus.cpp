// The panels the preset browser opens above itself: the export menu, the
// context menus of user folders and presets, the move menu, the rename
// fields, the delete confirmations, and the Save As dialog with its
// overwrite confirmation (which the editor view opens too).
//
// None of them holds the browser. Each closure owns copies of what it needs
// and acts on the store through browser::Shared, reporting back through its
// status, select and changed fields; store failures go to the status line
// unchanged and leave the session as it was.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "editor/browser/browser.hpp"
#include "editor/state.hpp"
#include "presets/library.hpp"
#include "presets/shared_store.hpp"

namespace loomwright_editor {

namespace ps = loomwright_presets;
namespace uc = common::utf8;
using toolkit::Confirm;
using toolkit::List;
using toolkit::Reply;
namespace dialog = toolkit::dialog;

namespace {

// The ellipsis marks a label whose choice leads to a further step. RENAME and DELETE also serve as
// the rows of the folder and preset menus, and DELETE again as the button of both delete
// confirmations.
constexpr std::string_view THIS_PRESET = "This preset\u2026";
constexpr std::string_view ALL_PRESETS = "All user presets\u2026";
constexpr std::string_view RENAME = "Rename";
constexpr std::string_view MOVE_TO = "Move to\u2026";
constexpr std::string_view DELETE = "Delete";
constexpr std::string_view REPLACE = "Replace";
constexpr std::string_view FOLDER_NAME = "Folder Name";
constexpr std::string_view PRESET_NAME = "Preset Name";
constexpr std::string_view LIBRARY_FILE = "User presets.presetbank";
constexpr std::string_view PRESET_EXTENSION = ".preset";

// Copies the views into strings the list can own, so a menu does not depend on where its labels
// came from.
std::vector<std::string> texts(std::initializer_list<std::string_view> items) {
    return {items.begin(), items.end()};
}

// The view borrows from `folder` and is good only while that string lives. No folder stays no
// folder, which means the top level, and is not the same as a folder with an empty name.
std::optional<std::string_view> view_of(const std::optional<std::string>& folder) {
    if (folder) return std::string_view(*folder);
    return std::nullopt;
}

// The outcome of a store change made from a menu or dialog: a failure's
// message, unchanged, in the status line, or the status cleared; the lists
// are rebuilt either way.
void report(const browser::SharedCell& shared, const common::Status& done) {
    // One guard covers both writes, so the message and the `changed` flag go in together. Callers
    // first finish their own `shared.write()->store->...` statement, whose temporary guard ends at
    // its semicolon, and call this only afterwards.
    auto s = shared.write();
    s->say(done ? std::nullopt : std::optional<std::string>(done.error()), FlashKind::Failed);
    s->changed = true;
}

}  // namespace

namespace browser {

core::Rect menu_rect(float mx, float my, float height, core::Size bounds) noexcept {
    // The largest left edge that still keeps 2 clear on the right. In an editor narrower than the
    // menu this is below 2, and the lower limit on the next line wins, so the menu then runs over
    // the right edge and not the left.
    const float right = bounds.w - 2 - MENU_W;
    // A left that is not a number lands at the right limit.
    const float left = std::max(mx < right ? mx : right, 2.0f);
    // A menu taller than the editor keeps 2 from its top and bottom, in
    // whole rows (one at least), and scrolls.
    const float rows = std::floor((bounds.h - 4 - (menu_height(0))) / List::ROW_H);
    // Only a menu that does not fit is shortened. If menu_height(0) were 6 and ROW_H 20, an editor
    // 100 high would leave (100 - 4 - 6) / 20 = 4.5, hence 4 whole rows.
    if (height > bounds.h - 4)
        height = menu_height(common::saturating_cast<std::size_t>(std::max(rows, 1.0f)));
    float top = my;
    // A menu that would pass the bottom opens upwards from the pointer. With bounds.h 400, my 350
    // and height 80, 430 is past 398, so the top becomes 270 and the menu ends where the pointer
    // is; 2 is the least top this gives.
    if (my + height > bounds.h - 2) top = std::max(my - height, 2.0f);
    // A top that is not a number lands at the upper limit.
    if (std::isnan(top)) top = 2;
    return core::Rect{left, top, MENU_W, height};
}

// ---- rename fields ---------------------------------------------------------------------

std::unique_ptr<TextField> folder_rename(SharedCell shared, core::Rect row, std::string folder,
                                         bool reselect) {
    // The closure copies the old folder name, since the row and the browser's lists may have been
    // rebuilt by the time the text is submitted.
    auto submit = [shared, folder, reselect](std::string text, EditorState& state) {
        common::Status renamed = shared.write()->store->rename_folder(folder, text);
        // A refused name keeps the field open with the text in it, so the user can correct it;
        // only a successful rename closes it.
        if (!renamed) {
            report(shared, renamed);
            return Reply::handled();
        }
        // The store is given the text as typed, while the session and the selection take the
        // trimmed form. Both must agree with the name the store keeps, or the place would match no
        // folder.
        const std::string now(uc::trim(text));
        PresetSession& session = state.preset_state;
        // A session whose preset lies in this folder follows it to the new name. Otherwise its
        // place would still name a folder that is gone. Sessions in other places are left alone.
        if (session.place && *session.place == Place::user(folder)) session.place = Place::user(now);
        report(shared, renamed);
        // Only a folder that was selected when the field opened is selected again under its new
        // name; renaming another one must not move the selection.
        if (reselect) shared.write()->select = Place::user(now);
        return Reply::close();
    };
    auto field = std::make_unique<TextField>(row, folder, std::move(submit));
    field->set_label(std::string(FOLDER_NAME));
    return field;
}

// Renames one user preset and carries the session's name along when that preset is the loaded one.
// `place` and `path` describe the preset as it was when the menu opened, which is what the session
// is compared with.
std::unique_ptr<TextField> preset_rename(SharedCell shared, core::Rect row, ps::PresetPath path,
                                         Place place) {
    auto submit = [shared, path, place](std::string text, EditorState& state) {
        common::Status renamed = shared.write()->store->rename(path, text);
        // The comparison uses the old name and must come before the session's name is overwritten,
        // for the session still holds the old one at this point. Another preset being loaded
        // leaves the name untouched.
        if (renamed && is_current(state, place, path.name))
            state.preset_state.name = std::string(uc::trim(text));
        report(shared, renamed);
        return renamed ? Reply::close() : Reply::handled();
    };
    auto field = std::make_unique<TextField>(row, path.name, std::move(submit));
    field->set_label(std::string(PRESET_NAME));
    return field;
}

// ---- confirmations -------------------------------------------------------------------------

std::unique_ptr<Confirm> folder_delete(SharedCell shared, core::Rect rect, std::string folder) {
    std::size_t presets = 0;
    {
        // The number of presets is read once, when the question is built, so it shows the count at
        // that moment. A folder no longer in the listing counts as 0, and the question still
        // appears; the store then decides when it is confirmed.
        const ps::SharedListing listing = shared.read()->store->listing();
        // An entry without a name is not a named folder, so the optional is tested before it is
        // compared.
        const auto at = std::find_if(listing->folders.begin(), listing->folders.end(),
                                     [&](const auto& f) { return f->name && *f->name == folder; });
        if (at != listing->folders.end()) presets = (*at)->presets.size();
    }
    auto confirm = [shared, folder](EditorState& state) {
        common::Status removed = shared.write()->store->remove_folder(folder);
        // This comes before the message below: on success report() clears the status line, and in
        // the other order it would wipe out the deleted text.
        report(shared, removed);
        if (removed) {
            PresetSession& session = state.preset_state;
            // The loaded preset went with its folder, so the session may no longer point there.
            // Its other fields stay as they are.
            if (session.place && *session.place == Place::user(folder)) session.place.reset();
            shared.write()->say(deleted_text(folder), FlashKind::Done);
        }
        // Unlike a rename, a failed delete closes too: there is nothing to correct in the
        // question, and the reason is already in the status line.
        return Reply::close();
    };
    return std::make_unique<Confirm>(rect, folder_delete_question(folder, presets), std::string(DELETE),
                                     std::move(confirm));
}

// Asks before removing a single user preset. As in folder_delete, the status is cleared by
// report() first and the done text follows, and the confirmation closes whichever way the removal
// went.
std::unique_ptr<Confirm> preset_delete(SharedCell shared, core::Rect rect, ps::PresetPath path, Place place) {
    auto confirm = [shared, path, place](EditorState& state) {
        common::Status removed = shared.write()->store->remove(path);
        report(shared, removed);
        if (removed) {
            // The name stays, so the field still shows it; without a place
            // the next Save asks for Save As.
            if (is_current(state, place, path.name)) state.preset_state.place.reset();
            shared.write()->say(deleted_text(path.name), FlashKind::Done);
        }
        return Reply::close();
    };
    return std::make_unique<Confirm>(rect, delete_question(path.name), std::string(DELETE),
                                     std::move(confirm));
}

// ---- the move menu -----------------------------------------------------------------------------

std::unique_ptr<List> move_menu(core::Size bounds, SharedCell shared, core::Rect anchor, ps::PresetPath path,
                                Place place) {
    // No value stands for the top level and comes first; the named folders follow in the order of
    // the listing.
    std::vector<std::optional<std::string>> targets{std::nullopt};
    const ps::SharedListing listing = shared.read()->store->listing();
    for (const auto& folder : listing->folders) {
        if (folder->name) targets.push_back(folder->name);
    }
    // The preset's present folder is no destination. With folders Bass and Lead and a preset in
    // Bass, the top level, Bass and Lead become the top level and Lead. For a preset at the top
    // level, path.folder has no value and the first item goes instead.
    std::erase(targets, path.folder);
    std::vector<std::string> labels;
    // Labels are made after the erase, one for each target in the same order, because pick() uses
    // the row of a label as an index into `targets`.
    for (const auto& t : targets) labels.push_back(t ? *t : std::string(TOP_LEVEL));

    // With no named folders and a preset already at the top level there are no targets, and the
    // menu still gets the height of one row.
    const float height = menu_height(std::max<std::size_t>(targets.size(), 1));
    auto pick = [shared, path, place, targets](std::size_t row, EditorState& state) {
        // Guards the index, above all for the empty list, where not even row 0 has a target.
        if (row >= targets.size()) return Reply::close();
        const std::optional<std::string>& to = targets[row];
        common::Status moved = shared.write()->store->move_to(path, view_of(to));
        report(shared, moved);
        if (moved) {
            // If the moved preset is the loaded one, the session's place follows, so a later Save
            // goes to where the preset now is. The name does not change in a move.
            if (is_current(state, place, path.name)) state.preset_state.place = Place::user(to);
            // Asks the browser to select the destination, so the moved preset stays in view.
            shared.write()->select = Place::user(to);
        }
        return Reply::close();
    };
    return std::make_unique<List>(menu_rect(anchor.x, anchor.y, height, bounds), std::move(labels),
                                  std::move(pick));
}

// ---- Save As -----------------------------------------------------------------------------------

std::unique_ptr<SaveAs> save_as_dialog(EditorState& state, const core::Rect& anchor,
                                       std::optional<std::string> folder) {
    // Without a preset setup there is no dialog and the result is null, which callers must check
    // for before opening it.
    auto setup = state.preset_setup();
    if (!setup) return nullptr;
    std::shared_ptr<ps::PresetStore> store = std::move(setup->first);
    const PresetSession& session = state.preset_state;
    std::string name = session.name.value_or(std::string(NEW_PRESET));

    std::vector<std::string> folders;
    const ps::SharedListing listing = store->listing();
    for (const auto& f : listing->folders) {
        if (f->name) folders.push_back(*f->name);
    }
    std::optional<std::string> chosen;
    // The folder offered is settled in order: the place of a loaded user preset, then the
    // session's flavour, then the caller's `folder`. A factory place cannot be saved to, so it
    // falls through to the other two.
    if (session.place && !session.place->is_factory()) {
        chosen = session.place->folder;
    } else if (session.flavour) {
        // The match ignores ASCII case and takes the existing folder's spelling: a flavour of
        // "bass" picks a folder called "Bass" and does not offer a second one beside it.
        const auto at = std::find_if(folders.begin(), folders.end(), [&](const std::string& f) {
            return uc::equal_ignoring_ascii_case(f, *session.flavour);
        });
        if (at != folders.end()) {
            chosen = *at;
        } else {
            // Saving there makes the folder.
            chosen = *session.flavour;
            // The dialog can only show a choice that is in its list, so the folder yet to be made
            // is added and the names are sorted again.
            folders.push_back(*session.flavour);
            ps::presets::sort_names(folders);
        }
    } else {
        chosen = std::move(folder);
    }

    const core::Size bounds = state.layout().size;
    const core::Rect confirm_rect = dialog::centred_over(anchor, 260, 74, bounds.w, bounds.h);
    // The closure shares ownership of the store, so the store lives at least as long as the
    // dialog. The editor state is not captured; the one passed at the time of saving is used.
    auto save = [store, confirm_rect](std::string text, std::optional<std::string> into,
                                      EditorState& editor) -> common::Result<Reply> {
        // Checked before the store is asked for anything. A failure is returned as a result and
        // not written to the status line, so it goes to the dialog that called, and from here on
        // only the valid form of the name is used.
        common::Result<std::string> valid = ps::presets::valid_name(text);
        if (!valid) return common::fail(valid.error());
        std::string trimmed = std::move(*valid);
        // A free name in that folder is written at once. A taken one writes nothing here and leads
        // to the question below, which does the writing if confirmed.
        if (!store->exists(ps::PresetPath(into, trimmed))) {
            if (common::Status written = editor.write_user_preset(trimmed, into); !written) {
                return common::fail(written.error());
            }
            editor.preset_state.flash_saved(trimmed);
            return Reply::close();
        }
        // The dialog gives way to the question; a failure after it can only
        // be flashed.
        auto replace = [trimmed, into](EditorState& confirmed) {
            const common::Status written = confirmed.write_user_preset(trimmed, into);
            if (written) {
                confirmed.preset_state.flash_saved(trimmed);
            } else {
                confirmed.flash_failure(written.error());
            }
            return Reply::close();
        };
        return Reply::replace(std::make_unique<Confirm>(confirm_rect, preset_ui::replace_question(trimmed),
                                                        std::string(REPLACE), std::move(replace)));
    };
    return std::make_unique<SaveAs>(SaveAs::place(anchor, bounds), std::move(name), std::move(chosen),
                                    std::move(folders), bounds.w, bounds.h, std::move(save));
}

}  // namespace browser

// ---- the browser's menus -------------------------------------------------------------------

std::unique_ptr<List> PresetBrowser::export_menu() const {
    // The menu outlives this call, so it copies the handles to the file services and to the shared
    // cell and does not refer to the browser.
    auto pick = [io = io_, shared = shared_](std::size_t row, EditorState& state) {
        if (!io) return Reply::close();
        if (row == 0) {
            // The text comes from the editor's current state, including edits that have not been
            // saved, whereas the other row exports what is in the store.
            auto [name, text] = state.current_preset_text();
            io->export_file(name + std::string(PRESET_EXTENSION), text);
            return Reply::close();
        }
        std::optional<ps::library::Exported> library;
        // Without a preset store `library` stays empty and is treated below like a library with no
        // presets. The read guard ends with this block, before the shared cell is written to.
        if (const auto& presets = state.preset_state.presets) {
            auto store = presets->store.read();
            library = ps::library::export_library(**store, state.preset_state.app);
        }
        if (library && library->count > 0) {
            io->export_file(LIBRARY_FILE, library->text);
        } else {
            auto s = shared.write();
            s->say(std::string(browser::NOTHING_TO_EXPORT), FlashKind::Failed);
            s->changed = true;
        }
        return Reply::close();
    };
    return std::make_unique<List>(export_menu_rect(), texts({THIS_PRESET, ALL_PRESETS}), std::move(pick));
}

std::unique_ptr<List> PresetBrowser::folder_menu(std::size_t place_row, core::Point at) const {
    // at() throws for a row outside the list, which also covers the unchecked index on the next
    // line.
    const std::string folder = rows_.at(place_row).place.folder.value_or(std::string());
    const bool reselect = rows_[place_row].is_place(selected_);
    // The row's rectangle and whether the folder is selected are fixed as the menu opens, so the
    // rename field appears over the row that was clicked even though the menu no longer knows the
    // browser.
    auto pick = [shared = shared_, folder, row = folder_row_rect(place_row), reselect,
                 confirm = confirm_rect()](std::size_t item, EditorState&) {
        // The next panel takes the menu's place and does not open above it, so closing it leads
        // straight back to the browser.
        if (item == 0) return Reply::replace(browser::folder_rename(shared, row, folder, reselect));
        return Reply::replace(browser::folder_delete(shared, confirm, folder));
    };
    return std::make_unique<List>(browser::menu_rect(at.x, at.y, browser::menu_height(2), bounds_),
                                  texts({RENAME, DELETE}), std::move(pick));
}

std::unique_ptr<List> PresetBrowser::preset_menu(std::size_t entry_row, core::Point at) const {
    // A reference is enough while the menu is being built; the closure takes its own path and
    // place, as entries_ may be rebuilt while the menu is open.
    const Entry& entry = entries_.at(entry_row);
    const core::Rect menu = browser::menu_rect(at.x, at.y, browser::menu_height(3), bounds_);
    auto pick = [shared = shared_, path = entry.path(), place = entry.place,
                 row = row_rect(presets_, entry_row), menu, bounds = bounds_,
                 confirm = confirm_rect()](std::size_t item, EditorState&) {
        if (item == 0) return Reply::replace(browser::preset_rename(shared, row, path, place));
        // The rectangle of this menu is the anchor, so the list of folders starts from the same
        // corner and is then fitted again for its own height.
        if (item == 1) return Reply::replace(browser::move_menu(bounds, shared, menu, path, place));
        return Reply::replace(browser::preset_delete(shared, confirm, path, place));
    };
    return std::make_unique<List>(menu, texts({RENAME, MOVE_TO, DELETE}), std::move(pick));
}

}  // namespace loomwright_editor
