/*
 * Flattens loaded foliage and static parts into vertex bytes, prices ways of dividing textures
 * between two arrays, and turns palette entries into linear floats. The functions share no state:
 * a mesh grows in the caller's MeshData, whose vertex count tells the next part where its indices
 * start. Moving parts go through the same append as still ones, but into a fresh mesh. Both
 * texture cost entry points run one template, so they give equal results for equal textures.
 */
#include "qm_render/scene/continent_upload.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm_core/result.hpp"

namespace qm::gpu {

namespace {

constexpr std::uint32_t kClumpVertexFlag = 0x80u << 24;
// The low 24 bits of the night word hold the layer; the byte above them belongs to the emission.
constexpr std::uint32_t kLayerMask = 0x00FF'FFFF;

// The struct's bytes go out as they lie, so the field order is the vertex layout. Seven four-byte
// fields and two u16 make 28 + 4 = 32 bytes with no padding.
struct PackedFoliageVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t normal = 0;
    float u = 0.0f;
    float v = 0.0f;
    std::uint32_t packed = 0;
    std::uint16_t clump = 0;
    std::uint16_t zero = 0;
};
static_assert(sizeof(PackedFoliageVertex) == 32);

// Sticks at the largest value on overflow, so an enormous cost compares as the dearest and does
// not wrap round to a cheap one.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
    return out;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
    return out;
}

}  // namespace

std::vector<std::uint8_t> pack_foliage_vertices(const foliage::FoliageLevel& level) {
    std::vector<std::uint8_t> out;
    out.reserve(level.vertices.size() * sizeof(PackedFoliageVertex));
    for (const foliage::FoliageVertex& v : level.vertices) {
        // Clump 0 is a leaf clump too; only kWoodClump goes without the flag. It is ORed in, so a
        // bit 7 already in the pack stays set, on wood as well.
        const std::uint32_t flag = v.clump != foliage::kWoodClump ? kClumpVertexFlag : 0;
        scene::append_bytes(
            out, PackedFoliageVertex{v.position.x, v.position.y, v.position.z, v.normal, v.uv[0],
                                     v.uv[1], v.packed | flag, v.clump, 0});
    }
    return out;
}

bool moving_part(const formats::StaticPart& part) { return part.ref_a != 0 || part.ref_b != 0; }

void append_part_mesh(scene::MeshData& mesh, const formats::StaticPart& part, std::uint32_t base) {
    // Read before any vertex is added: index 0 of a part appended after a three-vertex part
    // becomes 3.
    const std::uint32_t first = mesh.vertex_count;
    // Zero is tested before the base is added, or a part without a night look would point at layer
    // `base`. The mask keeps a carry out of the emission byte: base 0x00FFFFFF plus number 1 gives
    // layer 0. The emission is kept even when there is no night texture.
    const std::uint32_t night_layer =
        part.detail.night_texture != 0 ? (base + part.detail.night_texture) & kLayerMask : 0;
    const std::uint32_t night = std::uint32_t{part.detail.night_emission} << 24 | night_layer;
    mesh.vertices.reserve(mesh.vertices.size() + part.vertices.size() * sizeof(PartMeshVertex));
    for (const formats::PartVertex& v : part.vertices) {
        scene::append_bytes(mesh.vertices,
                            PartMeshVertex{v.position.x, v.position.y, v.position.z, v.normal,
                                           v.uv[0], v.uv[1], v.light, base + part.texture, night});
    }
    mesh.indices.reserve(mesh.indices.size() + part.indices.size());
    for (const std::uint32_t i : part.indices) mesh.indices.push_back(i + first);
    mesh.vertex_count += static_cast<std::uint32_t>(part.vertices.size());
}

