#pragma once

// Terrain-cell addressing and the height of a cell's two triangles, shared by the world's
// build and its queries. A cell's index is its tile slot, row and column: slot << 14 |
// row << 7 | column.

#include <array>
#include <cstdint>

#include "qm_core/result.hpp"
#include "qm_move/world.hpp"

namespace qm::move::internal {

inline std::uint32_t cell_index(std::uint32_t slot, std::uint64_t row, std::uint64_t column) {
    return slot << 14 | static_cast<std::uint32_t>(row & 127) << 7 |
           static_cast<std::uint32_t>(column & 127);
}

// The cell at grid cell (ix, iz), counted from the least tile; kNoCell where no tile lies.
// The cell must lie inside the tile rectangle.
inline std::uint32_t cell_at(const CollisionWorld& world, std::uint64_t ix, std::uint64_t iz) {
    const std::uint64_t position = (iz >> 7) * world.tiles_wide + (ix >> 7);
    check(position < world.tile_slots.size(), "index in range");
    const std::uint32_t slot = world.tile_slots[position];
    if (slot == kNoTileSlot) return kNoCell;
    return cell_index(slot, iz, ix);
}

// The height at (fx, fz) in the cell of the triangle that holds it: the lower one
// (h00, h10, h01) when fx + fz <= 1, else the upper one (h10, h01, h11). Corners in the order
// of TerrainCell::corners; T is the precision the caller works in.
template <typename T>
T triangle_height(const std::array<float, 4>& h, T fx, T fz) {
    const T h00 = h[0], h10 = h[1], h01 = h[2], h11 = h[3];
    if (fx + fz <= T{1}) return (h01 - h00) * fz + ((h10 - h00) * fx + h00);
    return (T{1} - fz) * (h10 - h11) + ((T{1} - fx) * (h01 - h11) + h11);
}

// The height of a surface that is one corner height on a flat cell.
inline float surface_height(const std::array<float, 4>& h, bool flat, float fx, float fz) {
    return flat ? h[0] : triangle_height(h, fx, fz);
}

}  // namespace qm::move::internal
