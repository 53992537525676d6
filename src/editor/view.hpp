#pragma once
// The open editor window's view over the shared editor state.
//
// The window makes one EditorView when it opens, ticks it from its timers,
// feeds it raw input, asks it for the pointer shape and renders it into its
// pixel buffer; it drops the view when it closes. The view owns the gesture
// recogniser and the compositor, one widget per control, the drawing state
// of every control, the stack of open panels, the tooltip and the flash
// text on screen.
//
// Each tick: host values in and editor changes out, the telemetry copy,
// preset file outcomes, the top panel's poll, the flash's expiry, then a
// sync that damages exactly what changed: the controls of changed
// parameters, changed highlights, editor widgets that report a change, the
// rectangles panels ask for and the tabs of changed page groups (the whole
// frame only on the first frame, a scale change and a theme change), and
// last the refinement of the images a new scale drew as stand-ins
// (core::Compositor::refine), which damages the whole frame at the tick
// after the one that made them exact. The work spread over ticks (a library
// import, reading the user store's listing ahead, the refinement) shares one
// budget of the state's work clock a tick (view::TICK_WORK_MS). Render
// redraws the damage only. A flash text that the preset field cuts shows
// whole, as long as it is shown, in a tooltip bubble below the field (while
// no panel is open).
//
// Input: with a panel open only the top panel sees input (a press outside
// it or Escape closes it); otherwise the gesture recogniser turns input
// into control events for the bindings, whose requests (menus, panels,
// pages, preset commands, level matching) the view carries out.
//
// Two ways in. The editor's operations take the editor state the caller
// has borrowed (tick(state, now), handle(state, event), ...). The window
// interface (core::WindowView) borrows the view's own handle of the state's
// cell for each call and, when the state is already borrowed further up,
// changes nothing and answers Busy (none for render and cursor).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "core/compositor.hpp"
#include "core/gesture.hpp"
#include "core/input.hpp"
#include "core/raster.hpp"
#include "core/view.hpp"
#include "core/widget.hpp"
#include "editor/editor_widget.hpp"
#include "editor/flash.hpp"
#include "editor/state.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/theme.hpp"
#include "toolkit/tooltip.hpp"

namespace loomwright_editor {

namespace core = loomwright_core;
namespace toolkit = loomwright;

namespace view {

inline constexpr double CLICK_INTERVAL_MS = 400;
inline constexpr double DWELL_MS = 500;
inline constexpr float DRAG_THRESHOLD = 3;
// How long a flash text that says something was done stays from the sync
// that first saw it (counted from the end of the work that set it); a
// failure stays longer (editor/flash.hpp).
inline constexpr double FLASH_MS = flash::DONE_MS;
// The work clock's milliseconds a tick gives the work spread over ticks,
// all pieces together: each piece goes on until its own share (an import's
// IMPORT_SLICE_MS, the listing's LISTING_SLICE_MS) or what is left of this
// is spent, and takes one step at least, so that it always ends. Every step
// is small (a few milliseconds at most), so a tick passes the budget by a
// step at most.
inline constexpr double TICK_WORK_MS = 12;

// The tooltip on screen: its text, its control and the scale it was made at.
struct TipShown {
    std::string text;
    core::ControlId control;
    float scale = 1;
};

// The flash text the view last placed under the preset field, the scale it
// was measured at, and the bubble that shows it whole (none when the field
// shows it whole itself).
struct FlashBubble {
    std::string text;
    float scale = 1;
    std::optional<toolkit::tooltip::Bubble> bubble;
};

// The highlights that the last sync damaged and that render draws.
struct Highlights {
    std::optional<core::ControlId> hovered;
    std::optional<core::ControlId> pressed;
    std::optional<core::ControlId> focused;
};

}  // namespace view

class EditorView final : public core::WindowView {
public:
    // Builds the view over `state`, which is the value of `cell` and which
    // the caller holds borrowed (as a window's view maker does while it
    // installs the preset file service). The raster source gives the
    // faceplate images. In order: the state's view position moves to the
    // log's end; one widget per control (a registered factory first, else a
    // drop-down field, preset field, live scope or live meter by kind, else
    // the core widget of its kind and skin); the compositor over them;
    // the shown pages. A canvas control without a factory is refused with
    // 'control "{id}" has nothing to paint it: give it a widget with
    // EditorState::set_widget'.
    static common::Result<std::unique_ptr<EditorView>> create(editor::Cell cell, EditorState& state,
                                                              std::unique_ptr<core::RasterSource> raster);
    // The same, borrowing the cell for the construction ("editor state is
    // busy" when it is borrowed already).
    static common::Result<std::unique_ptr<EditorView>> create(editor::Cell cell,
                                                              std::unique_ptr<core::RasterSource> raster);

