/*
 * Builds view matrices and tests boxes against them. Yaw and pitch become three unit axes, these
 * become the rows of a rotation, and the projection is multiplied on its left. Frustum planes are
 * then read back out of such a product, so boxes must be given in the space the matrix takes:
 * camera-relative for a view's matrix. The look-at matrix is a separate route that carries its own
 * translation. Directions are worked out in double and narrowed to float when the matrix is
 * filled.
 */
#include "qm_render/camera/projection.hpp"

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

DVec3 cross(const DVec3& a, const DVec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double length(const DVec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

double dot(const DVec3& a, const DVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The unit vector of v, or `fallback` when v has no length.
DVec3 normalised_or(const DVec3& v, const DVec3& fallback) {
    const double l = length(v);
    // Written as a negated test so that a NaN length also takes the fallback.
    if (!(l > 0.0)) return fallback;
    return {v[0] / l, v[1] / l, v[2] / l};
}

Mat4 from_columns(const Vec4& c0, const Vec4& c1, const Vec4& c2, const Vec4& c3) {
    return {c0[0], c0[1], c0[2], c0[3], c1[0], c1[1], c1[2], c1[3],
            c2[0], c2[1], c2[2], c2[3], c3[0], c3[1], c3[2], c3[3]};
}

// Rows r0, r1, r2 and (tx, ty, tz, 1) as the fourth column.
Mat4 from_rows(const DVec3& r0, const DVec3& r1, const DVec3& r2, const DVec3& t) {
    Mat4 m{};
    for (int c = 0; c < 3; ++c) {
        m[c * 4 + 0] = static_cast<float>(r0[c]);
        m[c * 4 + 1] = static_cast<float>(r1[c]);
        m[c * 4 + 2] = static_cast<float>(r2[c]);
    }
    m[12] = static_cast<float>(t[0]);
    m[13] = static_cast<float>(t[1]);
    m[14] = static_cast<float>(t[2]);
    m[15] = 1.0f;
    return m;
}

}  // namespace

ViewBasis view_basis(double yaw, double pitch) {
    const DVec3 raw{std::cos(yaw) * std::cos(pitch), std::sin(pitch),
                    std::sin(yaw) * std::cos(pitch)};
    ViewBasis b;
    b.forward = normalised_or(raw, {0.0, 1.0, 0.0});
    // World up x forward gives the picture's right: at yaw 0 and pitch 0, forward is (1, 0, 0) and
    // right is (0, 0, -1). Its length is |cos(pitch)|.
    const DVec3 side = cross({0.0, 1.0, 0.0}, b.forward);
    // The cosine of a double near pi/2 is about 6e-17 rather than 0, so an exact zero test would
    // miss the vertical case.
    if (length(side) <= 1e-12) {
        b.right = {std::sin(yaw), 0.0, -std::cos(yaw)};
    } else {
        b.right = normalised_or(side, {0.0, 1.0, 0.0});
    }
    b.up = cross(b.forward, b.right);
    return b;
}

// Does not read view.eye; the caller subtracts it from the points beforehand.
Mat4 Projection::matrix(const CameraView& view, float aspect) {
    const ViewBasis b = view_basis(view.yaw, view.pitch);
    // The third row is the backward axis, so a point d ahead has view z = -d.
    const DVec3 back{-b.forward[0], -b.forward[1], -b.forward[2]};
    const Mat4 rotation = from_rows(b.right, b.up, back, {0.0, 0.0, 0.0});

    Mat4 projection;
    if (const auto* ortho = std::get_if<Orthographic>(&view.kind)) {
        // Depth is (far - d) / (far - near), so far and near must differ. With near 5 and far 105,
        // a point 55 ahead gets 50 / 100 = 0.5.
        const float depth = ortho->far - ortho->near;
        projection = from_columns({1.0f / (aspect * ortho->scale), 0, 0, 0},
                                  {0, 1.0f / ortho->scale, 0, 0}, {0, 0, 1.0f / depth, 0},
                                  {0, 0, ortho->far / depth, 1});
    } else {
        const float f = 1.0f / std::tan(view.fov_y / 2.0f);
        // Clip w is the distance d ahead and clip z is the constant near, so depth is near / d and
        // never needs a far distance. The shift is multiplied by d here and divided by it again
        // later, which moves the whole picture by a fixed amount.
        projection = from_columns({f / aspect, 0, 0, 0}, {0, f, 0, 0},
                                  {-view.shift[0], -view.shift[1], 0, -1}, {0, 0, view.near, 0});
    }
    return mat4::mul(projection, rotation);
}

namespace mat4 {

// Column c of the result is a applied to column c of b, so the product applies b first.
Mat4 mul(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    }
    return out;
}

Vec4 transform(const Mat4& m, const Vec4& v) {
    Vec4 out{};
    for (int r = 0; r < 4; ++r) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += m[k * 4 + r] * v[k];
        out[r] = sum;
    }
    return out;
}

Mat4 look_basis(const Vec3& eye, const Vec3& target, const Vec3& up) {
    const DVec3 e{eye[0], eye[1], eye[2]};
    const DVec3 f =
        normalised_or({double{target[0]} - e[0], double{target[1]} - e[1], double{target[2]} - e[2]},
                      {0.0, 1.0, 0.0});
    const DVec3 s = normalised_or(cross(f, {up[0], up[1], up[2]}), {0.0, 1.0, 0.0});
    const DVec3 u = cross(s, f);
    // The translation is the eye's negated coordinate on each row's axis, which sends the eye to
    // the origin and the target to z = -distance.
    return from_rows(s, u, {-f[0], -f[1], -f[2]}, {-dot(s, e), -dot(u, e), dot(f, e)});
}

}  // namespace mat4

Frustum Frustum::from_matrix(const Mat4& m) {
    // Storage is by column, so a row's elements lie four apart.
    const auto row = [&](int r) { return Vec4{m[r], m[4 + r], m[8 + r], m[12 + r]}; };
    const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const auto plane = [](const Vec4& a, const Vec4& b, float sign) {
        Vec4 p{a[0] + sign * b[0], a[1] + sign * b[1], a[2] + sign * b[2], a[3] + sign * b[3]};
        const float l = std::max(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1e-12f);
        for (float& v : p) v /= l;
        return p;
    };
    Frustum f;
    // Each plane is a clip inequality: -w <= x becomes row 3 + row 0, and z <= w, the near limit
    // under reversed depth, becomes row 3 - row 2. There is no plane for z >= 0, so distance never
    // rejects a box, even for an orthographic view.
    f.planes = {plane(r3, r0, 1.0f), plane(r3, r0, -1.0f), plane(r3, r1, 1.0f),
                plane(r3, r1, -1.0f), plane(r3, r2, -1.0f)};
    return f;
}

bool Frustum::intersects_box(const Vec3& min, const Vec3& max) const {
    for (const Vec4& p : planes) {
        // Picks the box corner farthest along the plane's inward normal; if even that one is
        // outside, the whole box is. A box outside near a frustum corner can still pass, so true
        // means "may be visible".
        const float x = p[0] >= 0.0f ? max[0] : min[0];
        const float y = p[1] >= 0.0f ? max[1] : min[1];
        const float z = p[2] >= 0.0f ? max[2] : min[2];
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0.0f) return false;
    }
    return true;
}

}  // namespace qm
