/*
 * Collects an outline as two lists, verbs and the points they consume in order, and hands it over
 * as a checked path. Line and curve calls first make sure a subpath is open, then append a verb
 * with exactly its number of points, since a reader can pair the lists only by counting. The
 * rectangle and circle helpers go through the same calls, and finish drops or rejects what cannot
 * be drawn.
 */
#include "core/path.hpp"

#include <algorithm>
#include <cmath>

namespace loomwright_core {

Rect Path::bounds() const noexcept {
    // Reads the first point unchecked, so the path must hold one, as those from finish do.
    float x0 = points_.front().x, x1 = x0, y0 = points_.front().y, y1 = y0;
    for (const Point& p : points_) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

void PathBuilder::move_to(float x, float y) {
    // Two moves in a row: the second replaces the first.
    if (!verbs_.empty() && verbs_.back() == PathVerb::Move) {
        points_.back() = Point{x, y};
    } else {
        verbs_.push_back(PathVerb::Move);
        points_.push_back(Point{x, y});
    }
    start_ = Point{x, y};
    open_ = true;
}

// After a rectangle from (2, 3) is closed, line_to(9, 9) thus records a move to (2, 3) before its
// line.
void PathBuilder::start_segment() {
    if (open_) return;
    // start_ is (0, 0) until the first move.
    move_to(start_.x, start_.y);
}

void PathBuilder::line_to(float x, float y) {
    start_segment();
    verbs_.push_back(PathVerb::Line);
    points_.push_back(Point{x, y});
}

void PathBuilder::quad_to(float cx, float cy, float x, float y) {
    start_segment();
    verbs_.push_back(PathVerb::Quad);
    points_.push_back(Point{cx, cy});
    points_.push_back(Point{x, y});
}

void PathBuilder::cubic_to(Point c1, Point c2, Point end) {
    start_segment();
    verbs_.push_back(PathVerb::Cubic);
    points_.push_back(c1);
    points_.push_back(c2);
    points_.push_back(end);
}

void PathBuilder::close() {
    if (!open_) return;
    verbs_.push_back(PathVerb::Close);
    open_ = false;
}

void PathBuilder::push_rect(const Rect& r) {
    // Written as a negation so that a NaN side is turned away too.
    if (!(r.w > 0 && r.h > 0)) return;
    move_to(r.x, r.y);
    line_to(r.x + r.w, r.y);
    line_to(r.x + r.w, r.y + r.h);
    line_to(r.x, r.y + r.h);
    close();
}

void PathBuilder::push_circle(float cx, float cy, float r) {
    if (!(r > 0 && std::isfinite(r))) return;
    // Control points at this fraction of the radius make each quarter a
    // cubic within 0.03 % of the circle.
    const float k = 0.5522847498f * r;
    move_to(cx + r, cy);
    cubic_to({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r});
    cubic_to({cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy});
    cubic_to({cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r});
    cubic_to({cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy});
    close();
}

std::optional<Path> PathBuilder::finish() {
    // Emptying the builder first resets it on the failing returns below as well.
    PathBuilder done = std::move(*this);
    *this = PathBuilder{};
    // A trailing move starts nothing.
    if (!done.verbs_.empty() && done.verbs_.back() == PathVerb::Move) {
        // One pop is enough, since move_to never leaves two moves in a row; a stray point would
        // widen the bounds.
        done.verbs_.pop_back();
        done.points_.pop_back();
    }
    const bool has_segment = std::any_of(done.verbs_.begin(), done.verbs_.end(), [](PathVerb v) {
        return v != PathVerb::Move && v != PathVerb::Close;
    });
    if (!has_segment) return std::nullopt;
    // Finite arguments can still overflow to infinity, as cx + r may in push_circle.
    for (const Point& p : done.points_) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    }
    Path path;
    path.verbs_ = std::move(done.verbs_);
    path.points_ = std::move(done.points_);
    return path;
}

std::optional<Path> PathBuilder::rect(const Rect& r) {
    PathBuilder b;
    b.push_rect(r);
    return b.finish();
}

std::optional<Path> PathBuilder::circle(float cx, float cy, float r) {
    PathBuilder b;
    b.push_circle(cx, cy, r);
    return b.finish();
}

}  // namespace loomwright_core
