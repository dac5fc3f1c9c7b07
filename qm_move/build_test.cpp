// test-labels: move
#include "qm_move/build.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "qm_move/world.hpp"
#include "tools/packgen/collision_block.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm {
namespace {

using E = CollisionWorldError;
namespace pg = packgen;

// Broad cell tops use both signs: +infinity over a no-fly area, -infinity where every terrain cell
// below is blocked.
const float kInf = std::numeric_limits<float>::infinity();

// Only the key changes, so the copy stays a valid tile wherever a test puts it. Ground data does
// not depend on the key, which lets one tile stand at (0, 0), (65, 63) or (-3, 5).
tile::ServerTile plain_tile(std::int32_t x, std::int32_t z) {
    tile::ServerTile t = pg::collision_block().tiles[0];  // (-1, -1): flat, no features
    t.key = TileKey{x, z};
    return t;
}

// A level box from y 9 to 12: both slopes of the top plane are 0, so its constant is the height
// everywhere. The corners run around the rectangle in order, x0 to x1 first, then z0 to z1. Tests
// that need another shape or height change the copy they get.
tile::Prism box(std::uint64_t id, float x0, float z0, float x1, float z1) {
    tile::Prism p;
    p.id = id;
    p.vertex_count = 4;
    p.vertices = {Vec2{x0, z0}, Vec2{x1, z0}, Vec2{x1, z1}, Vec2{x0, z1}};
    p.y_min = 9.0f;
    p.top = TopPlane{0.0f, 0.0f, 12.0f};
    return p;
}

// Rows run along z, columns along x. In the sample world, which starts at -512 with broad cells of
// 8 m, the point (100, 100) is row 76 and column 76, so its index is 76 * 192 + 76 = 14668.
std::uint32_t broad_index(const CollisionWorld& w, float x, float z) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(move::broad_row(w, z)) *
                                          w.broad_wide +
                                      static_cast<std::uint64_t>(move::broad_column(w, x)));
}

// The point must lie over the terrain grid, since the sample's cell number is used directly as an
// index into the cells.
const TerrainCell& cell_at(const CollisionWorld& w, float x, float z) {
    const TerrainSample s = move::terrain_sample(w, x, z);
    EXPECT_NE(s.cell, kNoCell);
    return w.cells[s.cell];
}

// The tests of this fixture share one const world, so they may only read it. Collider numbers such
// as 0 for the wall or 6 for the deck hold across all of them.
class CollisionBlockWorld : public ::testing::Test {
  protected:
    static const CollisionWorld& w() { return move_testing::sample_world(); }
    // Collects collider indices in the order they are visited. Clearing first lets a test reuse
    // one vector for several points without mixing their results.
    static void visit_solids_at(float x, float z, std::vector<std::uint32_t>& seen) {
        seen.clear();
        const Vec2 centre{x, z};
        move::visit_solids(w(), centre, 0.4f, 0.45f, [&](std::uint32_t i) { seen.push_back(i); });
    }
};

TEST_F(CollisionBlockWorld, GeometryAndFlags) {
    EXPECT_EQ(w().tile_min_x, -1);
    EXPECT_EQ(w().tiles_wide, 3u);
    // Three tiles of 64 broad cells each: 3 * 64 = 192.
    EXPECT_EQ(w().broad_wide, 192u);
    // Tile -1 starts at -1 * 512 = -512, and with no origin given the offset is 0. Three tiles of
    // 128 cells make 384, and 191 is the last of the 192 broad columns.
    EXPECT_EQ(w().x, (WorldAxis{-512.0f, 0.0f, 3.0f, 384.0f, 191}));
    EXPECT_EQ(w().cells.size(), 9 * kTileCells);
    EXPECT_EQ(w().water_corners.size(), w().cells.size());
    // Each tile has 64 * 64 = 4096 broad cells. The extra closing cell gives the last real one an
    // end for its entries, because a cell's list ends where the next one's begins.
    EXPECT_EQ(w().broad_cells.size(), 9u * 4096 + 1);
    EXPECT_TRUE(w().has_water_cells);
    EXPECT_FALSE(w().has_water_volumes);
    EXPECT_TRUE(w().has_climb_surfaces);
    EXPECT_TRUE(w().has_no_fly_areas);
    EXPECT_EQ(w().flight_ceiling, 300.0f);
    EXPECT_EQ(w().log_flag, 1);
    EXPECT_EQ(w().tree_species.size(), 1u);
    // Wall, climb surface, post, trunk, log; the no-fly area; the platform deck.
    ASSERT_EQ(w().colliders.size(), 7u);
    EXPECT_EQ(w().colliders[5].kind, ColliderKind::no_fly);
    // A platform's collider carries the platform index combined with kPlatformOwner, so platform 0
    // is told apart from the static owner 0 used by the trunk.
    EXPECT_EQ(w().colliders[6].owner, kPlatformOwner | 0);
    EXPECT_EQ(w().switch_count, 2u);
    EXPECT_EQ(w().colliders[3].owner, 0u);  // the trunk's id sorts before its log's
    EXPECT_EQ(w().colliders[4].owner, 1u);
    // An assert, because the lookup of trunk 0 below needs the entry to exist.
    ASSERT_EQ(w().dynamic.trunks.size(), 1u);
    EXPECT_EQ(w().dynamic.trunks.at(0).ground, pg::kGroundHeight);
    EXPECT_EQ(w().min_solid_upness, 1.0f);
}

