#pragma once

// The plants and grass of one 32 m cell of a near tile as instances: a level of detail per
// plant by its distance, a growth fade for plants appearing or being removed (a removed plant
// is drawn from its event until the fade ends), the see-through window's flag, the shadow
// cascades with a margin, and grass thinning out towards the grass distance.

#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "qm_render/camera/camera.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/world/foliage_draws.hpp"

namespace qm::world {

// A plant's growth fade lasts two seconds.
inline constexpr float kGrowthSeconds = 2.0f;
// A plant casts into a cascade up to this far past the cascade's split.
inline constexpr float kCascadeMargin = 15.0f;
// Blades per full-density ground cell.
inline constexpr std::uint32_t kGrassBlades = 16;

struct PlantCounters {
    std::uint64_t plant_instances = 0;  // main view
    std::uint64_t grass_instances = 0;
    std::uint64_t litter_at_rest = 0;
    std::uint64_t litter_moving = 0;
    std::uint32_t drawable_cells = 0;
    std::uint32_t drawable_cells_without_draw = 0;
    friend bool operator==(const PlantCounters&, const PlantCounters&) = default;
};

// What every cell of a frame shares.
struct CellFrame {
    const scene::SpeciesMap* species = nullptr;
    const std::map<std::uint16_t, std::uint32_t>* first_layers = nullptr;  // by species; 0 when absent
    const std::set<camera::CutKey>* cut_set = nullptr;  // none: every plant may be cut
    float now = 0.0f;                                   // seconds, the options' clock
    std::array<float, 3> lod_distances{};               // F1 <= F2 <= F3
    float grass_distance = 0.0f;                        // L
    std::span<const float> cascade_splits;
    std::uint32_t grass_meshes = 0;
};

struct FrameGroups {
    InstanceGroups main;
    std::vector<InstanceGroups> cascades;  // one per split
};

// Whether a plant has a mesh to draw: its species known, its stage present and its variant
// with at least one level.
bool plant_drawable(const scene::SpeciesMap& species, const scene::PlantInstance& plant);

// The fade of a plant: 1 without an event, else the event's age over two seconds (reversed
// while shrinking). `events` are the cell's kept events.
float growth_fade(std::span<const gpu::PlantTransition> events, const scene::PlantInstance& plant, float now);

// The level of detail at distance d for a variant with `levels` levels.
std::uint8_t plant_lod(float d, const std::array<float, 3>& distances, std::size_t levels);

// The cell's plants: its list, then its shrinking plants, into the main groups (visible cells
// only) and the cascades. Drops the cell's events older than two seconds. `camera` is
// relative to the tile's origin.
void cell_plants(const CellFrame& frame, gpu::TileGpu& tile, std::uint64_t tile_index, TileKey key,
                 std::uint8_t cell, bool visible, const std::array<float, 3>& camera, FrameGroups& groups,
                 PlantCounters& counters);

// How many of a blade's kind survive at distance d: all to 0.55 L, none from L.
float grass_keep(float d, float grass_distance);

// The cell's grass, built once into the tile's cache from its plants.
void cell_grass(const CellFrame& frame, const scene::SceneTile& scene_tile, gpu::TileGpu& tile,
                std::uint64_t tile_index, std::uint8_t cell, const std::array<float, 3>& camera,
                FrameGroups& groups, PlantCounters& counters);

}  // namespace qm::world
