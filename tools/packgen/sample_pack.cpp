/*
 * Builds a small, made-up continent in memory and writes it to disk as a complete pack, together
 * with a separate pair of resource files. One collision block is the source for the server tiles,
 * the client tiles and the overviews, so what is drawn and what is walked on come from the same
 * ground. Each step encodes its data to bytes and hands them to `write_file`, and a failed step
 * ends the run with its error text. The order of the steps matters: some later files replace
 * earlier ones of the same name, and the manifest is written last, over the finished folder.
 */
#include "tools/packgen/sample_pack.hpp"

#include <algorithm>
#include <string_view>

#include "qm_core/hex.hpp"
#include "qm_core/result.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_formats/library.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/flight_routes_writer.hpp"
#include "tools/packgen/foliage_writer.hpp"
#include "tools/packgen/library_writer.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/overview_writer.hpp"
#include "tools/packgen/sample_cast.hpp"
#include "tools/packgen/sample_continent.hpp"
#include "tools/packgen/sample_tables.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::packgen {

namespace {

// The last level of a leafy stage `height` metres tall: a trunk and two crossed crown
// triangles from a quarter of the height up, whole enough to cover pixels from past the
// foliage distance, where the trees are drawn as the far forest.
foliage::FoliageLevel far_crown(float height) {
    // The loop at the end overwrites the positions of vertices 0 to 8, so this level must have at
    // least nine vertices, taken in threes as triangles. Everything else in the level stays as
    // `sample_level` made it.
    foliage::FoliageLevel level = sample_level(1, 2, 2, height);
    const float r = 0.3f * height;
    const float base = 0.25f * height;
    // For a height of 10 the trunk is 0.8 wide at the ground and ends in a point at 5, while the
    // crowns start at 2.5, span 6 and reach 10. The trunk's tip lies inside the crown, so no gap
    // shows between them. The second crown stands along z, which keeps the tree visible from the
    // side.
    const Position shapes[3][3] = {
        {{-0.4f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.0f}, {0.0f, 0.5f * height, 0.0f}},
        {{-r, base, 0.0f}, {r, base, 0.0f}, {0.0f, height, 0.0f}},
        {{0.0f, base, -r}, {0.0f, base, r}, {0.0f, height, 0.0f}},
    };
    for (std::size_t t = 0; t < 3; ++t)
        for (std::size_t c = 0; c < 3; ++c) level.vertices[3 * t + c].position = shapes[t][c];
    return level;
}

// The sample's trees with crowns broad enough to see across a tile, so that pictures of the
// continent show them near and far.
foliage::FoliageSet sample_tree() {
    foliage::FoliageSet set = sample_foliage(kTreeSpecies, 0);
    for (std::size_t s = 0; s < set.stages.size(); ++s) {
        auto& stage = set.stages[s];
        // A species need not have every stage; an absent one stays absent.
        if (!stage) continue;
        for (auto& variant : *stage) {
            for (foliage::FoliageLevel& level : variant)
                for (foliage::FoliageVertex& v : level.vertices) {
                    // The factors differ by axis, and only positions are scaled, in every level of
                    // the stage, snags included.
                    v.position.x *= 12.0f;
                    v.position.z *= 30.0f;
                    v.position.y *= 2.0f;
                }
            // A snag has no leaves, so it keeps its own scaled last level instead of getting a
            // crown.
            if (s == foliage::kSnagStage) continue;
            // Measured after the scaling, so the far crown is as tall as the level it replaces: a
            // last level that reached 5 now reaches 10, and `far_crown` gets 10. The new level
            // must not be scaled again. `back()` needs at least one level in the variant.
            float height = 0.0f;
            for (const foliage::FoliageVertex& v : variant.back().vertices) height = std::max(height, v.position.y);
            variant.back() = far_crown(height);
        }
    }
    return set;
}

}  // namespace