TEST_F(CollisionBlockWorld, TerrainOfEveryFeature) {
    struct Case {
        const char* name;
        float x, z;
        std::uint32_t found;
        float height;
        bool water;
    };
    // Positions are a tile corner plus a cell number times 4 m. The pond is cell (40, 40) of tile
    // (0, 1): x 160, z 512 + 160 = 672. The last case lies past the east edge of the block at -512
    // + 3 * 512 = 1024.
    const Case cases[] = {
        {"flat ground", 100.0f, 100.0f, 1, pg::kGroundHeight, false},
        {"ledge", -512.0f + 80.0f * 4.0f, 80.0f * 4.0f, 1, pg::kGroundHeight + pg::kLedgeHeight,
         false},
        {"pond floor", 40.0f * 4.0f, 512.0f + 40.0f * 4.0f, 1, pg::kWaterHeight - 3.0f, true},
        {"outside the block", 1537.0f, 0.0f, 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerrainSample s = move::terrain_sample(w(), c.x, c.z);
        EXPECT_EQ(s.found, c.found);
        // Without terrain there is no cell whose flags could be looked up.
        if (c.found == 0) continue;
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ((w().cells[s.cell].flags & kCellWater) != 0, c.water);
        EXPECT_EQ((w().cells[s.cell].flags & kCellFlat) != 0, true);
    }
    // The steep slope is far too steep to stand on.
    const TerrainSample steep = move::terrain_sample(w(), 512.0f + 34.0f * 4.0f, 200.0f);
    ASSERT_EQ(steep.found, 1u);
    // Upness is 1 / sqrt(1 + the squared slopes). With slopes 0 and 2 that is 1 / sqrt(5), about
    // 0.447. The comparison is exact, so build and test must round alike.
    EXPECT_EQ(steep.upness, 1.0f / std::sqrt(0.0f + (2.0f * 2.0f + 1.0f)));
    // Water corners outside the pond's tile are zeros.
    EXPECT_EQ(w().water_corners[move::terrain_sample(w(), 100.0f, 100.0f).cell], WaterCorners{});
    // This is the pond floor from the table above. The corners hold the height of the water
    // surface, 3 m over the terrain height found there.
    EXPECT_EQ(w().water_corners[move::terrain_sample(w(), 160.0f, 672.0f).cell].heights[0],
              pg::kWaterHeight);
}

TEST_F(CollisionBlockWorld, StampsAndBroadTops) {
    // The wall covers x 200..210, z 300..301; squares within half a metre are marked.
    const TerrainCell& wall = cell_at(w(), 205.0f, 300.5f);
    EXPECT_NE(wall.collider_mask, 0);
    EXPECT_EQ(wall.collider_upness, 1.0f);
    // Nine metres beyond the wall, so none of this cell's squares is near enough to be marked.
    EXPECT_EQ(cell_at(w(), 205.0f, 310.0f).collider_mask, 0);
    // The switched log (x 261..268, z 259.6..260.4) marks every square of its widened range.
    // Widened, it reaches units 259 and 260 along z: the top row of one cell, the bottom row
    // of the next.
    const TerrainCell& log = cell_at(w(), 264.5f, 258.5f);  // cell x 264..268, z 256..260
    // A cell has 4 by 4 squares of 1 m, one bit each, counted along x and then z. The log covers
    // the cell's whole width but only its row z 259..260, which is row 3: bits 12 to 15, or
    // 0xF000.
    EXPECT_EQ(log.collider_mask, 0xF000);
    EXPECT_EQ(log.collider_upness, 1.0f);
    // The same log seen from the next cell, z 260..264: only row 0 is reached, bits 0 to 3.
    EXPECT_EQ(cell_at(w(), 264.5f, 261.0f).collider_mask, 0x000F);
    // Terrain tops and level solid tops.
    EXPECT_EQ(w().broad_cells[broad_index(w(), 100.0f, 100.0f)].top, pg::kGroundHeight);
    EXPECT_EQ(w().broad_cells[broad_index(w(), 205.0f, 300.5f)].top, pg::kGroundHeight + 4.0f);
    // The no-fly area: +infinity over its widened range, listed but never solid.
    const std::uint32_t keep_out = broad_index(w(), 150.0f, -350.0f);
    EXPECT_EQ(w().broad_cells[keep_out].top, kInf);
    EXPECT_EQ(w().broad_cells[broad_index(w(), 99.6f, -350.0f)].top, kInf);
    EXPECT_EQ(w().broad_cells[keep_out].solid_count, 0);
    EXPECT_EQ(w().broad_cells[keep_out].only_solid, 0);
    const BroadCell& bc = w().broad_cells[keep_out];
    // The number of entries is the next cell's first minus this one's. It counts every kind of
    // collider, while solid_count covers the solid ones alone, hence 1 here and 0 above.
    EXPECT_EQ(w().broad_cells[keep_out + 1].first - bc.first, 1u);
    EXPECT_EQ(w().broad_entries[bc.first].collider, 5u);
}

TEST_F(CollisionBlockWorld, QueriesFindTheWallPostAndPlatform) {
    std::vector<std::uint32_t> seen;
    visit_solids_at(205.0f, 300.5f, seen);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0}));
    visit_solids_at(240.0f, 280.5f, seen);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{2}));
    // The platform starts at its first path node, (300, 10.5, 300).
    const Collider& deck = w().colliders[6];
    // The node's height is that of the deck's top, 10.5 or half a metre over the ground. The deck
    // is 0.5 thick, so its bottom is level with the ground.
    EXPECT_EQ(deck.bottom, pg::kGroundHeight + 0.5f - 0.5f);
    EXPECT_EQ(deck.top.constant, pg::kGroundHeight + 0.5f);
    visit_solids_at(302.0f, 301.0f, seen);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{6}));
    visit_solids_at(100.0f, 100.0f, seen);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(w().dynamic_words.empty());
    // The deck spans x 297..303, inside one 64 m column of the platform grid, so a single entry is
    // enough. The test of a platform across two cells moves it over a column edge.
    EXPECT_EQ(w().platforms.grid_entries.size(), 1u);
}

