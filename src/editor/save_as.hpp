#pragma once
// The "Save Preset As" dialog: a name field, a folder picker that opens a
// list of the user folders above the dialog, an error line, and Cancel and
// Save buttons. The caller gives the rectangle and the saving action, which
// either answers (normally closing the dialog) or returns an error text that
// the dialog shows while it stays open, name and folder kept.
//
// Layout for the rectangle (x, y, w, h): "Name" and its field at
// (x + 62, y + 10, w − 72, 20); "Folder" and the picker box at
// (x + 62, y + 38, w − 72, 20); the error in lines of 15 units across
// (x + 10, y + 62, w − 20, h − 98), between the picker and the buttons; the
// buttons of every dialog (dialog::buttons). The error shows whole: wrapped
// at blanks to the width (two lines in a dialog 130 high), and a message
// that needs more lines makes the dialog taller by whole lines, downwards,
// and upwards where the window ends. Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/shared.hpp"
#include "core/geom.hpp"
#include "core/input.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "editor/textfield.hpp"
#include "toolkit/list.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/tooltip.hpp"

namespace loomwright_editor {

namespace core = loomwright_core;
namespace toolkit = loomwright;

class SaveAs : public toolkit::Panel {
public:
    // (name, chosen folder or none for the top level, state): the reply to
    // pass on, or the error text to show.
    using OnSave = std::function<common::Result<toolkit::Reply>(
        std::string name, std::optional<std::string> folder, EditorState& state)>;
    // The chosen folder, shared with an open folder list.
    using FolderCell = common::Shared<std::optional<std::string>>;

    // The dialog's size, centred over the rectangle its opener gives.
    static constexpr float WIDTH = 280;
    static constexpr float HEIGHT = 130;
    // The height of one line of the error.
    static constexpr float ERROR_LINE_H = 15;
    // What the picker shows for the top level.
    static constexpr std::string_view TOP_LEVEL = "Uncategorised";
    static constexpr std::string_view LABEL = "Save Preset As";

    // The dialog's rectangle: WIDTH by HEIGHT centred over `anchor` inside a
    // window of `bounds` (dialog::centred_over).
    static core::Rect place(const core::Rect& anchor, core::Size bounds) noexcept;

    // A dialog whose name field holds `default_name` wholly selected, with
    // the folder `folder` chosen (none: the top level), offering `folders`
    // in the picker, inside a window of bounds_w by bounds_h; no error,
    // nothing hovered, not asked.
    SaveAs(core::Rect rect, std::string default_name, std::optional<std::string> folder,
           std::vector<std::string> folders, float bounds_w, float bounds_h, OnSave on_save);

    const TextField& name() const noexcept { return name_; }
    const std::optional<std::string>& error() const noexcept { return error_; }
    // The error as it is drawn, line by line (dialog::wrap at w − 20).
    const std::vector<std::string>& error_lines() const noexcept { return error_lines_; }
    // Where the error's lines go: (x + 10, y + 62, w − 20, h − 98).
    core::Rect error_area() const noexcept;
    // The chosen folder now (none: the top level).
    std::optional<std::string> folder() const;
    std::optional<std::size_t> hovered() const noexcept { return hovered_; }

    // Calls the saving action with the name field's text and the chosen
    // folder: its reply is passed on; an error text replaces the error (the
    // dialog grows or shrinks back to fit it, never below the size it was
    // opened with) and the answer is Reply::Handled.
    toolkit::Reply save(EditorState& state);
    // The folder picker: "Uncategorised" and the folders, at most 8 rows in
    // sight, below the picker box (or above it, not above y = 2, where it
    // would not fit the window), the chosen folder's row selected; a pick
    // chooses that folder and closes the list.
    std::unique_ptr<toolkit::List> folder_list() const;

    // ---- Panel ---------------------------------------------------------------
    core::Rect rect() const override { return rect_; }
    void draw(core::PixmapMut& pixmap, const core::Transform& transform) const override;
    // The hand over a button, else the arrow.
    core::Cursor cursor(float x, float y) const override;
    toolkit::Reply input(const core::RawEvent& event, EditorState& state) override;
    std::optional<core::Rect> opaque() const override;
    // The keyboard, as its name field takes it: not once a host prompt
    // edits the name.
    bool takes_keys() const override { return name_.takes_keys(); }
    bool takes_text() const override { return name_.takes_text(); }
    // With a prompt host, asks it for the name once per dialog and saves
    // with its answer; a cancel leaves the dialog open (a press in the name
    // field asks again).
    toolkit::Reply poll(EditorState& state) override;
    // The picker box once the chosen folder changed (a pick in the folder
    // list, by pointer or keys, which repaints only the list's own place).
    toolkit::Refresh update(const EditorState& state) override;

private:
    core::Rect name_rect() const noexcept;
    core::Rect picker_rect() const noexcept;
    toolkit::Reply press(const core::RawEvent& event, const core::RawKind::Down& down, EditorState& state);
    // Sizes the dialog for the error's lines, from the rectangle it was opened with.
    void fit_error();

    std::optional<std::size_t> hovered_;
    TextField name_;
    std::vector<std::string> folders_;
    std::optional<std::string> error_;
    std::vector<std::string> error_lines_;
    FolderCell folder_;
    std::optional<std::string> folder_shown_;  // the chosen folder at the last update
    OnSave on_save_;
    toolkit::tooltip::Lettering lettering_;
    core::Rect rect_;
    core::Rect opened_;  // the rectangle the dialog was opened with
    core::Size bounds_;
    bool asked_ = false;
};

}  // namespace loomwright_editor
