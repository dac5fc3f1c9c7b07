#pragma once

// Where the backdrop's sun, planet and moons sit for one surface size and time. Kept apart
// from the backdrop so that the renderer's state can hold the last one without pulling the
// whole figure in.

#include <array>

#include "qm_render/front/frame.hpp"

namespace qm::front {

// Nineteen f32, in this order.
struct CosmosLayout {
    Point sun{};
    Point planet{};
    std::array<Point, 3> moons{};
    float size = 0.0f;           // the system size S
    float orbit = 0.0f;          // the planet's orbit radius
    float planet_radius = 0.0f;  // Rp
    std::array<float, 3> moon_radii{};
    std::array<float, 3> moon_orbits{};
    friend bool operator==(const CosmosLayout&, const CosmosLayout&) = default;
};
static_assert(sizeof(CosmosLayout) == 19 * sizeof(float));

// A layout and the viewport it was made for.
struct CachedLayout {
    CosmosLayout layout;
    Point viewport{};
};

}  // namespace qm::front