// Writes the block to files, reads it back and builds from that. The result must equal the sample
// world, so a value lost or changed by the writers or readers shows up here.
TEST(CollisionWorldBuild, FromThePackFilesAsWritten) {
    const qm::testing::TempFolder temp;
    const std::filesystem::path& folder = temp.path();
    ASSERT_TRUE(pg::write_collision_block(folder));
    auto bytes_of = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        // The empty braces are the default iterator, which marks the end of the stream.
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<tile::ServerTile> tiles;
    // Reading in the block's own order matters: a tile's slot is its place in the list, and the
    // cells compared below are laid out by slot.
    for (const tile::ServerTile& t : pg::collision_block().tiles) {
        auto read =
            tile::read_server_tile(bytes_of(folder / pg::tile_chunk_name(t.key.x, t.key.z)));
        ASSERT_TRUE(read);
        tiles.push_back(*read);
    }
    auto continent = continent::read_continent(bytes_of(folder / "continent.bin"));
    ASSERT_TRUE(continent);
    auto built = move::build(std::move(tiles), *continent, std::nullopt);
    ASSERT_TRUE(built);
    const CollisionWorld& direct = move_testing::sample_world();
    EXPECT_EQ(built->cells, direct.cells);
    EXPECT_EQ(built->colliders, direct.colliders);
    EXPECT_EQ(built->broad_entries, direct.broad_entries);
    EXPECT_EQ(built->broad_cells, direct.broad_cells);
    EXPECT_EQ(built->dynamic, direct.dynamic);
}

