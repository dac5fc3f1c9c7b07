// test-labels: continent gpu
#include "qm_render/scene/tile_gpu_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/scene/testing/forest_fixture.hpp"

namespace qm::gpu {
namespace {

// A box part of 8 vertices and 12 triangles spanning y from `low` to `high`.
formats::StaticPart box_part(float low, float high, std::uint64_t ref_a = 0, std::uint64_t ref_b = 0,
                             std::uint8_t switch_byte = 0) {
    formats::StaticPart part;
    part.origin = {10.0f, low, 10.0f};
    // Bits 0, 1 and 2 of i choose the x, y and z side: i = 6 gives (10, high, 11).
    for (int i = 0; i < 8; ++i)
        part.vertices.push_back({{10.0f + (i & 1), (i & 2) ? high : low, 10.0f + ((i & 4) ? 1.0f : 0.0f)}, 0, {}, 0});
    // Two triangles for each of six faces, 36 indices in all; the counts expected below are
    // multiples of this.
    part.indices = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 3, 6, 3, 7, 6,
                    0, 2, 4, 2, 6, 4, 1, 3, 5, 3, 7, 5};
    // With both refs 0 the part is static; the tests below make a part moving by giving it a
    // nonzero ref.
    part.ref_a = ref_a;
    part.ref_b = ref_b;
    // The detail point is the middle of the box, so a box from 0 to 3 has its point at y = 1.5.
    part.detail = {switch_byte, 0, 0, {10.5f, (low + high) / 2, 10.5f}, 60.0f, 200.0f};
    return part;
}

// Flat ground at 0 shows the bare margins first; single samples are then changed to see which
// cells read them.
TEST(CellBoxes, FollowTheCellsHeightsWithFixedMargins) {
    std::vector<float> heights(129 * 129, 0.0f);
    const auto flat = cell_boxes(heights);
    for (const CellBox& box : flat) {
        EXPECT_EQ(box.min_y, -2.0f);
        EXPECT_EQ(box.max_y, 40.0f);
    }
    // Cell 17 is column 1 of row 1, and cell 255 is the far corner, where the boxes must end
    // exactly at 512.
    EXPECT_EQ(flat[17], (CellBox{32.0f, -2.0f, 32.0f, 64.0f, 40.0f, 64.0f}));
    EXPECT_EQ(flat[255], (CellBox{480.0f, -2.0f, 480.0f, 512.0f, 40.0f, 512.0f}));
    // Cell 1 covers columns 8 to 16 of rows 0 to 8: a shared corner sample widens both cells.
    heights[8] = 5.0f;
    // Column 16 of row 8 is the corner where cells 1, 2, 17 and 18 meet, so all four drop to -3 -
    // 2 = -5.
    heights[16 + 129 * 8] = -3.0f;
    // Row 4, column 4 lies inside cell 0 and belongs to no other cell.
    heights[4 + 129 * 4] = std::numeric_limits<float>::quiet_NaN();
    const auto raised = cell_boxes(heights);
    // Column 8 of row 0 lies on the edge between cells 0 and 1, so both rise to 5 + 40 = 45.
    EXPECT_EQ(raised[0].max_y, 45.0f);
    EXPECT_EQ(raised[0].min_y, -2.0f) << "a sample that is not a number changes nothing";
    EXPECT_EQ(raised[1].max_y, 45.0f);
    EXPECT_EQ(raised[1].min_y, -5.0f);
    EXPECT_EQ(raised[2].min_y, -5.0f);
    EXPECT_EQ(raised[17].min_y, -5.0f);
    EXPECT_EQ(raised[18].min_y, -5.0f);
    // Cell 19 starts at column 24, clear of the lowered sample at column 16.
    EXPECT_EQ(raised[19].min_y, -2.0f);
}

TEST(TileRecord, MovingPartsStayOutOfThePartsMeshAndWidenTheRange) {
    scene::SceneTile tile = qm::testing::bare_tile({0, 0});
    tile.client.textures.push_back(formats::Texture{16, 16, 2, 0, std::vector<std::uint8_t>(256)});
    // The middle part moves because its second ref is 5; its heights reach past the cells' -2 to
    // 40 on both sides.
    tile.client.parts = {box_part(0.0f, 3.0f), box_part(-8.0f, 70.0f, 0, 5), box_part(1.0f, 2.0f, 0, 0, 0b001)};
    const scene::MeshData parts = static_parts_mesh(tile.client, 40);
    // Two static boxes of 8 vertices and 36 indices; the moving box adds none.
    EXPECT_EQ(parts.vertex_count, 16u);
    EXPECT_EQ(parts.indices.size(), 72u);
    const auto boxes = cell_boxes(tile.server.ground);
    EXPECT_EQ(vertical_range(boxes, tile.client), (VerticalRange{-8.0f, 70.0f}));
    tile.client.parts.clear();
    // With the parts gone only the cells count, which also shows that the -8 and 70 came from the
    // moving part.
    EXPECT_EQ(vertical_range(boxes, tile.client), (VerticalRange{-2.0f, 40.0f}));
}

TEST(TileRecord, SwitchingNeedsASwitchByteAndRunsThatCoverTheMesh) {
    formats::ClientTile client;
    // One static part without a switch byte, one moving part with a byte, one static part with a
    // byte. A single switching static part is enough to record runs for all static parts.
    client.parts = {box_part(0.0f, 3.0f), box_part(0.0f, 3.0f, 7, 0, 0b010), box_part(1.0f, 2.0f, 0, 0, 0b001)};
    const scene::MeshData parts = static_parts_mesh(client, 0);
    const auto record = part_switching(client, parts.indices);
    ASSERT_TRUE(record.has_value());
    ASSERT_EQ(record->ranges.size(), 2u) << "one run per static part";
    EXPECT_EQ(record->ranges[0], (PartRange{0, 36, 60.0f, 200.0f, {10.5f, 1.5f, 10.5f}, 0}));
    // The second run starts at 36, not 72, because the moving part between them takes no indices.
    // Both boxes have their middle at 1.5, so the offsets and the byte tell the runs apart.
    EXPECT_EQ(record->ranges[1], (PartRange{36, 72, 60.0f, 200.0f, {10.5f, 1.5f, 10.5f}, 0b001}));
    EXPECT_EQ(record->indices, parts.indices);
    EXPECT_EQ(record->levels, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(record->shown, (std::vector<std::uint8_t>{1, 1}));
    EXPECT_TRUE(record->dirty);
    // A switch byte only on a moving part, or runs that miss indices, give no record.
    client.parts[2].detail.detail_kind = 0;
    EXPECT_FALSE(part_switching(client, static_parts_mesh(client, 0).indices).has_value());
    client.parts[2].detail.detail_kind = 1;
    // The byte is back, so only the count can refuse: the runs end at 72 and 71 indices are given.
    EXPECT_FALSE(part_switching(client, std::vector<std::uint32_t>(71)).has_value());
}

TEST(TileRecord, WaterColourIsTheSeaOrTheDefault) {
    formats::CellColours fallback;
    fallback.colours.fill({30, 60, 80});
    EXPECT_EQ(water_colour(std::nullopt), fallback);
    overview::Planet planet;
    planet.columns = 2;
    planet.rows = 1;
    planet.colours.resize(2);
    planet.colours[1].colours.fill({1, 2, 3});
    planet.flags = {0, 0};
    // A planet whose flags are all 0 still gives the default; its second colour is used only once
    // that entry's flag is 1.
    EXPECT_EQ(water_colour(planet), fallback);
    planet.flags = {0, 1};
    EXPECT_EQ(water_colour(planet), planet.colours[1]);
}

// The base fixture supplies the device() that the uploads need.
class TileUpload : public testing::GpuTest {};

TEST_F(TileUpload, MakesTheTilesMeshes) {
    scene::SceneTile tile = qm::testing::bare_tile({2, -1});
    tile.client.textures.push_back(formats::Texture{16, 16, 2, 0, std::vector<std::uint8_t>(256)});
    // The first box is static and switches; the second has refs 4 and 9 and must end up in
    // moving_parts.
    tile.client.parts = {box_part(0.0f, 3.0f, 0, 0, 0b011), box_part(0.0f, 3.0f, 4, 9, 0b001)};
    TileGpu record;
    formats::CellColours water;
    ASSERT_TRUE(upload_tile(record, device(), tile, 5, water).has_value());
    ASSERT_TRUE(record.parts.has_value());
    // Only the static box counts here, and all of its 36 indices are shown at first.
    EXPECT_EQ(record.parts->index_count, 36u);
    EXPECT_EQ(record.shown_index_count, 36u);
    EXPECT_EQ(record.parts->vertex_buffer.label(), "parts");
    EXPECT_FALSE(record.water.has_value()) << "a tile without water has no water mesh";
    EXPECT_FALSE(record.overview.has_value());
    ASSERT_TRUE(record.part_switching.has_value());
    ASSERT_EQ(record.moving_parts.size(), 1u);
    const MovingPartGpu& moving = record.moving_parts[0];
    EXPECT_EQ(moving.mesh.index_count, 36u);
    EXPECT_EQ(moving.mesh.index_buffer.label(), "moving part");
    EXPECT_EQ(moving.mesh.index_buffer.usage(), BufferUsage::index | BufferUsage::copy_dst);
    // The first ref becomes hide_id and the second motion_id; the distinct values 4 and 9 would
    // reveal a swap.
    EXPECT_EQ(std::tie(moving.hide_id, moving.motion_id, moving.switch_byte),
              std::tie(tile.client.parts[1].ref_a, tile.client.parts[1].ref_b, tile.client.parts[1].detail.detail_kind));
    EXPECT_EQ(moving.origin, (std::array<float, 3>{10.0f, 0.0f, 10.0f}));

    // Without parts: no meshes, no switching, the cells' range.
    tile.client.parts.clear();
    // A new record, so the empty fields checked below come from this upload alone.
    TileGpu bare;
    ASSERT_TRUE(upload_tile(bare, device(), tile, 0, water).has_value());
    EXPECT_FALSE(bare.parts.has_value());
    EXPECT_FALSE(bare.part_switching.has_value());
    EXPECT_TRUE(bare.moving_parts.empty());
    EXPECT_EQ(std::pair(bare.lowest, bare.highest), std::pair(-2.0f, 40.0f));
}

}  // namespace
}  // namespace qm::gpu
