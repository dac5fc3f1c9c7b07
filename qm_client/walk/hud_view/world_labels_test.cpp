// test-labels: markers walk
#include "qm_client/walk/hud_view/world_labels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "qm_render/scene/scene.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::walk_hud {
namespace {

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

// One flat tile at 10 m over world x and z 0..512, and a camera 6 m behind and 4 m above
// (x = 100, z = 100) looking along +x down at it.
struct Ground {
    scene::Scene scene;
    CameraView camera;
    Ground() {
        scene.tiles.push_back({packgen::flat_tile({0, 0}, 10.0f), packgen::empty_client_tile({0, 0}), std::nullopt,
                               TileKey{0, 0}});
        camera.eye = {94.0, 14.0, 100.0};
        camera.yaw = 0.0;
        camera.pitch = -std::atan2(4.0, 6.0);
    }
};

TEST(ClickMarker, TheRingFollowsTheWalkAndFadesDashedWhenItEndedShort) {
    const Ground g;
    struct Case {
        std::string name;
        GroundMark mark;
        bool drawn;
        std::size_t lines;  // two strokes a segment
        float alpha;
    };
    const Case cases[] = {
        {"while walking: solid with a dot", {100.0, 100.0, std::nullopt, true}, true, 2 * (32 + 1), 1.0f},
        {"ended at its point", {100.0, 100.0, 0.2, false}, true, 2 * (32 + 1), 0.5f},
        {"ended short: dashed, no dot", {100.0, 100.0, 0.2, true}, true, 2 * 16, 0.5f},
        {"faded out after 0.4 s", {100.0, 100.0, 0.4, false}, false, 0, 0.0f},
        {"no loaded ground under it", {-20.0, 100.0, std::nullopt, false}, false, 0, 0.0f},
        {"behind the camera", {80.0, 100.0, std::nullopt, false}, false, 0, 0.0f},
        {"not a number", {std::nan(""), 100.0, std::nullopt, false}, false, 0, 0.0f},
    };
    for (const Case& c : cases) {
        front::FrontFrame out;
        EXPECT_EQ(draw_click_marker(out, c.mark, g.scene, g.camera, kWidth, kHeight, 1.5f), c.drawn) << c.name;
        ASSERT_EQ(out.under_lines.size(), c.lines) << c.name;
        if (c.lines == 0) continue;
        // Light strokes first, dark ones over them, both with the fade as alpha.
        const std::size_t half = c.lines / 2;
        EXPECT_NEAR(out.under_lines.front().colour[0], 248.0f / 255.0f, 1e-3f) << c.name;
        EXPECT_NEAR(out.under_lines[half].colour[0], 27.0f / 255.0f, 1e-3f) << c.name;
        EXPECT_FLOAT_EQ(out.under_lines.front().colour[3], c.alpha) << c.name;
        EXPECT_FLOAT_EQ(out.under_lines.front().width, 4.25f * 1.5f * 32.0f / 24.0f) << c.name;
        EXPECT_FLOAT_EQ(out.under_lines[half].width, 1.75f * 1.5f * 32.0f / 24.0f) << c.name;
    }
}

TEST(ClickMarker, TheDotSitsInsideTheRingOnTheGroundPoint) {
    const Ground g;
    front::FrontFrame out;
    ASSERT_TRUE(draw_click_marker(out, {100.0, 100.0, std::nullopt, false}, g.scene, g.camera, kWidth, kHeight, 1.0f));
    const front::FrontLine& dot = out.under_lines[32];
    EXPECT_EQ(dot.from, dot.to);
    EXPECT_FLOAT_EQ(dot.width, 1.6f * 4.25f * 32.0f / 24.0f);
    // Straight ahead of the camera: the dot is at the window's middle, and inside the ring's
    // span on screen.
    EXPECT_NEAR(dot.from[0], kWidth / 2.0f, 1.0f);
    EXPECT_NEAR(dot.from[1], kHeight / 2.0f, 10.0f);
    float left = kWidth, right = 0;
    for (int i = 0; i < 32; ++i) {
        left = std::min(left, out.under_lines[i].from[0]);
        right = std::max(right, out.under_lines[i].from[0]);
    }
    EXPECT_LT(left, dot.from[0]);
    EXPECT_GT(right, dot.from[0]);
}

}  // namespace
}  // namespace qm::walk_hud
