/*
 * Picks a glance design from the screen's shape and cutout and works out the scale and origin that
 * put it on the screen. glance_template chooses one of the constant designs, from_design copies it
 * into a GlanceTemplate with the anchor already mirrored, and the scale and origin follow: from
 * the content area for the plain design, from the cutout for the others. map_design_rect then
 * turns design rectangles into screen ones, so it needs a template that glance_template has
 * finished.
 */
#include "qm_client/hud/layout/glance.hpp"

#include <algorithm>
#include <cmath>

namespace qm::hud_layout {

namespace {

// The tables below fill these fields by position, and several neighbours share a type, so a
// swapped pair would still compile. The numbers describe the unmirrored layout.
struct Design {
    std::array<float, 2> canvas;
    Rect first;
    Rect second;
    std::array<float, 2> hole;
    // Must lie strictly inside the canvas along its longer axis when the design goes around a
    // cutout: the fit divides by the distances from the anchor to both ends.
    std::array<float, 2> anchor;
    std::array<float, 22> inner_a;
    std::array<float, 2> inner_b;
    std::array<float, 22> inner_c;
};

constexpr Design kPlain{
    {330, 66}, {2, 2, 290, 49}, {238, 2, 90, 62}, {218, 36}, {117, 26.5f},
    {1, 114, 45.5f, 117.2f, 50.5f, 110.8f, 50.5f, 1, 3, 1, 1, 50, -1, 114, 1.45f, 60, 1, 114, 48.2f, 1.45f, 55, 1},
    {8, 8.5f},
    {34, 18.5f, 8.5f, 34, 32, 13.5f, 173, 26.5f, 197, 19.5f, 12, 197, 33.5f, 11, 240, 11, 80, 32, 13.5f, 280, 51,
     9.5f}};

constexpr Design kCentredPortrait{
    {330, 84}, {2, 2, 326, 49}, {198, 2, 130, 80}, {314, 36}, {165, 26.5f},
    {1, 165, 45.5f, 168.2f, 50.5f, 161.8f, 50.5f, 1, 3, 1, 1, 50, -1, 165, 1.45f, 60, 1, 165, 48.2f, 1.45f, 55, 1},
    {8, 8.5f},
    {36, 18.5f, 8.5f, 36, 32, 13.5f, 262, 26.5f, 290, 19.5f, 12, 290, 33.5f, 11, 202, 54, 122, 15, 13, 263, 74,
     9.5f}};

constexpr Design kCentredLandscape{
    {90, 294}, {2, 2, 50, 268}, {2, 236, 86, 56}, {37, 222}, {27, 120},
    {1, 46, 122, 51, 119, 51, 125, 1, 46, 1, 0, 0, 0, 122, 1.15f, 60, 0, 48.5f, 122, 1.05f, 54, 0},
    {8.5f, 8.5f},
    {27, 24, 8, 27, 36.5f, 13, 27, 186, 27, 201, 11.5f, 27, 215.5f, 10.5f, 14, 240, 62, 30, 12.5f, 45, 278, 9}};

constexpr Design kCornerPortrait{
    {246, 66}, {40, 2, 202.5f, 49}, {2, 2, 88, 62}, {146, 36}, {220, 26.5f},
    {1, 148, 45.5f, 151.2f, 50.5f, 144.8f, 50.5f, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 148, 48.2f, 1, 32, 1},
    {92, 8.5f},
    {180, 18.5f, 8, 180, 31.5f, 12.5f, 108, 26.5f, 132, 19.5f, 11.5f, 132, 33, 10.5f, 6, 12, 80, 30, 12.5f, 46, 50,
     9}};

constexpr Design kCornerLandscape{
    {124, 196}, {2, 2, 50, 190}, {2, 2, 120, 54}, {37, 176}, {27, 27},
    {0, 0, 0, 0, 0, 0, 0, 1, 46, 1, 0, 0, 0, 104, 1.333333f, 15, 0, 49.4f, 104, 1.1f, 36, 0},
    {8.5f, 8.5f},
    {27, 66, 8, 27, 78.5f, 12.5f, 27, 125, 27, 143, 11.5f, 27, 157.5f, 10.5f, 54, 8, 64, 28, 12, 86, 44, 8.8f}};

// Leaves scale and origin at zero for glance_template to fill in. The rectangles are copied
// unmirrored because map_design_rect flips them.
GlanceTemplate from_design(const Design& d, HudPose pose, bool mirror_x, bool mirror_y) {
    GlanceTemplate g;
    g.inner_a = d.inner_a;
    g.canvas = d.canvas;
    g.main_rects = {d.first, d.second};
    g.inner_b = d.inner_b;
    g.hole = d.hole;
    // Mirrored here because the origin is computed straight from it: (27, 27) in the 124 by 196
    // canvas becomes (97, 169).
    g.anchor = {mirror_x ? d.canvas[0] - d.anchor[0] : d.anchor[0], mirror_y ? d.canvas[1] - d.anchor[1] : d.anchor[1]};
    g.inner_c = d.inner_c;
    g.mirror_x = mirror_x ? 1 : 0;
    g.mirror_y = mirror_y ? 1 : 0;
    g.pose = pose;
    return g;
}

}  // namespace

std::string pose_name(const HudPose& pose) {
    // There is one overload for each alternative and no catch-all, so a pose added to HudPose does
    // not compile until it has a name here.
    struct Name {
        std::string operator()(const pose::HorizontalCentre&) const { return "HorizontalCentre"; }
        std::string operator()(const pose::VerticalCentre& p) const {
            return std::string("VerticalCentre { right: ") + (p.right ? "true" : "false") + " }";
        }
        std::string operator()(const pose::HorizontalCorner&) const { return "HorizontalCorner"; }
        std::string operator()(const pose::VerticalCorner& p) const {
            return std::string("VerticalCorner { lower: ") + (p.lower ? "true" : "false") + " }";
        }
    };
    return std::visit(Name{}, pose);
}

bool is_vertical(const HudPose& pose) {
    return std::holds_alternative<pose::VerticalCentre>(pose) || std::holds_alternative<pose::VerticalCorner>(pose);
}

GlanceTemplate glance_template(const HudMetrics& m, float unit, const Rect& content) {
    const float width = m.size[0];
    const float height = m.size[1];
    const bool portrait = height >= width;
    const float cx = m.cutout[0] + m.cutout[2] / 2;
    const float cy = m.cutout[1] + m.cutout[3] / 2;

    GlanceTemplate g;
    if (m.device_class == kSystemSafeArea && m.cutout_kind == kCornerCutout) {
        if (portrait) {
            g = from_design(kCornerPortrait, pose::HorizontalCorner{}, false, false);
        } else {
            const bool lower = cy > height / 2;
            g = from_design(kCornerLandscape, pose::VerticalCorner{lower}, lower, lower);
        }
    } else if (m.device_class == kSystemSafeArea && m.cutout_kind == kCentredCutout) {
        if (portrait) {
            g = from_design(kCentredPortrait, pose::HorizontalCentre{}, false, false);
        } else {
            // Only x is flipped for this design, which moves the anchor from 27 to 63 in the
            // 90-wide canvas; the corner design flips both axes, a half turn.
            const bool right = cx > width / 2;
            g = from_design(kCentredLandscape, pose::VerticalCentre{right}, right, false);
        }
    } else if (m.device_class == kSystemSafeArea || m.cutout_kind == kNoCutout) {
        g = from_design(kPlain, pose::HorizontalCentre{}, false, false);
        // The unit is a cap here: a content width of 165 with a unit of 1 gives 0.5, and a
        // negative width gives 0. The 330 repeats kPlain's canvas width, so the two must change
        // together.
        g.scale = std::fmin(std::fmax(content.width / 330.0f, 0.0f), unit);
        g.origin = {content.x + (content.width - 330.0f * g.scale) / 2, content.y};
        return g;
    } else {
        // A cutout on another device class gets this design whatever its kind and the screen's
        // orientation.
        g = from_design(kCentredPortrait, pose::HorizontalCentre{}, false, false);
    }

    // Around a cutout: fit the anchor between the cutout's centre and the far edge along the
    // long axis of the canvas, and let the tape box hug the cutout.
    const bool horizontal = g.canvas[0] > g.canvas[1];
    const int axis = horizontal ? 0 : 1;
    const float c = horizontal ? cx : cy;
    const float a = g.anchor[axis];
    const float extent = m.size[axis];
    const float canvas = g.canvas[axis];
    // fmin and fmax pass over a term that is not a number.
    const float fit = std::fmax(std::fmin(c / a, (extent - c) / (canvas - a)), 0.0f);
    // The scale at which the tape box's shorter side equals the cutout's shorter side plus
    // ui_scale on both sides.
    const float hole =
        (2 * m.ui_scale + std::min(m.cutout[2], m.cutout[3])) / std::min(g.hole[0], g.hole[1]);
    // Here the unit is a floor, but the fit still wins over it. With ui_scale 1, a 98 by 100
    // cutout centred at y 200 on a screen 400 high asks for 100 / 37, about 2.7, in the centred
    // landscape design; the room below allows only 200 / 174, about 1.15.
    g.scale = std::fmin(fit, std::fmax(hole, unit));
    g.origin = {cx - g.anchor[0] * g.scale, cy - g.anchor[1] * g.scale};
    return g;
}

Rect map_design_rect(const GlanceTemplate& g, const Rect& d) {
    std::array<float, 2> a{d.x, d.y};
    std::array<float, 2> b{d.x + d.width, d.y + d.height};
    for (auto* p : {&a, &b}) {
        // The flip uses the canvas size in design units, so it has to come before the scaling and
        // the move.
        if (g.mirror_x) (*p)[0] = g.canvas[0] - (*p)[0];
        if (g.mirror_y) (*p)[1] = g.canvas[1] - (*p)[1];
        (*p)[0] = (*p)[0] * g.scale + g.origin[0];
        (*p)[1] = (*p)[1] * g.scale + g.origin[1];
    }
    // Mirroring swaps which corner is the smaller one. In a 124-wide canvas at scale 1 and origin
    // 0, x 2 with width 50 gives corners 122 and 72, hence x 72 and width 50 again.
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::abs(a[0] - b[0]), std::abs(a[1] - b[1])};
}

}  // namespace qm::hud_layout
