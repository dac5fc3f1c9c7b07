#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_formats/client_tile.hpp"
#include "qm_formats/tile.hpp"

namespace qm::packgen {

// A client tile file as given. The part details follow the litter map when any part has a
// detail other than all zero, or always when `details` is set.
std::vector<std::uint8_t> write_client_tile(const formats::ClientTile& tile, bool details = false);

// "client_{x}_{z}.bin".
std::string client_tile_chunk_name(TileKey key);

// A valid tile with bare terrain on layer 0 and nothing else: no plants, parts or lights.
formats::ClientTile empty_client_tile(TileKey key);

// A valid tile with some of every record: splats, ground cover, sites of every class,
// anchors, a textured part with its detail, a storey, lights, sounds, water, camera volumes
// and a litter map.
formats::ClientTile sample_client_tile(TileKey key);

// The class 0 (tree) grid cell of a tile-local position, on the 102 x 102 grid.
std::uint32_t tree_grid_index(float x, float z);

// One tree: a tile-local position (y the ground height) and its initial growth stage.
struct TreePlacement {
    Position position;
    std::uint8_t stage = 6;
    // The site's grid cell; the cell of the position when absent.
    std::optional<std::uint32_t> grid_index;
};

// An empty tile with `species` in class 0 slot 0 and one class 0 site per tree, on the grid
// cell of its position. Two trees may not share a cell.
formats::ClientTile tree_client_tile(TileKey key, std::uint16_t species,
                                     std::span<const TreePlacement> trees);

// The trees that a server tile's trunk switches name in its own tile: one per trunk cylinder,
// at its centre (colliders are in world coordinates, sites tile-local) and the ground height
// of the nearest corner, with the switch's grid index.
std::vector<TreePlacement> server_tile_trees(const tile::ServerTile& server,
                                             std::uint8_t stage = 6);

}  // namespace qm::packgen
