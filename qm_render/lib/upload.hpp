#pragma once

// Small upload routines shared by the character records and the world scene: buffers made with
// their contents, padded 16-bit index bytes, texture rows written from the origin, and the
// small meshes of grass tufts and litter leaves.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm_render/camera/projection.hpp"
#include "qm_render/gpu/gpu.hpp"

namespace qm::gpu {

inline constexpr std::uint32_t kSmallVertexBytes = 16;
inline constexpr std::uint32_t kSmallMeshPalettePage = 1;

// The indices little-endian, with one zero index appended when their count is odd so that the
// bytes fill whole words.
std::vector<std::uint8_t> pad_index_bytes(std::span<const std::uint16_t> indices);

// A buffer of `usage` (and copy destination) holding `bytes`, whose length is a multiple of 4.
std::expected<Buffer, std::string> buffer_with_contents(const Device& device, std::string label, BufferUsage usage,
                                                        std::span<const std::uint8_t> bytes);

// Writes `rows` rows of `bytes_per_row` bytes into mip level `mip` from its origin: a region
// bytes_per_row / (bytes per texel) texels wide.
void write_texture_rows(const Queue& queue, const Texture& texture, std::uint32_t mip, std::uint32_t bytes_per_row,
                        std::uint32_t rows, std::span<const std::uint8_t> data);

struct SmallMesh {
    Buffer vertices;  // "small mesh"
    Buffer indices;   // "small mesh", padded
    std::uint32_t index_count = 0;
};

// The 16-byte small vertex: the position, then colour index | bend << 8 | palette page 1 << 16.
std::vector<std::uint8_t> small_vertex_bytes(std::span<const Vec3> positions, std::span<const std::uint8_t> colours,
                                             std::span<const std::uint8_t> bends);

// One colour index per position; a bend list shorter than the positions bends the rest by 0.
std::expected<SmallMesh, std::string> upload_small_mesh(const Device& device, std::span<const Vec3> positions,
                                                        std::span<const std::uint8_t> colours,
                                                        std::optional<std::span<const std::uint8_t>> bends,
                                                        std::span<const std::uint16_t> indices);

}  // namespace qm::gpu
