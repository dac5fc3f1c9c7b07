// test-labels: view_maths render globe
#include "qm_render/camera/projection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qm {
namespace {

constexpr double kPi = std::numbers::pi;

// Returns clip coordinates before the divide by w, so tests can check the sign of w themselves.
Vec4 clip_of(const CameraView& view, float aspect, const Vec3& p) {
    return mat4::transform(Projection::matrix(view, aspect), {p[0], p[1], p[2], 1.0f});
}

// The determinant of the rows and columns not in `skip_rows` / `skip_columns` (bit masks).
double minor(const Mat4& m, int size, unsigned skip_rows, unsigned skip_columns) {
    if (size == 1) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                if (!(skip_rows >> r & 1) && !(skip_columns >> c & 1)) return mat4::at(m, r, c);
            }
        }
    }
    // Laplace expansion along the first row still present. `size` must equal the number of rows,
    // and of columns, whose mask bits are clear.
    int row = 0;
    while (skip_rows >> row & 1) ++row;
    double sum = 0.0, sign = 1.0;
    for (int c = 0; c < 4; ++c) {
        if (skip_columns >> c & 1) continue;
        sum += sign * mat4::at(m, row, c) *
               minor(m, size - 1, skip_rows | 1u << row, skip_columns | 1u << c);
        // The sign alternates over the columns still present, not over the column index, because
        // skipped columns do not count in the smaller matrix.
        sign = -sign;
    }
    return sum;
}

float determinant(const Mat4& m) { return static_cast<float>(minor(m, 4, 0, 0)); }

TEST(Projection, WorldAxesOnTheScreenAtYawAndPitchZero) {
    const CameraView view;
    struct Case {
        const char* name;
        Vec3 point;
        float ndc_x, ndc_y;  // sign only
        bool in_front;
    };
    const Case cases[] = {
        {"+x is ahead", {1, 0, 0}, 0, 0, true},
        {"-x is behind", {-1, 0, 0}, 0, 0, false},
        {"+y is up", {1, 0.5f, 0}, 0, 1, true},
        {"+z is left", {1, 0, 0.5f}, -1, 0, true},
        {"-z is right", {1, 0, -0.5f}, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec4 clip = clip_of(view, 1.0f, c.point);
        // Clip w is the distance along forward, so its sign alone tells front from behind.
        EXPECT_EQ(clip[3] > 0.0f, c.in_front);
        // Dividing by a negative w would mirror the point, so its screen position is not compared.
        if (!c.in_front) continue;
        const float x = clip[0] / clip[3], y = clip[1] / clip[3];
        // The difference of the two comparisons is -1, 0 or 1, the sign of x with a small dead
        // band for rounding.
        EXPECT_EQ((x > 1e-6f) - (x < -1e-6f), c.ndc_x);
        EXPECT_EQ((y > 1e-6f) - (y < -1e-6f), c.ndc_y);
    }
}

// Depth must be near / distance whatever the direction: with near 0.1, a point at 0.1 gives 1 and
// one at 1000 gives 0.0001.
TEST(Projection, ReversedInfiniteDepthAlongTheViewForAnyDirection) {
    struct Case {
        double yaw, pitch, distance;
        float depth;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.1, 1.0f},        {0.0, 0.0, 1.0, 0.1f},       {kPi / 2, 0.3, 0.1, 1.0f},
        {2.0, -0.7, 1.0, 0.1f},       {-1.0, 1.2, 10.0, 0.01f},    {0.5, 0.0, 1000.0, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.yaw << " " << c.pitch << " " << c.distance);
        CameraView view;
        view.yaw = c.yaw;
        view.pitch = c.pitch;
        const ViewBasis b = view_basis(c.yaw, c.pitch);
        // The point lies on the forward axis itself, so it must also project to the picture's
        // centre.
        const Vec3 p{static_cast<float>(b.forward[0] * c.distance),
                     static_cast<float>(b.forward[1] * c.distance),
                     static_cast<float>(b.forward[2] * c.distance)};
        const Vec4 clip = clip_of(view, 1.6f, p);
        // The tolerance scales with the expected depth; a fixed 1e-5 would allow a tenth of the
        // smallest value, 1e-4.
        EXPECT_NEAR(clip[2] / clip[3], c.depth, c.depth * 1e-5f);
        EXPECT_NEAR(clip[0] / clip[3], 0.0f, 1e-5f);
        EXPECT_NEAR(clip[1] / clip[3], 0.0f, 1e-5f);
    }
}

