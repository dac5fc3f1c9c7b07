#pragma once

// Snow piles against trunks and walls and in hollows and lies thinner under crowns. The ground
// carries this as one shelter byte a vertex, baked on the processor from three factors of each
// height sample: contact (a trunk or a steep face of a static part within 4 units), cavity
// (how far the sample lies below its neighbours 8 units away) and canopy (the shade of tree
// crowns in the season). The bake reads the tile, the loaded tiles round it and the trees
// standing on them.

#include <cstdint>
#include <span>

#include "qm_render/scene/mesh_data.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::scene {

// The three factors of one height sample, each in [0, 1].
struct ShelterSample {
    float contact = 0.0f;
    float cavity = 0.0f;
    float canopy = 0.0f;
    friend bool operator==(const ShelterSample&, const ShelterSample&) = default;
};

// The factors of every sample of tile `slot`, 129 x 129 in height order.
std::vector<ShelterSample> shelter_samples(std::span<const SceneTile> tiles, std::size_t slot,
                                           std::span<const PlacedFoliage> trees,
                                           const SpeciesMap& species, std::uint64_t season);

// Contact, cavity and canopy packed as a | b << 3 | c << 5 (7, 3 and 7 steps).
std::uint8_t shelter_byte(const ShelterSample& sample);

// Writes the shelter byte of every vertex of the tile's ground mesh (the terrain vertex layout)
// and leaves every other byte as it is.
void bake_shelter(std::span<const SceneTile> tiles, std::size_t slot,
                  std::span<const PlacedFoliage> trees, const SpeciesMap& species,
                  std::uint64_t season, MeshData& mesh);

}  // namespace qm::scene
