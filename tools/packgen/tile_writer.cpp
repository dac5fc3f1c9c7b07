/*
 * Serialises a server tile into its stored form and builds simple tiles to start from.
 * write_server_tile lays down the header, key, ground and blocked cells, then water if there is
 * any, then the colliders through write_prism and write_cylinder.
 */
#include "tools/packgen/tile_writer.hpp"

#include "qm_core/result.hpp"

namespace qm::packgen {

void write_prism(ByteWriter& out, const tile::Prism& prism) {
    out.u64(prism.id);
    out.u8(prism.vertex_count);
    out.u8(static_cast<std::uint8_t>(prism.kind));
    out.u16(prism.surface_type);
    out.f32(prism.y_min);
    out.f32(prism.top.x);
    out.f32(prism.top.z);
    out.f32(prism.top.constant);
    // No switch or platform is stored as 0, so 0 cannot serve as a real id.
    out.u64(prism.switch_id.value_or(0));
    out.u64(prism.platform_id.value_or(0));
    for (const Vec2& v : prism.vertices) {
        out.f32(v.x);
        out.f32(v.z);
    }
    // Pads the record to its fixed size: 44 bytes of fields, 64 of corners and these 20 make 128.
    out.zeros(20);
}

void write_cylinder(ByteWriter& out, const tile::Cylinder& cylinder) {
    out.u64(cylinder.id);
    out.u8(static_cast<std::uint8_t>(cylinder.kind));
    out.u8(0);
    out.u16(cylinder.surface_type);
    out.f32(cylinder.x);
    out.f32(cylinder.z);
    out.f32(cylinder.radius);
    out.f32(cylinder.bottom);
    out.f32(cylinder.top);
    out.u64(cylinder.switch_id.value_or(0));
    out.u64(cylinder.platform_id.value_or(0));
}

std::vector<std::uint8_t> write_server_tile(const tile::ServerTile& tile) {
    check(tile.collision_version != 1 || tile.cylinders.empty(),
          "collision version 1 holds no cylinders");
    ByteWriter out;
    // The collision version goes in low byte first, so 2 becomes the bytes 2 and 0.
    out.header({tile::kServerTileMagic,
                tile::kServerTileVersion,
                {static_cast<std::uint8_t>(tile.collision_version & 0xFF),
                 static_cast<std::uint8_t>(tile.collision_version >> 8)}});
    out.i32(tile.key.x);
    out.i32(tile.key.z);
    out.u8(tile.water ? 1 : 0);
    out.zeros(3);
    for (const float h : tile.ground) out.f32(h);
    out.bytes(tile.blocked.bytes);
    if (tile.water) {
        out.bytes(tile.water->cells.bytes);
        for (const float h : tile.water->heights) out.f32(h);
    }
    out.u32(static_cast<std::uint32_t>(tile.prisms.size()));
    for (const auto& prism : tile.prisms) write_prism(out, prism);
    // Version 1 ends after the prisms, without even a cylinder count.
    if (tile.collision_version >= 2) {
        out.u32(static_cast<std::uint32_t>(tile.cylinders.size()));
        for (const auto& cylinder : tile.cylinders) write_cylinder(out, cylinder);
    }
    return std::move(out).take();
}

tile::ServerTile flat_tile(TileKey key, float height, std::uint16_t collision_version) {
    tile::ServerTile tile;
    tile.key = key;
    tile.collision_version = collision_version;
    tile.ground.assign(tile::kSampleCount, height);
    return tile;
}

void set_cell(tile::CellBits& bits, std::size_t x, std::size_t z) {
    check(x < tile::kCellsPerSide && z < tile::kCellsPerSide, "cell outside tile");
    // Cells run along x first, eight to a byte from the lowest bit: x = 10, z = 0 is bit 2 of byte
    // 1. Taking the bit from x alone relies on a row being a multiple of 8 cells.
    bits.bytes[(x + tile::kCellsPerSide * z) / 8] |= static_cast<std::uint8_t>(1u << (x % 8));
}

}  // namespace qm::packgen
