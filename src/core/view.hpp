#pragma once
// What an editor window drives: the view of one open window over the
// editor's state.
//
// The window owns the view and calls it on the host's main thread only. The
// state the view shows is shared (the plug-in instance keeps it for its whole
// life), so every call that needs it borrows it for the length of the call.
// When the state is already borrowed further up the stack such a call does
// nothing and answers Busy; the window never waits for it: a draw then shows
// the frame as it stands, an input event is dropped, a tick is skipped.
// Calls on the view alone (panels, badge, scale, damage, frame size)
// never touch the state and cannot be busy.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/geom.hpp"
#include "core/input.hpp"
#include "core/paint.hpp"

namespace loomwright_core {

// A command of the window's menu.
enum class MenuCommand : std::uint8_t { Undo = 0, Redo = 1 };

// The answer of a view call that needs the state: it ran, or it found the
// state in use and changed nothing.
enum class StateUse : std::uint8_t { Done, Busy };

class WindowView {
public:
    virtual ~WindowView() = default;

    // ---- calls that borrow the state -----------------------------------------

    // One editor frame at `now` (milliseconds of the editor clock).
    virtual StateUse tick(double now) = 0;
    // One input event in logical units.
    virtual StateUse handle(const RawEvent& event) = 0;
    // Redraws the damaged parts of `frame` (exactly frame_size(), premultiplied
    // 32-bit pixels, rows without gaps) and answers the pixel rectangles it
    // drew: empty when nothing was damaged, valid until the next render. None
    // when the state was busy: nothing was drawn and the damage is kept.
    virtual std::optional<std::span<const PixelRect>> render(PixmapMut frame) = 0;
    // The pointer shape for the pointer's last position.
    virtual std::optional<Cursor> cursor() = 0;
    // Ends a gesture in progress; the window calls it as it closes.
    virtual StateUse cancel() = 0;
    // Undo or redo on the state.
    virtual StateUse menu(MenuCommand command) = 0;

    // ---- calls on the view alone ---------------------------------------------

    // A modal panel is open.
    virtual bool panel_open() const = 0;
    // The panel on top wants the keyboard: the window then takes the
    // keyboard focus and hands every key to the view. Without such a panel
    // keys are the host's.
    virtual bool takes_keys() const = 0;
    // The version badge in the bottom-left corner; none hides it.
    virtual void set_badge(std::optional<std::string> text) = 0;
    // Pixels per logical unit (zoom times the window's scale): a new frame
    // size, the whole frame damaged.
    virtual void set_scale(float scale) = 0;
    // Something is damaged and waits for the next render.
    virtual bool pending_damage() const = 0;
    // The size the frame given to render must have.
    virtual FrameSize frame_size() const = 0;
};

}  // namespace loomwright_core
