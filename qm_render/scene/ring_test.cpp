// test-labels: view_maths render
#include "qm_render/scene/ring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "qm_render/camera/testing/scenes.hpp"

namespace qm::scene {
namespace {

TEST(RingGroundHeight, ProjectsRingPointsOnTheGroundOrTheFallback) {
    camera_testing::TestScene scene;
    scene.add_flat_tile({0, 0}, 2.0f);
    // A camera 10 m west of the ring centre, 1.5 m above the flat ground, looking east.
    CameraView view;
    view.eye = {90.0, 3.55, 100.0};
    struct Case {
        const char* name;
        std::uint32_t step;
        double cx, cz;
        float fallback;
        bool visible;
        float x, y;  // expected pixels of a 200 x 100 screen
    };
    const float f = 1.0f / std::tan(kWorldFovY / 2.0f);
    // Step 0 lies 0.45 m further east; step 8 is 0.45 m north (screen left). Ground + 0.05 is
    // 1.5 m below the eye.
    const float y0 = (0.5f + 1.5f * f / 10.45f * 0.5f) * 100.0f;
    const float x8 = (0.5f - 0.45f * f / 2.0f / 10.0f * 0.5f) * 200.0f;
    const float y8 = (0.5f + 1.5f * f / 10.0f * 0.5f) * 100.0f;
    // Off the tiles with the fallback height 3.5 the ring point is level with the eye.
    const Case cases[] = {
        {"east of the centre", 0, 100.0, 100.0, 0.0f, true, 100.0f, y0},
        {"north of the centre", 8, 100.0, 100.0, 0.0f, true, x8, y8},
        {"off the tiles: fallback", 0, -100.0, 100.0, 3.5f, true, 100.0f, 50.0f},
        {"behind the camera", 0, 80.0, 100.0, 0.0f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraView v = view;
        if (c.cx < 0.0) v.eye = {c.cx - 10.45, 3.55, 100.0};
        std::vector<ScreenPoint> out{{true, -1.0f, -1.0f}};
        EXPECT_EQ(ring_ground_height(c.step, c.cx, c.cz, c.fallback, v, 200.0f, 100.0f,
                                     scene.view(), out),
                  c.visible);
        ASSERT_EQ(out.size(), 2u);  // appended either way
        EXPECT_EQ(out[1].visible, c.visible);
        if (!c.visible) continue;
        EXPECT_NEAR(out[1].x, c.x, 1e-3f);
        EXPECT_NEAR(out[1].y, c.y, 1e-3f);
    }
}

}  // namespace
}  // namespace qm::scene
