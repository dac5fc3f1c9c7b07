/*
 * Turns a pack folder into a running collision world. The manifest leads to the origin, the
 * continent and the nearby server tiles; these are built into one world, which start_world then
 * brings to its opening state by asking a callback for client tiles. That callback keeps
 * start_world free of file access, so it also works on worlds and tiles made in memory. An
 * optional render step comes last, once the collision part has succeeded. The first failure ends
 * the load and becomes its result.
 */
#include "qm_move/loading.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <span>
#include <string>

#include "qm_core/result.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/continent.hpp"
#include "qm_formats/manifest.hpp"
#include "qm_formats/plant.hpp"
#include "qm_formats/tile.hpp"
#include "qm_move/build.hpp"
#include "qm_move/trees.hpp"

namespace qm::session {

namespace {

// A switch id carries its kind in the top 16 bits: 0x8000000000000005 >> 48 gives 0x8000, a trunk,
// while a small id such as 0x42 gives 0, an ordinary switch.
constexpr std::uint64_t kKindShift = 48;
constexpr std::uint64_t kTrunkKind = 0x8000;
constexpr std::uint64_t kLogKind = 0xC000;

std::uint64_t kind_of(std::uint64_t id) { return id >> kKindShift; }

// Joins the batch's prefix to the error text, for example "initial switches: UnknownSwitch(7)", so
// the message tells which of the three switch batches was refused.
Failure switch_failure(std::string_view prefix, const SwitchError& error) {
    return Failure::of(std::string(prefix) + qm::to_string(error));
}

// Matches the whole path exactly. The manifest decides, not the disk: a file that lies in the
// folder but is not listed counts as absent.
bool lists(const formats::Manifest& manifest, std::string_view name) {
    return std::any_of(manifest.chunks.begin(), manifest.chunks.end(),
                       [&](const formats::ManifestChunk& chunk) { return chunk.path == name; });
}

// The envelope's first tile, the origin of the world's grid.
std::expected<TileKey, Failure> read_origin(const formats::Manifest& manifest,
                                            const std::filesystem::path& folder) {
    // Declared outside the block so that the buffer outlives it; the span handed to read_envelope
    // below points into it. When the envelope is not listed this stays empty, and read_envelope
    // has just the manifest to go by.
    std::optional<std::vector<std::uint8_t>> bytes;
    if (lists(manifest, formats::kEnvelopeFileName)) {
        QM_TRY_LET(read, packs::read_named_chunk(manifest, folder, formats::kEnvelopeFileName));
        bytes = std::move(*read);
    }
    auto envelope = formats::read_envelope(
        manifest, bytes ? std::optional<std::span<const std::uint8_t>>(*bytes) : std::nullopt);
    if (!envelope) return std::unexpected(Failure::of(envelope.error()));
    return TileKey{envelope->x, envelope->z};
}

// The continent is required, so there is no check with lists first: an unlisted file fails in
// read_named_chunk, unlike an unlisted server tile, which is skipped.
std::expected<continent::Continent, Failure> read_continent(const formats::Manifest& manifest,
                                                            const std::filesystem::path& folder) {
    QM_TRY_LET(bytes, packs::read_named_chunk(manifest, folder, kContinentFileName));
    auto continent = continent::read_continent(*bytes);
    if (!continent) return std::unexpected(Failure::of(continent.error()));
    return std::move(*continent);
}

// The listed server tiles of the 3 x 3 around the centre, z major and x ascending.
std::expected<std::vector<tile::ServerTile>, Failure> read_server_tiles(
    const formats::Manifest& manifest, const std::filesystem::path& folder, std::int32_t centre_x,
    std::int32_t centre_z) {
    std::vector<tile::ServerTile> tiles;
    // Counted in 64 bits because the ring reaches one past the centre: with a centre of 2147483647
    // the last row is 2147483648, which would overflow an int32.
    for (std::int64_t z = std::int64_t{centre_z} - 1; z <= std::int64_t{centre_z} + 1; ++z) {
        for (std::int64_t x = std::int64_t{centre_x} - 1; x <= std::int64_t{centre_x} + 1; ++x) {
            // Past the i32 range no chunk can be a server tile: the envelope check refuses it.
            const std::string name = server_tile_name(x, z);
            // A centre at the edge of the pack simply yields fewer tiles. The result may even be
            // empty; move::build is the one to refuse that.
            if (!lists(manifest, name)) continue;
            QM_TRY_LET(bytes, packs::read_named_chunk(manifest, folder, name));
            auto tile = tile::read_server_tile(*bytes);
            if (!tile) return std::unexpected(Failure::of(tile.error()));
            tiles.push_back(std::move(*tile));
        }
    }
    return tiles;
}

// Keeps the full id, which names the switch to set, beside the grid index decoded from it, which
// finds the tree's site in the client tile.
struct TreeSwitch {
    std::uint64_t id = 0;
    std::uint32_t grid_index = 0;
};

// The trunk switches by client tile, each tile's in ascending id order.
std::map<std::pair<std::int32_t, std::int32_t>, std::vector<TreeSwitch>> trunk_groups(
    const DynamicColliders& dynamic) {
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<TreeSwitch>> groups;
    // Nothing is sorted here: the order inside a group is that of dynamic.ids, so it ascends
    // because that list does.
    for (const std::uint64_t id : dynamic.ids) {
        if (kind_of(id) != kTrunkKind) continue;
        const plant::TreeSwitchSite site = plant::decode_tree_switch_id(id);
        groups[{site.tile_x, site.tile_z}].push_back({id, site.grid_index});
    }
    return groups;
}

// The trunk of one tree from its site's state; its log, when it has one, is set at once.
std::expected<TrunkChange, Failure> start_tree(CollisionWorld& world, const TreeSwitch& tree,
                                               std::uint8_t state,
                                               const std::array<std::uint16_t, 16>& slots) {
    // The state byte holds the growth stage in its high half and the species slot in its low half:
    // 0x60 is stage 6 with slot 0, and 0xF3 is an empty site that wrongly names slot 3.
    const std::uint8_t high = state >> 4;
    const std::uint8_t slot = state & 15;
    if (high == plant::kEmptyStage && slot != 0)
        return std::unexpected(Failure::of(plant::kEmptySiteSlot));
    if (high >= 8 && high != plant::kEmptyStage)
        return std::unexpected(Failure::of(plant::kUnknownStage));
    // The low half is at most 15, so the index stays inside the 16 slots. An empty site passes
    // through here too, which means slot 0 must hold a species for it as well.
    const std::uint16_t species = slots[slot];
    if (species == 0) return std::unexpected(Failure::of(kTreeSiteHasNoSpecies));
    const dynamic::TreeColliders colliders =
        dynamic::tree_stage_colliders(world, tree.id, species, high);
    // Stage 7 and species unknown to the world pass the checks above and are turned down by this
    // lookup.
    if (colliders.log == dynamic::kTreeInvalid)
        return std::unexpected(Failure::of(kTreeSiteHasNoTrunk));
    if (colliders.log != dynamic::kNoLogSwitch) {
        const SwitchChange log{colliders.log_id, colliders.log == dynamic::kLogOn};
        if (auto set = DynamicColliders::set_switches(world, std::span(&log, 1)); !set)
            return std::unexpected(switch_failure(kInitialTreeLogPrefix, set.error()));
    }
    return TrunkChange{tree.id, colliders.trunk_radius, colliders.trunk_height};
}

// Whole seconds and the remaining nanoseconds are converted apart and then added: 2.5 s becomes 2
// and 500000000, giving (2 + 0.5) * 1000 = 2500.
double elapsed_ms(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
    return (static_cast<double>(seconds.count()) + static_cast<double>(nanos.count()) / 1e9) *
           1000.0;
}

}  // namespace

std::string server_tile_name(std::int64_t x, std::int64_t z) {
    return "tile_" + std::to_string(x) + "_" + std::to_string(z) + ".bin";
}

std::string client_tile_name(std::int32_t x, std::int32_t z) {
    return "client_" + std::to_string(x) + "_" + std::to_string(z) + ".bin";
}

// Works in three steps whose order matters: a first batch for all switches, then the logs tree by
// tree, then the trunks in one batch. The later steps override what the first one set. The world
// is taken by value, so after a failure a half-started one is dropped and never reaches the
// caller.
std::expected<StartedWorld, Failure> start_world(CollisionWorld world,
                                                 const ClientTileSource& client_tiles) {
    std::vector<SwitchChange> initial;
    initial.reserve(world.dynamic.ids.size());
    for (const std::uint64_t id : world.dynamic.ids)
        initial.push_back({id, kind_of(id) != kLogKind});
    if (auto set = DynamicColliders::set_switches(world, initial); !set)
        return std::unexpected(switch_failure(kInitialSwitchesPrefix, set.error()));

    PlantBuckets buckets;
    std::vector<TrunkChange> trunks;
    for (const auto& [key, trees] : trunk_groups(world.dynamic)) {
        QM_TRY_LET(client, client_tiles(key.first, key.second));
        plant::PlantSites& sites = client->plant_sites[0];
        std::map<std::uint32_t, std::uint8_t> states;
        for (const plant::PlantSite& site : sites.sites)
            states.emplace(site.grid_index, site.state);
        const auto& slots = client->slot_tables[0];
        for (const TreeSwitch& tree : trees) {
            const auto state = states.find(tree.grid_index);
            if (state == states.end()) return std::unexpected(Failure::of(kTreeSwitchHasNoSite));
            QM_TRY_LET(trunk, start_tree(world, tree, state->second, slots));
            trunks.push_back(*trunk);
        }
        // The site list is moved out once the loop over the trees is done with this tile. The
        // whole list goes into the bucket, including sites that no trunk switch refers to.
        PlantBucket bucket{client->slot_tables, std::move(sites)};
        buckets.emplace(key, std::move(bucket));
    }
    if (auto set = DynamicColliders::switch_trunks(world, trunks); !set)
        return std::unexpected(switch_failure(kInitialTreeStagesPrefix, set.error()));
    return StartedWorld{std::move(world), std::move(buckets)};
}

std::expected<LoadedContinent, Failure> load_collision_world(const ContinentLoadJob& job) {
    const auto start = std::chrono::steady_clock::now();
    QM_TRY_LET(manifest, packs::read_folder_manifest(job.folder));
    QM_TRY_LET(origin, read_origin(*manifest, job.folder));
    QM_TRY_LET(continent, read_continent(*manifest, job.folder));
    QM_TRY_LET(tiles, read_server_tiles(*manifest, job.folder, job.tile_x, job.tile_z));

    auto world = move::build(std::move(*tiles), *continent, *origin);
    if (!world) {
        return std::unexpected(
            Failure::of(std::string(kCollisionWorldPrefix) + std::string(error_text(world.error()))));
    }
    // Captures the manifest and the job by reference, which holds because start_world calls it
    // before returning and does not keep it.
    const ClientTileSource client_tiles =
        [&](std::int32_t x, std::int32_t z) -> std::expected<formats::ClientTile, Failure> {
        QM_TRY_LET(bytes, packs::read_named_chunk(*manifest, job.folder, client_tile_name(x, z)));
        auto client = formats::read_client_tile(*bytes);
        if (!client) return std::unexpected(Failure::of(client.error()));
        return std::move(*client);
    };
    QM_TRY_LET(started, start_world(std::move(*world), client_tiles));

    LoadedContinent loaded;
    // The collision world's files and checks count with the scene's.
    const double collision_ms = elapsed_ms(start);
    loaded.world = std::move(started->world);
    loaded.plant_buckets = std::move(started->plant_buckets);
    loaded.tile_x = job.tile_x;
    loaded.tile_z = job.tile_z;
    if (job.render) {
        QM_TRY_LET(scene, (*job.render)(job));
        loaded.gpu = std::move(scene->gpu);
        loaded.plant_tiles = std::move(scene->plant_tiles);
        loaded.site_tiles = std::move(scene->site_tiles);
        loaded.scene_tiles = scene->scene_tiles;
        loaded.times = scene->times;
    }
    // Added after the render step's times were copied in, since that assignment would overwrite
    // it: 30 ms from the scene and 12 ms here give 42. Without a render step the sum starts from
    // 0.
    loaded.times.tiles_ms += collision_ms;
    loaded.load_ms = elapsed_ms(start);
    return loaded;
}

}  // namespace qm::session