// Each refusal has a case, and some inputs carry two faults at once to pin which check comes
// first. An unusable continent with no tiles must report the continent; an invalid tile in a grid
// that is too large must report the size.
TEST(CollisionWorldBuild, RefusalsInTheirOrder) {
    const continent::Continent none;
    continent::Continent bad_ceiling;
    bad_ceiling.flight_ceiling = std::numeric_limits<float>::quiet_NaN();
    tile::ServerTile invalid = plain_tile(0, 0);
    // One ground sample short, which makes the tile invalid while its key stays usable for the
    // size checks.
    invalid.ground.pop_back();
    tile::ServerTile with_wall = plain_tile(0, 0);
    // The wall runs from x 500 to 520 across the tile border at 512, so both neighbours list it
    // under the same id.
    with_wall.prisms.push_back(box(1, 500.0f, 10.0f, 520.0f, 12.0f));
    tile::ServerTile same_wall = plain_tile(1, 0);
    same_wall.prisms.push_back(box(1, 500.0f, 10.0f, 520.0f, 12.0f));
    tile::ServerTile nudged_wall = same_wall;
    // The next float above 12. Copies of a collider must match exactly, so even this step is a
    // conflict.
    nudged_wall.prisms[0].top.constant = std::nextafter(12.0f, 13.0f);
    tile::ServerTile cylinder_wall = plain_tile(1, 0);
    tile::Cylinder post;
    post.id = 1;
    post.x = 515.0f;
    post.z = 11.0f;
    post.radius = 1.0f;
    post.bottom = 9.0f;
    post.top = 12.0f;
    cylinder_wall.cylinders.push_back(post);
    tile::ServerTile platform_post = plain_tile(1, 0);
    // The cylinder already pushed into cylinder_wall is a copy, so reusing `post` here leaves that
    // tile without a platform id.
    post.platform_id = pg::kPlatformId;
    platform_post.cylinders.push_back(post);

    struct Case {
        const char* name;
        std::vector<tile::ServerTile> tiles;
        const continent::Continent* continent;
        std::optional<TileKey> origin;
        // Empty when the build must succeed.
        std::optional<E> error;
    };
    const continent::Continent block = pg::collision_block().continent;
    // Size is judged by the rectangle around the keys, not by the number of tiles. Keys (0, 0) and
    // (65, 63) span 66 * 64 = 4224 positions and are refused; (0, 0) and (64, 0) span 65 and are
    // accepted, though only two are filled.
    const Case cases[] = {
        {"continent first", {}, &bad_ceiling, std::nullopt, E::InvalidContinent},
        {"no tiles", {}, &none, std::nullopt, E::Empty},
        {"origin equal to the least key", {plain_tile(2, 3)}, &none, TileKey{2, 3}, std::nullopt},
        {"origin beyond on x", {plain_tile(2, 3)}, &none, TileKey{3, 3}, E::InvalidGridOrigin},
        {"origin beyond on z", {plain_tile(2, 3)}, &none, TileKey{2, 4}, E::InvalidGridOrigin},
        {"4224 positions before any tile is read",
         {invalid, plain_tile(65, 63)},
         &none,
         std::nullopt,
         E::TooLarge},
        {"65 positions with 63 empty",
         {plain_tile(0, 0), plain_tile(64, 0)},
         &none,
         std::nullopt,
         std::nullopt},
        {"1025 columns after the tiles",
         {plain_tile(0, 0), plain_tile(1024, 0)},
         &none,
         std::nullopt,
         E::TooLarge},
        {"invalid tile", {plain_tile(1, 0), invalid}, &none, std::nullopt, E::InvalidTile},
        {"duplicate tile",
         {plain_tile(0, 0), plain_tile(0, 0)},
         &none,
         std::nullopt,
         E::DuplicateTile},
        {"identical collider in two tiles",
         {with_wall, same_wall},
         &none,
         std::nullopt,
         std::nullopt},
        {"top differing in the last bit",
         {with_wall, nudged_wall},
         &none,
         std::nullopt,
         E::ConflictingPrism},
        {"a prism and a cylinder with one id",
         {with_wall, cylinder_wall},
         &none,
         std::nullopt,
         E::ConflictingPrism},
        {"a tile cylinder naming a platform",
         {platform_post},
         &block,
         std::nullopt,
         E::UnsupportedCollider},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tiles are taken by value, so each build works on a copy and the table stays as it
        // is.
        const auto built = move::build(c.tiles, *c.continent, c.origin);
        if (c.error) {
            ASSERT_FALSE(built);
            EXPECT_EQ(error_text(built.error()), error_text(*c.error));
        } else {
            // The message is only evaluated when the expectation fails, so error() is not asked of
            // a successful result.
            EXPECT_TRUE(built) << error_text(built.error());
        }
    }

    // The table only shows that the shared wall is accepted; here the two copies must also have
    // become one collider.
    const auto merged = move::build({with_wall, same_wall}, none, std::nullopt);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->colliders.size(), 1u);
    EXPECT_EQ(error_text(E::InvalidGridOrigin), "InvalidGridOrigin");
}

