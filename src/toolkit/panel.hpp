#pragma once
// Modal panels: the interface every panel implements, and the answers a
// panel gives the editor view.
//
// A panel floats above the faceplate: a list or drop-down menu, a text
// field, a dialog, the preset browser. The editor view keeps a stack of
// open panels; only the top one gets input and polling, all of them are
// drawn, bottom first. After input or a poll a panel answers a Reply (what
// the view should repaint, close or open); after a change of the editor
// state it answers a Refresh (what to repaint).
//
// The view owns each open panel through a shared cell, so that the
// compositor's overlay can hold a second handle. rect, draw, cursor,
// opaque, takes_keys and takes_text are called under a shared borrow
// (const); input, poll and update under an exclusive one. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/shared.hpp"
#include "core/compositor.hpp"
#include "core/geom.hpp"
#include "core/input.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"

// The editor-side state of the instance (editor/state.hpp). Panels receive it
// by reference for the length of one call and must not keep it.
namespace loomwright_editor {
class EditorState;
}  // namespace loomwright_editor

namespace loomwright {

namespace core = loomwright_core;

using loomwright_editor::EditorState;

struct Reply;
struct Refresh;

class Panel {
public:
    virtual ~Panel() = default;

    // The panel's rectangle in logical units.
    virtual core::Rect rect() const = 0;
    // Paints the panel into the frame through the logical-to-pixel
    // transform, as the compositor hands them to an overlay.
    virtual void draw(core::PixmapMut& pixmap, const core::Transform& transform) const = 0;
    // The pointer shape at a logical position inside the panel.
    virtual core::Cursor cursor(float x, float y) const = 0;
    // One input event; the view routes to the top panel only.
    virtual Reply input(const core::RawEvent& event, EditorState& state) = 0;

    // The rectangle the panel covers with solid fill, so the controls wholly
    // below it need no repainting. Default: none.
    virtual std::optional<core::Rect> opaque() const;
    // Whether the panel wants the keyboard while it is on top: the window
    // then takes the keyboard focus from the host and hands every key to the
    // editor (Escape closes any panel; lists, dialogs and fields have keys of
    // their own), and gives the focus back when no such panel is on top.
    // Default: yes. A panel whose text a host prompt edits answers no, so
    // that the keyboard stays with the host's prompt.
    virtual bool takes_keys() const;
    // Whether the panel edits typed text of its own (a text field, or a
    // panel with one that takes typed keys). Default: no.
    virtual bool takes_text() const;
    // Called once per editor tick for the top panel. Default: Reply::Ignored.
    virtual Reply poll(EditorState& state);
    // Called once per view synchronisation for every open panel, bottom
    // first, after the state changed. Default: Refresh::Nothing.
    virtual Refresh update(const EditorState& state);
};

// What a panel asks of the view after input or a poll. The alternatives are
// numbered 0 to 5 in this order (Reply::Kind).
struct Reply {
    struct Ignored {};
    // Repaint the panel's rectangle from before the call and its rectangle now.
    struct Handled {};
    // Repaint these logical rectangles.
    struct Redraw {
        std::vector<core::Rect> rects;
    };
    // Close the top panel.
    struct Close {};
    // Repaint the panel's old rectangle and open `panel` above it.
    struct Open {
        std::unique_ptr<Panel> panel;
    };
    // Close the top panel and open `panel` in its place.
    struct Replace {
        std::unique_ptr<Panel> panel;
    };

    enum class Kind : std::uint8_t { Ignored, Handled, Redraw, Close, Open, Replace };

    using Variant = std::variant<Ignored, Handled, Redraw, Close, Open, Replace>;
    Variant v;

    template <class T>
    requires std::is_constructible_v<Variant, T> Reply(T alt)
        : v(std::move(alt)) {}  // NOLINT: any alternative converts

