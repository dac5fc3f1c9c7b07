#pragma once

// Area effects laid on the ground. On the session thread the collision world is sampled once
// on a grid over each effect's shape, more finely where a cell is too steep to draw flat; on
// the main thread the walk fits the bands it draws onto that grid, cell by cell.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qm_client/walk/receive/world_event.hpp"
#include "qm_move/world.hpp"

namespace qm::lay {

using walk::world_event::CombatItem;
using walk::world_event::LaidArea;
using walk::world_event::LayGrid;

// A disc, a sector or a strip: the shape fields of an area effect.
struct Shape {
    float x = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
    float width = 0.0f;
    std::uint16_t heading = 0;  // 65536 to a turn
    std::uint16_t angle = 0;    // degrees
    bool full = false;
};

Shape shape_of(const LaidArea& area);

struct GridSize {
    std::uint64_t rows = 0;
    std::uint64_t steps = 0;
    friend bool operator==(const GridSize&, const GridSize&) = default;
};

// Radial rows and steps across the shape: at most 32 and 96, at least 1 (16 around a disc).
GridSize grid_size(const Shape& shape);

// The ground point at row coordinate u (0 to rows) and step coordinate t (0 to steps).
struct GroundPoint {
    double x = 0.0;
    double z = 0.0;
};
GroundPoint grid_point(const Shape& shape, GridSize size, double u, double t);

// Yields the laid area of each area item in turn, skipping the other items.
class GroundSampler {
  public:
    GroundSampler(const CollisionWorld& world, std::span<const CombatItem> items);
    std::optional<LaidArea> next();

  private:
    const CollisionWorld* world_;
    std::span<const CombatItem> items_;
    std::size_t index_ = 0;
};

GroundSampler sample_ground_around(const CollisionWorld& world, std::span<const CombatItem> items);

// The grid of one area effect sampled on the world's ground.
LayGrid sample_grid(const CollisionWorld& world, const Shape& shape, float y);

// A grid of the shape's size with every height at y, for an effect that has no laid area.
LayGrid flat_grid(const Shape& shape, float y);

struct GroundTriangle {
    std::array<float, 4> colour{};
    std::array<std::array<double, 3>, 3> vertices{};
};

// Appends the triangles of the band [s0, s1] x [r0, r1] (fractions of the shape's steps and
// rows) that follow the grid's heights; holes and cells too steep to draw are left out.
void lay_on_ground(const LayGrid& grid, const Shape& shape, float s0, float s1, float r0, float r1,
                   const std::array<float, 4>& colour, std::vector<GroundTriangle>& triangles);

}  // namespace qm::lay
