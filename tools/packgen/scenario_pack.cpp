/*
 * Builds the movement scenarios' test place in memory and writes it out as a pack. The add_
 * helpers each append colliders to one flat tile, while the moving decks, the no-fly area and the
 * flight ceiling go into the continent; scenario_block joins the two. write_scenario_pack then
 * stores that block, adds the client's files and the sample tables, and finishes with the
 * manifest. The positions come from scenario_place, so the geometry, the script starts and the
 * tests share the same numbers.
 */
#include "tools/packgen/scenario_pack.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "qm_core/result.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/continent_writer.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/overview_writer.hpp"
#include "tools/packgen/sample_cast.hpp"
#include "tools/packgen/sample_pack.hpp"
#include "tools/packgen/sample_tables.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::packgen {

namespace scenario_place {

Position spawn_of(std::string_view scenario) {
    return scenario_starts::start_of(scenario).value_or(kTowerSpawn);
}

}  // namespace scenario_place

namespace {

namespace sp = scenario_place;
using tile::ColliderKind;

// The block's top is the floor to walk on. The wall on it runs from y = 11 to 16, sunk 1 m into
// the block so that no gap opens at its foot, and starts at z = 110, which leaves the first 10 m
// behind the edge at z = 100 clear.
void add_tower(tile::ServerTile& tile) {
    tile.prisms.push_back(box_prism(10, ColliderKind::solid, 116.0f, sp::kTowerEdgeZ, 136.0f, 140.0f, -1.0f,
                                    sp::kTowerTop));
    tile.prisms.push_back(box_prism(11, ColliderKind::solid, 118.0f, 110.0f, sp::kTowerWallFace, 140.0f,
                                    sp::kTowerTop - 1.0f, sp::kTowerTop + 4.0f));
}

// Two wall pieces leave an opening 2 m wide, from z = 399 to 401, with the lintel closing it above
// 3 m. The door slab fills that opening exactly and is the one prism here with a switch id.
void add_door(tile::ServerTile& tile) {
    const float x0 = sp::kDoorFace;
    const float x1 = sp::kDoorFace + sp::kDoorThickness;
    const float z = sp::kDoorZ;
    tile.prisms.push_back(box_prism(20, ColliderKind::solid, x0, z - 10.0f, x1, z - 1.0f, -1.0f, 4.0f));
    tile.prisms.push_back(box_prism(21, ColliderKind::solid, x0, z + 1.0f, x1, z + 10.0f, -1.0f, 4.0f));
    tile.prisms.push_back(box_prism(22, ColliderKind::solid, x0, z - 1.0f, x1, z + 1.0f, 3.0f, 4.0f));  // lintel
    tile::Prism door = box_prism(23, ColliderKind::solid, x0, z - 1.0f, x1, z + 1.0f, -0.5f, 3.0f);
    door.switch_id = sp::kDoorSwitch;
    tile.prisms.push_back(door);
}

// The climb surface lies just in front of the block, from x = 60.85 to 61, and shares its top
// height. The block is 2 m wider on either side.
void add_ladder(tile::ServerTile& tile) {
    const float z = sp::kLadderSpawn.z;
    const float face = sp::kLadderFace;
    tile.prisms.push_back(box_prism(30, ColliderKind::climb_surface, face - sp::kLadderDepth, z - 2.0f, face,
                                    z + 2.0f, sp::kGround, sp::kLadderTop));
    tile.prisms.push_back(box_prism(31, ColliderKind::solid, face, z - 4.0f, face + 6.0f, z + 4.0f, -1.0f,
                                    sp::kLadderTop));
}

void add_lift_bank(tile::ServerTile& tile) {
    const Position& low = sp::kLiftLow;
    // The deck reaches 1.5 m from its centre, so starting the bank at 1.55 m leaves a 0.05 m gap:
    // the deck ends at x = 381.5 and the bank begins at 381.55. Change this with the deck's half
    // width.
    tile.prisms.push_back(box_prism(40, ColliderKind::solid, low.x + 1.55f, low.z - 10.0f, low.x + 20.0f,
                                    low.z + 10.0f, -1.0f, sp::kBankTop));
}

// Both parts are as high as the ferry's deck, so boarding needs no step. With the deck over x 57
// to 63 and z 37 to 43, the head ends at x = 56.95 and the arm's side lies at z = 36.95, each
// kPierGap away.
void add_pier(tile::ServerTile& tile) {
    const Position& near = sp::kFerryNear;
    tile.prisms.push_back(box_prism(50, ColliderKind::solid, near.x - 30.0f, near.z - 5.0f, sp::kPierHeadEnd,
                                    near.z + 5.0f, -1.0f, near.y));
    tile.prisms.push_back(box_prism(51, ColliderKind::solid, sp::kPierHeadEnd, near.z - 9.0f, near.x + 10.0f,
                                    sp::kPierArmSide, -1.0f, near.y));
}

continent::Platform deck(std::uint64_t id, float half_x, float half_z, std::vector<PathNode> path) {
    continent::Platform platform;
    platform.id = id;
    // Shaped around the platform's own origin with its top at 0, so the heights in the path are
    // those of the surface stood on.
    tile::Prism prism = box_prism(1, ColliderKind::solid, -half_x, -half_z, half_x, half_z, -0.5f, 0.0f);
    prism.platform_id = id;
    platform.prisms.push_back(prism);
    platform.path = std::move(path);
    return platform;
}

continent::Continent scenario_continent() {
    continent::Continent out;
    out.flight_ceiling = sp::kFlightCeiling;

    continent::NoFlyArea keep_out;
    keep_out.id = 1;
    keep_out.vertex_count = 4;
    // The corners go round the rectangle in order; the last two lie on the edge the flight script
    // meets.
    keep_out.vertices[0] = {200.0f, 120.0f};
    keep_out.vertices[1] = {420.0f, 120.0f};
    keep_out.vertices[2] = {420.0f, sp::kNoFlyEdgeZ};
    keep_out.vertices[3] = {200.0f, sp::kNoFlyEdgeZ};
    out.no_fly_areas.push_back(keep_out);

    // Path ticks run with the server's: 5 s at each stop, 6 s up or down.
    const Position& low = sp::kLiftLow;
    const Position high{low.x, sp::kBankTop, low.z};
    // At 20 ticks a second, 100 ticks are the 5 s stop and 120 the 6 s ride. A full round takes
    // 440 ticks, or 22 s.
    out.platforms.push_back(deck(sp::kLiftId, 1.5f, 2.0f, {{low, 0, 100, 120}, {high, 0, 100, 120}}));

    // 10 s at the pier, 40 s out at 2 m/s, 5 s at the far stop and 40 s back.
    const Position& near = sp::kFerryNear;
    const Position far{near.x + sp::kFerryRun, near.y, near.z};
    out.platforms.push_back(
        deck(sp::kFerryId, sp::kFerryHalf, sp::kFerryHalf, {{near, 0, 200, 800}, {far, 0, 100, 800}}));
    return out;
}

}  // namespace

