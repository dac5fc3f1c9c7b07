// test-labels: markers walk
#include "qm_client/walk/hud_view/world_labels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/walk/pick/project.hpp"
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
        EXPECT_EQ(draw_click_marker(out, c.mark, camera::scene_view(g.scene), g.camera, kWidth, kHeight, 1.5f), c.drawn) << c.name;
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
    ASSERT_TRUE(draw_click_marker(out, {100.0, 100.0, std::nullopt, false}, camera::scene_view(g.scene), g.camera, kWidth, kHeight, 1.0f));
    const front::FrontLine& dot = out.under_lines[32];
    EXPECT_EQ(dot.from, dot.to);
    EXPECT_FLOAT_EQ(dot.width, 1.6f * 4.25f * 32.0f / 24.0f);
    // Straight ahead of the camera: the dot is at the window's middle, and inside the ring's
    // span on screen.
    EXPECT_NEAR(dot.from[0], kWidth / 2.0f, 1.0f);
    EXPECT_NEAR(dot.from[1], kHeight / 2.0f, 10.0f);
    // The ring stands 0.05 m over the ground, as the dot does: its first point is the one at
    // +x, 0.45 m out.
    const auto first = pick::project_point(g.camera, kWidth, kHeight, DVec3{100.45, 10.05, 100.0});
    ASSERT_TRUE(first);
    EXPECT_NEAR(out.under_lines[0].from[0], (*first)[0], 1e-3f);
    EXPECT_NEAR(out.under_lines[0].from[1], (*first)[1], 1e-3f);
    float left = kWidth, right = 0;
    for (int i = 0; i < 32; ++i) {
        left = std::min(left, out.under_lines[i].from[0]);
        right = std::max(right, out.under_lines[i].from[0]);
    }
    EXPECT_LT(left, dot.from[0]);
    EXPECT_GT(right, dot.from[0]);
}

// The own character stands where the ground camera looks; the tiles go under the point
// 1.1 m toward the camera, else beside the character.
struct TileRig {
    Ground g;
    StateTileView view;
    std::array<StateTile, kStateTiles> tiles{};
    TileRig() {
        view.camera = g.camera;
        view.width = kWidth;
        view.height = kHeight;
        view.own = {100.0, 10.0, 100.0};
        view.unit = 1.5f;
        tiles[1].icon = 48;
    }
    std::array<float, 2> at(double x, double z) const {
        return *pick::project_point(view.camera, kWidth, kHeight, {x, 10.0, z});
    }
};

