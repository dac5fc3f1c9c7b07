#pragma once

// Character meshes on the GPU: the 36-byte vertex records the character pipelines read, padded
// 16-bit indices, the palette-index texture and the sRGB colours of each expression, bound
// together as one "character texture" group.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_render/character/shape.hpp"
#include "qm_render/gear/mesh.hpp"
#include "qm_render/gpu/gpu.hpp"

namespace qm::scene {
struct Scene;
}

namespace qm::gear {

inline constexpr std::uint32_t kCharacterVertexBytes = 36;
inline constexpr std::string_view kCharacterVerticesLabel = "character vertices";
// The index buffer and the index texture share it.
inline constexpr std::string_view kCharacterIndicesLabel = "character indices";
inline constexpr std::string_view kCharacterColoursLabel = "character colours";
inline constexpr std::string_view kCharacterTextureLabel = "character texture";

struct CharacterGpu {
    character::CharacterShape shape;
    gpu::Buffer vertices;  // usage vertex
    gpu::Buffer indices;   // usage index, 16-bit
    gpu::BindGroup texture;  // binding 0 the index texture, binding 1 the colours texture
    std::uint64_t texel_count = 0;    // side x side, in either mode
    std::uint64_t buffer_bytes = 0;   // vertex bytes + padded index bytes
    std::uint64_t texture_bytes = 0;  // colour bytes + index texel bytes written
    std::uint32_t index_count = 0;
};

// The layout the "character texture" groups are made against: binding 0 an unsigned-integer
// texture, binding 1 a float texture, both read by the fragment stage.
gpu::BindGroupLayoutDescriptor character_texture_layout_descriptor();

// Per vertex: position, normal, hull, bones, weights, the material as a u32, then the uv.
std::vector<std::uint8_t> character_vertex_bytes(std::span<const character::MeshVertex> vertices);

// How the character pipelines read those records: locations 0 to 6 in that order.
gpu::VertexBufferLayout character_vertex_layout();

// The colour texels of the mesh in either mode, row after row: indexed, the palette's rest,
// blink and talk lists; direct, one whole picture per list.
std::vector<std::uint8_t> character_colour_bytes(const CharacterMesh& mesh, bool direct);

// The "character indices" texture (the atlas, or one texel 0 in direct mode) and the
// "character colours" texture, written; `bytes` counts the texels written to both.
struct CharacterTextureSet {
    gpu::Texture indices;
    gpu::Texture colours;
    std::uint64_t bytes = 0;
};
std::expected<CharacterTextureSet, std::string> make_character_textures(const gpu::Device& device,
                                                                        const gpu::Queue& queue,
                                                                        const CharacterMesh& mesh, bool direct);

// In direct mode the index texture is one texel 0 and the colours hold whole pictures; the
// character shader tells the modes apart by the index texture's width.
std::expected<CharacterGpu, std::string> upload_character_buffers(const gpu::Device& device, const gpu::Queue& queue,
                                                                  const gpu::BindGroupLayout& layout,
                                                                  const CharacterMesh& mesh, bool direct);

}  // namespace qm::gear

namespace qm::gpu {

// The content checks do not count a level's colours, so a pack can hold a level that no
// palette fits; the continent set-up fails with this.
inline constexpr std::string_view kCharacterTextureColours = "character texture has more than 256 colours";

// The plain characters of a continent, one list of records (every level) per character slot.
struct CharacterTextures {
    std::vector<std::vector<gear::CharacterGpu>> slots;
    std::vector<std::uint64_t> slot_builds;  // the build each slot shows
    std::uint64_t buffer_bytes = 0;
    std::uint64_t texture_bytes = 0;
};

// Slot k of `slot_count` shows build k mod (the number of builds), each level with the build's
// face level where it has one; empty without builds.
std::expected<CharacterTextures, std::string> upload_character_texture(const Device& device, const Queue& queue,
                                                                      const BindGroupLayout& layout,
                                                                      const scene::Scene& scene,
                                                                      std::uint64_t slot_count);

}  // namespace qm::gpu
