#include "toolkit/panel.hpp"

namespace loomwright {

std::optional<core::Rect> Panel::opaque() const { return std::nullopt; }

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

}  // namespace loomwright
