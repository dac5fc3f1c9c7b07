#pragma once

// A mesh built on the processor, on the GPU: vertex and index buffers under one label and the
// index count to draw. Every indexed world mesh reaches the GPU through `upload_mesh`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/scene/mesh_data.hpp"

namespace qm::gpu {

struct GpuMesh {
    Buffer vertices;  // usage vertex
    Buffer indices;   // u32 indices, usage index and copy destination
    std::uint32_t index_count = 0;
    // The same buffers, not the same contents.
    friend bool operator==(const GpuMesh& a, const GpuMesh& b) {
        return a.vertices.state() == b.vertices.state() && a.indices.state() == b.indices.state() &&
               a.index_count == b.index_count;
    }
};

// A buffer holding `bytes` (padded with zeros to whole words). Buffers are written through
// the queue, so every one is also a copy destination, and a copy source for reading back.
std::expected<Buffer, std::string> buffer_with_data(const Device& device, const std::string& label,
                                                    BufferUsage usage, std::span<const std::byte> bytes);

// None for a mesh without indices; a mesh with indices but no vertex bytes still gets both
// buffers. Buffer creation that fails (out of memory) stops the program.
std::optional<GpuMesh> upload_mesh(const Device& device, const std::string& label, const scene::MeshData& mesh);

}  // namespace qm::gpu
