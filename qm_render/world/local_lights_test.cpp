// test-labels: lighting render
// The frame's local lights on the CPU: the grid's place round the camera, nearest-first
// gathering with its cap, the cells a light's reach touches, the grid image and the glows.
#include "qm_render/world/local_lights.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "qm_render/world/renderer.hpp"

namespace qm::world {
namespace {

formats::LocalLight light_at(float x, float y, float z, float radius = 4.0f, std::uint32_t code = 0,
                             std::uint16_t seed = 0, float mist = 0.0f) {
    formats::LocalLight l;
    l.position = {x, y, z};
    l.colour = {1.0f, 0.5f, 0.25f};
    l.radius = radius;
    l.light_word = seed;
    l.light_code = code;
    l.light_param = mist;
    return l;
}

scene::SceneTile tile_with(std::vector<formats::LocalLight> lights) {
    scene::SceneTile tile;
    tile.client.lights = std::move(lights);
    return tile;
}

LightCandidate candidate_at(float x, float z, float radius, float y = 0.0f) {
    LightCandidate c;
    c.position = {x, y, z};
    c.distance_squared = x * x + y * y + z * z;
    c.radius = radius;
    return c;
}

std::uint32_t cell_count(const LightFrame& f, std::size_t cell) { return f.grid[2 * cell + 1]; }
std::vector<std::uint32_t> cell_list(const LightFrame& f, std::size_t cell) {
    const std::uint32_t start = f.grid[2 * cell];
    return {f.grid.begin() + start, f.grid.begin() + start + f.grid[2 * cell + 1]};
}

TEST(LightGrid, ItsCornerLiesOnTheWorldsLatticeEightCellsBeforeTheCamerasCell) {
    const struct {
        double x;
        float origin;
    } cases[] = {
        {100.0, -260.0f}, {-1.0, -287.0f}, {0.0, -256.0f}, {31.5, -287.5f}, {32.0, -256.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const auto origin = light_grid_origin({c.x, 7.0, c.x});
        EXPECT_EQ(origin[0], c.origin);
        EXPECT_EQ(origin[1], c.origin);
        // The camera is in column and row 8.
        EXPECT_EQ(static_cast<int>(std::floor(-origin[0] / 32.0f)), 8);
    }
}

TEST(LocalLights, ThePackedWordKeepsTheKindsTwoBitsTheStyleAndTheSeedsFourteenBits) {
    EXPECT_EQ(packed_light_word(0, 0, 20000), 1024.0f * 3616.0f);
    EXPECT_EQ(packed_light_word(1, 2, 0), 9.0f);
    EXPECT_EQ(packed_light_word(7, 0, 0), 3.0f) << "only the kind's low 2 bits";
    // The largest word is exact in f32, and the shaders' reading gives the parts back.
    const float most = packed_light_word(255, 255, 0xFFFF);
    EXPECT_EQ(most, 16'777'215.0f);  // 2^24 - 1
    EXPECT_EQ(static_cast<std::uint32_t>(most) % 4, 3u);
    EXPECT_EQ(std::floor(most / 1024.0f), 16383.0f);
    // The tile record's code carries the kind in its low byte and the style above it.
    const LightCandidate lantern =
        light_candidate(light_at(1, 2, 3, 4, 1 | 2 << 8, 20000), {10, -5, 20, 0});
    EXPECT_EQ(lantern.packed, 1.0f + 8.0f + 1024.0f * 3616.0f);
    EXPECT_TRUE(lantern.lantern);
    EXPECT_EQ(lantern.position, (Vec3{11, -3, 23}));
    EXPECT_EQ(lantern.distance_squared, 11.0f * 11.0f + 9.0f + 23.0f * 23.0f);
    EXPECT_FALSE(light_candidate(light_at(0, 0, 0, 4, 5), {}).lantern) << "kind 5 is not a lantern";
}

TEST(LocalLights, GatheringKeepsTheNearest1024InDistanceThenTileThenStoredOrder) {
    // 2,000 lights over two tiles, farther as they go, stored far to near in the second tile.
    std::vector<formats::LocalLight> first, second;
    for (int i = 0; i < 1000; ++i)
        first.push_back(
            light_at(static_cast<float>(2 * i), 0, 0, 1, 0, static_cast<std::uint16_t>(i)));
    for (int i = 999; i >= 0; --i)
        second.push_back(light_at(static_cast<float>(2 * i + 1), 0, 0, 1, 0,
                                  static_cast<std::uint16_t>(1000 + i)));
    const std::vector<scene::SceneTile> tiles{tile_with(first), tile_with(second)};
    const std::vector<Vec4> slots{{0, 0, 0, 0}, {0, 0, 0, 0}};
    const auto kept = gather_lights(tiles, slots);
    ASSERT_EQ(kept.size(), kMostLights);
    for (std::size_t l = 0; l < kept.size(); ++l)
        ASSERT_EQ(kept[l].position[0], static_cast<float>(l)) << l;

    // Equal distances: tile order first, then the order within a tile.
    const std::vector<scene::SceneTile> equal{
        tile_with({light_at(0, 0, 5, 1, 0, 1), light_at(5, 0, 0, 1, 0, 2)}),
        tile_with({light_at(-5, 0, 0, 1, 0, 3)})};
    const std::vector<Vec4> shifted{{0, 0, 0, 0}, {0, 0, 0, 0}};
    const auto tied = gather_lights(equal, shifted);
    ASSERT_EQ(tied.size(), 3u);
    for (std::size_t l = 0; l < 3; ++l)
        EXPECT_EQ(tied[l].packed, 1024.0f * static_cast<float>(l + 1)) << l;
    // A tile past the slots has no place and brings no light.
    EXPECT_EQ(gather_lights(equal, std::span(shifted).first(1)).size(), 2u);
}

TEST(LocalLights, CellsTouchedByASquareOfReachPerAxis) {
    const struct {
        const char* name;
        float c, r, o;
        std::uint32_t low, high;
    } cases[] = {
        {"a radius-0 light on a border touches one cell", 64.0f, 0.0f, 0.0f, 2, 3},
        {"reach over a border touches both", 64.0f, 1.0f, 0.0f, 1, 3},
        {"cut to the grid on both sides", 256.0f, 1000.0f, 0.0f, 0, 16},
        {"wholly before the grid", -10.0f, 2.0f, 0.0f, 0, 0},
        {"wholly past the grid", 600.0f, 2.0f, 0.0f, 16, 16},
        {"the camera's cell", 0.0f, 1.0f, -260.0f, 8, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cells_touched(c.c, c.r, c.o), std::make_pair(c.low, c.high));
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(cells_touched(nan, 1.0f, 0.0f), std::make_pair(0u, 1u))
        << "a not-a-number floor counts as 0";
}

TEST(LocalLights, TheGridImageListsEachCellsNearestSixteen) {
    const std::array<float, 2> origin{-256.0f, -256.0f};
    // Without lights every cell starts at word 512 and is empty, and no record is written.
    const LightFrame none = light_frame({}, origin);
    EXPECT_TRUE(none.lights.empty());
    for (std::size_t c = 0; c < kGridCells; ++c) {
        ASSERT_EQ(none.grid[2 * c], 512u);
        ASSERT_EQ(none.grid[2 * c + 1], 0u);
    }
    for (std::size_t w = kGridListStart; w < kGridWords; ++w) ASSERT_EQ(none.grid[w], 0u);

    // 17 lights (nearest first) whose reach covers the camera's cell (136): the first 16 reach
    // into the cell before it too, the 17th into the cell after it.
    std::vector<LightCandidate> kept;
    for (int i = 0; i < 16; ++i)
        kept.push_back(candidate_at(0.5f + 0.01f * static_cast<float>(i), 1.0f, 1.0f));
    kept.push_back(candidate_at(31.5f, 1.0f, 1.0f));
    // One whose square lies wholly outside the grid.
    kept.push_back(candidate_at(1000.0f, 1.0f, 5.0f));
    const LightFrame f = light_frame(kept, origin);
    ASSERT_EQ(f.lights.size(), 18u * 32u);
    std::vector<std::uint32_t> sixteen(16);
    for (std::uint32_t i = 0; i < 16; ++i) sixteen[i] = i;
    EXPECT_EQ(cell_list(f, 136), sixteen);
    EXPECT_EQ(cell_list(f, 135), sixteen);
    EXPECT_EQ(cell_list(f, 137), (std::vector<std::uint32_t>{16}));
    std::uint32_t listed = 0;
    for (std::size_t c = 0; c < kGridCells; ++c) listed += cell_count(f, c);
    EXPECT_EQ(listed, 33u) << "the far light is in no cell";
    // Lists follow one another in cell order from word 512; the words after them stay 0.
    EXPECT_EQ(f.grid[2 * 135], 512u);
    EXPECT_EQ(f.grid[2 * 136], 528u);
    EXPECT_EQ(f.grid[2 * 137], 544u);
    EXPECT_EQ(f.grid[2 * 138], 545u);
    for (std::size_t w = 545; w < kGridWords; ++w) ASSERT_EQ(f.grid[w], 0u);
    // The far light's record: position, radius, colour, packed word.
    float record[8];
    std::memcpy(record, f.lights.data() + 17 * 32, 32);
    EXPECT_EQ(record[0], 1000.0f);
    EXPECT_EQ(record[3], 5.0f);
}

TEST(LocalLights, LanternsAndMistyLightsGlowUpToThirtyTwo) {
    LightCandidate campfire = candidate_at(1, 1, 5);
    LightCandidate misty_fire = candidate_at(2, 2, 5);
    misty_fire.mist = 3.0f;
    LightCandidate lantern = candidate_at(3, 3, 5);
    lantern.lantern = true;
    LightCandidate misty_lantern = candidate_at(4, 4, 5);
    misty_lantern.lantern = true;
    misty_lantern.mist = 0.1f;
    const LightFrame f =
        light_frame(std::vector{campfire, misty_fire, lantern, misty_lantern}, {-256, -256});
    EXPECT_EQ(f.glows, (std::vector<Vec4>{{1, 3, 0, 0}, {2, 0, 0, 0}, {3, 0.1f, 0, 0}}))
        << "a campfire without mist has none";
    ASSERT_EQ(f.glow_spheres.size(), 3u);
    EXPECT_EQ(f.glow_spheres[0].radius, 3.0f);
    EXPECT_EQ(f.glow_spheres[1].radius, 0.15f) << "a lantern's globe";
    EXPECT_EQ(f.glow_spheres[2].radius, 0.15f) << "mist smaller than the globe";
    EXPECT_EQ(f.glow_spheres[1].centre, lantern.position);

    std::vector<LightCandidate> many(40, lantern);
    const LightFrame capped = light_frame(many, {-256, -256});
    ASSERT_EQ(capped.glows.size(), kMostGlows);
    EXPECT_EQ(capped.glows.back()[0], 31.0f);
    EXPECT_EQ(capped.glow_spheres.size(), kMostGlows);
}

TEST(LocalLights, AFramesLightsComeFromTheLoadedSceneOnly) {
    const std::array<float, 2> origin = light_grid_origin({280.0, 4.0, 256.0});
    const LightFrame none = frame_lights(nullptr, {}, origin);
    EXPECT_TRUE(none.lights.empty());
    EXPECT_TRUE(none.glows.empty());
    EXPECT_TRUE(std::all_of(none.grid.begin(), none.grid.end(), [](std::uint32_t w) {
        return w == 0;
    })) << "no continent: every word 0";

    scene::Scene scene;
    scene.tiles = {scene::SceneTile{}};
    const std::vector<Vec4> slots{{-280.0f, -4.0f, -256.0f, 0.0f}};
    const LightFrame dark = frame_lights(&scene, slots, origin);
    EXPECT_TRUE(dark.lights.empty()) << "nothing to write";
    EXPECT_EQ(dark.grid[2 * 137], 512u);
    EXPECT_EQ(dark.grid[2 * 137 + 1], 0u);

    scene.tiles[0].client.lights = {light_at(290.0f, 0.5f, 256.0f, 10.0f, 0, 20000)};
    const LightFrame lit = frame_lights(&scene, slots, origin);
    ASSERT_EQ(lit.lights.size(), 32u);
    float record[8];
    std::memcpy(record, lit.lights.data(), 32);
    EXPECT_EQ(
        (std::array<float, 8>{record[0], record[1], record[2], record[3], record[4], record[5],
                              record[6], record[7]}),
        (std::array<float, 8>{10.0f, -3.5f, 0.0f, 10.0f, 1.0f, 0.5f, 0.25f, 1024.0f * 3616.0f}));
    // Columns 8 and 9 (x from 0 to 20 m camera-relative), rows 7 and 8.
    std::vector<std::size_t> cells;
    for (std::size_t c = 0; c < kGridCells; ++c)
        if (cell_count(lit, c) > 0) cells.push_back(c);
    EXPECT_EQ(cells, (std::vector<std::size_t>{7 * 16 + 8, 7 * 16 + 9, 8 * 16 + 8, 8 * 16 + 9}));
    EXPECT_TRUE(lit.glows.empty()) << "a campfire without mist";
}

}  // namespace
}  // namespace qm::world