CollisionBlock scenario_block() {
    CollisionBlock block;
    tile::ServerTile tile = flat_tile({0, 0}, sp::kGround);
    add_tower(tile);
    add_door(tile);
    add_ladder(tile);
    add_lift_bank(tile);
    add_pier(tile);
    block.tiles.push_back(std::move(tile));
    block.continent = scenario_continent();
    block.centre_client = empty_client_tile({0, 0});
    block.envelope = {0, 0, 1, 1};
    return block;
}

std::expected<formats::Manifest, std::string> write_scenario_pack(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that already exists is no error here, so a pack can be written over an earlier one.
    if (error) return std::unexpected(folder.string() + ": " + error.message());
    const CollisionBlock block = scenario_block();
    for (const tile::ServerTile& tile : block.tiles) {
        QM_TRY_VOID(write_file(folder / tile_chunk_name(tile.key.x, tile.key.z), write_server_tile(tile)));
    }
    QM_TRY_VOID(write_file(folder / "continent.bin", write_continent(block.continent)));
    QM_TRY_VOID(write_file(folder / formats::kEnvelopeFileName, write_envelope(block.envelope)));
    // The client's side of the place, as the sample's: its look, the tables a walk reads and
    // the characters it draws.
    QM_TRY_VOID(write_client_side(folder, block));
    QM_TRY_VOID(write_sample_table_files(folder));
    QM_TRY_VOID(write_sample_cast(folder));
    // The tables' planet names the sample's continent; the place is continent 0.
    QM_TRY_VOID(write_file(folder / "planet.bin", write_planet(sample_planet(0))));
    // Comes last so that the manifest describes the files as they finally stand, the replaced
    // planet included.
    return write_folder_manifest(folder);
}

}  // namespace qm::packgen