    // The state stops keeping log events for this view (when the state is
    // free to borrow; a view dropped under a borrow leaves that to the next
    // view).
    ~EditorView() override;
    EditorView(const EditorView&) = delete;
    EditorView& operator=(const EditorView&) = delete;

    // ---- the editor's operations, on a state the caller has borrowed --------

    // One editor frame at `now` (ms of the window clock).
    void tick(EditorState& state, double now);
    // Refinement of the images drawn as stand-ins at this scale: one slice
    // at least, then more until `clock` reads `until` (core::Compositor::refine).
    // Answers whether work may be left.
    bool refine(const std::function<double()>& clock, double until);
    // One raw input event.
    void handle(EditorState& state, const core::RawEvent& event);
    // Queued control events to the bindings, then the model's requests.
    void dispatch(EditorState& state);
    // Brings the view in line with the state and damages what changed.
    void sync(EditorState& state);
    // Shows the state's pages on the compositor (damaging the tabs of
    // changed groups) and tells the gesture recogniser.
    void sync_pages(EditorState& state);
    // Redraws the damage (syncing first when the view may be behind the
    // state) and answers the pixel rectangles drawn, valid until the next
    // render. `frame` must be frame_size() (common::Broken otherwise).
    std::span<const core::PixelRect> render(EditorState& state, core::PixmapMut frame);
    // The pointer shape for the state's last pointer position.
    core::Cursor cursor(const EditorState& state) const;
    // Ends a gesture in progress and dispatches what that produced.
    void cancel(EditorState& state);
    // Opens a panel above the others; the first panel ends what the
    // faceplate was doing (drag, hover, tooltip).
    void open_panel(EditorState& state, std::unique_ptr<toolkit::Panel> panel);
    // Opens the preset save-as dialog when the editor keeps user presets.
    void open_save_as(EditorState& state);
    // Carries out a panel's reply; `before` is the panel's rectangle from
    // before the call that gave it.
    void apply_reply(const toolkit::PanelCell& panel, const core::Rect& before, toolkit::Reply reply);
    // Closes the top panel (nothing without one).
    void close_panel();

    // ---- core::WindowView: calls that borrow the state -------------------------

    core::StateUse tick(double now) override;
    core::StateUse handle(const core::RawEvent& event) override;
    std::optional<std::span<const core::PixelRect>> render(core::PixmapMut frame) override;
    std::optional<core::Cursor> cursor() override;
    core::StateUse cancel() override;
    core::StateUse menu(core::MenuCommand command) override;

    // ---- calls on the view alone ------------------------------------------------

    bool panel_open() const override { return !stack_.empty(); }
    // The top panel wants the keyboard (Panel::takes_keys); false without
    // a panel. The window takes the keyboard focus from the host while it
    // does and leaves every key to the host otherwise.
    bool takes_keys() const override;
    // The top panel edits typed text (Panel::takes_text); false without a
    // panel.
    bool takes_text() const;
    void set_badge(std::optional<std::string> text) override;
    // A new physical scale: the whole frame damaged, the tooltip dropped,
    // a fresh sync at the next render.
    void set_scale(float scale) override;
    bool pending_damage() const override { return compositor_.has_damage(); }
    core::FrameSize frame_size() const override { return compositor_.frame_size(); }

    // ---- what the view shows, for tools and tests ---------------------------------

