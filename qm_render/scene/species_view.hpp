#pragma once

// What the ground reads of a foliage species, in one place: the species file stores the four
// seasonal shade bytes of its crown in its litter word (season k in byte k), its litter
// strength per season, one size factor per life stage that scales both the crown and the
// reach of its litter, and its litter meshes, whose first point's palette index colours the
// litter on the ground.

#include <cstdint>

#include "qm_formats/foliage.hpp"

namespace qm::scene {

// Season 0 to 3.
inline std::uint8_t canopy_shade(const foliage::FoliageSet& species, std::uint64_t season) {
    return static_cast<std::uint8_t>((species.litter_code >> (8 * (season & 3))) & 0xFF);
}

inline std::uint16_t litter_strength(const foliage::FoliageSet& species, std::uint64_t season) {
    return species.litter_amounts[season & 3];
}

// The size factor of a life stage; 0 for a stage past the eight.
inline float stage_size(const foliage::FoliageSet& species, std::uint8_t stage) {
    return stage < species.stage_canopy.size() ? species.stage_canopy[stage] : 0.0f;
}

// The palette index of the species' litter colour; 0 (none) without a litter mesh point.
inline std::uint8_t litter_class(const foliage::FoliageSet& species) {
    if (species.variants.empty() || species.litter_meshes.empty()) return 0;
    const auto& bytes = species.litter_meshes.front().point_bytes;
    return bytes.empty() ? 0 : bytes.front();
}

}  // namespace qm::scene
