/*
 * Sends a mesh to the device as two separate buffers, vertices first and indices second, and hands
 * back both with the draw count. An empty mesh ends early with no value, while an oversized one or
 * a refusal from the device ends with an error.
 */
#include "qm_render/scene/mesh_upload.hpp"

#include <bit>
#include <limits>

#include "qm_render/scene/upload_clock.hpp"

namespace qm::gpu {

std::expected<Buffer, std::string> upload_indices(const Device& device, std::string_view label,
                                                  std::span<const std::uint32_t> indices,
                                                  BufferUsage usage) {
    static_assert(std::endian::native == std::endian::little, "index buffers are little-endian");
    const UploadTimer timer;
    return device.create_buffer_init({std::string(label), std::as_bytes(indices), usage});
}

std::expected<std::optional<GpuMesh>, std::string> upload_mesh(const Device& device,
                                                               std::string_view label,
                                                               const scene::MeshData& mesh) {
    if (mesh.indices.empty()) return std::nullopt;
    // The count is narrowed to 32 bits when the `GpuMesh` is built at the end, so a larger one is
    // turned away before any buffer is made.
    if (mesh.indices.size() > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected("mesh \"" + std::string(label) +
                               "\" has more indices than a draw counts");
    // Starts as an error only so that it can be declared outside the timer's block and assigned
    // inside it.
    std::expected<Buffer, std::string> vertices = std::unexpected(std::string());
    {
        const UploadTimer timer;  // the index buffer below keeps its own time
        vertices = device.create_buffer_init(
            {std::string(label), std::as_bytes(std::span(mesh.vertices)), BufferUsage::vertex});
    }
    if (!vertices) return std::unexpected(std::move(vertices).error());
    auto indices =
        upload_indices(device, label, mesh.indices, BufferUsage::index | BufferUsage::copy_dst);
    // Returning here also drops the local vertex buffer, so no half-uploaded mesh gets out.
    if (!indices) return std::unexpected(std::move(indices).error());
    return GpuMesh{std::move(*vertices), std::move(*indices),
                   static_cast<std::uint32_t>(mesh.indices.size())};
}

}  // namespace qm::gpu
