#pragma once

// The collision world of a continent, loaded from a pack folder around one centre tile, with
// its switches and trees started as the content says. Runs on the continent loader thread;
// the loader thread and its channel belong to the session.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm_core/failure.hpp"
#include "qm_formats/client_tile.hpp"
#include "qm_formats/plant.hpp"
#include "qm_move/world.hpp"

namespace qm::session {

inline constexpr std::string_view kCollisionWorldPrefix = "collision world: ";
inline constexpr std::string_view kInitialSwitchesPrefix = "initial switches: ";
inline constexpr std::string_view kInitialTreeLogPrefix = "initial tree log: ";
inline constexpr std::string_view kInitialTreeStagesPrefix = "initial tree stages: ";
inline constexpr std::string_view kTreeSwitchHasNoSite = "tree switch has no site";
inline constexpr std::string_view kTreeSiteHasNoSpecies = "tree site has no species slot";
inline constexpr std::string_view kTreeSiteHasNoTrunk = "tree site has no initial trunk";

inline constexpr std::string_view kContinentFileName = "continent.bin";

// The continent's GPU data as the scene side built it; this layer only carries it.
struct ContinentGpu {
    std::shared_ptr<void> data;
};

// One scene tile's plant sites of one class with that class's slot codes, and per slot
// whether the species is known and has a model for growth stage 6.
struct PlantTile {
    plant::PlantSites sites;
    std::array<std::uint16_t, plant::kSlotCount> slot_codes{};
    std::array<bool, plant::kSlotCount> has_stage6_model{};
    friend bool operator==(const PlantTile&, const PlantTile&) = default;
};

// Another of a scene tile's site lists and the (identifier, value) pairs of its entries.
struct SiteTile {
    plant::PlantSites sites;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
    friend bool operator==(const SiteTile&, const SiteTile&) = default;
};

// A client tile read by the tree pass: all its slot tables and its tree sites.
struct PlantBucket {
    plant::SlotTables slot_tables{};
    plant::PlantSites sites;
    friend bool operator==(const PlantBucket&, const PlantBucket&) = default;
};

// Keyed by client tile (x, z).
using PlantBuckets = std::map<std::pair<std::int32_t, std::int32_t>, PlantBucket>;

// Where a stream upload's time went, in milliseconds: reading and checking the pack's files,
// building meshes and tables on the CPU, making GPU objects and copying into them, and making
// pipelines.
struct StreamTimes {
    double tiles_ms = 0.0;
    double meshes_ms = 0.0;
    double upload_ms = 0.0;
    double pipelines_ms = 0.0;
};

// What the scene side adds to a load that has a renderer.
struct RenderedScene {
    ContinentGpu gpu;
    StreamTimes times;
    std::map<std::uint64_t, PlantTile> plant_tiles;
    std::map<std::uint64_t, SiteTile> site_tiles;
    std::uint64_t scene_tiles = 0;
};

struct ContinentLoadJob;

// Loads the scene around the job's centre tile and builds its GPU data; supplied by the
// scene side, which holds the render context. Its failure is the job's error unchanged.
using RenderStep = std::function<std::expected<RenderedScene, Failure>(const ContinentLoadJob&)>;

struct ContinentLoadJob {
    std::filesystem::path folder;
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    // Absent when no renderer is attached.
    std::optional<RenderStep> render;
    std::uint8_t detail = 0;  // 0 to 3, for the GPU build
    std::int32_t radius = 0;  // the render scene's radius in tiles
};

struct LoadedContinent {
    std::optional<ContinentGpu> gpu;
    CollisionWorld world;
    std::map<std::uint64_t, PlantTile> plant_tiles;
    std::map<std::uint64_t, SiteTile> site_tiles;
    PlantBuckets plant_buckets;
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::uint64_t scene_tiles = 0;
    double load_ms = 0.0;
    StreamTimes times;
};

// Reads "manifest.bin", the envelope, "continent.bin" and the listed server tiles of the 3 x 3
// around the centre, builds the world, starts its switches and trees from the client tiles
// and, with a render step, runs it. The folder is only read; a failure returns nothing else.
std::expected<LoadedContinent, Failure> load_collision_world(const ContinentLoadJob& job);

// The client tile (x, z), decoded.
using ClientTileSource =
    std::function<std::expected<formats::ClientTile, Failure>(std::int32_t x, std::int32_t z)>;

struct StartedWorld {
    CollisionWorld world;
    PlantBuckets plant_buckets;
};

// Starts a built world's switches: every one on but the tree logs, then each tree trunk and
// log as its site's growth stage gives, reading each client tile that holds trunk switches
// once, in (x, z) order.
std::expected<StartedWorld, Failure> start_world(CollisionWorld world,
                                                 const ClientTileSource& client_tiles);

// "tile_{x}_{z}.bin" and "client_{x}_{z}.bin".
std::string server_tile_name(std::int64_t x, std::int64_t z);
std::string client_tile_name(std::int32_t x, std::int32_t z);

}  // namespace qm::session
