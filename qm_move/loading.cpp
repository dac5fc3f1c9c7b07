#include "qm_move/loading.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <span>
#include <string>

#include "qm_formats/chunk_file.hpp"
#include "qm_formats/continent.hpp"
#include "qm_formats/manifest.hpp"
#include "qm_formats/tile.hpp"
#include "qm_move/build.hpp"
#include "qm_move/trees.hpp"

namespace qm::session {

namespace {

constexpr std::uint64_t kKindShift = 48;
constexpr std::uint64_t kTrunkKind = 0x8000;
constexpr std::uint64_t kLogKind = 0xC000;

std::uint64_t kind_of(std::uint64_t id) { return id >> kKindShift; }

Failure switch_failure(std::string_view prefix, const SwitchError& error) {
    return Failure::of(std::string(prefix) + qm::to_string(error));
}

bool lists(const formats::Manifest& manifest, std::string_view name) {
    return std::any_of(manifest.chunks.begin(), manifest.chunks.end(),
                       [&](const formats::ManifestChunk& chunk) { return chunk.path == name; });
}

// The envelope's first tile, the origin of the world's grid.
std::expected<TileKey, Failure> read_origin(const formats::Manifest& manifest,
                                            const std::filesystem::path& folder) {
    std::optional<std::vector<std::uint8_t>> bytes;
    if (lists(manifest, formats::kEnvelopeFileName)) {
        auto read = packs::read_named_chunk(manifest, folder, formats::kEnvelopeFileName);
        if (!read) return std::unexpected(std::move(read.error()));
        bytes = std::move(*read);
    }
    auto envelope = formats::read_envelope(
        manifest, bytes ? std::optional<std::span<const std::uint8_t>>(*bytes) : std::nullopt);
    if (!envelope) return std::unexpected(Failure::of(envelope.error()));
    return TileKey{envelope->x, envelope->z};
}

std::expected<continent::Continent, Failure> read_continent(const formats::Manifest& manifest,
                                                            const std::filesystem::path& folder) {
    auto bytes = packs::read_named_chunk(manifest, folder, kContinentFileName);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto continent = continent::read_continent(*bytes);
    if (!continent) return std::unexpected(Failure::of(continent.error()));
    return std::move(*continent);
}

// The listed server tiles of the 3 x 3 around the centre, z major and x ascending.
std::expected<std::vector<tile::ServerTile>, Failure> read_server_tiles(
    const formats::Manifest& manifest, const std::filesystem::path& folder, std::int32_t centre_x,
    std::int32_t centre_z) {
    std::vector<tile::ServerTile> tiles;
    for (std::int64_t z = std::int64_t{centre_z} - 1; z <= std::int64_t{centre_z} + 1; ++z) {
        for (std::int64_t x = std::int64_t{centre_x} - 1; x <= std::int64_t{centre_x} + 1; ++x) {
            // Past the i32 range no chunk can be a server tile: the envelope check refuses it.
            const std::string name = server_tile_name(x, z);
            if (!lists(manifest, name)) continue;
            auto bytes = packs::read_named_chunk(manifest, folder, name);
            if (!bytes) return std::unexpected(std::move(bytes.error()));
            auto tile = tile::read_server_tile(*bytes);
            if (!tile) return std::unexpected(Failure::of(tile.error()));
            tiles.push_back(std::move(*tile));
        }
    }
    return tiles;
}

struct TreeSwitch {
    std::uint64_t id = 0;
    std::uint32_t grid_index = 0;
};

// The trunk switches by client tile, each tile's in ascending id order.
std::map<std::pair<std::int32_t, std::int32_t>, std::vector<TreeSwitch>> trunk_groups(
    const DynamicColliders& dynamic) {
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<TreeSwitch>> groups;
    for (const std::uint64_t id : dynamic.ids) {
        if (kind_of(id) != kTrunkKind) continue;
        const auto x = static_cast<std::int16_t>(static_cast<std::uint16_t>(id >> 32));
        const auto z = static_cast<std::int16_t>(static_cast<std::uint16_t>(id >> 16));
        groups[{x, z}].push_back({id, static_cast<std::uint32_t>(id & 0xFFFF)});
    }
    return groups;
}

// The trunk of one tree from its site's state; its log, when it has one, is set at once.
std::expected<TrunkChange, Failure> start_tree(CollisionWorld& world, const TreeSwitch& tree,
                                               std::uint8_t state,
                                               const std::array<std::uint16_t, 16>& slots) {
    const std::uint8_t high = state >> 4;
    const std::uint8_t slot = state & 15;
    if (high == plant::kEmptyStage && slot != 0)
        return std::unexpected(Failure::of(plant::kEmptySiteSlot));
    if (high >= 8 && high != plant::kEmptyStage)
        return std::unexpected(Failure::of(plant::kUnknownStage));
    const std::uint16_t species = slots[slot];
    if (species == 0) return std::unexpected(Failure::of(kTreeSiteHasNoSpecies));
    const dynamic::TreeColliders colliders =
        dynamic::tree_stage_colliders(world, tree.id, species, high);
    if (colliders.log == dynamic::kTreeInvalid)
        return std::unexpected(Failure::of(kTreeSiteHasNoTrunk));
    if (colliders.log != dynamic::kNoLogSwitch) {
        const SwitchChange log{colliders.log_id, colliders.log == dynamic::kLogOn};
        if (auto set = DynamicColliders::set_switches(world, std::span(&log, 1)); !set)
            return std::unexpected(switch_failure(kInitialTreeLogPrefix, set.error()));
    }
    return TrunkChange{tree.id, colliders.trunk_radius, colliders.trunk_height};
}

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
        auto client = client_tiles(key.first, key.second);
        if (!client) return std::unexpected(std::move(client.error()));
        plant::PlantSites& sites = client->plant_sites[0];
        std::map<std::uint32_t, std::uint8_t> states;
        for (const plant::PlantSite& site : sites.sites)
            states.emplace(site.grid_index, site.state);
        const auto& slots = client->slot_tables[0];
        for (const TreeSwitch& tree : trees) {
            const auto state = states.find(tree.grid_index);
            if (state == states.end()) return std::unexpected(Failure::of(kTreeSwitchHasNoSite));
            auto trunk = start_tree(world, tree, state->second, slots);
            if (!trunk) return std::unexpected(std::move(trunk.error()));
            trunks.push_back(*trunk);
        }
        PlantBucket bucket{client->slot_tables, std::move(sites)};
        sites = plant::bucket_sites({});
        buckets.emplace(key, std::move(bucket));
    }
    if (auto set = DynamicColliders::switch_trunks(world, trunks); !set)
        return std::unexpected(switch_failure(kInitialTreeStagesPrefix, set.error()));
    return StartedWorld{std::move(world), std::move(buckets)};
}

