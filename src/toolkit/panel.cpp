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
    return Handled{};
}

namespace panel {

PanelCell share(std::unique_ptr<Panel> panel) {
    if (!panel) throw common::Broken("a panel cell needs a panel");
    return PanelCell::make_named(std::string(PANEL_BUSY), std::move(panel));
}

namespace {

PanelCell::Ref read(const PanelCell& cell) {
    auto borrowed = cell.borrow();
    if (!borrowed) throw common::Broken(borrowed.error());
    return std::move(*borrowed);
}

PanelCell::RefMut write(const PanelCell& cell) {
    auto borrowed = cell.borrow_mut();
    if (!borrowed) throw common::Broken(borrowed.error());
    return std::move(*borrowed);
}

}  // namespace

core::Rect rect_of(const PanelCell& cell) { return (*read(cell))->rect(); }

Reply input_of(const PanelCell& cell, const core::RawEvent& event, EditorState& state) {
    return (*write(cell))->input(event, state);
}

Reply poll_of(const PanelCell& cell, EditorState& state) { return (*write(cell))->poll(state); }

Drawn::Drawn(PanelCell cell, bool opaque_allowed) : cell_(std::move(cell)), opaque_allowed_(opaque_allowed) {
    if (!cell_) throw common::Broken("a drawn panel needs a panel cell");
}

core::Rect Drawn::rect() const { return (*read(cell_))->rect(); }

void Drawn::draw(core::PixmapMut& pixmap, const core::Transform& transform) {
    (*read(cell_))->draw(pixmap, transform);
}

std::optional<core::Rect> Drawn::opaque() const {
    if (!opaque_allowed_) return std::nullopt;
    return (*read(cell_))->opaque();
}

}  // namespace panel

}  // namespace loomwright
