#pragma once
// Paths: outlines to fill or stroke (core/canvas.hpp), in the coordinates
// of the transform they are drawn under (logical units for widgets).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/geom.hpp"

namespace loomwright_core {

enum class PathVerb : std::uint8_t {
    Move,   // one point: starts a subpath
    Line,   // one point
    Quad,   // two points: control, end
    Cubic,  // three points: two controls, end (circles are four of them)
    Close,  // no point: a line back to the subpath's start
};

// A finished path: at least one segment, every coordinate finite.
class Path {
public:
    std::span<const PathVerb> verbs() const noexcept { return verbs_; }
    std::span<const Point> points() const noexcept { return points_; }
    // The smallest rectangle holding every point, control points included.
    Rect bounds() const noexcept;

private:
    friend class PathBuilder;
    std::vector<PathVerb> verbs_;
    std::vector<Point> points_;
};

// Builds a path segment by segment. A segment with no subpath open starts one: at
// the closed subpath's first point after close, else at (0, 0).
class PathBuilder {
public:
    void move_to(float x, float y);
    void line_to(float x, float y);
    void quad_to(float cx, float cy, float x, float y);
    void close();
    // A closed rectangle, clockwise from the top-left corner; a rectangle
    // without a positive width and height adds nothing.
    void push_rect(const Rect& rect);
    // A closed circle of four cubic curves; a radius that is not positive
    // and finite adds nothing.
    void push_circle(float cx, float cy, float r);

    // The path; none when nothing but moves was added (a lone point is no
    // shape) or a coordinate is not finite. The builder is left empty.
    std::optional<Path> finish();

    static std::optional<Path> rect(const Rect& rect);
    static std::optional<Path> circle(float cx, float cy, float r);

private:
    void start_segment();
    void cubic_to(Point c1, Point c2, Point end);

    std::vector<PathVerb> verbs_;
    std::vector<Point> points_;
    Point start_{};      // first point of the open or last closed subpath
    bool open_ = false;  // a subpath is open (the last verb is not Close)
};

}  // namespace loomwright_core
