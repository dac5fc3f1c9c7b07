#pragma once

// Ground fixtures built in code for the terrain, shelter, litter and kick tests and the ground
// benchmark: trees whose trunk, crown, shade and litter a test chooses, and a test-only
// pipeline that draws a tile's ground from above, one pixel a height sample.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qm_render/gpu/device.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/scene/mesh_upload.hpp"

namespace qm::testing {

struct TreeShape {
    float crown = 2.0f;                 // radius of the one canopy disc, centred over the foot
    float size = 1.0f;                  // the size factor of every stage
    float trunk = 0.5f;                 // radius of the rigid foot of the trunk; 0 for none
    std::uint32_t shade = 0xFF80'40FF;  // seasons 0 to 3 from the low byte up
    std::uint16_t litter = 1000;        // strength in every season
    std::uint8_t litter_class = 77;     // palette index of the litter mesh's first point
    std::uint8_t plant_class = 0;
    std::size_t variants = 1;
};

// A species with a mesh for every stage of every variant: a rigid trunk ring at the foot and
// a wind-bent leaf triangle above it, so only the trunk counts as its foot.
foliage::FoliageSet tree_species(std::uint16_t code, const TreeShape& shape = {});

// A tree as the tile's chunk lists hold it.
scene::PlantInstance tree_at(std::uint16_t code, float x, float z, std::uint8_t stage = 3,
                             float scale = 1.0f);

// Puts the tree into the chunk list of the chunk it stands in.
void plant(gpu::TileGpu& tile, const scene::PlantInstance& tree);

// The tiles of keys (x, z) with x and z in [from, to], flat at height 0, in x-major order.
std::vector<scene::SceneTile> flat_tiles(std::int32_t from, std::int32_t to);

// A continent over the tiles, the species in its map, no trees.
gpu::ContinentGpu ground_continent(std::vector<scene::SceneTile> tiles,
                                   std::initializer_list<foliage::FoliageSet> species);

// The extra bytes of each vertex of the mesh's index list, drawn as points from above into a
// 129 x 129 RGBA target: pixel (c, r) is height sample (c, r), rows from z = 0 down; pixels
// no index reaches stay 0.
std::vector<std::uint8_t> capture_ground(const gpu::Device& device, const gpu::GpuMesh& mesh);

}  // namespace qm::testing