// The shift must add to the device coordinates unscaled by distance or aspect.
TEST(Projection, FieldOfViewAspectAndShift) {
    CameraView view;
    view.shift = {0.25f, -0.5f};
    // A point on the top edge of a 60 degree view, and one on the right edge at aspect 2.
    const float t = std::tan(kWorldFovY / 2.0f);
    // The height t at distance 1 projects to y = 1, and the shift of -0.5 brings it to 0.5. The
    // point has no sideways offset, so its x is the shift alone.
    Vec4 clip = clip_of(view, 2.0f, {1.0f, t, 0.0f});
    EXPECT_NEAR(clip[1] / clip[3], 1.0f - 0.5f, 1e-5f);
    EXPECT_NEAR(clip[0] / clip[3], 0.25f, 1e-5f);
    // Right is -z, hence the negative coordinate; aspect 2 makes the half width 2t, so x is 1
    // before the shift and 1.25 after it.
    clip = clip_of(view, 2.0f, {1.0f, 0.0f, -2.0f * t});
    EXPECT_NEAR(clip[0] / clip[3], 1.0f + 0.25f, 1e-5f);
}

TEST(Projection, OrthographicMapsNearToOneAndFarToZero) {
    CameraView view;
    // The scale is the half height, so y = 10 reaches the top edge, and at aspect 2 the right edge
    // is 20 away.
    view.kind = Orthographic{.scale = 10.0f, .near = 5.0f, .far = 105.0f};
    struct Case {
        Vec3 point;
        Vec4 ndc;
    };
    const Case cases[] = {
        {{5, 0, 0}, {0, 0, 1, 1}},
        {{105, 0, 0}, {0, 0, 0, 1}},
        {{55, 10, 0}, {0, 1, 0.5f, 1}},
        {{55, 0, -20}, {1, 0, 0.5f, 1}},  // half width = aspect * scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point[0]);
        const Vec4 clip = clip_of(view, 2.0f, c.point);
        // An orthographic w stays 1, so clip coordinates are compared directly, without a divide.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(clip[i], c.ndc[i], 1e-5f);
    }
}

// At these pitches up x forward is shorter than the 1e-12 threshold, so view_basis takes right
// from the yaw. Several yaws are tried because the heading can no longer be recovered from
// forward.
TEST(Projection, StraightUpOrDownKeepsTheYawsRightAndAnInvertibleMatrix) {
    for (const double pitch : {kPi / 2, -kPi / 2}) {
        for (const double yaw : {0.0, 0.7, kPi, -2.2}) {
            SCOPED_TRACE(::testing::Message() << pitch << " " << yaw);
            const ViewBasis b = view_basis(yaw, pitch);
            EXPECT_NEAR(b.right[0], std::sin(yaw), 1e-12);
            EXPECT_NEAR(b.right[1], 0.0, 1e-12);
            EXPECT_NEAR(b.right[2], -std::cos(yaw), 1e-12);
            const double up_length = std::sqrt(b.up[0] * b.up[0] + b.up[1] * b.up[1] +
                                               b.up[2] * b.up[2]);
            // A right axis parallel to forward would make up vanish; unit length shows that the
            // two are perpendicular.
            EXPECT_NEAR(up_length, 1.0, 1e-12);
            CameraView view;
            view.yaw = yaw;
            view.pitch = pitch;
            // Perspective alone has determinant f^2 near / aspect; the view turns the
            // world's x east, z north into a right-handed frame, a mirror (determinant -1).
            const float f = 1.0f / std::tan(kWorldFovY / 2.0f);
            // For 60 degrees f^2 is 3, so the expected determinant is -3 * 0.1 = -0.3. A collapsed
            // axis would give 0.
            EXPECT_NEAR(determinant(Projection::matrix(view, 1.0f)), -f * f * kWorldNear, 1e-5f);
        }
    }
    // Looking down from 1 m: the ground point below is in the centre at depth 0.1.
    CameraView down;
    down.pitch = -kPi / 2;
    const Vec4 clip = clip_of(down, 1.0f, {0.0f, -1.0f, 0.0f});
    EXPECT_NEAR(clip[0] / clip[3], 0.0f, 1e-6f);
    EXPECT_NEAR(clip[2] / clip[3], 0.1f, 1e-6f);
}

