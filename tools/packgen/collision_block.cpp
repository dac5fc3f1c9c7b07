/*
 * Builds a 3 x 3 block of server tiles in memory and writes it to a folder as chunk files with a
 * manifest. Each tile starts flat, and helpers then change the centre tile and three of its
 * neighbours in place. The centre's client tile is derived from the finished server tile, so the
 * tree's site follows from the trunk's switch and position. The continent is built apart from the
 * tiles, and shares the tree's species code with the client tile. Writing stops at the first
 * error, and the manifest comes last, once the other files exist.
 */
#include "tools/packgen/collision_block.hpp"

#include "qm_core/result.hpp"
#include "qm_formats/plant.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/continent_writer.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::packgen {

namespace {

constexpr std::size_t kSide = tile::kSamplesPerSide;

// Corners are stored row by row along z. The reference points into the tile's ground, which must
// already be filled, and the indices are not checked here.
float& corner(tile::ServerTile& tile, std::size_t x, std::size_t z) {
    return tile.ground[z * kSide + x];
}


// Tile (0, 0) starts at the world origin, so these world coordinates are also tile-local. Ids run
// from 1 to 5 across prisms and cylinders together.
void add_centre_features(tile::ServerTile& tile) {
    using tile::ColliderKind;
    const float g = kGroundHeight;
    tile.prisms.push_back(
        box_prism(1, ColliderKind::solid, 200.0f, 300.0f, 210.0f, 301.0f, g - 1.0f, g + 4.0f));  // wall
    tile.prisms.push_back(
        box_prism(2, ColliderKind::climb_surface, 220.0f, 300.0f, 224.0f, 300.5f, g, g + 12.0f));

    tile::Cylinder post;
    post.id = 3;
    post.x = 240.0f;
    post.z = 280.0f;
    post.radius = 0.4f;
    post.bottom = g - 0.5f;
    post.top = g + 3.0f;
    tile.cylinders.push_back(post);

    // The id comes back as an optional, so it is checked before the trunk and the log dereference
    // it.
    const auto trunk_switch = plant::tree_switch_id(tile.key.x, tile.key.z, kTreeGridIndex);
    check(trunk_switch.has_value(), "the sample tree's site is in switch range");
    tile::Cylinder trunk;
    trunk.id = 4;
    trunk.x = 260.0f;
    trunk.z = 260.0f;
    trunk.radius = 0.6f;
    trunk.bottom = g - 0.5f;
    trunk.top = g + 9.0f;
    trunk.switch_id = *trunk_switch;
    tile.cylinders.push_back(trunk);

    // The log is 7 m long and 0.8 m wide and high, the same as the species' log_size. It starts at
    // x 261, just clear of the trunk, whose edge is at 260.6.
    tile::Prism log = box_prism(5, ColliderKind::solid, 261.0f, 259.6f, 268.0f, 260.4f, g, g + 0.8f);
    log.switch_id = plant::log_switch_id(*trunk_switch);
    tile.prisms.push_back(log);
}

void add_steep_slope(tile::ServerTile& tile) {
    // Two metres up per metre across, in a band of rows that leaves the tile's edges flat.
    for (std::size_t z = 16; z <= 112; ++z) {
        // Corners are 4 m apart, so 8 m per column makes the slope: column 33 is at 18, column 40
        // at 74, and later columns stay at 74. Starting at 33 also keeps the unsigned subtraction
        // of 32 from wrapping.
        for (std::size_t x = 33; x < kSide; ++x) {
            corner(tile, x, z) =
                kGroundHeight + 8.0f * static_cast<float>(std::min<std::size_t>(x, 40) - 32);
        }
    }
}

void add_ledge(tile::ServerTile& tile) {
    // Rows and columns both stop short of the tile's edges, so the border corners stay at the
    // height of the neighbouring tiles. Column 64 remains at 10 and column 65 is at 12.5.
    for (std::size_t z = 16; z <= 112; ++z) {
        for (std::size_t x = 65; x <= 112; ++x) corner(tile, x, z) = kGroundHeight + kLedgeHeight;
    }
}

void add_pond(tile::ServerTile& tile) {
    tile::WaterLayer water;
    // Heights cover every corner, but only the cells flagged below hold water.
    water.heights.assign(tile::kSampleCount, kWaterHeight);
    for (std::size_t z = 32; z < 64; ++z) {
        for (std::size_t x = 32; x < 64; ++x) set_cell(water.cells, x, z);
    }
    // Cells 32 to 63 have corners 32 to 64. Lowering only 33 to 63, to a height of 6, leaves a rim
    // at 10 that stands above the water's 9.
    for (std::size_t z = 33; z < 64; ++z) {
        for (std::size_t x = 33; x < 64; ++x) corner(tile, x, z) = kWaterHeight - 3.0f;
    }
    tile.water = std::move(water);
}

continent::Continent block_continent(std::uint8_t log_flag) {
    continent::Continent out;
    out.flight_ceiling = 300.0f;

    continent::NoFlyArea keep_out;  // over tile (0, -1)
    keep_out.id = 1;
    keep_out.vertex_count = 4;
    keep_out.vertices[0] = {100.0f, -400.0f};
    keep_out.vertices[1] = {200.0f, -400.0f};
    keep_out.vertices[2] = {200.0f, -300.0f};
    keep_out.vertices[3] = {100.0f, -300.0f};
    out.no_fly_areas.push_back(keep_out);

    continent::Platform platform;
    platform.id = kPlatformId;
    tile::Prism deck = box_prism(1, tile::ColliderKind::solid, -3.0f, -3.0f, 3.0f, 3.0f, -0.5f, 0.0f);
    // The deck carries the id of the platform that owns it.
    deck.platform_id = kPlatformId;
    platform.prisms.push_back(deck);
    platform.path = {
        {{300.0f, kGroundHeight + 0.5f, 300.0f}, 0, 40, 100},
        {{300.0f, kGroundHeight + 20.5f, 360.0f}, 16384, 40, 100},
    };
    out.platforms.push_back(platform);

    out.log_flag = log_flag;
    continent::TreeSpecies species;
    species.code = kTreeSpecies;
    species.trunks[0].height = 0.3f;
    species.trunks[1].height = 1.0f;
    // Stage 6 gets 0.5 and 9, the latter being how far the centre tile's trunk rises above the
    // ground.
    for (std::size_t stage = 2; stage < 8; ++stage) {
        species.trunks[stage] = {0.1f * static_cast<float>(stage - 1),
                                 1.5f * static_cast<float>(stage)};
    }
    species.log_size = {0.8f, 0.8f, 7.0f};
    out.tree_species.push_back(species);
    return out;
}

// The sample tree's site on the centre tile's trunk switch.
formats::ClientTile centre_client_tile(const tile::ServerTile& centre,
                                       std::optional<std::uint8_t> stage) {
    const auto trees = server_tile_trees(centre, stage.value_or(6));
    formats::ClientTile client = tree_client_tile(centre.key, kTreeSpecies, trees);
    // Without a stage the tree is still placed, as stage 6, to get its cell and position; then its
    // whole state byte is overwritten.
    if (!stage) {
        for (auto& site : client.plant_sites[0].sites) site.state = kEmptySiteState;
    }
    return client;
}

}  // namespace

