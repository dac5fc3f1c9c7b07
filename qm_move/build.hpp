#pragma once

// Building the collision world of a continent: terrain cells, prepared colliders and the
// broad-phase index over them.

#include <expected>
#include <optional>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_formats/continent.hpp"
#include "qm_formats/tile.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

// The world of a continent's server tiles; the slot of a tile is its place in the list.
// `origin` is the tile key that local coordinates count from, at most the least key.
std::expected<CollisionWorld, CollisionWorldError> build(std::vector<tile::ServerTile> tiles,
                                                         const continent::Continent& continent,
                                                         std::optional<TileKey> origin);

// Lists every collider of the world in the broad cells its footprint covers, in collider
// order, marks the cells with water volumes and sorts each cell's solid entries first. The
// grid (axes, broad_wide, broad_deep) and broad_cells, one per cell and a closing one, must
// be in place; nothing else of the cells changes. TooLarge when a cell or the whole index
// outgrows its counters.
std::expected<void, CollisionWorldError> index_colliders(CollisionWorld& world);

}  // namespace qm::move
