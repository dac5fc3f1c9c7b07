// test-labels: continent gpu
#include "qm_render/world/scene_prep.hpp"

#include <gtest/gtest.h>

#include "qm_render/gpu/internal.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/scene/testing/forest_fixture.hpp"

namespace qm::world {
namespace {

// Records that are never drawn need no buffers.
gpu::GpuMesh no_mesh() {
    // Both handles wrap a null state pointer, so such a mesh can fill a record but has nothing
    // behind it to bind.
    return {gpu::Buffer(std::shared_ptr<gpu::internal::BufferState>{}),
            gpu::Buffer(std::shared_ptr<gpu::internal::BufferState>{}), 36};
}

// The switch byte comes before the origin here, although the record lists the origin first, so a
// test can set the byte and keep the position (10, 5, 20). The slot moves expected below are
// differences from that default.
gpu::MovingPartGpu moving(std::uint64_t hide, std::uint64_t motion, std::uint8_t switch_byte = 0,
                          std::array<float, 3> origin = {10.0f, 5.0f, 20.0f}) {
    return {no_mesh(), hide, motion, origin, switch_byte};
}

// `count` tiles along x with keys 0, 1, ...; records without a drawing block.
gpu::ContinentGpu row_of_tiles(std::size_t count) {
    gpu::ContinentGpu continent;
    // The scene's tiles and the GPU records get the same length, so index i means the same tile in
    // both. The tile count also decides how many slots are left to spare.
    continent.scene.tiles.resize(count);
    for (std::size_t i = 0; i < count; ++i) continent.scene.tiles[i].key = {static_cast<std::int32_t>(i), 0};
    continent.tiles.resize(count);
    return continent;
}

// The tiles themselves take slots 0 to 958, which leaves exactly one slot for two moved parts to
// compete for.
TEST(MovingParts, ASceneOf959TilesLeavesOnlySlot959ForMovedParts) {
    gpu::ContinentGpu continent = row_of_tiles(959);
    // The first argument is the id looked up in `hidden`, the second the one looked up in `moved`.
    // The third part's motion id 0 has no entry there, so it is drawn with its tile's own slot 3.
    continent.tiles[3].moving_parts = {moving(1, 100), moving(2, 101), moving(3, 0)};
    PartOverrides overrides;
    // The tile's corner lies at x = 1536, so the first part rests at world (1546, 5, 20). Moving
    // it to (1546, 9, 21) is a move of (0, 4, 1).
    overrides.moved = {{100, {1546.0, 9.0, 21.0}}, {101, {0.0, 0.0, 0.0}}};
    TileTable slots{};
    // Slots hold positions relative to the camera, here as if it stood at (1000, 2, 500).
    slots[3] = {1536.0f - 1000.0f, -2.0f, -500.0f, 0.0f};
    const std::vector<TileDraw> visible = {{3, false}};
    const auto list = moving_parts_list(continent, visible, overrides, false, slots);
    EXPECT_EQ(list, (std::vector<MovingPartDraw>{{3, 0, 959}, {3, 2, 3}}))
        << "the second moved part finds no slot and is not drawn";
    // The slot places the part's own vertices where it moved to: slot 3 plus its move.
    EXPECT_EQ(slots[959], (Vec4{536.0f + 0.0f, -2.0f + 4.0f, -500.0f + 1.0f, 0.0f}));
    // Slot 958 belongs to the last tile, so the second moved part must not write it.
    EXPECT_EQ(slots[958], (Vec4{}));
}

TEST(MovingParts, HiddenWinsFarTilesAndMiddleOnlyPartsAreLeftOut) {
    gpu::ContinentGpu continent = row_of_tiles(3);
    // A part with a switch byte needs bit 0 to be listed: 0b110 lacks it and 0b011 has it. A byte
    // of 0 means the part is not switched, so it is listed too.
    continent.tiles[0].moving_parts = {moving(7, 100), moving(8, 0, 0b110), moving(9, 0, 0b011), moving(10, 0, 0)};
    continent.tiles[1].moving_parts = {moving(11, 0)};
    PartOverrides overrides;
    overrides.hidden = {7};
    overrides.moved = {{100, {1.0, 2.0, 3.0}}};
    TileTable slots{};
    const std::vector<TileDraw> visible = {{0, false}, {1, true}};
    // The part numbers stay 2 and 3 because they index the tile's own list, not the list of drawn
    // parts.
    EXPECT_EQ(moving_parts_list(continent, visible, overrides, false, slots),
              (std::vector<MovingPartDraw>{{0, 2, 0}, {0, 3, 0}}));
    EXPECT_EQ(slots[959], (Vec4{})) << "a hidden part takes no slot";
}

TEST(MovingParts, HideObjectsEmptiesTheListAfterTheSlotsWereGiven) {
    gpu::ContinentGpu continent = row_of_tiles(1);
    continent.tiles[0].moving_parts = {moving(1, 100)};
    PartOverrides overrides;
    overrides.moved = {{100, {11.0, 5.0, 20.0}}};
    TileTable slots{};
    EXPECT_TRUE(moving_parts_list(continent, std::vector<TileDraw>{{0, false}}, overrides, true, slots).empty());
    // The tile's slot 0 is zero, so slot 959 holds the bare move, 11 - 10 = 1 along x, even though
    // the returned list is empty.
    EXPECT_EQ(slots[959], (Vec4{1.0f, 0.0f, 0.0f, 0.0f}));
}

gpu::PartSwitching one_part(std::uint8_t switch_byte, float near = 60.0f, float far = 200.0f) {
    gpu::PartSwitching record;
    record.indices = {0, 1, 2, 3, 4, 5};
    // Each range is a half-open run of `indices`. The second has switch byte 0, so it stays shown
    // whatever the distance, and 3, 4, 5 remain when the first part goes.
    record.ranges = {{0, 3, near, far, {0.0f, 0.0f, 0.0f}, switch_byte}, {3, 6, 0.0f, 0.0f, {}, 0}};
    record.levels = {0, 0};
    record.shown = {1, 1};
    return record;
}

// With the near threshold at 60, the distances 62 and 58 lie inside the band where the last level
// is kept, while 64 and 57 lie outside it.
TEST(PartSwitching, ANearOnlyPartKeepsItsLevelWithinFivePerCent) {
    gpu::PartSwitching record = one_part(0b001);
    RenderOptions options;
    PartLevelCounts counts{};
    // The first frame writes the list whatever changed.
    EXPECT_EQ(switch_tile_parts(record, {50.0f, 0.0f, 0.0f, 0.0f}, options, counts),
              (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(record.dirty);
    EXPECT_EQ(counts, (PartLevelCounts{1, 0, 0}));
    EXPECT_EQ(switch_tile_parts(record, {50.0f, 0.0f, 0.0f, 0.0f}, options, counts), std::nullopt)
        << "nothing changed, nothing written";
    EXPECT_EQ(switch_tile_parts(record, {62.0f, 0.0f, 0.0f, 0.0f}, options, counts), std::nullopt) << "62 < 63.2";
    EXPECT_EQ(record.levels[0], 0u);
    // Level 1 needs bit 1, which 0b001 lacks, so the level change also hides the part and only the
    // unswitched run is written.
    EXPECT_EQ(switch_tile_parts(record, {64.0f, 0.0f, 0.0f, 0.0f}, options, counts),
              (std::vector<std::uint32_t>{3, 4, 5}));
    EXPECT_EQ(record.levels[0], 1u);
    EXPECT_EQ(record.shown[0], 0u);
    // Back toward the camera it returns only below 60 / 1.05.
    EXPECT_EQ(switch_tile_parts(record, {58.0f, 0.0f, 0.0f, 0.0f}, options, counts), std::nullopt);
    EXPECT_EQ(switch_tile_parts(record, {57.0f, 0.0f, 0.0f, 0.0f}, options, counts),
              (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(PartSwitching, LevelsCountsAndFixedLevels) {
    struct Case {
        const char* name;
        std::uint8_t switch_byte;
        bool fixed;
        std::uint8_t fixed_level;
        float distance;
        std::uint8_t level;
        bool shown;
    };
    // A part is shown when the bit of its level is set: 100 lies between 60 and 200, which gives
    // level 1, and 0b110 has bit 1. A fixed level replaces the distance and is capped at 2, so 7
    // at distance 10 still shows a part with bit 2.
    const Case cases[] = {
        {"middle and far only: hidden near", 0b110, false, 0, 10.0f, 0, false},
        {"middle and far only: shown in the middle", 0b110, false, 0, 100.0f, 1, true},
        {"far beyond the far distance", 0b100, false, 0, 300.0f, 2, true},
        {"a fixed level of 7 is 2", 0b100, true, 7, 10.0f, 2, true},
        {"a fixed level of 1", 0b001, true, 1, 10.0f, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case starts from level 0, so no case inherits a level kept from
        // the one before.
        gpu::PartSwitching record = one_part(c.switch_byte);
        RenderOptions options;
        options.fix_part_level = c.fixed;
        options.fixed_part_level = c.fixed_level;
        PartLevelCounts counts{};
        switch_tile_parts(record, {c.distance, 0.0f, 0.0f, 0.0f}, options, counts);
        EXPECT_EQ(record.levels[0], c.level);
        EXPECT_EQ(record.shown[0], c.shown ? 1u : 0u);
        PartLevelCounts want{};
        if (c.shown) want[c.level] = 1;
        EXPECT_EQ(counts, want) << "parts without a switch byte are not counted";
    }
}

TEST(PartSwitching, EveryPartHiddenGivesAnEmptyListAndAnEmptyRunStillCounts) {
    gpu::PartSwitching record = one_part(0b100);
    record.ranges[1] = {3, 6, 60.0f, 200.0f, {}, 0b100};
    RenderOptions options;
    PartLevelCounts counts{};
    // An empty list is a result to be written, unlike `nullopt`, which would leave the old indices
    // in place.
    EXPECT_EQ(switch_tile_parts(record, {10.0f, 0.0f, 0.0f, 0.0f}, options, counts), std::vector<std::uint32_t>{});
    gpu::PartSwitching empty_run = one_part(0b001);
    // The run now begins and ends at 0. It adds no index to the list, yet the part is shown at
    // level 0 and counted.
    empty_run.ranges[0].end = 0;
    EXPECT_EQ(switch_tile_parts(empty_run, {10.0f, 0.0f, 0.0f, 0.0f}, options, counts),
              (std::vector<std::uint32_t>{3, 4, 5}));
    EXPECT_EQ(counts, (PartLevelCounts{1, 0, 0}));
}

scene::Scene water_scene(std::uint8_t clarity) {
    scene::Scene scene;
    scene::SceneTile west = qm::testing::bare_tile({0, 0});
    scene::SceneTile east = qm::testing::bare_tile({1, 0});
    // The east tile holds water 3 m deep over its whole square.
    east.server.water = tile::WaterLayer{};
    east.server.water->cells.bytes.fill(0xFF);
    // The heights lie on the corners of the 128 x 128 cells, hence 129 a side.
    east.server.water->heights.assign(129 * 129, 3.0f);
    east.client.water_looks = {{{20, 40, clarity, 10}, {0.0f, 0.0f}, 0}};
    // Cell value 1 selects the single entry of `water_looks`.
    east.client.water_look_cells.assign(128 * 128, 1);
    scene.tiles = {west, east};
    std::vector<formats::Rgb> colours(256);
    // Entries 20 and 40 are the deep and shallow colours named by the look above.
    colours[20] = {255, 0, 0};
    colours[40] = {0, 0, 10};
    library::PalettePage ground;
    for (int s = 0; s < 4; ++s) ground.seasons.push_back(colours);
    // The water of the season 3 differs.
    ground.seasons[3][20] = {0, 255, 0};
    scene.library.palettes = {ground, ground, library::PalettePage{{colours}}, library::PalettePage{{colours}}};
    return scene;
}

TEST(UnderWater, TheCameraBelowTheSurfaceSeesTheWaterOfItsTile) {
    const scene::Scene clear = water_scene(255);
    const UnderWater under = under_water(clear, {600.0, 1.0, 30.0}, 0.0f);
    // The first number is the depth of the camera, 3 - 1 = 2. The second follows the look's
    // clarity, 20 at 255 and 4 at 0. The third is 1 under water.
    EXPECT_EQ(under.water, (Vec4{2.0f, 20.0f, 1.0f, 0.0f}));
    EXPECT_EQ(under.deep, (Vec4{1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(under.shallow[2], srgb_to_linear(10));
    EXPECT_EQ(under_water(water_scene(0), {600.0, 1.0, 30.0}, 0.0f).water[1], 4.0f);
    EXPECT_EQ(under_water(clear, {600.0, 3.5, 30.0}, 0.0f), UnderWater{}) << "above the surface";
    // On the east edge of the west tile the camera belongs to its neighbour.
    EXPECT_EQ(under_water(clear, {512.0, 1.0, 30.0}, 0.0f).water[2], 1.0f);
    EXPECT_EQ(under_water(clear, {511.0, 1.0, 30.0}, 0.0f), UnderWater{});
    // The season picks the ground page's season: -0.4 rounds to 4, which is season 0.
    EXPECT_EQ(season_page(-0.4f), 0u);
    EXPECT_EQ(season_page(2.6f), 3u);
    EXPECT_EQ(under_water(clear, {600.0, 1.0, 30.0}, -0.4f).deep, (Vec4{1.0f, 0.0f, 0.0f, 0.0f}));
    // Only entry 20 of season 3 was made green, so the deep colour turns from red to green.
    EXPECT_EQ(under_water(clear, {600.0, 1.0, 30.0}, 2.6f).deep, (Vec4{0.0f, 1.0f, 0.0f, 0.0f}));
}

TEST(UnderWater, SrgbBytesBecomeLinear) {
    EXPECT_EQ(srgb_to_linear(0), 0.0f);
    EXPECT_EQ(srgb_to_linear(255), 1.0f);
    // Byte 10 is about 0.039 and lies on the straight part of the curve, where the value is
    // divided by 12.92. Byte 128 below lies on the power part.
    EXPECT_FLOAT_EQ(srgb_to_linear(10), static_cast<float>(10.0 / 255.0 / 12.92));
    EXPECT_NEAR(srgb_to_linear(128), 0.2158605f, 1e-6f);
}

TEST(FrameBuffers, GrowToThePowerOfTwoThatHoldsAFrameAndNeverShrink) {
    EXPECT_EQ(grown_capacity(1'048'576, 1'048'577), 2'097'152u);
    EXPECT_EQ(grown_capacity(2'097'152, 10), 2'097'152u);
    EXPECT_EQ(grown_capacity(1'048'576, 1'048'576), 1'048'576u);
    // One call may skip several sizes: from 65,536 it goes straight to 2^22, the first power of
    // two above 3,000,000.
    EXPECT_EQ(grown_capacity(65'536, 3'000'000), 4'194'304u);
}

class FrameBuffersOnTheGpu : public gpu::testing::GpuTest {};

TEST_F(FrameBuffersOnTheGpu, InstancesGrowWithTheirLabelAndUsage) {
    auto made = device().create_buffer({"instances", 1'048'576, gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
    ASSERT_TRUE(made.has_value());
    gpu::Buffer buffer = *made;
    const std::vector<std::byte> big(1'048'580);
    EXPECT_TRUE(write_growing(device(), buffer, big));
    EXPECT_EQ(buffer.size(), 2'097'152u);
    EXPECT_EQ(buffer.label(), "instances");
    EXPECT_EQ(buffer.usage(), gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst);
    const std::vector<std::byte> small(12);
    EXPECT_FALSE(write_growing(device(), buffer, small));
    // An empty span fits any capacity, so the buffer is neither replaced nor written.
    EXPECT_FALSE(write_growing(device(), buffer, {}));
    EXPECT_EQ(buffer.size(), 2'097'152u);
}

}  // namespace
}  // namespace qm::world
