// test-labels: pick
#include "qm_client/walk/frame/zoom_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::walk {
namespace {

constexpr double kPi = std::numbers::pi;

// The projection kind, field of view and near plane all differ from those zoom_camera sets, so a
// field it left alone would show.
CameraView follow_camera() {
    CameraView camera;
    camera.kind = Orthographic{};
    camera.eye = {100.25, 30.5, -42.75};
    camera.yaw = 3.0;
    camera.pitch = -0.25;
    camera.shift = {0.1f, -0.2f};
    camera.fov_y = 1.2f;
    camera.near = 0.5f;
    return camera;
}

const PlanetViewSetting kSetting{0.3f, 0.2f, 0.12f};
const DVec3 kFocus{98.0, 29.0, -40.0};

TEST(ZoomCamera, AtTheNormalLevelAndAboveItIsTheWalksCameraWithItsYawReduced) {
    // Levels past 8 must give the same camera, since both the weights and the position on the
    // distance curve are clamped.
    for (const double level : {8.0, 8.5, 100.0}) {
        SCOPED_TRACE(level);
        const CameraView out = zoom_camera(follow_camera(), kFocus, 1000.0, kSetting, level);
        EXPECT_TRUE(std::holds_alternative<Perspective>(out.kind));
        EXPECT_DOUBLE_EQ(out.eye[0], 100.25);
        EXPECT_DOUBLE_EQ(out.eye[1], 30.5);
        EXPECT_DOUBLE_EQ(out.eye[2], -42.75);
        EXPECT_DOUBLE_EQ(out.pitch, -0.25);
        // Whole turns come off into (-3 pi / 2, pi / 2].
        EXPECT_NEAR(out.yaw, 3.0 - 2.0 * kPi, 1e-12);
        // Exact zeros are expected because the weight of the offset, 1 - b, is exactly 0 here.
        EXPECT_EQ(out.shift[0], 0.0f);
        EXPECT_EQ(out.shift[1], 0.0f);
        EXPECT_EQ(out.fov_y, 1.0471976f);
        EXPECT_EQ(out.near, 0.1f);
    }
}

TEST(ZoomCamera, AtLevelZeroItLooksStraightDownOnThePlanetFromAbove) {
    CameraView camera = follow_camera();
    // The height at level 0 depends on the input camera's field of view, although the output
    // always gets the fixed one. Left at 1.2, the planet would need a different height to fill the
    // same share.
    camera.fov_y = 1.0471976f;
    const CameraView out = zoom_camera(camera, kFocus, 1000.0, kSetting, 0.0);
    EXPECT_DOUBLE_EQ(out.pitch, -kPi / 2.0);
    EXPECT_DOUBLE_EQ(out.yaw, -kPi / 2.0);
    // The planet of radius 1000 fills 0.12 of the picture's height from 5895.44 m up.
    EXPECT_NEAR(out.eye[0], 0.0, 1e-9);
    // The curve itself gives about 5893.99 here; the eye height of 1.45 makes up the rest.
    EXPECT_NEAR(out.eye[1], 5895.4429, 1e-3);
    EXPECT_NEAR(out.eye[2], 0.0, 1e-9);
    EXPECT_FLOAT_EQ(out.shift[0], 0.3f);
    EXPECT_FLOAT_EQ(out.shift[1], 0.2f);
}

TEST(ZoomCamera, TheDistanceFromTheFocusPassesThroughItsKeyLevels) {
    // With the eye on the focus at the origin the camera stands the level's distance back from
    // the point 1.45 (1 - B) above it.
    CameraView camera;
    camera.yaw = 0.7;
    camera.pitch = -0.4;
    struct Case {
        double level;
        double distance;
    };
    // For radius 1000 the keys are 2 * 1000, 0.08 * 1000, the fixed 12 m and 0.
    const Case cases[] = {{2.0, 2000.0}, {5.0, 80.0}, {7.0, 12.0}, {8.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const double t = c.level / 8.0;
        const double b = t * t * (3.0 - 2.0 * t);
        const CameraView out = zoom_camera(camera, {0.0, 0.0, 0.0}, 1000.0, kSetting, c.level);
        const double dy = out.eye[1] - 1.45 * (1.0 - b);
        // The view direction has length 1, so the offset's length is the distance whatever the yaw
        // and pitch. The absolute part of the tolerance is needed at level 8, where the relative
        // part is 0.
        EXPECT_NEAR(std::sqrt(out.eye[0] * out.eye[0] + dy * dy + out.eye[2] * out.eye[2]), c.distance,
                    c.distance * 1e-9 + 1e-9);
    }
}

TEST(ZoomCamera, TheDistanceNeverRisesAsTheLevelGrows) {
    CameraView camera;
    double before = INFINITY;
    // Counting in whole tenths lands exactly on the key levels 2, 5, 7 and 8, where one cubic
    // hands over to the next, with no error building up between steps.
    for (int i = 0; i <= 80; ++i) {
        const double level = i / 10.0;
        const double t = std::clamp(level / 8.0, 0.0, 1.0);
        const double b = t * t * (3.0 - 2.0 * t);
        const CameraView out = zoom_camera(camera, {0.0, 0.0, 0.0}, 1000.0, kSetting, level);
        const double dy = out.eye[1] - 1.45 * (1.0 - b);
        const double d = std::sqrt(out.eye[0] * out.eye[0] + dy * dy + out.eye[2] * out.eye[2]);
        // The tiny factor allows for rounding where the curve is nearly flat.
        EXPECT_LE(d, before * (1.0 + 1e-12)) << "level " << level;
        before = d;
    }
}

// Looking along +x, 60 degrees high, square picture.
CameraView level_camera() {
    CameraView camera;
    camera.yaw = 0.0;
    camera.pitch = 0.0;
    return camera;
}

void expect_cone(const ViewCone& cone, const Vec3& direction, float half_angle) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cone.direction[i], direction[i], 1e-6f) << "axis " << i;
    EXPECT_NEAR(cone.half_angle, half_angle, 1e-6f);
}

