// test-labels: formats
#include "tools/packgen/client_tile_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "qm_formats/plant.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm::packgen {
namespace {

// The collision block's client tiles, made from its server tiles, hold exactly one class 0
// site per tree switch pair, on the trunk, growing a tree species of the continent.
TEST(ClientTileWriter, TreeSitesAgreeWithTheServerTilesSwitches) {
    const CollisionBlock block = collision_block();
    ASSERT_FALSE(block.continent.tree_species.empty());
    const std::uint16_t species = block.continent.tree_species.front().code;
    std::size_t trees_seen = 0;
    for (const tile::ServerTile& server : block.tiles) {
        SCOPED_TRACE(::testing::Message() << "tile " << server.key.x << ", " << server.key.z);
        // Each tile goes through the writer and back through the reader, so the checks below see
        // what a file would hold.
        const auto read = formats::read_client_tile(
            write_client_tile(tree_client_tile(server.key, species, server_tile_trees(server))));
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(read->key, server.key);
        EXPECT_EQ(read->slot_tables[0][0], species);

        std::map<std::uint32_t, plant::PlantSite> sites;
        // Keyed by grid index so that a trunk can look up its site; emplace drops a second site on
        // the same cell.
        for (const auto& site : read->plant_sites[0].sites) sites.emplace(site.grid_index, site);
        std::set<std::uint64_t> logs;
        for (const tile::Prism& prism : server.prisms) {
            // A log's switch id has both top bits set, while a trunk's has only the topmost, its
            // upper 16 bits being 0x8000.
            if (prism.switch_id && *prism.switch_id >> 62 == 3) logs.insert(*prism.switch_id);
        }
        std::size_t trunks = 0;
        for (const tile::Cylinder& trunk : server.cylinders) {
            if (!trunk.switch_id || *trunk.switch_id >> 48 != 0x8000) continue;
            ++trunks;
            const auto grid_index = static_cast<std::uint32_t>(*trunk.switch_id & 0xFFFF);
            ASSERT_TRUE(sites.contains(grid_index))
                << "no site for trunk switch " << *trunk.switch_id;
            const plant::PlantSite& site = sites.at(grid_index);
            // Rebuilding the whole id from tile key and cell also covers the middle bits, which
            // the shift and the mask above leave unread.
            EXPECT_EQ(plant::tree_switch_id(server.key.x, server.key.z, site.grid_index),
                      *trunk.switch_id);
            // Tiles are 512 m wide, so in tile (0, 0) a trunk keeps its coordinates and in tile
            // (-1, 0) the subtraction adds 512 to x.
            EXPECT_EQ(site.position.x, trunk.x - 512.0f * static_cast<float>(server.key.x));
            EXPECT_EQ(site.position.z, trunk.z - 512.0f * static_cast<float>(server.key.z));
            EXPECT_GE(site.position.y, trunk.bottom);
            EXPECT_LT(site.position.y, trunk.top);
            EXPECT_EQ(site.state, 0x60);  // stage 6, slot 0: the stage whose log may lie
            EXPECT_TRUE(logs.contains(plant::log_switch_id(*trunk.switch_id)));
        }
        // The loop has shown that trunks have sites; equal counts also rule out a site that no
        // trunk names.
        EXPECT_EQ(sites.size(), trunks);
        trees_seen += trunks;
    }
    // Without this the test would pass on a block with no trunks at all.
    EXPECT_GE(trees_seen, 1u);
}

TEST(ClientTileWriter, ServerTileTreesSkipSwitchesOfOtherSitesAndTiles) {
    tile::ServerTile server;
    server.key = {2, -1};
    // Corners are 4 m apart: 100.25 / 4 rounds to column 25 and 39.75 / 4 to row 10. With 4.0
    // elsewhere, a height of 6.5 can come only from that corner.
    server.ground.assign(tile::kSampleCount, 4.0f);
    // Colliders are in world coordinates: tile (2, -1) starts at world (1024, -512).
    server.ground[10 * tile::kSamplesPerSide + 25] = 6.5f;  // the corner nearest (100.25, 39.75)
    const auto cylinder = [](std::uint64_t id, float x, float z, std::optional<std::uint64_t> sw) {
        tile::Cylinder c;
        c.id = id;
        c.x = x;
        c.z = z;
        c.radius = 0.5f;
        c.bottom = 3.0f;
        c.top = 9.0f;
        c.switch_id = sw;
        return c;
    };
    const std::uint64_t own = *plant::tree_switch_id(2, -1, 300);
    const std::uint64_t other_tile = *plant::tree_switch_id(3, -1, 301);
    // Only the first cylinder may yield a tree: 1124.25 - 1024 = 100.25 and -472.25 + 512 = 39.75.
    // The others carry another tile's switch, no switch, an id that is not a tree's, and the log
    // id of the first one's own tree.
    server.cylinders = {cylinder(1, 1124.25f, -472.25f, own), cylinder(2, 10.0f, 10.0f, other_tile),
                        cylinder(3, 20.0f, 20.0f, std::nullopt),
                        cylinder(4, 30.0f, 30.0f, std::uint64_t{0x1234}),
                        cylinder(5, 40.0f, 40.0f, plant::log_switch_id(own))};
    const auto trees = server_tile_trees(server);
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees[0].grid_index, 300u);
    EXPECT_EQ(trees[0].position, (Position{100.25f, 6.5f, 39.75f}));
    EXPECT_EQ(trees[0].stage, 6);
}

}  // namespace
}  // namespace qm::packgen
