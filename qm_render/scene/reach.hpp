#pragma once

// Crown reaches and shelter radii are kept to hundredths of a unit, rounded the same way
// wherever they are worked out, so every client marks and bakes the same tiles.

#include <cstdint>

#include "qm_formats/foliage.hpp"

namespace qm::scene {

// The f32 product in hundredths: times 100 in f64, half away from zero to a saturating signed
// 64-bit count; not-a-number counts 0.
std::int64_t reach_hundredths(float product);

// The f32 product rounded to hundredths: `reach_hundredths` divided by 100 in f32.
float round_reach(float product);

// How far a variant's canopy discs reach from the plant's foot: the largest distance of a
// disc's centre on the ground plus its radius; 0 for a variant the species lacks or one
// without discs.
float canopy_reach(const foliage::FoliageSet& species, std::uint8_t variant);

}  // namespace qm::scene
