#pragma once

// The frame's figure marks: each figure kind's segments turned about the box centre, scaled
// to the mark's box and drawn as round-capped strokes; kinds 97..100 as filled triangles.

#include <vector>

#include "qm_render/front/draw.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::front {

// The instances of one mark; a kind above 100 draws nothing.
void push_mark(std::vector<VectorInstance>& out, const FrontMark& mark);

// The marks layer, in list order.
void push_marks(std::vector<VectorInstance>& out, const FrontFrame& frame);

}  // namespace qm::front
