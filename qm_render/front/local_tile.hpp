#pragma once

// The local tile preview of the loading screen: the tile being loaded from the local packs,
// as a flat-shaded model that turns slowly in a pass of its own behind the interface of
// scene 4.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "qm_render/character/exported_tile.hpp"
#include "qm_render/front/frame.hpp"
#include "qm_render/gpu/gpu.hpp"

namespace qm::front {

inline constexpr std::string_view kLocalMeshTooLarge = "local mesh exceeds device buffer size";
inline constexpr std::string_view kLocalMeshTooManyVertices = "local mesh has too many vertices";
inline constexpr std::string_view kLocalTileShaderLabel = "Existing M1 exported tile shader";
inline constexpr std::string_view kLocalTilePipelineLabel = "Local exported tile";
inline constexpr std::string_view kLocalTileBufferLabel = "Local exported tile";
inline constexpr std::string_view kLocalTileTransformLabel = "Local tile transform";
inline constexpr std::string_view kLocalTileBindGroupLabel = "Local tile frame";
inline constexpr std::string_view kLocalTilePassLabel = "M1 local exported tile";

inline constexpr std::uint64_t kLocalVertexBytes = 36;
inline constexpr gpu::Color kLocalTileClear{0.025, 0.047, 0.064, 1.0};

struct LocalTileGpu {
    gpu::Buffer vertices;
    std::uint32_t vertex_count = 0;
    gpu::Buffer transform;  // the 16-byte frame block
    gpu::RenderPipeline pipeline;
    gpu::BindGroup bind_group;
};

// The tile shader's block.
struct LocalTileFrame {
    float angle = 0.0f;   // radians about the vertical axis
    float aspect = 1.0f;  // viewport width / height
    std::array<float, 2> padding{};
    friend bool operator==(const LocalTileFrame&, const LocalTileFrame&) = default;
};
static_assert(sizeof(LocalTileFrame) == 16);

namespace local_tile {

// The bytes of a tile's vertices: the twelve of the position, the normal and the colour of
// each vertex in turn, little-endian f32.
class VertexBytes {
public:
    explicit VertexBytes(const gpu::LocalMesh& tile) : vertices_(&tile.vertices) {}

    // The next byte, or nothing past the last.
    std::optional<std::uint8_t> next();
    // Bytes still to come.
    std::uint64_t remaining() const { return vertices_->size() * kLocalVertexBytes - at_; }

private:
    const std::vector<gpu::LocalMeshVertex>* vertices_;
    std::uint64_t at_ = 0;
};

std::vector<std::uint8_t> vertex_bytes(const gpu::LocalMesh& tile);

// The vertex count of `byte_count` vertex bytes, or the refusal of a mesh the device cannot
// hold (its largest buffer) or a draw cannot count.
std::expected<std::uint32_t, std::string_view> vertex_count(std::uint64_t byte_count, std::uint64_t max_buffer_size);

// The block for a frame: 0.6 rad at clock 0, turning 0.12 rad a second.
LocalTileFrame frame_block(float clock, Point viewport);

// "Existing M1 exported tile shader": entry points vertex and fragment.
gpu::ShaderModuleDescriptor shader();

}  // namespace local_tile
}  // namespace qm::front
