#pragma once

// The rounded box every screen's chrome is made of.

#include "qm_render/front/frame.hpp"

namespace qm::front {

inline FrontSurface rounded_surface(const Rect& rect, float radius, const Colour& fill, const Colour& border = {},
                                    float border_width = 0.0f) {
    FrontSurface s;
    s.rect = rect;
    s.radius = radius;
    s.fill = fill;
    s.border = border;
    s.border_width = border_width;
    s.shape = 1;
    return s;
}

}  // namespace qm::front
