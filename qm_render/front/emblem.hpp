#pragma once

// The emblems of the front screens: the dot spiral (also a progress indicator) and the title
// wordmark, with the ink each takes from the ground it lies on.

#include <vector>

#include "qm_render/front/draw.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::front {

namespace emblem {

// Thirty dots along a spiral, turned by `angle` (clockwise on screen) about its pivot, which
// sits at the centre of `rect`. With progress shown, the dots light one after the other.
void dot_spiral(std::vector<VectorInstance>& out, const Rect& rect, bool show_progress, float progress, float angle,
                bool day);

// The game's title drawn in strokes, scaled into `rect` by its 300 x 57 design box and centred.
void wordmark(std::vector<VectorInstance>& out, const Rect& rect, bool dark_ink);

// Dark ink on the topmost opaque surface that holds `rect` when it is light; without one, dark
// by day and light at night.
bool dark_ink(const FrontFrame& frame, const Rect& rect);

}  // namespace emblem

// The frame's emblems, in list order.
void push_emblems(std::vector<VectorInstance>& out, const FrontFrame& frame);

}  // namespace qm::front
