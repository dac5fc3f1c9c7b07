/*
 * Gives each loaded tile its record and answers which slot holds a tile key. `plain_continent`
 * takes over the scene, packs each tile's plants by chunk and then lays a grid over the tile keys.
 * `find_slot` in the header reads that grid and searches the tiles when it is empty or was made
 * over another number of them. A slot indexes both `scene.tiles` and the records, so the two must
 * keep the same order.
 */
#include "qm_render/scene/continent_gpu.hpp"

#include <algorithm>

namespace qm::gpu {

std::optional<std::size_t> tile_slot(const scene::Scene& scene, TileKey key) {
    for (std::size_t slot = 0; slot < scene.tiles.size(); ++slot) {
        if (scene.tiles[slot].key == key) return slot;
    }
    return std::nullopt;
}

std::optional<std::size_t> tile_slot(const ContinentGpu& continent, TileKey key) {
    const std::size_t slot = find_slot(continent, key);
    if (slot == kNoSlot) return std::nullopt;
    return slot;
}

bool has_site_states(const SiteStates& states) {
    // A chunk whose state lists are all empty counts the same as one never reported.
    return std::ranges::any_of(states, [](const auto& chunk) {
        return std::ranges::any_of(chunk, [](const auto& bytes) { return !bytes.empty(); });
    });
}

SlotGrid SlotGrid::over(std::span<const scene::SceneTile> tiles) {
    SlotGrid grid;
    // Slot numbers must stay below `kGap`, which marks empty cells. The grid returned here has no
    // slots, so lookups search.
    if (tiles.empty() || tiles.size() >= kGap) return grid;
    // 64 bits keep the differences of far-apart 32-bit keys from overflowing.
    std::int64_t min_x = tiles[0].key.x, max_x = min_x, min_z = tiles[0].key.z, max_z = min_z;
    for (const scene::SceneTile& tile : tiles) {
        min_x = std::min<std::int64_t>(min_x, tile.key.x);
        max_x = std::max<std::int64_t>(max_x, tile.key.x);
        min_z = std::min<std::int64_t>(min_z, tile.key.z);
        max_z = std::max<std::int64_t>(max_z, tile.key.z);
    }
    const std::int64_t width = max_x - min_x + 1;
    const std::int64_t depth = max_z - min_z + 1;
    // Scattered keys keep to the search of the tiles.
    const std::int64_t most =
        std::max<std::int64_t>(64, 4 * static_cast<std::int64_t>(tiles.size()));
    // Each side is tested before the product, which could otherwise overflow. Ten tiles allow 64
    // cells: a box of 8 x 8 passes, 9 x 8 = 72 does not.
    if (width > most || depth > most || width * depth > most) return grid;
    grid.min = {static_cast<std::int32_t>(min_x), static_cast<std::int32_t>(min_z)};
    grid.width = static_cast<std::uint32_t>(width);
    grid.depth = static_cast<std::uint32_t>(depth);
    grid.slots.assign(static_cast<std::size_t>(width * depth), kGap);
    for (std::size_t slot = 0; slot < tiles.size(); ++slot) {
        // Row by row, as `find_slot` computes it: with minimum (3, 5) and width 4, key (5, 6)
        // lands at 1 * 4 + 2 = 6.
        const std::size_t at = static_cast<std::size_t>((tiles[slot].key.z - min_z) * width +
                                                        (tiles[slot].key.x - min_x));
        // A key given twice is found at its first tile.
        if (grid.slots[at] == kGap) grid.slots[at] = static_cast<std::uint32_t>(slot);
    }
    grid.tile_count = tiles.size();
    return grid;
}

ChunkLists pack_chunk_lists(const scene::SceneTile& tile, const scene::SpeciesMap& species) {
    ChunkLists lists;
    for (std::size_t chunk = 0; chunk < kChunksPerTile; ++chunk) {
        lists[chunk] = scene::tile_plants(tile, static_cast<std::uint8_t>(chunk), species);
    }
    return lists;
}

ContinentGpu plain_continent(scene::Scene scene) {
    ContinentGpu continent;
    continent.scene = std::move(scene);
    // Bound after the move, so it refers to the continent's own tiles.
    const auto& tiles = continent.scene.tiles;
    continent.tiles.resize(tiles.size());
    for (std::size_t slot = 0; slot < tiles.size(); ++slot) {
        continent.tiles[slot].chunk_lists = pack_chunk_lists(tiles[slot], continent.scene.species);
    }
    continent.slot_grid = SlotGrid::over(tiles);
    return continent;
}

}  // namespace qm::gpu
