#pragma once

// Pack data turned into the layouts the world shaders read, and the sizing questions the
// continent build asks, on the continent loader thread.

#include <compare>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qm_formats/client_tile.hpp"
#include "qm_formats/foliage.hpp"
#include "qm_formats/gear_file.hpp"
#include "qm_formats/library.hpp"
#include "qm_formats/texture.hpp"
#include "qm_render/scene/mesh_data.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::gpu {

// 32 bytes a vertex: position, normal word, uv, the four bytes (texture, bend, phase, flags)
// as one word from the low byte up with flag bit 7 set on leaf clump vertices, so the
// see-through window may cut them, then the clump index and a zero u16.
std::vector<std::uint8_t> pack_foliage_vertices(const foliage::FoliageLevel& level);

// 36 bytes a vertex: position, normal word, uv, light word, the day look's texture layer
// (base + texture number) and the night word: emission in the top byte, below it
// base + night texture number (that number is the layer plus one; 0 leaves no night look).
struct PartMeshVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t normal = 0;
    float u = 0.0f;
    float v = 0.0f;
    std::uint32_t light = 0;
    std::uint32_t texture = 0;
    std::uint32_t night = 0;
    friend bool operator==(const PartMeshVertex&, const PartMeshVertex&) = default;
};
static_assert(sizeof(PartMeshVertex) == 36);

// A part with either motion word moves and has a mesh of its own.
bool moving_part(const formats::StaticPart& part);

// Appends one part's vertices, and its indices offset by the vertices already in the mesh.
void append_part_mesh(scene::MeshData& mesh, const formats::StaticPart& part, std::uint32_t base);

// A part whose references are not both zero moves: each gets a mesh of its own, with its
// number among all the tile's parts.
std::vector<std::pair<std::uint64_t, scene::MeshData>> moving_part_meshes(
    const scene::SceneTile& tile, std::uint32_t base);

struct TextureSplit {
    std::uint64_t cost = 0;
    std::uint32_t threshold = 0;
    std::uint32_t small_side = 0;
    std::uint32_t large_side = 0;
    std::uint32_t large_layers = 0;
    // Cheapest first; on equal cost the lower threshold.
    friend auto operator<=>(const TextureSplit&, const TextureSplit&) = default;
};

// The texel cost of keeping textures whose longer side is at most `threshold` in one array
// and the rest in another (with `extra_large_layers` more layers in it).
TextureSplit texture_split_cost(std::span<const formats::Texture> textures,
                                std::uint32_t min_small_side, std::uint32_t small_layers,
                                std::uint32_t extra_large_layers, std::uint32_t threshold);
// The same over textures held elsewhere.
TextureSplit texture_split_cost_of(std::span<const formats::Texture* const> textures,
                                std::uint32_t min_small_side, std::uint32_t small_layers,
                                std::uint32_t extra_large_layers, std::uint32_t threshold);

// A deep copy of the whole family: slot, hidden bones and levels (the fitting reads them all).
gear::GearFamily copy_gear_family(const gear::GearFamily& family);

}  // namespace qm::gpu

namespace qm::library {

// Appends palette entry `index` as twelve linear f32, red, green and blue of seasons 0 to 3
// (a one-season page repeats); twelve zeros without a page.
void linear_colour(std::vector<float>& out, const PalettePage* page, std::uint8_t index);

}  // namespace qm::library
