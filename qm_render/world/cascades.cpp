/*
 * Fits an orthographic light matrix round each depth slice of the view and decides which tiles and
 * characters go into it. The split distances drive both the fit and the character test, so both
 * must use splits from the same preset. Fitting works in doubles relative to the camera, and the
 * absolute eye position enters only when the square is snapped to the texel grid. The resulting
 * matrix then serves as the culling volume for tiles.
 */
#include "qm_render/world/cascades.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::world {
namespace {

DVec3 cross(const DVec3& a, const DVec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const DVec3& a, const DVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector would divide by zero, so callers must pass one with length.
DVec3 unit(const DVec3& v) {
    const double l = std::sqrt(dot(v, v));
    return {v[0] / l, v[1] / l, v[2] / l};
}
Vec3 narrow(const DVec3& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

}  // namespace

// Any cascade count below three gives two slices. A distance of 150 with three cascades splits at
// 21, 60 and 150.
CascadeSplits cascade_splits(const RenderPreset& preset) {
    const double d = preset.shadow_distance;
    CascadeSplits s;
    if (preset.cascade_count >= 3) {
        s.far = {static_cast<float>(0.14 * d), static_cast<float>(0.4 * d), static_cast<float>(d)};
        s.count = 3;
    } else {
        s.far = {static_cast<float>(0.3 * d), static_cast<float>(d), 0.0f};
        s.count = 2;
    }
    return s;
}

std::vector<CascadeFit> fit_cascades(const CameraView& view, float aspect, const Vec3& light,
                                     const RenderPreset& preset) {
    const CascadeSplits splits = cascade_splits(preset);
    const ViewBasis basis = view_basis(view.yaw, view.pitch);
    const double ty = std::tan(double{view.fov_y} / 2.0);
    const double tx = ty * aspect;
    const DVec3 s{light[0], light[1], light[2]};
    const DVec3 back{-s[0], -s[1], -s[2]};
    // A light within about 8 degrees of vertical is almost parallel to the y axis, and their cross
    // product would be too short to give a steady right axis, so the x axis stands in.
    const DVec3 hint = std::abs(s[1]) > 0.99 ? DVec3{1.0, 0.0, 0.0} : DVec3{0.0, 1.0, 0.0};
    const DVec3 right = unit(cross(back, hint));
    // Both inputs are unit length and perpendicular, so the product needs no normalising.
    const DVec3 up = cross(right, back);

    std::vector<CascadeFit> fits;
    for (std::uint64_t c = 0; c < splits.count; ++c) {
        // Slices meet exactly at the splits here; the 4 m overlap exists only in cascade_takes.
        const double near = c == 0 ? double{view.near} : double{splits.far[c - 1]};
        const double far = splits.far[c];
        std::array<DVec3, 8> corners{};
        std::size_t k = 0;
        for (const double d : {near, far}) {
            for (const double sx : {-1.0, 1.0}) {
                for (const double sy : {-1.0, 1.0}) {
                    for (int i = 0; i < 3; ++i) {
                        corners[k][i] = d * basis.forward[i] + sx * d * tx * basis.right[i] +
                                        sy * d * ty * basis.up[i];
                    }
                    ++k;
                }
            }
        }
        DVec3 centre{};
        for (const DVec3& p : corners) {
            for (int i = 0; i < 3; ++i) centre[i] += p[i] / 8.0;
        }
        // Measuring to the furthest corner gives a sphere, whose size does not depend on where the
        // camera or the light points.
        double reach = 0.0;
        for (const DVec3& p : corners) {
            const DVec3 d{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
            reach = std::max(reach, std::sqrt(dot(d, d)));
        }
        // Rounding up to whole metres also hides tiny rounding differences between frames, which
        // would otherwise change the texel size and with it the whole grid.
        const double radius = std::ceil(reach);

        // Snap against the absolute camera position so that the square keeps to a grid of
        // whole shadow texels fixed in the world.
        const double texel = 2.0 * radius / preset.shadow_map_size;
        // This is the centre's world coordinate along the light's right axis. With a texel of 0.1,
        // a coordinate of 12.34 floors to 12.3 and the centre shifts by -0.04.
        const double a = dot(centre, right) + dot(view.eye, right);
        const double shift_a = texel * std::floor(a / texel) - a;
        for (int i = 0; i < 3; ++i) centre[i] += right[i] * shift_a;
        const double b = dot(centre, up) + dot(view.eye, up);
        const double shift_b = texel * std::floor(b / texel) - b;
        for (int i = 0; i < 3; ++i) centre[i] += up[i] * shift_b;

        DVec3 eye{};
        // The eye stands 300 m beyond the sphere on the light's side, so casters outside the slice
        // still fall within the depth range.
        for (int i = 0; i < 3; ++i) eye[i] = centre[i] + s[i] * (radius + 300.0);
        // The same hint must be used as for right and up above, or the matrix would be turned
        // against the axes the centre was snapped along.
        const Mat4 look = mat4::look_basis(narrow(eye), narrow(centre), narrow(hint));
        const auto r = static_cast<float>(radius);
        // Depth is 0 at the eye and 1 at the sphere's far side, 2r + 300 away.
        const Mat4 projection{1.0f / r, 0, 0, 0, 0, 1.0f / r, 0, 0,
                              0,        0, -1.0f / (2.0f * r + 300.0f), 0, 0, 0, 0, 1};
        fits.push_back({mat4::mul(projection, look), centre, radius});
    }
    return fits;
}

std::vector<std::uint32_t> cascade_tiles(const Mat4& light_matrix, std::span<const TileBox> tiles) {
    const Frustum f = Frustum::from_matrix(light_matrix);
    std::vector<std::uint32_t> out;
    const std::size_t n = std::min(tiles.size(), kTileSlots);
    for (std::size_t i = 0; i < n; ++i) {
        const TileBox& t = tiles[i];
        // Lowest and highest are offsets from the origin's height, and a tile covers 512 by 512 on
        // the ground.
        const Vec3 min{t.origin[0], t.origin[1] + t.lowest, t.origin[2]};
        const Vec3 max{t.origin[0] + 512.0f, t.origin[1] + t.highest, t.origin[2] + 512.0f};
        if (f.intersects_box(min, max)) out.push_back(static_cast<std::uint32_t>(i));
    }
    return out;
}

bool cascade_takes(const CascadeSplits& splits, std::uint64_t c, float distance) {
    if (c >= splits.count) return false;
    // The first cascade has no lower bound, and the upper bound is exclusive: with a split at 21
    // it takes distances below 25, while the second starts at 17.
    const float lo = c == 0 ? -std::numeric_limits<float>::max() : splits.far[c - 1] - 4.0f;
    const float hi = splits.far[c] + 4.0f;
    return lo <= distance && distance < hi;
}

}  // namespace qm::world