// The centre, the right edge, the top edge and the centre again; the last two have no radius and
// must give cones of half-angle 0.
const std::array<ScreenCircle, 4> kCircles{{{0.0f, 0.0f, 0.1f}, {1.0f, 0.0f, 0.1f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}};
// The directions have lengths 2, 5, 0 and 1, which shows where the code normalises and what it
// does with no length at all.
const std::array<ViewCone, 4> kPrevious{{{{0.0f, 2.0f, 0.0f}, 0.5f},
                                         {{3.0f, 0.0f, 4.0f}, 0.25f},
                                         {{0.0f, 0.0f, 0.0f}, 0.125f},
                                         {{0.0f, 1.0f, 0.0f}, 0.0f}}};

TEST(ViewCone, WithoutBlendTheConesGoThroughTheCircles) {
    const auto cones = view_cone(level_camera(), 1.0f, kCircles, kPrevious, 0.0);
    const float s30 = 0.5f;
    const float c30 = std::sqrt(3.0f) / 2.0f;
    expect_cone(cones[0], {1.0f, 0.0f, 0.0f}, 0.11496093f);  // atan(2 r tan 30)
    // The ray to the edge is 1 / cos 30 = 1.1547 long, so the half-angle drops from atan(0.11547)
    // to atan(0.1).
    expect_cone(cones[1], {c30, 0.0f, -s30}, 0.09966866f);   // the right edge is 30 degrees off
    expect_cone(cones[2], {c30, s30, 0.0f}, 0.0f);           // the top edge
    expect_cone(cones[3], {1.0f, 0.0f, 0.0f}, 0.0f);
}

TEST(ViewCone, FromBlendHalfTheEarlierConesStayRenormalised) {
    // The blend is doubled and clamped, so 0.5 already keeps the earlier cones whole and 3.0 adds
    // nothing more.
    for (const double blend : {0.5, 0.75, 3.0}) {
        SCOPED_TRACE(blend);
        const auto cones = view_cone(level_camera(), 1.0f, kCircles, kPrevious, blend);
        expect_cone(cones[0], {0.0f, 1.0f, 0.0f}, 0.5f);
        expect_cone(cones[1], {0.6f, 0.0f, 0.8f}, 0.25f);
        expect_cone(cones[2], {0.0f, 1.0f, 0.0f}, 0.125f);  // no length: straight up
        expect_cone(cones[3], {0.0f, 1.0f, 0.0f}, 0.0f);
    }
}

TEST(ViewCone, AQuarterBlendMixesTheCirclesConeAndTheEarlierOneEqually) {
    const auto cones = view_cone(level_camera(), 1.0f, kCircles, kPrevious, 0.25);
    // Half of (0, 2, 0) and half of (1, 0, 0): the earlier direction is taken as it was given.
    const float n = std::sqrt(5.0f);
    // The sum (0.5, 1, 0) normalises to (1, 2, 0) / sqrt 5. Had the earlier direction been
    // normalised first, x and y would be equal. The half-angles mix with the same weights.
    expect_cone(cones[0], {1.0f / n, 2.0f / n, 0.0f}, 0.5f * 0.5f + 0.5f * 0.11496093f);
}

TEST(ViewCone, TheAspectAndTheLensOffsetMoveTheRays) {
    CameraView camera = level_camera();
    camera.shift = {0.5f, 0.0f};
    // At aspect 2 the circle at x = 1 lies half a picture right of the shifted centre: tan 30.
    const auto cones = view_cone(camera, 2.0f, kCircles, kPrevious, 0.0);
    // The offset comes off before the aspect is applied: (1 - 0.5) * 2 = 1, the same ray as the
    // right edge of the square picture.
    expect_cone(cones[1], {std::sqrt(3.0f) / 2.0f, 0.0f, -0.5f}, 0.09966866f);
}

}  // namespace
}  // namespace qm::walk
