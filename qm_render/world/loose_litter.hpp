#pragma once

// Small loose things on the ground round the camera: litter from the tiles' litter maps,
// leaves falling from the trees over the last ten minutes, and litter that walkers kicked.
// Every client sharing the clock and the plants places the same items at the same tick, so
// the hashes here are part of what clients agree on.

#include <cstdint>
#include <map>
#include <utility>
#include <span>
#include <vector>

#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/world/cell_plants.hpp"
#include "qm_render/world/foliage_draws.hpp"

namespace qm::world {

// A ground tile's side in metres.
inline constexpr double kTileSide = 512.0;

inline constexpr std::uint64_t kMixA = 0xFF51AFD7ED558CCDull;
inline constexpr std::uint64_t kMixB = 0xC4CEB9FE1A85EC53ull;

// A uniform value in [0, 1) from the finaliser's first two rounds over y.
double unit_hash(std::uint64_t y);

// Litter cells round the camera's cell: ceil(L / 2) + 1.
std::int32_t litter_reach(float grass_distance);

// What litter and leaves share in a frame.
struct LitterFrame {
    const scene::SpeciesMap* species = nullptr;
    std::uint32_t tick = 0;
    std::uint32_t rate = 20;  // 0 counts as 1
    float wind = 0.0f;
    float snow = 0.0f;  // lying snow depth, 0 to 1
    float grass_distance = 0.0f;
    std::span<const float> period_phases;  // from the first period of the last 605 s
};

// The ground litter of one tile within reach of the camera (relative to the tile's origin),
// after kicks, without the items the kicked litter draws, into `groups`.
void ground_litter(const LitterFrame& frame, const gpu::ContinentGpu& continent, std::uint64_t slot,
                   const std::array<float, 3>& camera, InstanceGroups& groups, PlantCounters& counters);

// A plant that stood from tick `start` (inclusive) to `end` (exclusive).
struct LeafDrop {
    std::uint64_t tile = 0;
    scene::PlantInstance plant;
    std::uint32_t start = 0;
    std::uint32_t end = 0xFFFFFFFFu;
};

// Each chunk's crown history by (tile slot, chunk), as the forest keeps it.
using CrownHistories = std::map<std::pair<std::uint64_t, std::uint64_t>, gpu::CrownHistory>;

// The plants of a tile that can shed leaves: stages 2 to 4 of species with litter meshes. A
// standing plant sheds from its last change in its chunk's crown history (from 0 without one);
// each tree the history holds sheds over the ticks it stood, so a felled tree's leaves stop at
// its felling and a regrown one's start at its regrowth.
void leaf_drops(const LitterFrame& frame, const gpu::TileGpu& tile, std::uint64_t slot,
                const CrownHistories& histories, std::vector<LeafDrop>& out);

// The leaves in the air or on the ground of each drop within L of the camera (world metres).
void falling_leaves(const LitterFrame& frame, std::span<const scene::SceneTile> tiles, std::span<const LeafDrop> drops,
                    const std::array<double, 3>& camera, InstanceGroups& groups, PlantCounters& counters);

// The kicked items on show within L of the camera.
void kicked_litter(const LitterFrame& frame, std::span<const scene::SceneTile> tiles,
                   std::span<const kicks::KickedLitterInstance> items, const std::array<double, 3>& camera,
                   InstanceGroups& groups, PlantCounters& counters);

}  // namespace qm::world
