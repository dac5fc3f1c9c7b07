#pragma once

// Keeps the ground meshes of a loaded continent up to date. The first call (the continent
// loader's) builds every tile; later calls (one per world frame) rebuild at most the stale
// tile nearest the camera within range. A tile goes stale when trees change on it or beside
// it (the changed tiles, taken in here with their neighbours), when the season changes, or
// when the forest forces every tile by forgetting the season built. A burst of ten or more
// stale tiles waits until eight calls have passed without new changes.

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <span>

#include "qm_render/gpu/device.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/scene/frame_stats.hpp"
#include "qm_render/scene/mesh_data.hpp"

namespace qm::gpu {

inline constexpr std::size_t kBurstTiles = 10;
inline constexpr std::uint32_t kSettleCalls = 8;
inline constexpr std::size_t kCoarseLevels = 4;

// Every slot whose tile touches a tile of `slots` (diagonals included), those slots too.
// Each given slot must be a tile of `tiles`.
std::set<std::uint64_t> neighbourhood_tiles(std::span<const scene::SceneTile> tiles,
                                            const std::set<std::uint64_t>& slots);

// The drawable trees of the tiles of `slots`, ascending, from their chunk lists.
scene::TileObjectIter tile_objects(const std::set<std::uint64_t>& slots,
                                   std::span<const TileGpu> tiles,
                                   const scene::SpeciesMap& species);

// How far the camera is from the box over the tile's square from height -1000 to 4000.
float tile_distance(TileKey key, const std::array<double, 3>& camera);

// Receives each tile's ground mesh, shelter baked, in build-list order.
using GroundMeshSink = std::function<void(std::uint64_t slot, scene::MeshData& mesh)>;

// The processor side of building the tiles of `build_list`: the trees of the tiles of
// `tree_set`, their litter maps (stored in the continent) and each tile's ground mesh.
void build_ground_meshes(ContinentGpu& continent, std::span<const std::uint64_t> build_list,
                         const std::set<std::uint64_t>& tree_set, std::uint64_t season,
                         const GroundMeshSink& each);

// Brings the tile meshes up to date as above; the buffers go to the tiles' records. `season`
// is 0 to 3 (a per-frame call with another season than the one built marks every tile);
// tiles farther than `max_distance` wait. `stats` gets the tiles built and the time taken,
// and keeps its values when nothing is built.
void build_scene_meshes(ContinentGpu& continent, const Device& device, std::uint64_t season,
                        const std::array<double, 3>& camera, float max_distance, FrameStats& stats);

}  // namespace qm::gpu
