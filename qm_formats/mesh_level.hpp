#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_formats/pack_reader.hpp"

namespace qm::character {

using formats::PackReader;

inline constexpr std::string_view kLevelBonesOverCeiling = "a level uses more bones than its ceiling";
inline constexpr std::string_view kLevelUnknownBone = "a level names a bone the skeleton lacks";
inline constexpr std::string_view kLevelOverTriangleCeiling = "a level is over its triangle ceiling";
inline constexpr std::string_view kLevelVertexCount = "a level has 1 to 65,535 vertices";
inline constexpr std::string_view kLevelBadTexture =
    "a level's texture is not a square power of two within its ceiling";
inline constexpr std::string_view kLevelBadIndices = "a level's indices are not whole triangles";
inline constexpr std::string_view kVertexBadPosition = "a vertex holds a bad position";
inline constexpr std::string_view kVertexBadWeights = "a vertex's weights do not sum to 255";
inline constexpr std::string_view kVertexUnknownBone = "a vertex names a bone its level lacks";
inline constexpr std::string_view kVertexUnknownMaterial = "a vertex names an unknown material";

inline constexpr std::uint64_t kStoredVertexSize = 36;
inline constexpr std::uint32_t kMaxVertices = 65'535;
// Side of the largest texture any level may read; the level's own ceiling is checked later.
inline constexpr std::uint16_t kMaxReadTextureSide = 128;

// The limits of one level of detail.
struct LevelCeilings {
    std::size_t bones = 0;
    std::uint64_t triangles = 0;
    std::uint16_t texture_side = 0;
};
inline constexpr std::size_t kLevelCount = 3;
inline constexpr std::array<LevelCeilings, kLevelCount> kLevelCeilings = {{
    {48, 2500, 128},
    {24, 1000, 64},
    {12, 400, 32},
}};
// The ceilings of level 0, 1 or 2; any other index is a broken invariant.
const LevelCeilings& ceilings_of(std::size_t level_index);

struct MeshVertex {
    Position position;
    std::array<std::uint8_t, 4> normal{};  // packed; the renderer's concern
    std::array<std::uint8_t, 4> hull{};    // packed outline direction
    std::array<std::uint8_t, 4> bones{};   // indices into the level's bone list
    std::array<std::uint8_t, 4> weights{};
    std::uint8_t material = 0;
    std::array<std::uint16_t, 2> uv{};  // 1/65535 of the texture side
    friend bool operator==(const MeshVertex&, const MeshVertex&) = default;
};

struct MeshLevel {
    std::vector<std::uint8_t> bones;  // skeleton bone indices
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    std::uint16_t texture_side = 0;
    std::vector<std::uint8_t> texture;  // texel (x, y) at (y * side + x) * 4, 4 colour bytes
    friend bool operator==(const MeshLevel&, const MeshLevel&) = default;
};

Result<MeshLevel> read_level(PackReader& reader);
// Bodies pass their skeleton's bone count; gear passes 48.
Result<void> check_level(const MeshLevel& level, std::size_t level_index, std::size_t skeleton_bones);

// The slot with the greatest weight; the lowest of equal greatest weights.
std::size_t dominant_slot(const MeshVertex& vertex);
// The skeleton bone of the dominant slot, read through the level's bone list.
std::uint8_t dominant_bone(const MeshLevel& level, const MeshVertex& vertex);

}  // namespace qm::character