std::vector<std::pair<std::uint64_t, scene::MeshData>> moving_part_meshes(
    const scene::SceneTile& tile, std::uint32_t base) {
    std::vector<std::pair<std::uint64_t, scene::MeshData>> out;
    const auto& parts = tile.client.parts;
    for (std::size_t n = 0; n < parts.size(); ++n) {
        if (!moving_part(parts[n])) continue;
        scene::MeshData mesh;
        append_part_mesh(mesh, parts[n], base);
        out.emplace_back(n, std::move(mesh));
    }
    return out;
}

namespace {

// These two overloads let split_cost walk a list of textures or a list of pointers; a pointer in
// the list must not be null.
const formats::Texture& texture_of(const formats::Texture& t) { return t; }
const formats::Texture& texture_of(const formats::Texture* t) { return *t; }

template <typename List>
TextureSplit split_cost(const List& textures, std::uint32_t min_small_side, std::uint32_t small_layers,
                        std::uint32_t extra_large_layers, std::uint32_t threshold) {
    // Both sides start at 1 or more, so an array without textures still has a valid size.
    std::uint32_t small = std::max(1u, min_small_side);
    std::uint32_t large = 1;
    // Counted in 64 bits, so large textures on top of a big `extra_large_layers` cannot wrap
    // before the clamp below.
    std::uint64_t large_count = extra_large_layers;
    for (const auto& entry : textures) {
        const formats::Texture& t = texture_of(entry);
        const std::uint32_t side = std::max(t.width, t.height);
        if (side <= threshold) {
            small = std::max(small, side);
        } else {
            large = std::max(large, side);
            ++large_count;
        }
    }
    const auto large_layers = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(large_count, std::numeric_limits<std::uint32_t>::max()));
    // Longer sides 64, 100, 256 and 300 at threshold 128, with 5 small layers and 1 extra large
    // one, give 100 * 100 * 5 + 300 * 300 * 3 = 320000. An array with no layers is charged as one,
    // though the result still reports large_layers as 0.
    const std::uint64_t small_cost =
        saturating_mul(saturating_mul(small, small), std::max(small_layers, 1u));
    const std::uint64_t large_cost =
        saturating_mul(saturating_mul(large, large), std::max(large_layers, 1u));
    return {saturating_add(small_cost, large_cost), threshold, small, large, large_layers};
}

}  // namespace

TextureSplit texture_split_cost(std::span<const formats::Texture> textures,
                                std::uint32_t min_small_side, std::uint32_t small_layers,
                                std::uint32_t extra_large_layers, std::uint32_t threshold) {
    return split_cost(textures, min_small_side, small_layers, extra_large_layers, threshold);
}

TextureSplit texture_split_cost_of(std::span<const formats::Texture* const> textures,
                                std::uint32_t min_small_side, std::uint32_t small_layers,
                                std::uint32_t extra_large_layers, std::uint32_t threshold) {
    return split_cost(textures, min_small_side, small_layers, extra_large_layers, threshold);
}

gear::GearFamily copy_gear_family(const gear::GearFamily& family) { return family; }

}  // namespace qm::gpu

namespace qm::library {

void linear_colour(std::vector<float>& out, const PalettePage* page, std::uint8_t index) {
    if (page == nullptr) {
        // A missing page still fills twelve floats, so later entries keep their place at a stride
        // of twelve.
        out.insert(out.end(), 12, 0.0f);
        return;
    }
    const auto& seasons = page->seasons;
    check(seasons.size() == 1 || seasons.size() == 4, "palette page needs one or four seasons");
    for (std::size_t s = 0; s < 4; ++s) {
        const auto& table = seasons[seasons.size() == 1 ? 0 : s];
        check(index < table.size(), "palette index past its table");
        const formats::Rgb c = table[index];
        for (const std::uint8_t channel : {c.red, c.green, c.blue}) {
            // Channel 128 becomes (128 / 255)^2.2, about 0.2195; 0 and 255 map to 0 and 1.
            out.push_back(std::pow(static_cast<float>(channel) / 255.0f, 2.2f));
        }
    }
}

}  // namespace qm::library
