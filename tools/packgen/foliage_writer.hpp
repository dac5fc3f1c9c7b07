#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qm_formats/foliage.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

// A foliage file as given; the variant count of a present stage is its number of variants.
std::vector<std::uint8_t> write_foliage(const foliage::FoliageSet& set);
// One stored level: vertices, indices, wood end and clump ends.
void write_level(ByteWriter& out, const foliage::FoliageLevel& level);

// "foliage_{species}.bin".
std::string foliage_chunk_name(std::uint16_t species);

// A level of `wood` wood triangles followed by `clumps` leaf clumps of one triangle each,
// its vertices on textures 0 to `textures` - 1 in turn.
foliage::FoliageLevel sample_level(std::uint32_t wood, std::uint32_t clumps,
                                   std::uint8_t textures = 1, float height = 1.0f);

// A valid species of the class with every stage its class requires or allows, `variants`
// variants of two levels of detail each, and one litter mesh.
foliage::FoliageSet sample_foliage(std::uint16_t species, std::uint8_t plant_class,
                                   std::uint8_t variants = 1);

}  // namespace qm::packgen
