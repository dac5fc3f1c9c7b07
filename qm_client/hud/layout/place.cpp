/*
 * Finds a free spot for a box by trying a finite grid of positions built from the wish, the bounds
 * and the obstacles' edges. place_clear filters the grid with overlaps and keeps the nearest
 * survivor.
 */
#include "qm_client/hud/layout/place.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace qm::hud_layout {

// A box of zero size strictly inside another still counts as overlapping.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

Rect grown(const Rect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

Rect place_clear(const Rect& wish, const Rect& bounds, std::span<const Rect> obstacles, float gap) {
    const float w = std::max(wish.width, 0.0f);
    const float h = std::max(wish.height, 0.0f);
    std::vector<float> xs{wish.x, bounds.x, bounds.x + bounds.width - w};
    std::vector<float> ys{wish.y, bounds.y, bounds.y + bounds.height - h};
    for (const Rect& o : obstacles) {
        // The gap only shapes these candidates. The overlap test ignores it, so a free wish closer
        // to an obstacle than the gap stays put.
        xs.push_back(o.x + o.width + gap);
        xs.push_back(o.x - gap - w);
        ys.push_back(o.y + o.height + gap);
        ys.push_back(o.y - gap - h);
    }
    std::optional<Rect> best;
    double best_distance = 0;
    for (float x : xs) {
        // Written as a negated test so that a NaN coordinate is skipped too.
        if (!(bounds.x <= x && x + w <= bounds.x + bounds.width)) continue;
        for (float y : ys) {
            if (!(bounds.y <= y && y + h <= bounds.y + bounds.height)) continue;
            const Rect at{x, y, w, h};
            if (std::any_of(obstacles.begin(), obstacles.end(), [&](const Rect& o) { return overlaps(at, o); }))
                continue;
            const double dx = double(x) - wish.x;
            const double dy = double(y) - wish.y;
            const double distance = dx * dx + dy * dy;
            if (!best || distance < best_distance) {
                best = at;
                best_distance = distance;
            }
        }
    }
    return best ? *best : wish;
}

}  // namespace qm::hud_layout