TEST(StateTiles, TheRowTakesTheFirstPlaceClearOfTheHudAndTheWindowEdges) {
    const float u = 1.5f;
    const TileRig probe;
    const std::array<float, 2> toward = probe.at(98.9, 100.0);
    const ui::Rect under{toward[0] - 58 * u, toward[1] + 4 * u, 116 * u, 26 * u};
    struct Case {
        const char* what;
        float health;
        DVec3 own;
        std::vector<ui::Rect> occupied;
        bool drawn;
        bool under_the_point;
    };
    const Case cases[] = {
        {"a clear window", 1.0f, {100.0, 10.0, 100.0}, {}, true, true},
        {"the HUD over that place", 0.5f, {100.0, 10.0, 100.0}, {under}, true, false},
        {"the HUD over the whole window", 1.0f, {100.0, 10.0, 100.0}, {{0, 0, kWidth, kHeight}}, false, false},
        {"health 0", 0.0f, {100.0, 10.0, 100.0}, {}, false, false},
        {"health not a number", std::nanf(""), {100.0, 10.0, 100.0}, {}, false, false},
        {"behind the camera", 1.0f, {80.0, 10.0, 100.0}, {}, false, false},
        {"not a place", 1.0f, {std::nan(""), 10.0, 100.0}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TileRig rig;
        rig.view.own = c.own;
        rig.view.occupied = c.occupied;
        front::FrontFrame out;
        const std::optional<ui::Rect> row = draw_state_tiles(out, rig.tiles, c.health, rig.view);
        ASSERT_EQ(row.has_value(), c.drawn);
        if (!row) {
            EXPECT_TRUE(out.surfaces.empty());
            continue;
        }
        EXPECT_EQ(out.surfaces.size(), kStateTiles);
        if (c.under_the_point) {
            EXPECT_NEAR(row->x, under.x, 1e-3f);
            EXPECT_NEAR(row->y, under.y, 1e-3f);
        } else {
            // Beside the character: level with a side point, its near edge 6 units out.
            const std::array<float, 2> left = probe.at(100.0, 101.1);
            const std::array<float, 2> right = probe.at(100.0, 98.9);
            const bool by_left = std::fabs(row->y + 13 * u - left[1]) < 1e-3f &&
                                 std::fabs(row->x + row->width - (std::min(left[0], right[0]) - 6 * u)) < 1e-3f;
            const bool by_right = std::fabs(row->y + 13 * u - right[1]) < 1e-3f &&
                                  std::fabs(row->x - (std::max(left[0], right[0]) + 6 * u)) < 1e-3f;
            EXPECT_TRUE(by_left || by_right) << row->x << "," << row->y;
            for (const ui::Rect& r : c.occupied) EXPECT_FALSE(markers::overlaps_open(*row, r));
        }
    }
}

TEST(StateTiles, EachTileShowsItsIconFillAndCount) {
    TileRig rig;
    rig.tiles = {StateTile{}, StateTile{48, 1.0f, std::nullopt}, StateTile{50, 0.25f, 3u}, StateTile{49, 1.0f, std::nullopt}};
    front::FrontFrame out;
    const std::optional<ui::Rect> row = draw_state_tiles(out, rig.tiles, 1.0f, rig.view);
    ASSERT_TRUE(row);
    const float u = 1.5f;
    // Four tiles, then the two bars of the one not ready.
    ASSERT_EQ(out.surfaces.size(), 6u);
    ASSERT_EQ(out.marks.size(), 3u);
    EXPECT_EQ(out.marks[0].kind, 48);
    EXPECT_EQ(out.marks[1].kind, 50);
    EXPECT_NE(out.surfaces[0].fill, out.surfaces[1].fill);  // the empty tile is the dark one
    EXPECT_FLOAT_EQ(out.surfaces[2].rect[0], row->x + 60 * u);
    EXPECT_FLOAT_EQ(out.surfaces[4].rect[2], (26 * u - 4 * u) * 0.25f);  // the share done
    ASSERT_EQ(out.texts.size(), 1u);
    EXPECT_EQ(out.texts[0].text, "3");
}

TEST(StateTiles, TheVitalsSlotsBecomeTiles) {
    world_hud::VitalsView v;
    v.gauge = {world_hud::GaugeSlot{false, 1.0f}, world_hud::GaugeSlot{true, 1.0f}, world_hud::GaugeSlot{true, 0.4f},
               world_hud::GaugeSlot{true, NAN}};
    v.icons = {48, world_hud::kNoIcon, 50, 49};
    v.cooling = {false, false, true, false};
    v.cooldown_seconds = {0, 0, 3, 7};
    const std::array<StateTile, kStateTiles> t = state_tiles_of(v);
    EXPECT_FALSE(t[0].icon);  // the gauge does not show it
    EXPECT_FALSE(t[1].icon);  // nothing on the slot
    ASSERT_TRUE(t[2].icon);
    EXPECT_EQ(*t[2].icon, 50);
    EXPECT_FLOAT_EQ(t[2].fill, 0.4f);
    EXPECT_EQ(t[2].count, 3u);
    EXPECT_EQ(t[3].fill, 0.0f);     // a fill that is not a number shows nothing done
    EXPECT_FALSE(t[3].count);       // not cooling: no count
}

}  // namespace
}  // namespace qm::walk_hud
