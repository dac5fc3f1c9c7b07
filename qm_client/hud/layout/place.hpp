#pragma once

// Rectangle helpers of the HUD layout: overlap, and the search for a free place for a box.

#include <span>

#include "qm_client/ui/rect.hpp"

namespace qm::hud_layout {

using ui::Rect;

// Strict overlap on both axes: touching edges do not overlap.
bool overlaps(const Rect& a, const Rect& b);

Rect grown(const Rect& r, float by);

// A box of the wished size (width and height at least 0) nearest the wish by squared distance
// of the top-left corners, inside `bounds` and overlapping no obstacle. The candidates are the
// wished x, the bounds' left, the bounds' right less the width and, for each obstacle, its right
// plus `gap` and its left less `gap` and the width; y likewise; x outer, y inner, and a later
// candidate wins only when strictly nearer. With no free candidate the wish comes back as it is.
Rect place_clear(const Rect& wish, const Rect& bounds, std::span<const Rect> obstacles, float gap);

}  // namespace qm::hud_layout
