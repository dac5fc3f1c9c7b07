#pragma once

// Beyond the foliage distance a cell's plants are drawn merged: their last levels of detail
// baked, already placed, into a per-tile vertex and index buffer with a slot per 32 m cell.
// A tile is laid out when first needed and again when the leaf levels change; a slot is built
// the first time its cell is drawn far. Each frame the picked slots of a tile are gathered on
// the GPU into one index list, drawn with one draw.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/world/cell_plants.hpp"
#include "qm_render/world/foliage_draws.hpp"

namespace qm::world {

inline constexpr std::uint32_t kFarVertexBytes = 20;

struct FarForestDraw {
    std::uint64_t tile = 0;
    std::uint64_t cell = 0;
    friend bool operator==(const FarForestDraw&, const FarForestDraw&) = default;
};

// The plants a cell shows far: a tile showing the world's forest draws its cell's composition
// view (none when the cell has none), any other tile its cell's plant list.
const std::vector<scene::PlantInstance>& far_plants(const gpu::TileGpu& tile, std::uint8_t cell);

// The seed of site j of a tile as every client makes it for the far forest.
std::uint32_t far_seed(std::uint64_t j);

// The last level of detail of a plant, none when it has nothing to draw.
const foliage::FoliageLevel* last_level(const scene::SpeciesMap& species, const scene::PlantInstance& plant);

struct SlotCounts {
    std::uint32_t vertices = 0;
    std::uint32_t indices = 0;
    friend bool operator==(const SlotCounts&, const SlotCounts&) = default;
};

// The vertices and leaf-cut indices of the plants' last levels.
SlotCounts foliage_slot_counts(std::span<const scene::PlantInstance> plants, const scene::SpeciesMap& species,
                               const LeafLevelMap& levels);

// The slots of a tile, back to back: on a tile showing the world's forest each is sized for
// its cell's sites with room for snags, and never below what its present list needs.
std::vector<gpu::FarForestSlot> far_forest_layout(const scene::SceneTile& scene_tile, const gpu::TileGpu& tile,
                                                  const scene::SpeciesMap& species, const LeafLevelMap& levels);

// A slot's geometry: the 20-byte vertices and the indices from the slot's own first vertex,
// of the whole plants that fit its room; `fitted` is false when some did not.
struct SlotGeometry {
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint32_t> indices;
    bool fitted = true;
};
SlotGeometry far_slot_geometry(std::span<const scene::PlantInstance> plants, const scene::SpeciesMap& species,
                               const LeafLevelMap& levels, std::uint32_t first_layer, const gpu::FarForestSlot& room);

struct FarFrame {
    const scene::SpeciesMap* species = nullptr;
    const std::map<std::uint16_t, std::uint32_t>* first_layers = nullptr;
    const LeafLevelMap* levels = nullptr;
    std::uint32_t season_key = 0;
};

struct FarCounters {
    std::uint32_t cell_draws = 0;
    std::uint64_t bytes = 0;
    float slowest_build_ms = 0.0f;
};

// One visible cell beyond the foliage reach.
void far_forest_cell(const FarFrame& frame, const gpu::Device& device, const scene::SceneTile& scene_tile,
                     gpu::TileGpu& tile, std::uint64_t tile_index, std::uint8_t cell,
                     std::vector<FarForestDraw>& picks, PlantCounters& plants, FarCounters& counters);

struct FarDraw {
    std::uint64_t tile = 0;
    std::uint32_t index_count = 0;
    friend bool operator==(const FarDraw&, const FarDraw&) = default;
};

// Gathers each tile's picked slots into its draw index buffer, merging back-to-back slots
// into one copy and copying nothing for a tile whose picks and far forest did not change.
// Returns the number of copies recorded.
std::uint32_t gather_far_forest(const gpu::Device& device, const gpu::CommandEncoder& encoder,
                                std::span<gpu::TileGpu> tiles, std::span<const FarForestDraw> picks,
                                std::vector<FarDraw>& draws);

}  // namespace qm::world