// Checks the storage order and the order of application together, using small whole numbers that
// float holds exactly, so equality needs no tolerance.
TEST(Mat4, MulAndTransformAreColumnMajor) {
    Mat4 translate = kIdentity;
    translate[12] = 3.0f;  // column 3, row 0
    Mat4 scale = kIdentity;
    scale[0] = 2.0f;
    // translate * scale scales first, then moves.
    const Vec4 p = mat4::transform(mat4::mul(translate, scale), {1, 1, 1, 1});
    EXPECT_EQ(p, (Vec4{5, 1, 1, 1}));
    // In the opposite order x goes (1 + 3) * 2 = 8, so swapped arguments in mul would be caught.
    const Vec4 q = mat4::transform(mat4::mul(scale, translate), {1, 1, 1, 1});
    EXPECT_EQ(q, (Vec4{8, 1, 1, 1}));
    EXPECT_EQ(mat4::mul(kIdentity, translate), translate);
    EXPECT_EQ(mat4::at(translate, 0, 3), 3.0f);
}

// The eye must map to the origin and the target to (0, 0, -distance), for ordinary, vertical and
// missing directions.
TEST(Mat4, LookBasisPutsTheTargetAheadOfTheEye) {
    struct Case {
        Vec3 eye, target, up;
        bool rotation;  // a proper rotation; false where both fallbacks meet
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, -5}, {0, 1, 0}, true},
        {{10, 2, -3}, {4, 2, 5}, {0, 1, 0}, true},
        {{0, 50, 0}, {0, 0, 0}, {1, 0, 0}, true},  // straight down with an x hint
        {{1, 1, 1}, {1, 1, 1}, {0, 1, 0}, false},  // no direction: forward falls back to +y
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.eye[0] << " " << c.target[0]);
        const Mat4 m = mat4::look_basis(c.eye, c.target, c.up);
        const Vec4 e = mat4::transform(m, {c.eye[0], c.eye[1], c.eye[2], 1});
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i], 0.0f, 1e-5f);
        const float dx = c.target[0] - c.eye[0], dy = c.target[1] - c.eye[1],
                    dz = c.target[2] - c.eye[2];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        const Vec4 t = mat4::transform(m, {c.target[0], c.target[1], c.target[2], 1});
        EXPECT_NEAR(t[0], 0.0f, 1e-5f);
        EXPECT_NEAR(t[1], 0.0f, 1e-5f);
        // In the last case eye and target coincide, so the distance is 0 and the same check still
        // holds.
        EXPECT_NEAR(t[2], -distance, 1e-5f);
        // The bottom row is (0, 0, 0, 1), so the 4 x 4 determinant equals that of the rotation
        // part. In the excluded case forward and side are both +y, their cross product is zero,
        // and so is the determinant.
        if (c.rotation) {
            EXPECT_NEAR(determinant(m), 1.0f, 1e-5f);
        }
    }
}

TEST(Frustum, PlanesOfAPerspectiveView) {
    CameraView view;
    // The default view looks along +x with a 60 degree field and aspect 1, so the half width at
    // distance 10 is about 5.8. This is why z from 5 to 7 straddles the left plane and z from 30
    // is wholly outside.
    const Frustum f = Frustum::from_matrix(Projection::matrix(view, 1.0f));
    // Unit normals make p[3] a distance in world units.
    for (const Vec4& p : f.planes) {
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5f);
    }
    struct Case {
        const char* name;
        Vec3 min, max;
        bool visible;
    };
    const Case cases[] = {
        {"ahead", {9, -1, -1}, {11, 1, 1}, true},
        {"straddles the left plane", {9, -1, 5}, {11, 1, 7}, true},
        {"wholly left", {9, -1, 30}, {11, 1, 32}, false},
        {"wholly above", {9, 30, -1}, {11, 32, 1}, false},
        {"wholly behind", {-11, -1, -1}, {-9, 1, 1}, false},
        {"round the eye", {-1, -1, -1}, {1, 1, 1}, true},
        {"closer than the near plane", {0.01f, -0.01f, -0.01f}, {0.05f, 0.01f, 0.01f}, false},
        {"far away: no far plane", {1e6f, -1, -1}, {1e6f + 2, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.intersects_box(c.min, c.max), c.visible);
    }
}

// With row 3 = (0, 0, 0, 2) and the other rows zero, each plane has a zero normal, and the floor
// of 1e-12 stands in for its length to avoid dividing by zero.
TEST(Frustum, VanishingRowSumsAreDividedByTheFloor) {
    Mat4 m{};
    m[15] = 2.0f;  // row 3 = (0, 0, 0, 2), every other row zero
    const Frustum f = Frustum::from_matrix(m);
    for (const Vec4& p : f.planes) {
        EXPECT_EQ(p[0], 0.0f);
        EXPECT_FLOAT_EQ(p[3], 2.0f / 1e-12f);
    }
    // With zero normals the box's corners drop out and the positive constant decides, so each
    // plane accepts the box.
    EXPECT_TRUE(f.intersects_box({-1, -1, -1}, {1, 1, 1}));
}

}  // namespace
}  // namespace qm
