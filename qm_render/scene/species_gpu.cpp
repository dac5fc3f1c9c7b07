/*
 * Copies foliage and tuft meshes from their CPU form into device buffers and returns them in
 * containers that mirror the source. Species are walked stage by stage, variant by variant and
 * level by level, then by litter mesh, with positions_of reshaping points for the small-mesh path.
 * The first failed upload ends the call with its error string, and the partly built result is
 * dropped, so a caller gets a whole set or none.
 */
#include "qm_render/scene/species_gpu.hpp"

#include <numeric>

#include "qm_render/scene/continent_upload.hpp"

namespace qm::foliage {

std::vector<std::uint8_t> lod_vertex_bytes(const FoliageLevel& mesh) { return gpu::pack_foliage_vertices(mesh); }

}  // namespace qm::foliage

namespace qm::gpu {

namespace {

std::vector<Vec3> positions_of(std::span<const Position> points) {
    std::vector<Vec3> out;
    out.reserve(points.size());
    for (const Position& p : points) out.push_back({p.x, p.y, p.z});
    return out;
}

}  // namespace

std::expected<SpeciesMeshes, std::string> upload_species_meshes(
    const Device& device, const std::map<std::uint16_t, foliage::FoliageSet>& species,
    const std::map<std::uint16_t, std::uint32_t>& first_layers) {
    SpeciesMeshes out;
    for (const auto& [code, set] : species) {
        SpeciesGpu gpu;
        for (std::size_t s = 0; s < foliage::kStageCount; ++s) {
            // A missing stage stays nullopt, so a stage keeps its own index in the array.
            if (!set.stages[s]) continue;
            StageGpu& stage = gpu.stages[s].emplace();
            for (const auto& variant : *set.stages[s]) {
                // The slot is added before its levels, so variant numbers match the source even if
                // a variant has no levels.
                auto& levels = stage.emplace_back();
                for (const foliage::FoliageLevel& level : variant) {
                    auto vertices =
                        buffer_with_contents(device, "foliage", BufferUsage::vertex, foliage::lod_vertex_bytes(level));
                    if (!vertices) return std::unexpected(vertices.error());
                    auto indices = buffer_with_contents(device, "foliage", BufferUsage::index, pad_index_bytes(level.indices));
                    if (!indices) return std::unexpected(indices.error());
                    // The count comes from the unpadded index list, so padding in the buffer is
                    // not drawn.
                    levels.push_back({std::move(*vertices), std::move(*indices),
                                      static_cast<std::uint32_t>(level.indices.size()), level.clump_ends});
                }
            }
        }
        for (const foliage::LitterMesh& mesh : set.litter_meshes) {
            auto small = upload_small_mesh(device, positions_of(mesh.points), mesh.point_bytes, std::nullopt, mesh.indices);
            if (!small) return std::unexpected(small.error());
            gpu.litter_meshes.push_back(std::move(*small));
        }
        const auto layer = first_layers.find(code);
        // A species absent from first_layers falls back to layer 0 rather than failing.
        gpu.first_layer = layer == first_layers.end() ? 0 : layer->second;
        out.emplace(code, std::move(gpu));
    }
    return out;
}

std::expected<std::vector<SmallMeshGpu>, std::string> upload_grass_tufts(const Device& device,
                                                                         std::span<const library::TuftLevel> tufts) {
    std::vector<SmallMeshGpu> out;
    for (const library::TuftLevel& tuft : tufts) {
        std::vector<std::uint16_t> indices(tuft.points.size());
        // Points are drawn in stored order: 3 points give 0, 1, 2. Sixteen-bit indices can address
        // at most 65,536 points.
        std::iota(indices.begin(), indices.end(), std::uint16_t{0});
        // Tufts supply a second byte stream, where litter meshes pass nullopt.
        auto small = upload_small_mesh(device, positions_of(tuft.points), tuft.tuft_bytes_first,
                                       std::span<const std::uint8_t>(tuft.tuft_bytes_second), indices);
        if (!small) return std::unexpected(small.error());
        out.push_back(std::move(*small));
    }
    return out;
}

}  // namespace qm::gpu