std::expected<LoadedContinent, Failure> load_collision_world(const ContinentLoadJob& job) {
    const auto start = std::chrono::steady_clock::now();
    auto manifest = packs::read_folder_manifest(job.folder);
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    auto origin = read_origin(*manifest, job.folder);
    if (!origin) return std::unexpected(std::move(origin.error()));
    auto continent = read_continent(*manifest, job.folder);
    if (!continent) return std::unexpected(std::move(continent.error()));
    auto tiles = read_server_tiles(*manifest, job.folder, job.tile_x, job.tile_z);
    if (!tiles) return std::unexpected(std::move(tiles.error()));

    auto world = move::build(std::move(*tiles), *continent, *origin);
    if (!world) {
        return std::unexpected(
            Failure::of(std::string(kCollisionWorldPrefix) + std::string(text(world.error()))));
    }
    const ClientTileSource client_tiles =
        [&](std::int32_t x, std::int32_t z) -> std::expected<formats::ClientTile, Failure> {
        auto bytes = packs::read_named_chunk(*manifest, job.folder, client_tile_name(x, z));
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        auto client = formats::read_client_tile(*bytes);
        if (!client) return std::unexpected(Failure::of(client.error()));
        return std::move(*client);
    };
    auto started = start_world(std::move(*world), client_tiles);
    if (!started) return std::unexpected(std::move(started.error()));

    LoadedContinent loaded;
    loaded.world = std::move(started->world);
    loaded.plant_buckets = std::move(started->plant_buckets);
    loaded.tile_x = job.tile_x;
    loaded.tile_z = job.tile_z;
    if (job.render) {
        auto scene = (*job.render)(job);
        if (!scene) return std::unexpected(std::move(scene.error()));
        loaded.gpu = std::move(scene->gpu);
        loaded.plant_tiles = std::move(scene->plant_tiles);
        loaded.site_tiles = std::move(scene->site_tiles);
        loaded.scene_tiles = scene->scene_tiles;
    }
    loaded.load_ms = elapsed_ms(start);
    return loaded;
}

}  // namespace qm::session