TEST(CollisionWorldBuild, LocalCoordinatesCountFromTheOrigin) {
    const auto one = move::build({plain_tile(-3, 5)}, {}, std::nullopt);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->tile_min_x, -3);
    // Tile -3 starts at -3 * 512 = -1536 and tile row 5 at 2560.
    EXPECT_EQ(one->x.origin, -1536.0f);
    EXPECT_EQ(one->x.offset, 0.0f);
    EXPECT_EQ(one->z.origin, 2560.0f);
    EXPECT_EQ(move::terrain_sample(*one, -1536.0f, 2560.0f).cell, 0u);
    // With no water in any tile the array is left empty, not filled with zeros.
    EXPECT_TRUE(one->water_corners.empty());
    EXPECT_FALSE(one->has_no_fly_areas);
    EXPECT_EQ(one->min_solid_upness, 1.0f);

    const auto shifted = move::build({plain_tile(-3, 5)}, {}, TileKey{-5, 2});
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->x.origin, -2560.0f);
    // The offset is the distance from the origin key to the least key: (-3 + 5) * 512 = 1024 on x
    // and (5 - 2) * 512 = 1536 on z. The cells themselves still start at the least key, so the
    // same world point stays cell 0.
    EXPECT_EQ(shifted->x.offset, 1024.0f);
    EXPECT_EQ(shifted->z.offset, 1536.0f);
    EXPECT_EQ(move::terrain_sample(*shifted, -1536.0f, 2560.0f).cell, 0u);
}