CollisionBlock collision_block(const CollisionOptions& options) {
    CollisionBlock block;
    for (std::int32_t z = -1; z <= 1; ++z) {
        for (std::int32_t x = -1; x <= 1; ++x) {
            tile::ServerTile tile = flat_tile({x, z}, kGroundHeight);
            if (x == 0 && z == 0) add_centre_features(tile);
            if (x == 1 && z == 0) add_steep_slope(tile);
            if (x == -1 && z == 0) add_ledge(tile);
            if (x == 0 && z == 1) add_pond(tile);
            // This must follow add_centre_features, which adds the trunk it reads, and precede the
            // move that empties the local tile.
            if (x == 0 && z == 0)
                block.centre_client = centre_client_tile(tile, options.tree_stage);
            block.tiles.push_back(std::move(tile));
        }
    }
    block.continent = block_continent(options.log_flag);
    block.envelope = {-1, -1, 3, 3};
    return block;
}

std::expected<void, std::string> write_collision_files(const std::filesystem::path& folder,
                                                       const CollisionBlock& block) {
    std::error_code error;
    // With an error code a failure is returned rather than thrown, and a folder that already
    // exists is no error.
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(folder.string() + ": " + error.message());
    for (const auto& tile : block.tiles) {
        // A failed write returns at once and leaves the files written before it in place.
        if (auto written = write_file(folder / tile_chunk_name(tile.key.x, tile.key.z),
                                      write_server_tile(tile));
            !written) {
            return written;
        }
    }
    if (auto written = write_file(folder / client_tile_chunk_name(block.centre_client.key),
                                  write_client_tile(block.centre_client));
        !written) {
        return written;
    }
    if (auto written = write_file(folder / "continent.bin", write_continent(block.continent));
        !written) {
        return written;
    }
    return write_file(folder / formats::kEnvelopeFileName, write_envelope(block.envelope));
}

std::expected<formats::Manifest, std::string> write_collision_block(
    const std::filesystem::path& folder, const CollisionOptions& options) {
    QM_TRY_VOID(write_collision_files(folder, collision_block(options)));
    // The manifest describes the folder's files, so it has to be made after they are written.
    return write_folder_manifest(folder);
}

}  // namespace qm::packgen
