/*
 * Holds one plant species' foliage in memory, with the limits and refusal texts that go with its
 * stored form. Bytes enter through read_foliage, which yields a whole FoliageSet or a refusal,
 * while check_foliage applies the rules to a set that is already built; read_level and check_level
 * do the same for a single level of detail. The records depend on each other: the variant list
 * fixes how many variants a stage holds, the texture list bounds the texture byte of the vertices,
 * and level 0 caps the clump count of the coarser levels.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_formats/pack_reader.hpp"
#include "qm_formats/texture.hpp"

namespace qm::foliage {

using formats::PackReader;

inline constexpr std::uint32_t kFoliageMagic = formats::magic_of("QMFO");
inline constexpr std::uint16_t kFoliageVersion = 2;
// Chunk names are "foliage_{code}.bin".
inline constexpr std::string_view kFoliagePrefix = "foliage_";
inline constexpr std::string_view kFoliageSuffix = ".bin";

inline constexpr std::size_t kStageCount = 8;
inline constexpr std::uint8_t kSnagStage = 5;
inline constexpr std::uint8_t kMaxPlantClass = 4;
inline constexpr std::uint32_t kMaxPaletteRows = 256;
// The highest row value, not a count: 256 entries of 31 pass, while a single 32 is refused.
inline constexpr std::uint8_t kMaxPaletteRow = 31;
inline constexpr std::uint32_t kMaxLitterMeshes = 8;
inline constexpr std::uint32_t kMaxLitterPoints = 256;
inline constexpr std::uint32_t kMaxLitterIndices = 768;
inline constexpr std::uint32_t kMaxVariants = 3;
inline constexpr std::uint32_t kMaxCanopyShapes = 16;
inline constexpr std::uint32_t kMaxFoliageTextures = 16;
inline constexpr std::uint8_t kMaxLevels = 4;
inline constexpr std::uint32_t kMaxLevelVertices = 65535;
inline constexpr std::uint32_t kMaxLevelIndices = 786420;
// Marks wood in a vertex, so it cannot also serve as a clump index.
inline constexpr std::uint16_t kWoodClump = 65535;
// Stored sizes, and the smallest records against which counts are checked.
inline constexpr std::uint64_t kMinLitterMeshSize = 8;
inline constexpr std::uint64_t kStoredLitterPointSize = 13;
inline constexpr std::uint64_t kMinVariantSize = 4;
inline constexpr std::uint64_t kStoredCanopyShapeSize = 20;
// Position 12, normal 4, uv 8, packed 4 and clump 2 make 30 bytes; the record is 32 long and its
// last byte must be zero.
inline constexpr std::uint64_t kStoredFoliageVertexSize = 32;

inline constexpr std::string_view kUnknownPlantClass = "unknown plant class";
inline constexpr std::string_view kVariantCount = "a species needs one to three variants";
inline constexpr std::string_view kLevelCount = "a stage needs one to four levels of detail";
inline constexpr std::string_view kLevelShape = "foliage level needs vertices and whole triangles";
inline constexpr std::string_view kIndexOutside = "foliage index outside its vertices";
inline constexpr std::string_view kVertexNotFinite = "foliage vertex is not finite";
inline constexpr std::string_view kClumpStart = "leaf clumps must start on a triangle";
inline constexpr std::string_view kClumpAscend = "leaf clump ranges must ascend by whole triangles";
inline constexpr std::string_view kClumpEnd = "leaf clumps must run to the end of the index buffer";
inline constexpr std::string_view kTriangleClump =
    "every triangle must belong wholly to wood or to the clump of its range";
inline constexpr std::string_view kNoSpecies = "foliage names no species";
inline constexpr std::string_view kTextureCount = "foliage needs one to sixteen textures";
inline constexpr std::string_view kUnknownPaletteRow = "foliage names an unknown palette row";
inline constexpr std::string_view kInvalidCanopy = "invalid canopy shapes";
inline constexpr std::string_view kSnagCanopy = "a snag has no canopy";
inline constexpr std::string_view kTooManyLitterMeshes = "too many litter meshes";
inline constexpr std::string_view kInvalidLitterMesh = "invalid litter mesh";
inline constexpr std::string_view kLitterWithoutMesh = "litter amount without a litter mesh";
inline constexpr std::string_view kForbiddenStage = "mesh for a stage its class lacks";
inline constexpr std::string_view kMissingStage = "species lacks a mesh for a life stage";
inline constexpr std::string_view kStageVariants = "every stage needs the species' variant count";
inline constexpr std::string_view kMissingTexture = "vertex names a missing texture";
inline constexpr std::string_view kLevelClumps = "a level has more clumps than level 0";

struct LitterMesh {
    std::vector<Position> points;
    std::vector<std::uint8_t> point_bytes;  // one per point
    std::vector<std::uint16_t> indices;     // whole triangles
    friend bool operator==(const LitterMesh&, const LitterMesh&) = default;
};

struct CanopyShape {
    Position centre;
    float extent_a = 0.0f;
    float extent_b = 0.0f;
    friend bool operator==(const CanopyShape&, const CanopyShape&) = default;
};

struct FoliageVertex {
    Position position;
    // x, y, z and an unread fourth component, one byte each.
    std::uint32_t normal = 0;
    std::array<float, 2> uv{};
    // Bytes in order: texture index, wind bend, sway phase, flags.
    std::uint32_t packed = 0;
    // kWoodClump for wood, else the clump index.
    std::uint16_t clump = kWoodClump;
    friend bool operator==(const FoliageVertex&, const FoliageVertex&) = default;

    // The low byte of `packed`: 0x01020302 gives 2, which needs at least three textures in the
    // set.
    std::uint8_t texture_index() const { return static_cast<std::uint8_t>(packed & 0xFF); }
};

// One level of detail. Triangles before `wood_end` are wood; clump k runs from the end of
// clump k - 1 (or `wood_end`) to `clump_ends`[k].
struct FoliageLevel {
    std::vector<FoliageVertex> vertices;
    std::vector<std::uint16_t> indices;
    // Counts indices, not triangles: two wood triangles give 6. Without clumps it must equal the
    // index count.
    std::uint32_t wood_end = 0;
    // Exclusive ends that rise strictly by whole triangles, the last equal to the index count.
    // With `wood_end` 6 and ends 9, 12, 15, clump 1 covers indices 9 to 11.
    std::vector<std::uint32_t> clump_ends;
    friend bool operator==(const FoliageLevel&, const FoliageLevel&) = default;
};

// Per variant, its levels of detail, level 0 the most detailed.
using StageMeshes = std::vector<std::vector<FoliageLevel>>;

struct FoliageSet {
    std::uint16_t species = 0;
    std::uint8_t plant_class = 0;  // the class, 0 to 4
    std::uint16_t species_word = 0;
    std::vector<std::uint8_t> palette_rows;
    std::uint32_t litter_code = 0;
    std::array<std::uint16_t, 4> litter_amounts{};
    std::vector<LitterMesh> litter_meshes;
    std::vector<std::vector<CanopyShape>> variants;  // one shape list per variant
    // Finite and not negative; the entry at kSnagStage must compare equal to zero, so -0.0 passes.
    std::array<float, kStageCount> stage_canopy{};
    std::vector<formats::Texture> textures;
    // An empty optional is a stage without meshes, stored as one zero byte. Whether a stage is
    // required, optional or forbidden depends on `plant_class`.
    std::array<std::optional<StageMeshes>, kStageCount> stages;
    friend bool operator==(const FoliageSet&, const FoliageSet&) = default;
};

Result<FoliageSet> read_foliage(std::span<const std::uint8_t> bytes);
// Refuses with the text of the first rule broken, so the order of the checks is part of the
// result: species 0 is reported before a missing stage.
Result<void> check_foliage(const FoliageSet& set);
Result<FoliageLevel> read_level(PackReader& reader);
// Sees one level alone, so the texture range and the clump limit set by level 0 need the whole
// set.
Result<void> check_level(const FoliageLevel& level);

}  // namespace qm::foliage
