#pragma once

// The round pedestal of the front screens: two short twelve-sided cylinders seen a little from
// above, lit from the front left, with outlined edges.

#include <cstddef>
#include <vector>

#include "qm_render/front/draw.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::front {

// One cylinder whose top ellipse is centred at (cx, top) with half-width r (flattened to
// 0.26 r) and whose side runs h below it; edges in `edge` at width w. Returns the new count.
std::size_t pedestal_tier(std::vector<VectorInstance>& out, float cx, float top, float r, float h,
                          const Colour& edge, float w);

// The whole pedestal in `rect`: shadow, lower and upper tier, and the rim on top.
void push_pedestal(std::vector<VectorInstance>& out, const Rect& rect, bool day);

}  // namespace qm::front
