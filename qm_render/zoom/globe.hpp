#pragma once

// The planet zoom's meshes: the globe coloured from the planet's overview grid, the loaded
// continent's patch draped over it, the placeholder planet, and the moons as seen from above
// the ground.

#include <array>
#include <cstdint>
#include <vector>

#include "qm_core/sky.hpp"
#include "qm_formats/overview.hpp"
#include "qm_render/camera/projection.hpp"

namespace qm::zoom {

// 24 bytes: a point on or just above the unit sphere in the planet-fixed frame (x, y in the
// equator's plane, z toward the north pole) and the red, green and blue of the four seasons.
struct OverviewVertex {
    std::array<float, 3> position{};
    std::array<std::uint8_t, 4> r{};
    std::array<std::uint8_t, 4> g{};
    std::array<std::uint8_t, 4> b{};
    friend bool operator==(const OverviewVertex&, const OverviewVertex&) = default;
};
static_assert(sizeof(OverviewVertex) == 24);

struct OverviewMesh {
    std::vector<OverviewVertex> vertices;
    std::vector<std::uint32_t> indices;  // triangle lists

    std::uint32_t vertex_count() const { return static_cast<std::uint32_t>(vertices.size()); }
};

inline constexpr formats::Rgb kFallbackColour{30, 60, 80};

// The sea's four seasonal colours: those of the planet's first cell of class 1, else
// (30, 60, 80) in every season.
formats::CellColours water_colour(const overview::Planet& planet);

// The globe, one quad per planet cell. With `mask` set and exactly one continent place,
// class-0 cells take the fallback colour (the first class-1 cell's, else (30, 60, 80)).
// A planet whose grid does not match its cell lists gives an empty mesh.
OverviewMesh globe_mesh(const overview::Planet& planet, bool mask);

// The masked globe with the continent's overview patch added at its place; the globe alone
// when the planet has no place for that continent or the overview's samples do not match
// its tile range.
OverviewMesh universe_body_mesh(const overview::Planet& planet,
                                const overview::ContinentOverview& continent);

// A 64 x 32 planet of one sea colour with one continent place at latitude 45.
overview::Planet placeholder_overview(double radius);

// Each moon seen from `height` above the ground (the units of the moon distances): xyz the
// direction, w the apparent angular radius in radians.
std::array<Vec4, 3> moon_vectors(const SkyPositions& sky, double height);

}  // namespace qm::zoom
