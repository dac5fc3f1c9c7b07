#pragma once

// What the continent build makes of each scene tile for drawing: a box per 32 m cell, the
// tile's vertical extent, its water, its static parts in one mesh (with their distance
// switching when any part has a switch byte), each moving part in a mesh of its own, and its
// coarse overview mesh when it has overview data.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <optional>
#include <span>

#include "qm_formats/client_tile.hpp"
#include "qm_formats/overview.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/scene/mesh_data.hpp"

namespace qm::gpu {

// The overview mesh's water: the planet's sea colour, (30, 60, 80) without a planet.
formats::CellColours water_colour(const std::optional<overview::Planet>& planet);

// Each cell's 9 x 9 height samples, 2 below the lowest and 40 above the highest (samples that
// are not numbers are passed over).
std::array<CellBox, kCellBoxes> cell_boxes(std::span<const float> heights);

struct VerticalRange {
    float lowest = 0.0f;
    float highest = 0.0f;
    friend bool operator==(const VerticalRange&, const VerticalRange&) = default;
};
// The cells' extent widened by the height of every vertex of every part.
VerticalRange vertical_range(std::span<const CellBox> cells, const formats::ClientTile& client);

// The tile's static parts in part order, appended into one mesh.
scene::MeshData static_parts_mesh(const formats::ClientTile& client, std::uint32_t first_layer);

// One run per static part over the parts mesh's indices; a record only when the runs cover
// the mesh and some static part has a switch byte.
std::optional<PartSwitching> part_switching(const formats::ClientTile& client, std::span<const std::uint32_t> indices);

// Fills the drawing block of a tile's record and uploads its meshes; a mesh the device refuses
// (larger than it takes) refuses the tile with the device's text.
std::expected<void, std::string> upload_tile(TileGpu& record, const Device& device, const scene::SceneTile& tile,
                                             std::uint32_t first_layer, const formats::CellColours& water);

}  // namespace qm::gpu
