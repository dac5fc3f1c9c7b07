// test-labels: pick
#include "qm_client/walk/pick/project.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qm::pick {
namespace {

// Looking along +x from the origin, 60 degrees high, in an 800 x 600 window.
CameraView ahead() {
    CameraView camera;
    camera.eye = {0.0, 0.0, 0.0};
    camera.yaw = 0.0;
    camera.pitch = 0.0;
    return camera;
}

TEST(ProjectPoint, PointsInFrontLandWhereThePerspectiveShowsThem) {
    const double tan30 = std::tan(std::numbers::pi / 6.0);
    struct Case {
        const char* what;
        DVec3 point;
        float x, y;
    };
    const Case cases[] = {
        {"straight ahead", {10.0, 0.0, 0.0}, 400.0f, 300.0f},
        {"on the top edge", {10.0, 10.0 * tan30, 0.0}, 400.0f, 0.0f},
        // The picture's right is -z when looking along +x.
        {"on the right edge", {10.0, 0.0, -10.0 * tan30 * 800.0 / 600.0}, 800.0f, 300.0f},
        {"half way down", {10.0, -5.0 * tan30, 0.0}, 400.0f, 450.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto at = project_point(ahead(), 800, 600, c.point);
        ASSERT_TRUE(at);
        EXPECT_NEAR((*at)[0], c.x, 1e-3f);
        EXPECT_NEAR((*at)[1], c.y, 1e-3f);
    }
}

TEST(ProjectPoint, PointsBehindOrWithinClipW005AreNotOnScreen) {
    EXPECT_FALSE(project_point(ahead(), 800, 600, {-10.0, 0.0, 0.0}));
    EXPECT_FALSE(project_point(ahead(), 800, 600, {0.0, 5.0, 0.0}));
    EXPECT_FALSE(project_point(ahead(), 800, 600, {0.05, 0.0, 0.0}));
    EXPECT_TRUE(project_point(ahead(), 800, 600, {0.06, 0.0, 0.0}));
}

TEST(ProjectPoint, FarFromTheOriginThePointIsTakenRelativeToTheEyeBeforeNarrowing) {
    // 16777219 has no f32 of its own: narrowed first, the point would sit 2 m left, not 1 m.
    CameraView camera;
    camera.eye = {16777219.0, 0.0, 0.0};
    camera.yaw = std::numbers::pi / 2.0;  // along +z, right is +x
    const auto at = project_point(camera, 800, 600, {16777218.0, 0.0, 10.0});
    ASSERT_TRUE(at);
    const double ndc = -1.0 / (10.0 * std::tan(std::numbers::pi / 6.0) * 800.0 / 600.0);
    EXPECT_NEAR((*at)[0], (ndc * 0.5 + 0.5) * 800.0, 1e-2);
    EXPECT_NEAR((*at)[1], 300.0f, 1e-3f);
}

TEST(ProjectPoint, AZeroHeightWindowCountsAsOnePixelHigh) {
    const auto at = project_point(ahead(), 2, 0, {10.0, 0.0, 0.0});
    ASSERT_TRUE(at);
    EXPECT_NEAR((*at)[0], 1.0f, 1e-5f);
    EXPECT_NEAR((*at)[1], 0.0f, 1e-5f);
}

}  // namespace
}  // namespace qm::pick
