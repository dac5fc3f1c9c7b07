/*
 * Turns the marks of a frame into vector instances appended to the caller's list. push_marks walks
 * the list and push_mark does the work: it looks up the figure, then appends either one filled
 * triangle or a stroke per segment. Nothing is kept between calls, and what the list already holds
 * is left alone.
 */
#include "qm_render/front/marks.hpp"

#include <cmath>

#include "qm_render/front/icons.hpp"

namespace qm::front {

namespace {

// Where the tip of each filled triangle points.
Point tip_direction(icons::FigureKind kind) {
    switch (kind) {
        case icons::FigureKind::triangle_up:
            return {0.0f, -1.0f};
        case icons::FigureKind::triangle_right:
            return {1.0f, 0.0f};
        case icons::FigureKind::triangle_down:
            return {0.0f, 1.0f};
        // Reached for the left triangle, since push_mark asks is_filled_triangle first.
        default:
            return {-1.0f, 0.0f};
    }
}

}  // namespace

void push_mark(std::vector<VectorInstance>& out, const FrontMark& mark) {
    const std::optional<icons::FigureKind> kind = icons::figure_kind(mark.kind);
    if (!kind) return;
    const auto [x, y] = mark.position;
    const float size = mark.size;
    if (icons::is_filled_triangle(*kind)) {
        const Point axis = tip_direction(*kind);
        VectorInstance triangle;
        triangle.rect = {x, y, size, size};
        triangle.color = mark.colour;
        triangle.secondary = mark.colour;
        triangle.style = {12.0f, axis[0], axis[1], 0.0f};
        out.push_back(triangle);
        return;
    }
    const float k = size / 24.0f;
    const float c = std::cos(mark.angle);
    const float s = std::sin(mark.angle);
    // Turns a point about (12, 12), then scales and moves it. With a quarter turn (5, 12) becomes
    // (12, 5), as y runs down.
    const auto place = [&](float px, float py) -> Point {
        const float dx = px - 12.0f, dy = py - 12.0f;
        return {x + k * (12.0f + c * dx - s * dy), y + k * (12.0f + s * dx + c * dy)};
    };
    for (const PathSegment& segment : icons::figure_segments(*kind))
        out.push_back(line_instance({mark.colour, place(segment.x0, segment.y0), place(segment.x1, segment.y1), 1.7f * k}));
}

void push_marks(std::vector<VectorInstance>& out, const FrontFrame& frame) {
    for (const FrontMark& mark : frame.marks) push_mark(out, mark);
}

}  // namespace qm::front
