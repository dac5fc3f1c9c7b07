#pragma once

// The vector-path values shared by the interface's drawings, the reader of path text that
// cursors and badges are written in, and the flattening of figure primitives into straight
// segments. Subdivision counts are fixed, so output sizes are known in advance; all
// arithmetic is f32, x to the right and y down.

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::front {

struct PathPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

// An ordered list of points; its edges join consecutive points. One point is a dot; a
// closed contour repeats its first point at the end.
using Contour = std::vector<PathPoint>;

// A straight piece from (x0, y0) to (x1, y1); consumers treat each one alone (no joins).
struct PathSegment {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

using SegmentList = std::vector<PathSegment>;

// The figure primitives.
namespace element {
struct Line {
    PathPoint start;
    PathPoint end;
};
struct Arc {
    std::uint8_t large = 0;  // non-zero: set
    std::uint8_t sweep = 0;
    PathPoint start;
    PathPoint end;
    float radius = 0.0f;
};
struct Cubic {
    PathPoint start;
    PathPoint control1;
    PathPoint control2;
    PathPoint end;
};
struct Circle {
    float radius = 0.0f;
    PathPoint centre;
};
}  // namespace element

using PathElement = std::variant<element::Line, element::Arc, element::Cubic, element::Circle>;

// The cubic Bezier of the four points at t, in its Bernstein form.
PathPoint cubic_point(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, float t);

}  // namespace qm::front

namespace qm::cursor {

// Reads a whole path string (move, line, horizontal, vertical, cubic, arc and close, each
// absolute or relative) into contours, in the order the text starts them. Never fails: what
// it cannot read it skips. Exponents are not numbers here ("1e5" is 1, then a command e).
std::vector<front::Contour> parse_path(std::string_view text);

}  // namespace qm::cursor

namespace qm::icons {

// Appends the segments of one primitive: a line as it is, an arc through push_arc, a cubic
// as 8 segments, a circle as two half circles (24 segments).
void push_element(front::SegmentList& out, const front::PathElement& element);

// Appends a circular arc from `start` to `end` in 15-degree steps; the chain ends exactly on
// `end`. A radius too small for the chord gives the half circle on it.
void push_arc(front::SegmentList& out, front::PathPoint start, front::PathPoint end, float radius, bool large,
              bool sweep);

}  // namespace qm::icons
