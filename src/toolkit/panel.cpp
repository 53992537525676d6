/*
 * Supplies the default behaviour of a panel, the rule for merging two replies, and access to a
 * panel through a shared cell. Input and polling take the cell for writing, while drawing and
 * geometry take it for reading.
 */
#include "toolkit/panel.hpp"

#include <string>

namespace loomwright {

std::optional<core::Rect> Panel::opaque() const { return std::nullopt; }

bool Panel::takes_keys() const { return true; }

bool Panel::takes_text() const { return false; }

Reply Panel::poll(EditorState&) { return Reply::ignored(); }

Refresh Panel::update(const EditorState&) { return Refresh::nothing(); }

namespace {

// Close, Open and Replace end the panel's turn: nothing merges into them.
bool ends_turn(const Reply& r) noexcept {
    const Reply::Kind k = r.kind();
    return k == Reply::Kind::Close || k == Reply::Kind::Open || k == Reply::Kind::Replace;
}

}  // namespace

// The first reply that ends the turn wins, and Ignored gives way to the other reply.
Reply Reply::and_(Reply other) && {
    if (ends_turn(*this)) return std::move(*this);
    if (kind() == Kind::Ignored || ends_turn(other)) return other;
    if (other.kind() == Kind::Ignored) return std::move(*this);
    Redraw* mine = as<Redraw>();
    Redraw* theirs = other.as<Redraw>();
    if (mine != nullptr && theirs != nullptr) {
        mine->rects.insert(mine->rects.end(), theirs->rects.begin(), theirs->rects.end());
        return std::move(*this);
    }
    // A redraw list covers only its own reply's changes, so unless both replies are Redraw the
    // rectangles are dropped for a plain Handled.
    return Handled{};
}

namespace panel {

PanelCell share(std::unique_ptr<Panel> panel) {
    // Refusing null here lets the functions below dereference the panel without a test.
    if (!panel) throw common::Broken("a panel cell needs a panel");
    return PanelCell::make_named(std::string(PANEL_BUSY), std::move(panel));
}

core::Rect rect_of(const PanelCell& cell) { return (*cell.read())->rect(); }

Reply input_of(const PanelCell& cell, const core::RawEvent& event, EditorState& state) {
    return (*cell.write())->input(event, state);
}

Reply poll_of(const PanelCell& cell, EditorState& state) { return (*cell.write())->poll(state); }

Drawn::Drawn(PanelCell cell, bool opaque_allowed) : cell_(std::move(cell)), opaque_allowed_(opaque_allowed) {
    // Tests the member, because the parameter has been moved from.
    if (!cell_) throw common::Broken("a drawn panel needs a panel cell");
}

core::Rect Drawn::rect() const { return (*cell_.read())->rect(); }

void Drawn::draw(core::PixmapMut& pixmap, const core::Transform& transform) {
    (*cell_.read())->draw(pixmap, transform);
}

std::optional<core::Rect> Drawn::opaque() const {
    // Without permission the panel's own answer is withheld and no area counts as opaque.
    if (!opaque_allowed_) return std::nullopt;
    return (*cell_.read())->opaque();
}

}  // namespace panel

}  // namespace loomwright
