/*
 * Turns the stored bytes of one mesh level into a MeshLevel and judges it in a separate step.
 * read_level takes the bone list, counts, vertices, indices and texture in stored order, refusing
 * only what is short, too large to read or nonzero in reserved bytes, and on success leaves the
 * reader just past the level. check_level then applies the ceilings and the references between the
 * lists. dominant_bone depends on that check having passed for the vertex and level it is given.
 */
#include "qm_formats/mesh_level.hpp"

#include <bit>
#include <cmath>

#include "qm_core/result.hpp"

namespace qm::character {

namespace {

bool finite(const Position& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

const LevelCeilings& ceilings_of(std::size_t level_index) {
    check(level_index < kLevelCount, "a level index is 0, 1 or 2");
    return kLevelCeilings[level_index];
}

Result<MeshLevel> read_level(PackReader& reader) {
    MeshLevel level;
    QM_TRY_LET(bone_count, reader.read_u8());
    QM_TRY_LET(bones, reader.read_bytes(*bone_count));
    level.bones = std::move(*bones);

    QM_TRY_LET(vertex_count, reader.read_u32());
    QM_TRY_LET(index_count, reader.read_u32());
    // In 64 bits: 36 bytes a vertex plus 2 an index overflows 32.
    const std::uint64_t body_size = std::uint64_t{*vertex_count} * kStoredVertexSize + std::uint64_t{*index_count} * 2;
    // This one test covers every vertex and index byte, which is why the reads below dereference
    // their results unchecked. It also comes before the resize, so a false count cannot cause a
    // huge allocation. The fields read per vertex must keep adding up to kStoredVertexSize: 12 +
    // 16 + 1 + 3 + 4 = 36.
    if (*vertex_count > kMaxVertices || body_size > reader.remaining()) {
        return std::unexpected(formats::kTruncatedRecord);
    }

    level.vertices.resize(*vertex_count);
    for (MeshVertex& vertex : level.vertices) {
        vertex.position.x = *reader.read_f32();
        vertex.position.y = *reader.read_f32();
        vertex.position.z = *reader.read_f32();
        vertex.normal = *reader.read_array<4>();
        vertex.hull = *reader.read_array<4>();
        vertex.bones = *reader.read_array<4>();
        vertex.weights = *reader.read_array<4>();
        vertex.material = *reader.read_u8();
        QM_TRY_VOID(reader.read_reserved(3));
        vertex.uv[0] = *reader.read_u16();
        vertex.uv[1] = *reader.read_u16();
    }
    level.indices = *reader.read_u16s(*index_count);

    QM_TRY_LET(side, reader.read_u16());
    QM_TRY_VOID(reader.read_reserved(2));
    if (*side > kMaxReadTextureSide) return std::unexpected(formats::kTruncatedRecord);
    QM_TRY_LET(texture, reader.read_bytes(std::uint64_t{*side} * *side * 4));
    level.texture_side = *side;
    level.texture = std::move(*texture);
    return level;
}

Result<void> check_level(const MeshLevel& level, std::size_t level_index, std::size_t skeleton_bones) {
    const LevelCeilings& ceilings = ceilings_of(level_index);
    if (level.bones.empty() || level.bones.size() > ceilings.bones) return std::unexpected(kLevelBonesOverCeiling);
    for (const std::uint8_t bone : level.bones) {
        if (bone >= skeleton_bones) return std::unexpected(kLevelUnknownBone);
    }
    // The division rounds down, so 7,501 indices count as 2,500 triangles and pass at level 0; the
    // remainder is refused further down.
    if (level.indices.size() / 3 > ceilings.triangles) return std::unexpected(kLevelOverTriangleCeiling);
    if (level.vertices.empty() || level.vertices.size() > kMaxVertices) return std::unexpected(kLevelVertexCount);
    const std::uint16_t side = level.texture_side;
    // Zero has no single bit set, so side 0 fails here too.
    if (!std::has_single_bit(side) || side > ceilings.texture_side ||
        level.texture.size() != std::uint64_t{side} * side * 4) {
        return std::unexpected(kLevelBadTexture);
    }
    if (level.indices.size() % 3 != 0) return std::unexpected(kLevelBadIndices);
    for (const std::uint16_t index : level.indices) {
        if (index >= level.vertices.size()) return std::unexpected(kLevelBadIndices);
    }
    for (const MeshVertex& vertex : level.vertices) {
        if (!finite(vertex.position)) return std::unexpected(kVertexBadPosition);
        unsigned sum = 0;
        for (const std::uint8_t weight : vertex.weights) sum += weight;
        if (sum != 255) return std::unexpected(kVertexBadWeights);
        for (std::size_t slot = 0; slot < 4; ++slot) {
            // A slot with weight 0 has no influence, so its bone entry may hold any value.
            if (vertex.weights[slot] != 0 && vertex.bones[slot] >= level.bones.size()) {
                return std::unexpected(kVertexUnknownBone);
            }
        }
        if (vertex.material > 2) return std::unexpected(kVertexUnknownMaterial);
    }
    return {};
}

std::size_t dominant_slot(const MeshVertex& vertex) {
    std::size_t best = 0;
    for (std::size_t slot = 1; slot < 4; ++slot) {
        if (vertex.weights[slot] > vertex.weights[best]) best = slot;
    }
    return best;
}

std::uint8_t dominant_bone(const MeshLevel& level, const MeshVertex& vertex) {
    const std::uint8_t entry = vertex.bones[dominant_slot(vertex)];
    // Weights that sum to 255 put at least 64 in the heaviest slot, so check_level has already
    // bounded its entry.
    check(entry < level.bones.size(), "a checked vertex's dominant bone is in its level's bone list");
    return level.bones[entry];
}

}  // namespace qm::character
