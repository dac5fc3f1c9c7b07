/*
 * Reads a plant's foliage set from bytes and checks it. read_foliage takes the sections in stored
 * order, and check_section tests each 32-bit count against a limit and an element size before a
 * vector is sized by it. Once the bytes are used up, check_foliage applies the rules that span
 * sections, such as texture indices and the stages a plant class needs. check_level runs both
 * while reading and again from check_foliage, so a set built in memory meets the same rules as one
 * from a file.
 */
#include "qm_formats/foliage.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "qm_core/result.hpp"

namespace qm::foliage {

namespace {

constexpr std::uint16_t kFoliageVersions[] = {kFoliageVersion};
// Species, class, species word and one reserved byte.
constexpr std::size_t kSpeciesBlockSize = 6;
// Litter code, four litter amounts and the mesh count.
constexpr std::size_t kLitterBlockSize = 16;
// Eight stage canopy values and the texture count.
constexpr std::size_t kCanopyBlockSize = 36;

bool finite(const Position& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
// The comparison alone would let infinity through.
bool positive_finite(float value) { return std::isfinite(value) && value > 0.0f; }

// Takes the floats as they come. Whether they are finite is tested by the check functions once the
// data around them is read.
Result<Position> read_position(PackReader& reader) {
    Position p;
    QM_TRY_SET(p.x, reader.read_f32());
    QM_TRY_SET(p.y, reader.read_f32());
    QM_TRY_SET(p.z, reader.read_f32());
    return p;
}

Result<LitterMesh> read_litter_mesh(PackReader& reader) {
    LitterMesh mesh;
    std::uint32_t count = 0;
    QM_TRY_SET(count, reader.read_u32());
    QM_TRY_VOID(reader.check_section(count, kMaxLitterPoints, kStoredLitterPointSize));
    mesh.points.resize(count);
    for (Position& p : mesh.points) QM_TRY_SET(p, read_position(reader));
    // One byte is stored for each point without a count of its own, so `count` must still hold the
    // number of points here.
    QM_TRY_SET(mesh.point_bytes, reader.read_bytes(count));
    QM_TRY_SET(count, reader.read_u32());
    QM_TRY_VOID(reader.check_section(count, kMaxLitterIndices, 2));
    QM_TRY_SET(mesh.indices, reader.read_u16s(count));
    return mesh;
}

// A variant with no shapes is allowed; check_foliage only limits how many there are.
Result<std::vector<CanopyShape>> read_variant(PackReader& reader) {
    std::uint32_t count = 0;
    QM_TRY_SET(count, reader.read_u32());
    QM_TRY_VOID(reader.check_section(count, kMaxCanopyShapes, kStoredCanopyShapeSize));
    std::vector<CanopyShape> shapes(count);
    for (CanopyShape& shape : shapes) {
        QM_TRY_SET(shape.centre, read_position(reader));
        QM_TRY_SET(shape.extent_a, reader.read_f32());
        QM_TRY_SET(shape.extent_b, reader.read_f32());
    }
    return shapes;
}

// The fields add up to 12 + 4 + 8 + 4 + 2 + 2 = 32 bytes. A change to them has to go together with
// kStoredFoliageVertexSize, which read_level uses to judge whether the vertices fit.
Result<FoliageVertex> read_vertex(PackReader& reader) {
    FoliageVertex vertex;
    QM_TRY_SET(vertex.position, read_position(reader));
    QM_TRY_SET(vertex.normal, reader.read_u32());
    QM_TRY_SET(vertex.uv[0], reader.read_f32());
    QM_TRY_SET(vertex.uv[1], reader.read_f32());
    QM_TRY_SET(vertex.packed, reader.read_u32());
    QM_TRY_SET(vertex.clump, reader.read_u16());
    QM_TRY_VOID(reader.read_reserved(2));
    return vertex;
}

// Each variant of a stage stores its own level count, so variants may differ in how many levels
// they have.
Result<StageMeshes> read_stage(PackReader& reader, std::uint8_t variant_count) {
    StageMeshes stage(variant_count);
    for (auto& levels : stage) {
        std::uint8_t level_count = 0;
        QM_TRY_SET(level_count, reader.read_u8());
        if (level_count == 0 || level_count > kMaxLevels) return std::unexpected(kLevelCount);
        levels.resize(level_count);
        for (auto& level : levels) QM_TRY_SET(level, read_level(reader));
    }
    return stage;
}

enum class StageRule { required, optional, forbidden };

// Class 0 needs stages 0 to 6 and may have 7. Class 2 needs 0 to 4 and may have 6, but not 5 or 7.
// Other classes need 0 to 4 and may have no later one.
StageRule stage_rule(std::uint8_t plant_class, std::size_t stage) {
    switch (plant_class) {
        case 0:
            return stage <= 6 ? StageRule::required : StageRule::optional;
        case 2:
            if (stage <= 4) return StageRule::required;
            return stage == 6 ? StageRule::optional : StageRule::forbidden;
        default:
            return stage <= 4 ? StageRule::required : StageRule::forbidden;
    }
}

// A mesh needs points, one byte for each, and whole triangles whose indices stay inside the
// points: with 4 points, 0 to 3. All failures share one refusal.
Result<void> check_litter_mesh(const LitterMesh& mesh) {
    const std::size_t n = mesh.points.size();
    const bool ok = n != 0 && mesh.point_bytes.size() == n && !mesh.indices.empty() &&
                    mesh.indices.size() % 3 == 0 &&
                    std::all_of(mesh.indices.begin(), mesh.indices.end(),
                                [n](std::uint16_t i) { return i < n; }) &&
                    std::all_of(mesh.points.begin(), mesh.points.end(), finite);
    if (!ok) return std::unexpected(kInvalidLitterMesh);
    return {};
}

Result<void> check_stage(const FoliageSet& set, const StageMeshes& stage) {
    // A stage that is present has to cover the same variants as the canopy shapes, so that one
    // variant number serves for both.
    if (stage.size() != set.variants.size()) return std::unexpected(kStageVariants);
    for (const auto& levels : stage) {
        if (levels.empty() || levels.size() > kMaxLevels) return std::unexpected(kLevelCount);
        for (const auto& level : levels) {
            QM_TRY_VOID(check_level(level));
            // The texture index is packed into the vertex, so it can only be tested once the
            // number of textures is known. read_level does not have that number.
            const bool textures_known = std::all_of(
                level.vertices.begin(), level.vertices.end(),
                [&](const FoliageVertex& v) { return v.texture_index() < set.textures.size(); });
            if (!textures_known) return std::unexpected(kMissingTexture);
        }
        // The empty case was refused above, so there is a first level. Later levels may have as
        // many clumps or fewer: after a first level with 5, 3 is fine and 6 is refused.
        const std::size_t first_clumps = levels.front().clump_ends.size();
        for (const auto& level : levels) {
            if (level.clump_ends.size() > first_clumps) return std::unexpected(kLevelClumps);
        }
    }
    return {};
}

}  // namespace

Result<FoliageLevel> read_level(PackReader& reader) {
    FoliageLevel level;
    std::uint32_t count = 0;
    QM_TRY_SET(count, reader.read_u32());
    QM_TRY_VOID(reader.check_section(count, kMaxLevelVertices, kStoredFoliageVertexSize));
    level.vertices.resize(count);
    for (auto& vertex : level.vertices) QM_TRY_SET(vertex, read_vertex(reader));
    QM_TRY_SET(count, reader.read_u32());
    QM_TRY_VOID(reader.check_section(count, kMaxLevelIndices, 2));
    QM_TRY_SET(level.indices, reader.read_u16s(count));
    QM_TRY_SET(level.wood_end, reader.read_u32());
    // `count` is about to be reused for the clumps, whose limit depends on the number of indices.
    const std::uint32_t index_count = count;
    QM_TRY_SET(count, reader.read_u32());
    // A clump holds at least one triangle, so 12 indices allow at most 4 clumps.
    QM_TRY_VOID(reader.check_section(count, index_count / 3, 4));
    QM_TRY_SET(level.clump_ends, reader.read_u32s(count));
    QM_TRY_VOID(check_level(level));
    return level;
}

// The order of the steps matters: the final walk looks up vertices by index and clumps by their
// ends, and relies on the checks before it to keep both lookups in range.
Result<void> check_level(const FoliageLevel& level) {
    const std::size_t vertex_count = level.vertices.size();
    const std::size_t index_count = level.indices.size();
    if (vertex_count < 1 || vertex_count > kMaxLevelVertices || index_count == 0 ||
        index_count % 3 != 0) {
        return std::unexpected(kLevelShape);
    }
    for (const std::uint16_t index : level.indices) {
        if (index >= vertex_count) return std::unexpected(kIndexOutside);
    }
    for (const auto& v : level.vertices) {
        if (!finite(v.position) || !std::isfinite(v.uv[0]) || !std::isfinite(v.uv[1])) {
            return std::unexpected(kVertexNotFinite);
        }
    }
    // wood_end counts indices, not triangles. Zero means no wood, and a value equal to the index
    // count means nothing but wood.
    if (level.wood_end > index_count || level.wood_end % 3 != 0)
        return std::unexpected(kClumpStart);
    // Starting from wood_end makes the first clump begin where the wood stops. With wood_end 6, 18
    // indices and ends 12 and 18, clump 0 has indices 6 to 11 and clump 1 has 12 to 17. A first
    // end of 6 would be an empty clump and is refused.
    std::uint32_t previous = level.wood_end;
    for (const std::uint32_t end : level.clump_ends) {
        if (end <= previous || end > index_count || end % 3 != 0)
            return std::unexpected(kClumpAscend);
        previous = end;
    }
    // Without clumps `previous` is still wood_end, so the wood must then cover all the indices.
    if (previous != index_count) return std::unexpected(kClumpEnd);

    // Walk the triangles with the range they fall in: wood first, then clump 0, 1, ...
    std::size_t clump = 0;
    for (std::size_t first = 0; first < index_count; first += 3) {
        std::uint32_t expected = kWoodClump;
        // The search for the clump cannot run past the last end, because that end equals the index
        // count and `first` is below it.
        if (first >= level.wood_end) {
            while (first >= level.clump_ends[clump]) ++clump;
            expected = static_cast<std::uint32_t>(clump);
        }
        // All three corners must carry the number of the range their triangle is in, so triangles
        // of different ranges cannot share a vertex. A vertex that no triangle uses is not looked
        // at.
        for (std::size_t corner = 0; corner < 3; ++corner) {
            if (level.vertices[level.indices[first + corner]].clump != expected)
                return std::unexpected(kTriangleClump);
        }
    }
    return {};
}

Result<FoliageSet> read_foliage(std::span<const std::uint8_t> bytes) {
    PackReader reader(bytes);
    QM_TRY_VOID(reader.read_header({.magic = kFoliageMagic, .versions = kFoliageVersions}));

    FoliageSet set;
    // One test covers the 2 + 1 + 2 + 1 bytes of the block, so the reads below are dereferenced
    // without tests of their own.
    if (reader.remaining() < kSpeciesBlockSize) return std::unexpected(formats::kTruncatedRecord);
    set.species = *reader.read_u16();
    set.plant_class = *reader.read_u8();
    set.species_word = *reader.read_u16();
    QM_TRY_VOID(reader.read_reserved(1));
    if (set.plant_class > kMaxPlantClass) return std::unexpected(kUnknownPlantClass);

    std::uint32_t count = 0;
    QM_TRY_SET(count, reader.read_u32());
    QM_TRY_VOID(reader.check_section(count, kMaxPaletteRows, 1));
    QM_TRY_SET(set.palette_rows, reader.read_bytes(count));

    // The block is 4 + 4 * 2 + 4 = 16 bytes, the mesh count included.
    if (reader.remaining() < kLitterBlockSize) return std::unexpected(formats::kTruncatedRecord);
    set.litter_code = *reader.read_u32();
    for (auto& amount : set.litter_amounts) amount = *reader.read_u16();
    count = *reader.read_u32();
    QM_TRY_VOID(reader.check_section(count, kMaxLitterMeshes, kMinLitterMeshSize));
    set.litter_meshes.resize(count);
    for (auto& mesh : set.litter_meshes) QM_TRY_SET(mesh, read_litter_mesh(reader));

    QM_TRY_SET(count, reader.read_u32());
    QM_TRY_VOID(reader.check_section(count, kMaxVariants, kMinVariantSize));
    set.variants.resize(count);
    for (auto& shapes : set.variants) QM_TRY_SET(shapes, read_variant(reader));

    // Eight floats and the texture count, 8 * 4 + 4 = 36 bytes.
    if (reader.remaining() < kCanopyBlockSize) return std::unexpected(formats::kTruncatedRecord);
    for (auto& canopy : set.stage_canopy) canopy = *reader.read_f32();
    count = *reader.read_u32();
    QM_TRY_VOID(reader.check_section(count, kMaxFoliageTextures, formats::kMinStoredTextureSize));
    set.textures.resize(count);
    for (auto& texture : set.textures) QM_TRY_SET(texture, reader.read_texture());

    for (auto& stage : set.stages) {
        std::uint8_t variant_count = 0;
        QM_TRY_SET(variant_count, reader.read_u8());
        if (variant_count > kMaxVariants) return std::unexpected(kVariantCount);
        // A count of zero leaves the stage unset. Whether the plant class allows that is decided
        // in check_foliage.
        if (variant_count == 0) continue;
        QM_TRY_SET(stage, read_stage(reader, variant_count));
    }

    // Leftover bytes are refused before any of the rules that span sections are tested.
    QM_TRY_VOID(reader.finish());
    QM_TRY_VOID(check_foliage(set));
    return set;
}

// Works on the finished set alone, whether it was read or built in memory. The textures and
// variants are checked before the stages, which are measured against both.
Result<void> check_foliage(const FoliageSet& set) {
    if (set.species == 0) return std::unexpected(kNoSpecies);
    if (set.textures.empty() || set.textures.size() > kMaxFoliageTextures)
        return std::unexpected(kTextureCount);
    for (const auto& texture : set.textures) QM_TRY_VOID(texture.check());
    if (std::any_of(set.palette_rows.begin(), set.palette_rows.end(),
                    [](std::uint8_t r) { return r > kMaxPaletteRow; })) {
        return std::unexpected(kUnknownPaletteRow);
    }
    if (set.variants.empty() || set.variants.size() > kMaxVariants)
        return std::unexpected(kVariantCount);
    for (const auto& shapes : set.variants) {
        if (shapes.size() > kMaxCanopyShapes) return std::unexpected(kInvalidCanopy);
        for (const auto& shape : shapes) {
            if (!finite(shape.centre) || !positive_finite(shape.extent_a) ||
                !positive_finite(shape.extent_b)) {
                return std::unexpected(kInvalidCanopy);
            }
        }
    }
    for (const float canopy : set.stage_canopy) {
        if (!std::isfinite(canopy) || canopy < 0.0f) return std::unexpected(kInvalidCanopy);
    }
    // -0.0 compares equal to 0 and is a bare snag too.
    if (set.stage_canopy[kSnagStage] != 0.0f) return std::unexpected(kSnagCanopy);

    if (set.litter_meshes.size() > kMaxLitterMeshes) return std::unexpected(kTooManyLitterMeshes);
    for (const auto& mesh : set.litter_meshes) QM_TRY_VOID(check_litter_mesh(mesh));
    // Meshes with all amounts at zero are fine; an amount without a mesh is not.
    if (set.litter_meshes.empty() &&
        std::any_of(set.litter_amounts.begin(), set.litter_amounts.end(),
                    [](std::uint16_t a) { return a != 0; })) {
        return std::unexpected(kLitterWithoutMesh);
    }

    // A record built in memory may carry a class that no file can.
    if (set.plant_class > kMaxPlantClass) return std::unexpected(kUnknownPlantClass);
    for (std::size_t s = 0; s < kStageCount; ++s) {
        const StageRule rule = stage_rule(set.plant_class, s);
        const auto& stage = set.stages[s];
        if (stage && rule == StageRule::forbidden) return std::unexpected(kForbiddenStage);
        if (!stage && rule == StageRule::required) return std::unexpected(kMissingStage);
        // An optional stage is checked as fully as a required one when it is present.
        if (stage) QM_TRY_VOID(check_stage(set, *stage));
    }
    return {};
}

}  // namespace qm::foliage
