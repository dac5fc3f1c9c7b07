/*
 * Keeps the stale set, picks what to build and turns it into uploaded ground meshes.
 * build_scene_meshes first takes in the changes, then settles on a build list, either all tiles or
 * one, and on the tiles whose trees matter to it. build_ground_meshes gathers those trees, stores
 * the litter maps in the continent and passes each finished mesh to a callback, which uploads it
 * into the tile's record. The continent carries the state between calls: stale tiles, quiet calls,
 * the season built and the litter maps. There must be one record per tile before a build runs.
 */
#include "qm_render/scene/scene_meshes.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_render/litter/litter.hpp"
#include "qm_render/scene/mesh_upload.hpp"
#include "qm_render/scene/shelter.hpp"
#include "qm_render/scene/terrain_mesh.hpp"

namespace qm::gpu {

namespace {

using Clock = std::chrono::steady_clock;

void take_in_changes(ContinentGpu& continent) {
    if (!continent.changed_tiles.empty()) {
        // A tile is built from the trees of its own 3 x 3 block, so a change has to mark that same
        // block; otherwise a neighbour would keep the litter and shade of the old trees.
        const std::set<std::uint64_t> reached =
            neighbourhood_tiles(continent.scene.tiles, continent.changed_tiles);
        continent.dirty_tiles.insert(reached.begin(), reached.end());
        continent.changed_tiles.clear();
        // The call that takes changes in counts as 0, so the eighth call after it is the first to
        // see 8.
        continent.quiet_calls = 0;
    } else if (continent.quiet_calls < std::numeric_limits<std::uint32_t>::max()) {
        // Stops at the largest value, since wrapping to 0 would make a settled burst wait again.
        ++continent.quiet_calls;
    }
}

// The stale tile in range whose centre is nearest the camera; the lower slot on a tie.
std::optional<std::uint64_t> nearest_dirty(const ContinentGpu& continent,
                                           const std::array<double, 3>& camera,
                                           float max_distance) {
    std::optional<std::uint64_t> best;
    double best_d2 = 0.0;
    for (const std::uint64_t slot : continent.dirty_tiles) {
        const TileKey key = continent.scene.tiles[slot].key;
        // Written as a negated test so that a NaN distance is skipped too. A tile exactly at
        // max_distance still counts as in range.
        if (!(tile_distance(key, camera) <= max_distance)) continue;
        const double cx = camera[0] - (512.0 * key.x + 256.0);
        const double cz = camera[2] - (512.0 * key.z + 256.0);
        const double d2 = cx * cx + cz * cz;
        // Slots come in ascending order and only a strictly smaller distance replaces the best, so
        // the lower slot wins a tie. strong_order also keeps the order total.
        if (!best || std::strong_order(d2, best_d2) < 0) {
            best = slot;
            best_d2 = d2;
        }
    }
    return best;
}

float milliseconds_since(Clock::time_point start) {
    const auto elapsed = Clock::now() - start;
    if (elapsed.count() < 0) return 0.0f;
    // Whole seconds and the rest are converted apart: 1.5 s gives 1 + 500,000,000 / 1e9, then
    // 1,500 ms.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
    return static_cast<float>(
        (static_cast<double>(seconds.count()) + static_cast<double>(nanoseconds.count()) / 1e9) *
        1000.0);
}

// Unwraps an upload result and relies on fail_invariant not returning. T may itself be an
// optional: an empty one, from a mesh without indices, passes as a success.
template <typename T>
T made(std::expected<T, std::string> value) {
    // The ground's sizes are fixed: only a device out of memory refuses them.
    if (!value) fail_invariant("GPU: ground upload: " + value.error());
    return std::move(*value);
}

}  // namespace

std::set<std::uint64_t> neighbourhood_tiles(std::span<const scene::SceneTile> tiles,
                                            const std::set<std::uint64_t>& slots) {
    std::vector<TileKey> keys;
    keys.reserve(slots.size());
    for (const std::uint64_t slot : slots) {
        check(slot < tiles.size(), "neighbourhood of a tile that is not loaded");
        keys.push_back(tiles[slot].key);
    }
    // binary_search below needs the keys sorted.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::set<std::uint64_t> out;
    for (std::size_t slot = 0; slot < tiles.size(); ++slot) {
        const TileKey key = tiles[slot].key;
        bool near = false;
        for (std::int64_t dx = -1; dx <= 1 && !near; ++dx) {
            for (std::int64_t dz = -1; dz <= 1 && !near; ++dz) {
                // Added in 64 bits, so a key at the 32-bit limit does not overflow. Coordinates
                // that do not fit are skipped, as the cast would wrap them to the opposite end of
                // the range.
                const std::int64_t x = key.x + dx, z = key.z + dz;
                if (x < std::numeric_limits<std::int32_t>::min() ||
                    x > std::numeric_limits<std::int32_t>::max() ||
                    z < std::numeric_limits<std::int32_t>::min() ||
                    z > std::numeric_limits<std::int32_t>::max()) {
                    continue;
                }
                near = std::binary_search(
                    keys.begin(), keys.end(),
                    TileKey{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)});
            }
        }
        if (near) out.insert(slot);
    }
    return out;
}

scene::TileObjectIter tile_objects(const std::set<std::uint64_t>& slots,
                                   std::span<const TileGpu> tiles,
                                   const scene::SpeciesMap& species) {
    std::vector<scene::TileObjectIter::TileLists> lists;
    lists.reserve(slots.size());
    for (const std::uint64_t slot : slots) {
        check(slot < tiles.size(), "trees of a tile that is not loaded");
        lists.emplace_back(slot, tiles[slot].chunk_lists);
    }
    return scene::TileObjectIter(species, std::move(lists));
}