    const core::Compositor& compositor() const noexcept { return compositor_; }
    // The control's whole rectangle damaged, whatever parts of it are.
    void damage_control(core::ControlId id) { compositor_.damage_control(id); }
    const core::GestureRecognizer& gestures() const noexcept { return gestures_; }
    const std::optional<view::TipShown>& tip() const noexcept { return tip_; }
    const std::optional<std::string>& flash_shown() const noexcept { return flash_shown_; }
    // What the flash shown says, and when it showed.
    FlashKind flash_kind() const noexcept { return flash_kind_; }
    double flash_since() const noexcept { return flash_since_; }
    // While a flash text is shown with no panel open: the bubble under the
    // preset field (the first preset control drawn by a PresetField) that
    // shows the text whole when the field cuts it.
    const std::optional<view::FlashBubble>& flash_bubble() const noexcept { return flash_bubble_; }
    // The latest the flash shown stays to (a failure goes earlier at a press
    // or key, editor/flash.hpp).
    double flash_deadline() const noexcept { return flash_deadline_; }
    std::span<const toolkit::PanelCell> panels() const noexcept { return stack_; }
    std::span<const core::ControlState> control_states() const noexcept { return control_states_; }
    const view::Highlights& highlights() const noexcept { return drawn_; }
    bool synced() const noexcept { return synced_; }

private:
    EditorView(editor::Cell cell, const core::Layout& layout, core::Compositor compositor,
               std::vector<std::pair<core::ControlId, EditorWidgetCell>> editor_widgets,
               std::optional<core::ControlId> preset_field, std::unique_ptr<core::RasterSource> raster,
               const toolkit::Theme& theme);

    const core::Layout& layout() const noexcept { return compositor_.layout(); }
    void damage_logical(const core::Rect& rect);
    void push_panel(std::unique_ptr<toolkit::Panel> panel);
    void show_panels();
    void show_tip();
    void remove_tip();
    void sync_tip(EditorState& state, bool refresh);
    // Clears the flash shown once it has gone by `now` (editor/flash.hpp).
    void expire_flash(EditorState& state, double now);
    // Whether the flash shown is the state's (both none counts).
    bool shows_state_flash(const EditorState& state) const noexcept;
    void sync_flash_bubble();
    void remove_flash_bubble();
    bool needs_sync(EditorState& state) const;
    void route_to_panel(EditorState& state, const core::RawEvent& event);
    void carry_out(EditorState& state, const loomwright_model::Request& request);
    std::optional<core::ControlId> pressed_control() const noexcept;
    // What the top panel answers to `query`; false without a panel.
    bool top_panel(bool (toolkit::Panel::*query)() const) const;

    editor::Cell cell_;
    core::GestureRecognizer gestures_;
    core::Compositor compositor_;
    std::vector<std::pair<core::ControlId, EditorWidgetCell>> editor_widgets_;
    std::vector<core::ControlState> control_states_;
    core::ControlEvents queue_;
    core::ControlEvents taken_;  // the events one dispatch works through (capacity kept)
    std::vector<toolkit::PanelCell> stack_;
    std::optional<view::TipShown> tip_;
    std::optional<std::string> flash_shown_;
    std::uint64_t flash_serial_ = 0;  // which of the state's flashes flash_shown_ is
    FlashKind flash_kind_ = FlashKind::Done;
    double flash_since_ = 0;
    double flash_deadline_ = 0;
    std::optional<core::ControlId> preset_field_;
    // On the compositor's overlay stack, alone, when it holds a bubble: it
    // shows only while no panel is open.
    std::optional<view::FlashBubble> flash_bubble_;
    std::unique_ptr<core::RasterSource> raster_;
    toolkit::tooltip::Lettering lettering_;
    toolkit::Theme theme_seen_;
    double clock_ = 0;
    double work_mark_ = 0;  // the state's work clock when clock_ was taken
    view::Highlights drawn_;
    std::optional<core::ControlId> dwell_;
    std::optional<core::ControlId> dragged_;
    bool disarmed_ = false;
    bool synced_ = false;
    bool seeded_ = false;
};

// Where the requests that open panels of other parts find them. Each gives
// the panel to open, or none (then the request does nothing). The preset
// browser and the preset Save As dialog come from preset_ui::browser_for and
// browser::save_as_dialog (editor/browser/browser.hpp).
namespace view {

// The drop-down menu of choice parameter `param` for control `control`, its
// labels measured at `scale`.
std::unique_ptr<toolkit::Panel> menu_for(EditorState& state, core::ControlId control, std::uint32_t param,
                                         float scale);
// The faceplate widget of a drop-down control.
std::unique_ptr<core::Widget> dropdown_field_for(const EditorState& state, const core::Control& control);

}  // namespace view

}  // namespace loomwright_editor
