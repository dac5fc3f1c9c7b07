#pragma once

#include <cstdint>
#include <vector>

#include "qm_formats/tile.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

// The 128-byte stored prism, shared by server tiles and continent platforms.
void write_prism(ByteWriter& out, const tile::Prism& prism);
// The 48-byte stored cylinder.
void write_cylinder(ByteWriter& out, const tile::Cylinder& cylinder);
// A whole server tile file. Collision version 1 has no cylinder section, so it takes no cylinders.
std::vector<std::uint8_t> write_server_tile(const tile::ServerTile& tile);

// A tile with every corner at `height`, nothing blocked and no colliders.
tile::ServerTile flat_tile(TileKey key, float height, std::uint16_t collision_version = 2);
// Sets the bit of cell (x, z).
void set_cell(tile::CellBits& bits, std::size_t x, std::size_t z);

}  // namespace qm::packgen
