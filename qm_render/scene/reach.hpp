#pragma once

// Crown reaches and shelter radii are kept to hundredths of a unit, rounded the same way
// wherever they are worked out, so every client marks and bakes the same tiles.

namespace qm::scene {

// The f32 product rounded to hundredths: times 100 in f64, half away from zero to a
// saturating signed 64-bit count (not-a-number counts 0), then divided by 100 in f32.
float round_reach(float product);

}  // namespace qm::scene
