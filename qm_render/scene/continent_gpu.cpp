#include "qm_render/scene/continent_gpu.hpp"

namespace qm::gpu {

std::optional<std::size_t> tile_slot(const scene::Scene& scene, TileKey key) {
    for (std::size_t slot = 0; slot < scene.tiles.size(); ++slot) {
        if (scene.tiles[slot].key == key) return slot;
    }
    return std::nullopt;
}

ChunkLists pack_chunk_lists(const scene::SceneTile& tile, const scene::SpeciesMap& species) {
    ChunkLists lists;
    for (std::size_t chunk = 0; chunk < kChunksPerTile; ++chunk) {
        lists[chunk] = scene::tile_plants(tile, static_cast<std::uint8_t>(chunk), species);
    }
    return lists;
}

}  // namespace qm::gpu
