#pragma once

// Panels, cards, paper sheets, picture frames and dividers: each surface of a frame becomes
// one to seven vector instances. Paper sheets also quiet the star chart around them.

#include <vector>

#include "qm_render/front/draw.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::front {

// A segment of `width` in `colour` (as colour and secondary), butt or round capped.
VectorInstance segment_instance(Point from, Point to, float width, const Colour& colour, bool butt);

// A diamond of four round-capped segments around (cx, cy), half diagonal `half`.
void push_diamond(std::vector<VectorInstance>& out, float cx, float cy, float half, float width,
                  const Colour& colour);

// One surface's instances; a paper sheet adds its rectangle to `quiet`.
void push_surface(std::vector<VectorInstance>& out, std::vector<Rect>& quiet, const FrontSurface& surface,
                  bool day);

}  // namespace qm::front