float tile_distance(TileKey key, const std::array<double, 3>& camera) {
    // The tile's origin is subtracted in double before narrowing, which keeps precision far from
    // the world's origin. For key (2, -1) and camera (1566, 0, 40), px is 542 and pz 552, so dx =
    // 30, dz = 40 and the distance is 50.
    const auto px = static_cast<float>(camera[0] - 512.0 * key.x);
    const auto pz = static_cast<float>(camera[2] - 512.0 * key.z);
    const auto y = static_cast<float>(camera[1]);
    const float dx = std::max({-px, px - 512.0f, 0.0f});
    const float dz = std::max({-pz, pz - 512.0f, 0.0f});
    const float dy = std::max({-1000.0f - y, y - 4000.0f, 0.0f});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void build_ground_meshes(ContinentGpu& continent, std::span<const std::uint64_t> build_list,
                         const std::set<std::uint64_t>& tree_set, std::uint64_t season,
                         const GroundMeshSink& each) {
    const auto& tiles = continent.scene.tiles;
    const scene::SpeciesMap& species = continent.scene.species;
    check(continent.tiles.size() == tiles.size(), "continent has one record per tile");
    std::vector<scene::PlacedFoliage> trees;
    scene::TileObjectIter iter = tile_objects(tree_set, continent.tiles, species);
    while (auto tree = iter.next_drawable()) trees.push_back(*tree);

    std::vector<litter::LitterMap> maps =
        litter::build_litter_maps(tiles, build_list, trees, species, season);
    for (std::size_t k = 0; k < build_list.size(); ++k) {
        const std::uint64_t slot = build_list[k];
        // Made before the map is moved into the continent below, which empties maps[k].
        const std::vector<scene::LitterTexel> texels =
            litter::build_litter_texels(maps[k], species);
        if (slot < continent.litter_maps.size()) {
            continent.litter_maps[slot] = std::move(maps[k]);
        } else {
            check(slot == continent.litter_maps.size(),
                  "tiles are built in slot order the first time");
            continent.litter_maps.push_back(std::move(maps[k]));
        }
        scene::MeshData mesh = scene::terrain_mesh(tiles[slot], texels);
        // Writes into the mesh terrain_mesh has just made, so it must come after it and before the
        // sink sees the mesh.
        scene::bake_shelter(tiles, slot, trees, species, season, mesh);
        each(slot, mesh);
    }
}

void build_scene_meshes(ContinentGpu& continent, const Device& device, std::uint64_t season,
                        const std::array<double, 3>& camera, float max_distance,
                        FrameStats& stats) {
    take_in_changes(continent);
    const std::size_t n = continent.scene.tiles.size();
    // The count of litter maps marks whether the full build is done. Without tiles both counts are
    // 0, so an empty continent takes the per-frame path.
    const bool full = continent.litter_maps.size() != n;
    const std::uint64_t season_before = continent.season_built;

    Clock::time_point start;
    std::vector<std::uint64_t> build_list;
    std::set<std::uint64_t> tree_set;
    if (full) {
        continent.dirty_tiles.clear();
        start = Clock::now();
        for (std::uint64_t slot = 0; slot < n; ++slot) {
            build_list.push_back(slot);
            tree_set.insert(tree_set.end(), slot);
        }
        stats.tiles_built = static_cast<std::uint32_t>(n);
        // Leftover maps beyond the last slot would keep the count different from n and every later
        // call on this path.
        continent.litter_maps.clear();
    } else {
        if (season != continent.season_built) {
            for (std::uint64_t slot = 0; slot < n; ++slot) continent.dirty_tiles.insert(slot);
            // Lifts the burst wait, so a season change starts rebuilding in this very call.
            continent.quiet_calls = kSettleCalls;
            // Stored before the returns below; a call that builds nothing would otherwise leave
            // the season unequal, and the next one would mark every tile and raise the epoch
            // again.
            continent.season_built = season;
            ++continent.season_epoch;
        }
        if (continent.dirty_tiles.empty()) return;
        start = Clock::now();
        std::optional<std::uint64_t> chosen;
        // Nine stale tiles go at once; ten with quiet_calls at 7 wait one more call.
        if (continent.dirty_tiles.size() < kBurstTiles || continent.quiet_calls >= kSettleCalls) {
            chosen = nearest_dirty(continent, camera, max_distance);
        }
        if (!chosen) return;
        continent.dirty_tiles.erase(*chosen);
        stats.tiles_built = 1;
        build_list.push_back(*chosen);
        tree_set = neighbourhood_tiles(continent.scene.tiles, {*chosen});
    }

    build_ground_meshes(
        continent, build_list, tree_set, season, [&](std::uint64_t slot, scene::MeshData& mesh) {
            TileGpu& tile = continent.tiles[slot];
            tile.terrain = made(upload_mesh(device, "terrain", mesh));
            if (!tile.coarse_ground.empty()) return;
            // Coarse levels follow the heights and holes alone: made once for the continent's life.
            for (std::size_t level = 0; level < kCoarseLevels; ++level) {
                // Levels 0 to 3 get tolerances 0.5, 1, 2 and 4.
                const float tolerance = 0.5f * static_cast<float>(1u << level);
                const std::vector<std::uint32_t> indices =
                    scene::coarse_ground_indices(continent.scene.tiles[slot], tolerance);
                tile.coarse_ground.push_back(
                    {made(upload_indices(device, "coarse ground", indices, BufferUsage::index)),
                     static_cast<std::uint32_t>(indices.size())});
            }
        });

    continent.season_built = season;
    // The per-frame path has already raised the epoch for its season change, so only a full build
    // does it here.
    if (full && season != season_before) ++continent.season_epoch;
    stats.scene_build_ms = milliseconds_since(start);
}

}  // namespace qm::gpu
