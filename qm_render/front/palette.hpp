#pragma once

// Colours written as the interface's designers give them: sRGB bytes and an alpha.

#include "qm_render/front/frame.hpp"

namespace qm::front {

constexpr Colour rgb255(float r, float g, float b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

constexpr Colour with_alpha(Colour colour, float alpha) { return {colour[0], colour[1], colour[2], alpha}; }

// Whether the red, green and blue parts are exactly these.
constexpr bool same_rgb(const Colour& a, const Colour& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

}  // namespace qm::front
