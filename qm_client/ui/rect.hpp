#pragma once

// qm_client/ui holds shared interface helpers: rectangles, metrics, notice cards, text blocks and
// widget hits.
//
// Rectangles and points of the interface, in f32 pixels. Rectangles are half-open: the left
// and top edges are inside, the right and bottom edges are not.

namespace qm::ui {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

inline bool contains(const Rect& r, Point p) {
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

}  // namespace qm::ui
