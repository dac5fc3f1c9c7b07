#pragma once

// The pointer regions of a front pass: only an element whose rectangle a drawn control has
// exactly takes the pointer, so the input handling and the cursor read the same regions.

#include <vector>

#include "qm_render/front/frame.hpp"

namespace qm::front::layout {

// The drawn control with exactly this rectangle, if any.
const FrontControl* drawn_control(const FrontFrame& frame, const Rect& rect);

// One region per drawn element, in element order: its rectangle, the kind of its control (3 a
// text field) and the no-press flag when the control is disabled.
std::vector<HitRegion> hit_regions(const FrontFrame& frame, const std::vector<Rect>& rects);

}  // namespace qm::front::layout