TEST(CollisionWorldBuild, BlockedCellsHaveNoTopAndDryTilesNoWater) {
    tile::ServerTile t = plain_tile(0, 0);
    // Cells (0, 0) and (1, 0) of broad cell 0 blocked, and (0, 1), (1, 1) too.
    for (std::size_t z = 0; z < 2; ++z) {
        // One bit per cell, 128 cells to a row, lowest bit first. Cell (1, 1) is bit 129: byte 16,
        // bit 1. As 128 is a multiple of 8, x % 8 alone gives the bit.
        for (std::size_t x = 0; x < 2; ++x) t.blocked.bytes[(x + 128 * z) / 8] |= 1u << (x % 8);
    }
    tile::ServerTile wet = pg::collision_block().tiles[7];  // the pond at (0, 1)
    const auto built = move::build({t, wet}, {}, std::nullopt);
    ASSERT_TRUE(built);
    // All four terrain cells of this 8 m broad cell are blocked, so no height is left to raise its
    // top. Its neighbour covers cells 2 and 3 and keeps the ground height.
    EXPECT_EQ(built->broad_cells[0].top, -kInf);
    EXPECT_EQ(built->broad_cells[1].top, pg::kGroundHeight);
    EXPECT_EQ(move::terrain_sample(*built, 1.0f, 1.0f).found, 0u);
    // The dry tile is in slot 0, so its cells are the first kTileCells. The pond tile makes the
    // corner array exist for the whole world, and the dry part must be zeros. Asserting stops at
    // the first wrong cell.
    for (std::size_t i = 0; i < kTileCells; ++i) {
        ASSERT_EQ(built->cells[i].flags & kCellWater, 0) << i;
        ASSERT_EQ(built->water_corners[i], WaterCorners{}) << i;
    }
    EXPECT_TRUE(built->has_water_cells);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(CollisionWorldBuild, UnswitchedShapesLeaveFarSquaresOfTheirBoxClear) {
    tile::ServerTile t = plain_tile(0, 0);
    // Only the id, the heights and the level top are kept; the corners are replaced by a triangle
    // whose long side is x + z = 220.
    tile::Prism wedge = box(1, 0, 0, 0, 0);
    wedge.vertex_count = 3;
    wedge.vertices = {Vec2{100.0f, 100.0f},
                      Vec2{120.0f, 100.0f},
                      Vec2{100.0f, 120.0f},
                      Vec2{},
                      Vec2{},
                      Vec2{},
                      Vec2{},
                      Vec2{}};
    t.prisms.push_back(wedge);
    tile::Cylinder post;
    post.id = 2;
    post.x = 300.0f;
    post.z = 300.0f;
    post.radius = 5.0f;
    post.bottom = 9.0f;
    post.top = 12.0f;
    t.cylinders.push_back(post);
    const auto built = move::build({t}, {}, std::nullopt);
    ASSERT_TRUE(built);
    struct Case {
        const char* name;
        float x, z;
        std::uint16_t mask;
    };
    // For 0x37FF the cell is x 116..120, z 100..104. Square (i, j) has its nearest corner (i + j -
    // 4) / sqrt(2) beyond the long side, so it is clear from i + j = 5 on, at 0.71 m. Those are
    // (3, 2), (2, 3) and (3, 3): bits 11, 14 and 15.
    const Case cases[] = {
        {"inside the wedge", 101.0f, 101.0f, 0xFFFF},
        {"box corner beyond the wedge's long side", 118.0f, 118.0f, 0},
        {"across the cylinder's centre", 298.0f, 298.0f, 0xFFFF},
        // Squares whose nearest corner lies 0.5 or more beyond the long side stay clear.
        {"across the wedge's long side", 118.0f, 102.0f, 0x37FF},
        // Squares of x and z 304..306 lie 5.66 or more from the centre.
        {"by the cylinder's box corner", 306.0f, 306.0f, 0},
        {"outside both", 200.0f, 200.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell_at(*built, c.x, c.z).collider_mask, c.mask);
    }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(CollisionWorldBuild, PlatformAcrossTwoGridCellsIsListedInBoth) {
    pg::CollisionBlock block = pg::collision_block();
    // The platform starts at its first path node, so moving that node puts the deck across the
    // column edge at -512 + 13 * 64 = 320.
    block.continent.platforms[0].path[0].position = Position{320.0f, 10.5f, 300.0f};
    const auto built = move::build(block.tiles, block.continent, std::nullopt);
    ASSERT_TRUE(built);
    const MovingPlatforms& mp = built->platforms;
    EXPECT_EQ(mp.columns, 24u);
    EXPECT_EQ(mp.grid_origin, (Vec2{-512.0f, -512.0f}));
    // The deck spans x 317..323: grid columns 12 and 13 of row 12 (from -512).
    ASSERT_EQ(mp.grid_entries.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const PlatformCellEntry& e = mp.grid_entries[i];
        // Row 12 of 24 columns, then column 12 or 13: cells 300 and 301.
        EXPECT_EQ(e.cell, 12u * 24 + 12 + i);
        // Both entries name the deck's first column and row, not their own: the entry in column 13
        // also says 12.
        EXPECT_EQ(e.first_column, 12);
        EXPECT_EQ(e.first_row, 12);
        EXPECT_EQ(e.collider, 6u);
        EXPECT_EQ(mp.grid_starts[e.cell + 1] - mp.grid_starts[e.cell], 1u);
    }
    // The closing start equals the total number of entries.
    EXPECT_EQ(mp.grid_starts.back(), 2u);
    EXPECT_EQ(mp.min_upness, 1.0f);
    EXPECT_EQ(mp.platforms[0].current.position, (Position{320.0f, 10.5f, 300.0f}));
}

}  // namespace
}  // namespace qm
