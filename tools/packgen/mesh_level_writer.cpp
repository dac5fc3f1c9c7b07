/*
 * Appends one mesh level to a writer the caller owns: the bones and counts first, then vertices,
 * indices and the texture. The lists carry no lengths of their own, so a reader relies on the
 * counts at the front and on texture_side. The block has no header, so it can stand inside a
 * larger file.
 */
#include "tools/packgen/mesh_level_writer.hpp"

#include "qm_core/result.hpp"

namespace qm::packgen {

void write_level(ByteWriter& out, const character::MeshLevel& level) {
    check(level.bones.size() <= 0xFF, "a level counts its bones in 8 bits");
    check(level.vertices.size() <= 0xFFFF'FFFF && level.indices.size() <= 0xFFFF'FFFF,
          "a level counts its vertices and indices in 32 bits");
    out.u8(static_cast<std::uint8_t>(level.bones.size()));
    out.bytes(level.bones);
    out.u32(static_cast<std::uint32_t>(level.vertices.size()));
    out.u32(static_cast<std::uint32_t>(level.indices.size()));
    for (const character::MeshVertex& vertex : level.vertices) {
        out.f32(vertex.position.x);
        out.f32(vertex.position.y);
        out.f32(vertex.position.z);
        out.bytes(vertex.normal);
        out.bytes(vertex.hull);
        out.bytes(vertex.bones);
        out.bytes(vertex.weights);
        out.u8(vertex.material);
        out.zeros(3);
        out.u16(vertex.uv[0]);
        out.u16(vertex.uv[1]);
    }
    // Indices are 16 bits wide though their count has 32, so an index can only name vertices 0 to
    // 65535.
    for (const std::uint16_t index : level.indices) out.u16(index);
    out.u16(level.texture_side);
    out.zeros(2);
    out.bytes(level.texture);
}

}  // namespace qm::packgen
