#pragma once

// The meshes of the foliage species and the grass tufts on the GPU, uploaded once with the
// continent: every level of detail of every variant and life stage, each species' litter
// meshes, and the art library's tufts. The CPU side keeps reading the scene's own copies.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm_formats/foliage.hpp"
#include "qm_formats/library.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/lib/upload.hpp"

namespace qm::foliage {

// The 32-byte GPU vertices of a level, in the upload layout of `gpu::pack_foliage_vertices`:
// leaf clump vertices carry the flag the see-through window cuts by.
std::vector<std::uint8_t> lod_vertex_bytes(const FoliageLevel& mesh);

}  // namespace qm::foliage

namespace qm::gpu {

using SmallMeshGpu = SmallMesh;

struct FoliageLodGpu {
    Buffer vertices;  // "foliage"
    Buffer indices;   // "foliage", u16, padded to whole words
    std::uint32_t index_count = 0;
    std::vector<std::uint32_t> cuts;  // shorter index counts that draw a prefix
};

// Per variant, its levels of detail.
using StageGpu = std::vector<std::vector<FoliageLodGpu>>;

struct SpeciesGpu {
    std::array<std::optional<StageGpu>, foliage::kStageCount> stages;
    std::vector<SmallMeshGpu> litter_meshes;
    std::uint32_t first_layer = 0;  // of the species' first object texture
};

using SpeciesMeshes = std::map<std::uint16_t, SpeciesGpu>;

// Every species of `species` in ascending code, with its first texture layer from
// `first_layers` (which holds every species).
std::expected<SpeciesMeshes, std::string> upload_species_meshes(
    const Device& device, const std::map<std::uint16_t, foliage::FoliageSet>& species,
    const std::map<std::uint16_t, std::uint32_t>& first_layers);

// One mesh per tuft of the library, drawn with the indices 0 to n - 1 of its n points.
std::expected<std::vector<SmallMeshGpu>, std::string> upload_grass_tufts(const Device& device,
                                                                         std::span<const library::TuftLevel> tufts);

}  // namespace qm::gpu
