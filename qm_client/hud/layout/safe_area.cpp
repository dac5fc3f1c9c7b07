#include "qm_client/hud/layout/safe_area.hpp"

#include <algorithm>
#include <cmath>

namespace qm::hud_layout {

namespace {

// How far from the edge content that stands `d` off the neighbouring side must keep to stay
// `g` clear of a corner's arc of radius `r`, in whole steps of `s`; NaN when it cannot be told.
float corner_clearance(float r, float d, float g, float s) {
    float c = 0;
    if (d >= r) {
        c = 0;
    } else if (g > d) {
        c = r;
    } else {
        c = r - std::sqrt((r - g) * (r - g) - (r - d) * (r - d));
    }
    return std::ceil(c / s) * s;
}

// The largest of the values, passing over NaN clearances.
float largest(float base, float a, float b) {
    float out = base;
    if (!std::isnan(a)) out = std::max(out, a);
    if (!std::isnan(b)) out = std::max(out, b);
    return out;
}

}  // namespace

SafeArea safe_area(const HudMetrics& m) {
    const float s = std::isnan(m.ui_scale) ? 0.01f : std::max(m.ui_scale, 0.01f);
    SafeArea out;
    out.gap = 8.0f * s;
    out.size = m.size;
    const float g = out.gap;
    if (m.device_class == kTv) {
        out.top = out.bottom = 60.0f * s;
        out.left = out.right = 80.0f * s;
    } else if (m.device_class == kSystemSafeArea) {
        out.corner_radii = m.corner_radii;
        const auto [tl, tr, br, bl] = m.corner_radii;
        const auto [top, right, bottom, left] = m.insets;
        if (m.size[1] > m.size[0]) {
            out.left = std::max(left, 22.0f * s);
            out.right = std::max(right, 22.0f * s);
            out.top = largest(top + g, corner_clearance(tl, out.left, g, s), corner_clearance(tr, out.right, g, s));
            out.bottom =
                largest(bottom + g, corner_clearance(bl, out.left, g, s), corner_clearance(br, out.right, g, s));
        } else {
            out.top = std::max(top, 12.0f * s);
            out.bottom = bottom;
            out.left = largest(left, corner_clearance(tl, out.top, g, s), corner_clearance(bl, out.bottom, g, s));
            out.right = largest(right, corner_clearance(tr, out.top, g, s), corner_clearance(br, out.bottom, g, s));
        }
    } else {
        out.top = out.right = out.bottom = out.left = 28.0f * s;
    }
    return out;
}

}  // namespace qm::hud_layout
