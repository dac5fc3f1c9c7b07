#pragma once

// Per-frame entry records the walk hands the world renderer: ground arcs, the timed ground
// effects as triangles, and world triangles. Positions are world metres in f64, y up.

#include <array>

namespace qm::world {

struct GroundArc {
    std::array<float, 16> heights{};  // ring height above the position per sixteenth of a turn
    std::array<float, 4> colour{};    // red, green, blue, alpha
    std::array<double, 3> position{};
    float radius = 0.0f;  // of the centre line
    float width = 0.0f;   // the ring spans radius -+ width / 2
    float start = 0.0f;   // radians
    float sweep = 0.0f;   // radians, 2 pi for a full ring
    friend bool operator==(const GroundArc&, const GroundArc&) = default;
};

struct ArcTriangle {
    std::array<float, 4> colour{};
    std::array<double, 3> a{};
    std::array<double, 3> b{};
    std::array<double, 3> c{};
    friend bool operator==(const ArcTriangle&, const ArcTriangle&) = default;
};

struct WorldTriangle {
    std::array<double, 3> a{};
    std::array<double, 3> b{};
    std::array<double, 3> c{};
    std::array<float, 3> colour{};
    float opacity = 1.0f;  // clamped to 0..1 when drawn
    friend bool operator==(const WorldTriangle&, const WorldTriangle&) = default;
};

}  // namespace qm::world
