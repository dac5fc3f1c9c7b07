#pragma once

// What the map's GPU tests read back: the interface sheet's corner, where the overview picture
// is written, and a pixel compared within a tolerance.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "qm_render/front/front_renderer.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::map_testing {

// The sheet's 96 x 96 texels from (x, y) drawn one to a pixel at the top left of a 1280 x 720
// capture; by default its top-left corner, where the map's picture goes.
inline front::FrontCapture draw_sheet_corner(front::FrontRenderer& renderer, std::uint32_t x = 0, std::uint32_t y = 0) {
    front::VectorInstance window;
    window.rect = {0.0f, 0.0f, 96.0f, 96.0f};
    window.color = {1.0f, 1.0f, 1.0f, 1.0f};
    window.style = {13.0f, 0.0f, 0.0f, 0.0f};
    const float sheet = static_cast<float>(front::kSheetSize);
    const float s = 96.0f / sheet;
    window.uv = {static_cast<float>(x) / sheet, static_cast<float>(y) / sheet, s, s};
    return front::testing::capture_build(renderer, front::testing::instance_build({window}, {1280.0f, 720.0f}));
}

inline bool near(const front::testing::Pixel& p, const std::array<std::uint8_t, 3>& rgb, int tolerance) {
    for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(int{p[c]} - int{rgb[c]}) > tolerance) return false;
    }
    return true;
}

}  // namespace qm::map_testing