std::vector<formats::ClientTile> sample_client_tiles(const CollisionBlock& block) {
    std::vector<formats::ClientTile> clients;
    for (const tile::ServerTile& server : block.tiles) clients.push_back(continent_client_tile(block, server));
    return clients;
}

std::expected<void, std::string> write_client_side(const std::filesystem::path& folder, const CollisionBlock& block) {
    for (const formats::ClientTile& client : sample_client_tiles(block)) {
        QM_TRY_VOID(
            write_file(folder / client_tile_chunk_name(client.key), write_client_tile(client)));
    }
    QM_TRY_VOID(write_file(folder / library::kLibraryFileName, write_library(continent_library())));
    QM_TRY_VOID(write_file(folder / foliage_chunk_name(kTreeSpecies), write_foliage(sample_tree())));
    return write_file(folder / foliage_chunk_name(kBushSpecies), write_foliage(bush_species()));
}

std::vector<formats::Resident> sample_residents() {
    // Heading 0 walks along +x: ahead is +x, and facing the spawn is half a turn.
    return {formats::Resident{kSampleResident, kSampleResidentCode,
                              {kSampleResidentAhead, kSampleSpawnHeight, kSampleSpawnZ}, 32768}};
}

std::expected<formats::Manifest, std::string> write_sample_pack(
    const std::filesystem::path& folder) {
    // Built once and shared by the steps below, so that tiles and overviews cannot disagree.
    const CollisionBlock block = collision_block();
    QM_TRY_VOID(write_collision_files(folder, block));
    QM_TRY_VOID(write_client_side(folder, block));
    // Has to come before the overview writes below: it writes an overview of tile 0, 0 and of the
    // continent under the same names, and the later write is the one that stays.
    QM_TRY_VOID(write_sample_table_files(folder));
    // The block's own overviews in place of the tables' stand-ins.
    for (const tile::ServerTile& server : block.tiles) {
        QM_TRY_VOID(write_file(folder / overview::overview_tile_name(server.key.x, server.key.z),
                               write_overview_tile(overview_of(server))));
    }
    QM_TRY_VOID(write_file(folder / overview::continent_overview_name(kSampleContinent),
                           write_continent_overview(continent_overview_of(block, kSampleContinent))));
    QM_TRY_VOID(write_sample_cast(folder));
    // Kept in a named string because the span below only points at its characters.
    const std::string routes = write_flight_routes(sample_flight_routes());
    QM_TRY_VOID(write_file(folder / "flight-routes.json",
                           std::span(reinterpret_cast<const std::uint8_t*>(routes.data()), routes.size())));
    const std::string residents = json::write(sample_residents());
    QM_TRY_VOID(write_file(folder / formats::kResidentsFileName,
                           std::span(reinterpret_cast<const std::uint8_t*>(residents.data()), residents.size())));
    // Last, so that the manifest describes the final contents; a file written or replaced after it
    // would not match.
    return write_folder_manifest(folder);
}

std::expected<void, std::string> write_sample_resources(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(folder.string() + ": " + error.message());
    const CollisionBlock block = collision_block();
    for (const tile::ServerTile& server : block.tiles) {
        // Only the centre tile is wanted, and the function returns from inside the loop once it is
        // written.
        if (server.key != TileKey{0, 0}) continue;
        const std::vector<std::uint8_t> bytes = write_server_tile(server);
        QM_TRY_VOID(write_file(folder / "tile.bin", bytes));
        // Taken over the very bytes written to "tile.bin", not over a second encoding.
        const std::string digest = hex::encode_lower(formats::sha256(bytes)) + "\n";
        return write_file(folder / "tile.sha256",
                          std::span(reinterpret_cast<const std::uint8_t*>(digest.data()), digest.size()));
    }
    // Reached only when no tile of the block has the key 0, 0.
    return std::unexpected(std::string("the collision block has no centre tile"));
}

}  // namespace qm::packgen
