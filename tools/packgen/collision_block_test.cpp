// test-labels: formats
#include "tools/packgen/collision_block.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/plant.hpp"

namespace qm::packgen {
namespace {

using tile::ColliderKind;

TEST(CollisionBlock, EveryFileIsAcceptedByItsReader) {
    qm::testing::TempFolder folder;
    const auto written = write_collision_block(folder.path());
    ASSERT_TRUE(written.has_value()) << written.error();

    std::vector<std::uint8_t> envelope_bytes;
    std::map<std::pair<int, int>, tile::ServerTile> tiles;
    std::optional<continent::Continent> continent;
    std::optional<formats::ClientTile> client;
    for (const auto& chunk : written->chunks) {
        SCOPED_TRACE(chunk.path);
        // The bytes are checked against the manifest's entry before a reader parses them.
        const auto bytes = packs::read_verified_chunk(folder.path(), chunk);
        ASSERT_TRUE(bytes.has_value()) << packs::error_text(bytes.error());
        // Names that do not parse as a server tile fall through to the fixed names below.
        if (const auto key = formats::parse_tile_name(chunk.path, "tile_", ".bin")) {
            const auto read = tile::read_server_tile(*bytes);
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(read->key, (TileKey{key->first, key->second}));
            tiles.emplace(*key, *read);
        } else if (chunk.path == "client_0_0.bin") {
            const auto read = formats::read_client_tile(*bytes);
            ASSERT_TRUE(read.has_value()) << read.error();
            client = *read;
        } else if (chunk.path == "continent.bin") {
            const auto read = continent::read_continent(*bytes);
            ASSERT_TRUE(read.has_value()) << read.error();
            continent = *read;
        } else {
            // Any chunk not matched so far must be the envelope, so an unexpected file in the
            // folder fails here.
            ASSERT_EQ(chunk.path, formats::kEnvelopeFileName);
            envelope_bytes = *bytes;
        }
    }
    // The map is keyed by tile, so nine entries mean nine different tiles and not merely nine
    // files.
    ASSERT_EQ(tiles.size(), 9u);
    ASSERT_TRUE(continent.has_value());
    EXPECT_EQ(formats::read_envelope(*written, std::span<const std::uint8_t>(envelope_bytes)),
              (formats::Envelope{-1, -1, 3, 3}));

    // Built again with the default options, the ones write_collision_block used above; the builder
    // takes no other input, so the results must be equal.
    const CollisionBlock block = collision_block();
    EXPECT_EQ(*continent, block.continent);
    for (const auto& tile : block.tiles) EXPECT_EQ(tiles.at({tile.key.x, tile.key.z}), tile);
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ(*client, block.centre_client);
}

TEST(CollisionBlock, TheCentreClientTileHoldsTheTreeAsTheOptionsSay) {
    struct Case {
        const char* name;
        CollisionOptions options;
        std::uint8_t state;
    };
    // The growth stage sits in the high four bits of the state and the slot in the low four, so
    // stage 5 in slot 0 is 0x50. The empty site has its own value, 0xF0.
    const Case cases[] = {
        {"default: stage 6", {}, 0x60},
        {"stage 0", {.tree_stage = 0}, 0x00},
        {"stage 5", {.tree_stage = 5}, 0x50},
        {"empty site", {.tree_stage = std::nullopt}, 0xF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CollisionBlock block = collision_block(c.options);
        const formats::ClientTile& client = block.centre_client;
        EXPECT_EQ(client.key, (TileKey{0, 0}));
        EXPECT_TRUE(client.check().has_value());
        EXPECT_EQ(client.slot_tables[0][0], kTreeSpecies);
        // Even the empty case keeps its one site: only the state changes, not the cell or the
        // position.
        ASSERT_EQ(client.plant_sites[0].sites.size(), 1u);
        const plant::PlantSite& site = client.plant_sites[0].sites[0];
        EXPECT_EQ(site.grid_index, kTreeGridIndex);
        EXPECT_EQ(site.state, c.state);
        // Tile-local, under the trunk cylinder of the centre server tile.
        EXPECT_EQ(site.position.x, 260.0f);
        EXPECT_EQ(site.position.z, 260.0f);
        // The ground of the centre tile is flat, so whichever corner is nearest gives the same
        // height.
        EXPECT_EQ(site.position.y, kGroundHeight);
    }
    // Naming only log_flag leaves tree_stage at its default.
    EXPECT_EQ(collision_block({.log_flag = 0}).continent.log_flag, 0);
}

TEST(CollisionBlock, HoldsEachFeature) {
    const CollisionBlock block = collision_block();
    // The result of the search is dereferenced unchecked, so this may be called only for tiles of
    // the block, -1 to 1 on each axis. It returns a reference into the block, which must outlive
    // it.
    const auto tile_at = [&](int x, int z) -> const tile::ServerTile& {
        return *std::find_if(block.tiles.begin(), block.tiles.end(), [&](const auto& t) {
            return t.key == TileKey{x, z};
        });
    };
    const auto& centre = tile_at(0, 0);
    const auto has_prism = [&](ColliderKind kind) {
        return std::any_of(centre.prisms.begin(), centre.prisms.end(),
                           [&](const auto& p) { return p.kind == kind; });
    };
    // Either the wall or the log satisfies this one; the log is looked for by its switch further
    // down.
    EXPECT_TRUE(has_prism(ColliderKind::solid));
    EXPECT_TRUE(has_prism(ColliderKind::climb_surface));
    const std::uint64_t trunk = *plant::tree_switch_id(0, 0, kTreeGridIndex);
    // The switch is optional, and one that is absent compares unequal to any id, so the post is
    // passed over.
    EXPECT_TRUE(std::any_of(centre.cylinders.begin(), centre.cylinders.end(),
                            [&](const auto& c) { return c.switch_id == trunk; }));
    EXPECT_TRUE(std::any_of(centre.prisms.begin(), centre.prisms.end(), [&](const auto& p) {
        return p.switch_id == plant::log_switch_id(trunk);
    }));

    const auto& slope = tile_at(1, 0).ground;
    // Row 64 lies inside the band of rows 16 to 112 that both the slope and the ledge occupy.
    const std::size_t row = 64 * tile::kSamplesPerSide;
    // Columns 35 and 36 are at 34 and 42: 8 m up over the 4 m between corners gives exactly 2.
    EXPECT_GE((slope[row + 36] - slope[row + 35]) / 4.0f, 2.0f) << "two metres up per metre";
    // Column 80 is on the raised part, which spans columns 65 to 112.
    EXPECT_EQ(tile_at(-1, 0).ground[row + 80], kGroundHeight + kLedgeHeight);
    const auto& pond = tile_at(0, 1);
    ASSERT_TRUE(pond.water.has_value());
    // Cell (40, 40) is well inside the flagged cells 32 to 63, and its corner is lowered to 6,
    // below the water at 9.
    EXPECT_TRUE(tile::cell_flag(pond.water->cells, 40, 40));
    EXPECT_LT(pond.ground[40 * tile::kSamplesPerSide + 40], kWaterHeight);

    ASSERT_EQ(block.continent.platforms.size(), 1u);
    // Two points are the least that give the platform somewhere to move.
    EXPECT_EQ(block.continent.platforms[0].path.size(), 2u);
    EXPECT_EQ(block.continent.log_flag, 1);
}

}  // namespace
}  // namespace qm::packgen
