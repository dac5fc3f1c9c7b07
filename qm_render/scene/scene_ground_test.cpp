// test-labels: view_maths render
#include "qm_render/scene/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qm::scene {
namespace {

SceneTile tile_of(std::vector<float> heights) {
    SceneTile tile;
    tile.server.ground = std::move(heights);
    return tile;
}

// Sample (i, j) holds i + 1000 j, so every sample is distinct.
SceneTile numbered_tile() {
    std::vector<float> h(129 * 129);
    for (int j = 0; j < 129; ++j) {
        for (int i = 0; i < 129; ++i) h[i + 129 * j] = static_cast<float>(i + 1000 * j);
    }
    return tile_of(std::move(h));
}

TEST(SceneTileGroundHeight, TwoTrianglesPerCellClampedToTheTile) {
    const SceneTile h = numbered_tile();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Within the first triangle the height is h00 + fx (h10 - h00) + fz (h01 - h00) and the
    // numbering makes it i + 1000 j at any point; the second triangle differs only through
    // rounding, so a bent cell tells them apart below.
    struct Case {
        const char* name;
        float x, z, expected;
    };
    const Case cases[] = {
        {"origin is sample 0", 0.0f, 0.0f, 0.0f},
        {"a corner sample", 8.0f, 12.0f, 2.0f + 3000.0f},
        {"inside a cell", 9.0f, 13.0f, 2.25f + 3250.0f},
        {"negative coordinates clamp to the first row and column", -50.0f, -3.0f, 0.0f},
        {"beyond the far corner: the last cell at 0.9999", 600.0f, 512.0f,
         127.9999f + 1000.0f * 127.9999f},
        {"not a number counts as 0", nan, 4.0f, 1000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(h.ground_height(c.x, c.z), c.expected, std::abs(c.expected) * 1e-6f);
    }
}

TEST(SceneTileGroundHeight, TheDiagonalBelongsToTheFirstTriangle) {
    std::vector<float> heights(129 * 129, 0.0f);
    heights[1 + 129] = 8.0f;  // h11 of cell (0, 0): only the second triangle sees it
    const SceneTile h = tile_of(std::move(heights));
    EXPECT_EQ(h.ground_height(2.0f, 2.0f), 0.0f);  // fx + fz = 1
    EXPECT_EQ(h.ground_height(1.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(h.ground_height(3.0f, 3.0f), 4.0f);  // (1 - fx) + (1 - fz) = 0.5
    EXPECT_EQ(h.ground_height(512.0f, 512.0f), 0.0f);
}

TEST(PointInPolygon, EvenOddRule) {
    const std::vector<Vec2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<Vec2> notch{{0, 0}, {10, 0}, {10, 10}, {5, 2}, {0, 10}};
    struct Case {
        const char* name;
        const std::vector<Vec2>* polygon;
        double x, z;
        bool inside;
    };
    const std::vector<Vec2> empty;
    const Case cases[] = {
        {"centre", &square, 5, 5, true},
        {"outside on x", &square, 11, 5, false},
        {"outside on z", &square, 5, -1, false},
        {"in the notch's arm", &notch, 1, 5, true},
        {"in the notch", &notch, 5, 6, false},
        {"an empty polygon holds nothing", &empty, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(point_in_polygon(*c.polygon, c.x, c.z), c.inside);
    }
}

}  // namespace
}  // namespace qm::scene
