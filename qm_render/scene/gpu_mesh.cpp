/*
 * Copies byte spans and indexed meshes from processor memory into new GPU buffers, with one
 * creation and at most one queued write per buffer.
 */
#include "qm_render/scene/gpu_mesh.hpp"

#include <algorithm>
#include <vector>

#include "qm_core/result.hpp"

namespace qm::gpu {

std::expected<Buffer, std::string> buffer_with_data(const Device& device, const std::string& label,
                                                    BufferUsage usage, std::span<const std::byte> bytes) {
    // Sizes round up to a multiple of four, with four as the least: 5 bytes take 8 and 0 bytes
    // take 4, so an empty span still gets a buffer, with nothing written to it.
    const std::uint64_t padded = std::max<std::uint64_t>(4, (bytes.size() + 3) & ~std::uint64_t{3});
    auto buffer = device.create_buffer({label, padded, usage | BufferUsage::copy_dst | BufferUsage::copy_src});
    if (!buffer) return buffer;
    if (bytes.size() == padded) {
        device.queue().write_buffer(*buffer, 0, bytes);
    } else if (!bytes.empty()) {
        // The vector starts zeroed, so the one to three bytes past the data reach the GPU as zeros
        // and the write covers the whole padded size.
        std::vector<std::byte> whole(padded);
        std::copy(bytes.begin(), bytes.end(), whole.begin());
        device.queue().write_buffer(*buffer, 0, whole);
    }
    return buffer;
}

std::optional<GpuMesh> upload_mesh(const Device& device, const std::string& label, const scene::MeshData& mesh) {
    if (mesh.indices.empty()) return std::nullopt;
    auto vertices = buffer_with_data(device, label, BufferUsage::vertex, std::as_bytes(std::span(mesh.vertices)));
    check(vertices.has_value(), [&] { return "mesh upload: " + vertices.error(); });
    auto indices = buffer_with_data(device, label, BufferUsage::index, std::as_bytes(std::span(mesh.indices)));
    check(indices.has_value(), [&] { return "mesh upload: " + indices.error(); });
    return GpuMesh{*vertices, *indices, static_cast<std::uint32_t>(mesh.indices.size())};
}

}  // namespace qm::gpu
