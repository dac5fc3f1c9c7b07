/*
 * Turns one surface into vector instances appended to the caller's list. push_surface picks one of
 * four builders, for sheets, dividers, joined outlines and plain boxes, and a sheet also records
 * its rectangle as quiet. A builder with a shade or shadows pushes them ahead of the body, and
 * ornaments or a picture after it, so the order of the pushes is part of the result. Each instance
 * carries its kind in style[0], and the other slots are filled to suit that kind.
 */
#include "qm_render/front/surfaces.hpp"

#include <algorithm>

#include "qm_render/front/palette.hpp"

namespace qm::front {

namespace {

constexpr Colour kIronGall = rgb255(10, 26, 42);
constexpr Colour kTeal = rgb255(0, 123, 167);
constexpr Colour kGold = rgb255(184, 131, 47);
constexpr Colour kPaleGold = rgb255(223, 180, 104);
constexpr Colour kGoldHairline = rgb255(184, 131, 47, 0.38f);
constexpr Colour kSheetShade = rgb255(5, 8, 16, 0.58f);
constexpr Colour kTabInk = rgb255(17, 23, 38);
constexpr float kPictureSheetSide = 2048.0f;  // texels

// The slots change meaning with the kind: y and z are radius and border width for kinds 1, 10 and
// 15, radius and blur for 11, radius and turn for 13. uv likewise holds paper settings, dash
// lengths, a second box or a picture window.
VectorInstance box(float kind, const Rect& rect, const Colour& colour, const Colour& secondary, float y, float z,
                   std::array<float, 4> uv = {}) {
    VectorInstance instance;
    instance.rect = rect;
    instance.color = colour;
    instance.secondary = secondary;
    instance.style = {kind, y, z, 0.0f};
    instance.uv = uv;
    return instance;
}

Colour opaque(Colour colour) { return with_alpha(colour, 1.0f); }

void push_sheet(std::vector<VectorInstance>& out, const FrontSurface& s, bool day) {
    const auto [x, y, w, h] = s.rect;
    const float cx = x + w / 2.0f;
    if (!s.ornate) {
        out.push_back(box(1, s.rect, opaque(s.fill), s.border, s.radius, s.border_width, {day ? 0.0f : 1.0f, 1, 0, 0}));
        return;
    }
    if (day) {
        out.push_back(box(1, s.rect, opaque(s.fill), s.border, s.radius, 0.0f, {0, 1, 0, 0}));
        // Centred 1 inside the edge and 2 wide, each rule lies flush with the sheet's top or
        // bottom. Butt caps keep it from running past the sides.
        out.push_back(segment_instance({x, y + 1}, {x + w, y + 1}, 2.0f, kIronGall, true));
        out.push_back(segment_instance({x, y + h - 1}, {x + w, y + h - 1}, 2.0f, kIronGall, true));
        push_diamond(out, x + w - 22, y - 6, 3.2f, 1.1f, kTeal);
        for (const float tick : {x + w - 12, x + w - 7.5f, x + w - 3})
            out.push_back(segment_instance({tick, y - 8}, {tick, y - 3}, 1.0f, kTeal, true));
        return;
    }
    out.push_back(box(1, {x + 2, y + 5, w, h}, kSheetShade, {}, 0.0f, 0.0f));
    // The ornate night sheet keeps light paper (uv x 0), unlike the plain one.
    out.push_back(box(1, s.rect, opaque(s.fill), kGold, s.radius, 1.5f, {0, 1, 0, 0}));
    const Point corners[] = {{x + 6, y + 6}, {x + w - 6, y + 6}, {x + w - 6, y + h - 6}, {x + 6, y + h - 6}};
    for (int i = 0; i < 4; ++i) out.push_back(segment_instance(corners[i], corners[(i + 1) % 4], 0.85f, kGoldHairline, false));
    // The tab takes 0.3 of the width but stops at 52: a sheet 100 wide gets 30, one 200 wide gets
    // 52.
    const float t = std::min(0.3f * w, 52.0f);
    out.push_back(box(1, {cx - t / 2, y - 6, t, 12}, kTabInk, kGold, 0.0f, 1.1f));
    push_diamond(out, cx, y, 3.0f, 1.0f, kPaleGold);
    push_diamond(out, cx - 14, y, 1.8f, 0.9f, kPaleGold);
    push_diamond(out, cx + 14, y, 1.8f, 0.9f, kPaleGold);
}

void push_divider(std::vector<VectorInstance>& out, const FrontSurface& s, bool day) {
    const auto [x, y, w, h] = s.rect;
    const float cx = x + w / 2.0f;
    const float cy = y + h / 2.0f;
    const Colour ink = day ? kGold : kPaleGold;
    const float width = std::max(h, 1.0f);
    // Each line stops 9 short of the centre to leave room for the diamond. On a divider less than
    // 18 wide that point would lie beyond the outer end, so it is clamped there and the line
    // becomes a dot.
    out.push_back(segment_instance({x, cy}, {std::max(cx - 9, x), cy}, width, ink, false));
    out.push_back(segment_instance({std::min(cx + 9, x + w), cy}, {x + w, cy}, width, ink, false));
    push_diamond(out, cx, cy, 3.8f, 1.1f, ink);
}

// Needs joined_box to be set, which push_surface checks before it calls. The dash and the picture
// are not read here.
void push_joined(std::vector<VectorInstance>& out, const FrontSurface& s) {
    const Rect& joined = *s.joined_box;
    if (s.shadow) {
        const SurfaceShadow& shadow = *s.shadow;
        const float blur = std::max(shadow.blur, 0.0f);
        const auto moved = [&](const Rect& r) {
            return Rect{r[0] + shadow.offset[0], r[1] + shadow.offset[1], r[2], r[3]};
        };
        // Half the shorter side rounds this shadow into a capsule; the joined box's shadow takes
        // the surface's own radius.
        out.push_back(box(11, moved(s.rect), shadow.colour, shadow.colour, std::min(s.rect[2], s.rect[3]) / 2, blur));
        out.push_back(box(11, moved(joined), shadow.colour, shadow.colour, s.radius, blur));
    }
    out.push_back(box(15, s.rect, s.fill, s.border, s.radius, s.border_width, joined));
}

void push_plain(std::vector<VectorInstance>& out, const FrontSurface& s) {
    const auto [x, y, w, h] = s.rect;
    if (s.shadow) {
        const SurfaceShadow& shadow = *s.shadow;
        out.push_back(box(11, {x + shadow.offset[0], y + shadow.offset[1], w, h}, shadow.colour, shadow.colour, s.radius,
                          std::max(shadow.blur, 0.0f)));
    }
    // Shape 1 takes kind 10 with or without a shadow. Other shapes take it only without one; under
    // a shadow they become kind 1 with uv left at zero, so their dash is dropped.
    if (!s.shadow || s.shape == 1) {
        std::array<float, 4> dash{};
        if (s.dash) dash = {std::max((*s.dash)[0], 0.0f), std::max((*s.dash)[1], 0.0f), 0, 0};
        out.push_back(box(10, s.rect, s.fill, s.border, s.radius, s.border_width, dash));
    } else {
        out.push_back(box(1, s.rect, s.fill, s.border, s.radius, s.border_width));
    }
    if (s.picture) {
        const SurfacePicture& picture = *s.picture;
        const float b = std::max(s.border_width, 0.0f);
        // The picture fills what the border leaves, and its corner radius shrinks by the same
        // amount, so its corners follow the inside of the border.
        const Rect inner{x + b, y + b, std::max(w - 2 * b, 0.0f), std::max(h - 2 * b, 0.0f)};
        // A window of no size would still leave the antialiasing fringe of a dot.
        if (inner[2] <= 0.0f || inner[3] <= 0.0f) return;
        const Colour tint{1, 1, 1, picture.alpha};
        const float side = kPictureSheetSide;
        out.push_back(box(13, inner, tint, tint, std::max(s.radius - b, 0.0f), picture.turn,
                          {picture.sheet[0] / side, picture.sheet[1] / side, picture.sheet[2] / side,
                           picture.sheet[3] / side}));
    }
}

}  // namespace

// Here rect holds the two end points, not a corner and a size as in box. The width goes to
// style[2], and uv[0] tells butt caps (1) from round ones (0).
VectorInstance segment_instance(Point from, Point to, float width, const Colour& colour, bool butt) {
    VectorInstance instance;
    instance.rect = {from[0], from[1], to[0], to[1]};
    instance.color = colour;
    instance.secondary = colour;
    instance.style = {4.0f, 0.0f, width, 0.0f};
    instance.uv = {butt ? 1.0f : 0.0f, 0, 0, 0};
    return instance;
}

// Each side starts where the last one ended, so the round caps overlap and close the corners.
void push_diamond(std::vector<VectorInstance>& out, float cx, float cy, float half, float width,
                  const Colour& colour) {
    const Point top{cx, cy - half}, right{cx + half, cy}, bottom{cx, cy + half}, left{cx - half, cy};
    out.push_back(segment_instance(top, right, width, colour, false));
    out.push_back(segment_instance(right, bottom, width, colour, false));
    out.push_back(segment_instance(bottom, left, width, colour, false));
    out.push_back(segment_instance(left, top, width, colour, false));
}

// Shape 0 is tested first, so a joined_box on a sheet or divider has no effect. The divider flag
// in turn counts only with shape 0; on other shapes it is ignored.
void push_surface(std::vector<VectorInstance>& out, std::vector<Rect>& quiet, const FrontSurface& surface, bool day) {
    if (surface.shape == 0 && !surface.divider) {
        add_quiet_rect(quiet, surface.rect);
        push_sheet(out, surface, day);
    } else if (surface.shape == 0) {
        push_divider(out, surface, day);
    } else if (surface.joined_box) {
        push_joined(out, surface);
    } else {
        push_plain(out, surface);
    }
}

}  // namespace qm::front
