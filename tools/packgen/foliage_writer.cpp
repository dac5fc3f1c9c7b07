/*
 * Encodes foliage sets and builds sample ones. sample_foliage fills a set with levels from
 * sample_level, and write_foliage stores such a set, passing each level to write_level. Lists of
 * varying length have a count in front, checked before it is narrowed, while fixed-size arrays are
 * written bare. A reader therefore depends on the exact order of the writes.
 */
#include "tools/packgen/foliage_writer.hpp"

#include "qm_core/result.hpp"

namespace qm::packgen {

namespace {

// Without the check, a size of 2^32 would be narrowed to a count of 0 and the records after it
// would be misread.
std::uint32_t count_of(std::size_t size) {
    check(size <= 0xFFFF'FFFF, "a foliage section counts its records in 32 bits");
    return static_cast<std::uint32_t>(size);
}

// 256 would be narrowed to 0, which write_foliage uses as the mark of an absent stage.
std::uint8_t byte_count_of(std::size_t size) {
    check(size <= 0xFF, "a foliage stage counts its variants and levels in one byte");
    return static_cast<std::uint8_t>(size);
}

void write_position(ByteWriter& out, const Position& p) {
    out.f32(p.x);
    out.f32(p.y);
    out.f32(p.z);
}

// Stages 5 and 7 only where the class allows them.
bool stage_wanted(std::uint8_t plant_class, std::size_t stage) {
    // Class 0 has every stage, class 2 has stages 0 to 4 and 6, and the remaining classes have 0
    // to 4.
    switch (plant_class) {
        case 0:
            return true;
        case 2:
            return stage <= 4 || stage == 6;
        default:
            return stage <= 4;
    }
}

}  // namespace

void write_level(ByteWriter& out, const foliage::FoliageLevel& level) {
    out.u32(count_of(level.vertices.size()));
    for (const auto& v : level.vertices) {
        write_position(out, v.position);
        out.u32(v.normal);
        out.f32(v.uv[0]);
        out.f32(v.uv[1]);
        out.u32(v.packed);
        out.u16(v.clump);
        // Fills the vertex up to 32 bytes: 12 for the position, 4 for the normal, 8 for uv, 4 for
        // packed, 2 for clump and these 2.
        out.zeros(2);
    }
    out.u32(count_of(level.indices.size()));
    for (const std::uint16_t index : level.indices) out.u16(index);
    out.u32(level.wood_end);
    out.u32(count_of(level.clump_ends.size()));
    for (const std::uint32_t end : level.clump_ends) out.u32(end);
}

std::vector<std::uint8_t> write_foliage(const foliage::FoliageSet& set) {
    ByteWriter out;
    out.header(foliage::kFoliageMagic, foliage::kFoliageVersion);
    out.u16(set.species);
    out.u8(set.plant_class);
    out.u16(set.species_word);
    out.u8(0);
    out.u32(count_of(set.palette_rows.size()));
    out.bytes(set.palette_rows);
    out.u32(set.litter_code);
    for (const std::uint16_t amount : set.litter_amounts) out.u16(amount);
    out.u32(count_of(set.litter_meshes.size()));
    for (const auto& mesh : set.litter_meshes) {
        out.u32(count_of(mesh.points.size()));
        for (const auto& p : mesh.points) write_position(out, p);
        // Has no count of its own, so it must match the number of points; the sample mesh has
        // three of each.
        out.bytes(mesh.point_bytes);
        out.u32(count_of(mesh.indices.size()));
        for (const std::uint16_t index : mesh.indices) out.u16(index);
    }
    out.u32(count_of(set.variants.size()));
    for (const auto& shapes : set.variants) {
        out.u32(count_of(shapes.size()));
        for (const auto& shape : shapes) {
            write_position(out, shape.centre);
            out.f32(shape.extent_a);
            out.f32(shape.extent_b);
        }
    }
    for (const float canopy : set.stage_canopy) out.f32(canopy);
    out.u32(count_of(set.textures.size()));
    for (const auto& texture : set.textures) out.texture(texture);
    for (const auto& stage : set.stages) {
        // An absent stage still takes one byte, so later stages keep their place. A present stage
        // needs at least one variant to be told apart from it.
        if (!stage) {
            out.u8(0);
            continue;
        }
        out.u8(byte_count_of(stage->size()));
        for (const auto& levels : *stage) {
            out.u8(byte_count_of(levels.size()));
            for (const auto& level : levels) write_level(out, level);
        }
    }
    return std::move(out).take();
}

std::string foliage_chunk_name(std::uint16_t species) {
    return std::string(foliage::kFoliagePrefix) + std::to_string(species) +
           std::string(foliage::kFoliageSuffix);
}

foliage::FoliageLevel sample_level(std::uint32_t wood, std::uint32_t clumps, std::uint8_t textures,
                                   float height) {
    // The texture of a triangle is t % textures, which would divide by zero.
    check(textures >= 1, "a sample level needs a texture");
    foliage::FoliageLevel level;
    const std::uint32_t triangles = wood + clumps;
    // The upper limit also keeps each vertex number within the 16 bits of an index.
    check(triangles >= 1 && triangles * 3 <= foliage::kMaxLevelVertices,
          "a sample level of 1 to 21,845 triangles");
    for (std::uint32_t t = 0; t < triangles; ++t) {
        const auto clump = static_cast<std::uint16_t>(t < wood ? foliage::kWoodClump : t - wood);
        // Triangles are stacked upwards, the tip of the last one at height: five triangles with
        // height 1 have their tips at 0.2, 0.4 and so on up to 1.0.
        const float y = height * static_cast<float>(t + 1) / static_cast<float>(triangles);
        const Position corners[3] = {
            {-0.2f, y - 0.2f, 0.0f}, {0.2f, y - 0.2f, 0.0f}, {0.0f, y, 0.1f}};
        for (std::uint32_t c = 0; c < 3; ++c) {
            foliage::FoliageVertex v;
            v.position = corners[c];
            v.normal = 0x00'00'7F'00;  // straight up, signed bytes
            v.uv = {0.5f * static_cast<float>(c), static_cast<float>(t % 2)};
            const auto texture = static_cast<std::uint32_t>(t % textures);
            const std::uint32_t bend = t < wood ? 0 : 200;
            // From the lowest byte up: texture, bend, a value that varies by triangle, and 1. For
            // t = 2 with wood = 2 and two textures that is 0, 200, 74 and 1, so 0x014AC800.
            v.packed = texture | bend << 8 | (t * 37 % 256) << 16 | 1u << 24;
            v.clump = clump;
            // Read before the vertex is added, so the size is the number that vertex will get.
            // Triangles share no vertices.
            level.indices.push_back(static_cast<std::uint16_t>(level.vertices.size()));
            level.vertices.push_back(v);
        }
    }
    // Ends are positions in the index list, three per triangle. Two wood triangles and three
    // clumps give wood_end 6 and clump_ends 9, 12 and 15, the last equal to the index count.
    level.wood_end = wood * 3;
    for (std::uint32_t k = 1; k <= clumps; ++k) level.clump_ends.push_back((wood + k) * 3);
    return level;
}

foliage::FoliageSet sample_foliage(std::uint16_t species, std::uint8_t plant_class,
                                   std::uint8_t variants) {
    check(species != 0 && plant_class <= foliage::kMaxPlantClass && variants >= 1 &&
              variants <= foliage::kMaxVariants,
          "a sample species needs a code, a class and one to three variants");
    foliage::FoliageSet set;
    set.species = species;
    set.plant_class = plant_class;
    set.species_word = static_cast<std::uint16_t>(species * 3);
    set.palette_rows = {0, 4, 17, 31};
    set.litter_code = 0x11;
    set.litter_amounts = {12, 8, 4, 0};
    foliage::LitterMesh litter;
    litter.points = {{-0.3f, 0.0f, -0.3f}, {0.3f, 0.0f, -0.3f}, {0.0f, 0.0f, 0.4f}};
    litter.point_bytes = {0, 128, 255};
    litter.indices = {0, 1, 2};
    set.litter_meshes.push_back(litter);
    for (std::uint8_t v = 0; v < variants; ++v) {
        // Makes the variants differ: the factor is 1.0, 1.25 and 1.5, which puts the centre of the
        // first shape at a height of 3.0, 3.75 and 4.5.
        const float spread = 1.0f + 0.25f * static_cast<float>(v);
        set.variants.push_back(
            {{{0.0f, 3.0f * spread, 0.0f}, 1.5f * spread, 2.0f}, {{0.5f, 4.0f, 0.0f}, 1.0f, 1.0f}});
    }
    set.stage_canopy = {0.0f, 0.1f, 0.3f, 0.6f, 0.8f, 0.0f, 1.0f, 0.9f};
    // The data holds one byte per pixel, 16 x 16 = 256 here and 32 x 16 = 512 below. Two textures
    // are needed because the levels are built with a texture count of 2.
    set.textures.push_back(formats::Texture{16, 16, 1, 0, std::vector<std::uint8_t>(256, 3)});
    set.textures.push_back(formats::Texture{32, 16, 1, 1, std::vector<std::uint8_t>(512, 9)});
    for (std::size_t s = 0; s < foliage::kStageCount; ++s) {
        // A skipped stage stays unset, which write_foliage stores as a single 0.
        if (!stage_wanted(plant_class, s)) continue;
        const bool snag = s == foliage::kSnagStage;
        const float height = 0.5f + static_cast<float>(s);
        foliage::StageMeshes stage;
        for (std::uint8_t v = 0; v < variants; ++v) {
            // A snag is bare wood; the far level keeps fewer clumps than the near one.
            stage.push_back({sample_level(2, snag ? 0 : 3, 2, height),
                             sample_level(1, snag ? 0 : 1, 2, height)});
        }
        set.stages[s] = std::move(stage);
    }
    return set;
}

}  // namespace qm::packgen
