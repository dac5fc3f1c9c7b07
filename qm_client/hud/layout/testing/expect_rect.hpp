#pragma once

// The layout tests' rectangle comparison, each edge to within `tolerance` pixels.

#include <gtest/gtest.h>

#include "qm_client/ui/rect.hpp"

namespace qm::hud_layout::testing {

using ui::Rect;

inline void expect_rect(const Rect& got, const Rect& want, double tolerance = 1e-3) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.width, want.width, tolerance);
    EXPECT_NEAR(got.height, want.height, tolerance);
}

}  // namespace qm::hud_layout::testing
