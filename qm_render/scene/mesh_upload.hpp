#pragma once

// Every indexed mesh built on the processor reaches the GPU through `upload_mesh`: one vertex
// buffer, one index buffer of u32 indices and the count to draw. Dropping the record releases
// both buffers once the GPU is done with them.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/scene/mesh_data.hpp"

namespace qm::gpu {

struct GpuMesh {
    Buffer vertex_buffer;
    Buffer index_buffer;  // may be written again later
    std::uint32_t index_count = 0;
    // The same buffers, not equal contents.
    friend bool operator==(const GpuMesh& a, const GpuMesh& b) {
        return a.vertex_buffer.state() == b.vertex_buffer.state() &&
               a.index_buffer.state() == b.index_buffer.state() && a.index_count == b.index_count;
    }
};

// A buffer holding the indices as u32 little-endian, with the label and usage given; the
// device's refusal (too large for it, out of memory) otherwise.
std::expected<Buffer, std::string> upload_indices(const Device& device, std::string_view label,
                                                  std::span<const std::uint32_t> indices,
                                                  BufferUsage usage);

// None for a mesh without indices (even with vertices), and no buffer is made; otherwise both
// buffers under the label, the vertex buffer for drawing only and the index buffer also a
// copy destination. A mesh from a pack may be larger than the device takes: its refusal is
// passed on.
std::expected<std::optional<GpuMesh>, std::string> upload_mesh(const Device& device,
                                                               std::string_view label,
                                                               const scene::MeshData& mesh);

}  // namespace qm::gpu
