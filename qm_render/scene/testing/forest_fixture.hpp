#pragma once

// Small forests built in code for the forest tests and benchmark: flat tiles, species with
// the stages and canopies a test needs, sites placed by hand, and the continent over them.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qm_render/scene/continent_gpu.hpp"

namespace qm::testing {

// A flat tile at `height` with bare terrain and nothing on it.
scene::SceneTile bare_tile(TileKey key, float height = 0.0f);

struct SpeciesShape {
    std::uint8_t plant_class = 0;
    std::uint8_t group = 0;
    std::size_t variants = 1;
    std::initializer_list<std::uint8_t> stages = {0, 1, 2, 3, 4, 5, 6, 7};
    float canopy_radius = 2.0f;  // one disc at the foot of every variant
    float size = 1.0f;           // the size factor of every stage
};

// A species with one empty mesh per variant for each of the given stages.
foliage::FoliageSet species_with(std::uint16_t code, const SpeciesShape& shape = {});

plant::PlantSite site_at(std::uint32_t id, float x, float z, std::uint8_t state);

// Sets a class's site list from sites in any order.
void set_sites(scene::SceneTile& tile, std::uint8_t plant_class,
               std::vector<plant::PlantSite> sites);

}  // namespace qm::testing