    static Reply ignored() { return Ignored{}; }
    static Reply handled() { return Handled{}; }
    static Reply redraw(std::vector<core::Rect> rects) { return Redraw{std::move(rects)}; }
    static Reply close() { return Close{}; }
    static Reply open(std::unique_ptr<Panel> panel) { return Open{std::move(panel)}; }
    static Reply replace(std::unique_ptr<Panel> panel) { return Replace{std::move(panel)}; }

    Kind kind() const noexcept { return static_cast<Kind>(v.index()); }
    template <class T>
    T* as() noexcept {
        return std::get_if<T>(&v);
    }
    template <class T>
    const T* as() const noexcept {
        return std::get_if<T>(&v);
    }

    // Combines this reply with `other`, as a panel that embeds another one
    // merges the embedded panel's answer with its own (`and` itself is a
    // C++ keyword). In this order:
    //   1. this is Close, Open or Replace: this (`other` and a panel it
    //      carries are dropped);
    //   2. this is Ignored, or `other` is Close, Open or Replace: `other`;
    //   3. `other` is Ignored: this;
    //   4. both are Redraw: Redraw with this one's rectangles, then `other`'s;
    //   5. any other mix of Handled and Redraw: Handled.
    Reply and_(Reply other) &&;
};

// What Panel::update asks the view to repaint; alternatives numbered 0 to 2.
struct Refresh {
    struct Nothing {};
    // Repaint these logical rectangles.
    struct Rects {
        std::vector<core::Rect> rects;
    };
    // Repaint the panel's whole rectangle (Panel::rect at that moment).
    struct Whole {};

    enum class Kind : std::uint8_t { Nothing, Rects, Whole };

    using Variant = std::variant<Nothing, Rects, Whole>;
    Variant v;

    template <class T>
    requires std::is_constructible_v<Variant, T> Refresh(T alt)
        : v(std::move(alt)) {}  // NOLINT: any alternative converts

    static Refresh nothing() { return Nothing{}; }
    static Refresh rects(std::vector<core::Rect> rects) { return Rects{std::move(rects)}; }
    static Refresh whole() { return Whole{}; }

    Kind kind() const noexcept { return static_cast<Kind>(v.index()); }
    template <class T>
    const T* as() const noexcept {
        return std::get_if<T>(&v);
    }
};

// An open panel in the cell that the view's stack and the panel's overlay
// share; a borrow that conflicts with one in force fails with PANEL_BUSY.
using PanelCell = common::Shared<std::unique_ptr<Panel>>;

namespace panel {

inline constexpr std::string_view PANEL_BUSY = "panel is busy";

// A new cell holding `panel` (which must not be null: common::Broken).
PanelCell share(std::unique_ptr<Panel> panel);

// One call on the panel in a cell: rect under a shared borrow, input and
// poll under an exclusive one. A conflicting borrow is a broken invariant
// (common::Broken with PANEL_BUSY).
core::Rect rect_of(const PanelCell& cell);
Reply input_of(const PanelCell& cell, const core::RawEvent& event, EditorState& state);
Reply poll_of(const PanelCell& cell, EditorState& state);

// The compositor's overlay over one open panel. rect, draw and opaque
// borrow the panel's cell shared for the length of the call; a panel that
// is being given input or updated at that moment is a broken invariant
// (common::Broken with PANEL_BUSY).
class Drawn final : public core::Overlay {
public:
    // `opaque_allowed` is fixed here: the view passes whether its theme's
    // fill colour is opaque, so a translucent fill never hides the controls.
    Drawn(PanelCell cell, bool opaque_allowed);

    core::Rect rect() const override;
    void draw(core::PixmapMut& pixmap, const core::Transform& transform) override;
    // The panel's opaque rectangle while opaque_allowed, else none.
    std::optional<core::Rect> opaque() const override;

    const PanelCell& cell() const noexcept { return cell_; }
    bool opaque_allowed() const noexcept { return opaque_allowed_; }

private:
    PanelCell cell_;
    bool opaque_allowed_;
};

}  // namespace panel

}  // namespace loomwright
