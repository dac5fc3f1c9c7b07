/*
 * Samples the ground below a laid area into a grid of heights, and later cuts coloured triangles
 * out of that grid so that they follow the ground. GroundSampler picks the items that carry an
 * area and has sample_grid fill a grid for each, while flat_grid makes one at a single height
 * without a world. lay_on_ground reads either kind. Rows run away from the shape's x and z, steps
 * run around or across it. Points are not stored but computed again from the shape, so laying
 * needs the same shape that the grid was made for.
 */
#include "qm_client/walk/session/lay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "qm_core/mover_body.hpp"
#include "qm_move/queries.hpp"

namespace qm::lay {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr std::uint64_t kMaxRows = 32;
constexpr std::uint64_t kMaxSteps = 96;
constexpr float kFineReach = 0.3f;
constexpr std::size_t kFine = 5;  // samples a side of a refined cell

// ceil(v) as a count; NaN and anything not above 0 give 0.
std::uint64_t ceil_count(double v) {
    if (!(v > 0.0)) return 0;
    // The cap keeps infinity and huge values within what the cast can represent.
    return static_cast<std::uint64_t>(std::ceil(std::fmin(v, 1e9)));
}

// The floor of 0.25 keeps the rows apart for a tiny, zero or negative radius, and fmax picks it
// for NaN too.
double shape_radius(const Shape& shape) { return std::fmax(static_cast<double>(shape.radius), 0.25); }

// True for a full circle or a sector; a width above 0 makes a rectangle unless full is set.
// grid_size has to choose by the same rule.
bool polar(const Shape& shape) { return shape.full || !(shape.width > 0.0f); }

// 65536 units make a whole turn, so 16384 gives a quarter turn, towards positive z.
double heading_radians(const Shape& shape) { return static_cast<double>(shape.heading) * 2.0 * kPi / 65536.0; }

// A row holds steps + 1 samples because both edges are stored: with 16 steps, row 2 and step 3
// give 2 * 17 + 3 = 37.
std::size_t height_index(GridSize size, std::uint64_t row, std::uint64_t step) {
    return static_cast<std::size_t>(row * (size.steps + 1) + step);
}

std::optional<float> ground_at(const CollisionWorld& world, GroundPoint at, float probe, float reach) {
    MoverBody query;
    query.height = 1.8f;
    query.step_height = reach;
    query.steep_step_height = reach;
    const auto ground =
        move::ground_below(world, Position{static_cast<float>(at.x), probe, static_cast<float>(at.z)}, query);
    if (!ground) return std::nullopt;
    return ground->height;
}

double horizontal(GroundPoint a, GroundPoint b) { return std::hypot(b.x - a.x, b.z - a.z); }

bool finite_all(std::span<const float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Needs at least one value, and no NaN among them, since NaN breaks the ordering; callers test
// finite_all first.
float spread(std::span<const float> values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *high - *low;
}

}  // namespace

Shape shape_of(const LaidArea& area) {
    return Shape{area.x, area.z, area.radius, area.width, area.heading, area.angle, area.full};
}

// Aims at cells half a unit long both ways until the caps apply. Radius 5 with angle 90 gives 10
// rows, and an arc of 7.85 gives 16 steps.
GridSize grid_size(const Shape& shape) {
    const double r = shape_radius(shape);
    double span = 0.0;
    std::uint64_t least_steps = 1;
    if (shape.full) {
        span = 2.0 * kPi * r;
        least_steps = 16;
    } else if (shape.width > 0.0f) {
        span = shape.width;
    } else {
        span = static_cast<double>(shape.angle) * kPi / 180.0 * r;
    }
    GridSize size;
    size.rows = std::clamp<std::uint64_t>(ceil_count(2.0 * r), 1, kMaxRows);
    // A full circle keeps at least 16 steps so that a small one still looks round: radius 0.25
    // would otherwise get 4.
    size.steps = std::max(std::min(ceil_count(2.0 * span), kMaxSteps), least_steps);
    return size;
}

// u and t are counted in cells and may be fractional: u equal to rows is the far edge, t equal to
// steps the last side.
GroundPoint grid_point(const Shape& shape, GridSize size, double u, double t) {
    const double r = shape_radius(shape);
    const double rho = u / static_cast<double>(size.rows) * r;
    const double fraction = t / static_cast<double>(size.steps);
    const double h = heading_radians(shape);
    const double x = shape.x;
    const double z = shape.z;
    if (polar(shape)) {
        // The angle is in degrees and centred on the heading: 90 gives a half of pi / 4, so the
        // sector runs from 45 degrees before the heading to 45 after it.
        const double half = static_cast<double>(shape.angle) * kPi / 360.0;
        const double start = shape.full ? 0.0 : h - half;
        const double sweep = shape.full ? 2.0 * kPi : 2.0 * half;
        const double theta = start + fraction * sweep;
        return GroundPoint{x + std::cos(theta) * rho, z + std::sin(theta) * rho};
    }
    // Runs from minus half the width to plus half, at right angles to the heading.
    const double lateral = (fraction - 0.5) * static_cast<double>(shape.width);
    return GroundPoint{x + std::cos(h) * rho - std::sin(h) * lateral, z + std::sin(h) * rho + std::cos(h) * lateral};
}

LayGrid sample_grid(const CollisionWorld& world, const Shape& shape, float y) {
    const GridSize size = grid_size(shape);
    LayGrid grid;
    grid.rows = size.rows;
    grid.steps = size.steps;
    // NaN marks a point where no ground was found, and both passes below as well as lay_on_ground
    // test for it.
    grid.heights.assign((size.rows + 1) * (size.steps + 1), std::numeric_limits<float>::quiet_NaN());
    // The reach grows with the depth of a row, so coarse rows can still follow a slope: radius 5
    // in 10 rows gives 0.5 * 0.6 + 0.5 = 0.8.
    const float reach = static_cast<float>(shape_radius(shape) / static_cast<double>(size.rows) * 0.6 + 0.5);
    for (std::uint64_t j = 0; j <= size.rows; ++j) {
        for (std::uint64_t k = 0; k <= size.steps; ++k) {
            float probe = y;
            // Each probe starts from the height found one row further in, so the samples climb or
            // descend with the ground. This needs the rows in rising order; after a gap the probe
            // falls back to y.
            if (j > 0) {
                const float below = grid.heights[height_index(size, j - 1, k)];
                if (std::isfinite(below)) probe = below;
            }
            const GroundPoint at = grid_point(shape, size, static_cast<double>(j), static_cast<double>(k));
            if (const auto ground = ground_at(world, at, probe, reach)) grid.heights[height_index(size, j, k)] = *ground;
        }
    }
    for (std::uint64_t j = 0; j < size.rows; ++j) {
        for (std::uint64_t k = 0; k < size.steps; ++k) {
            const std::array<float, 4> corners = {
                grid.heights[height_index(size, j, k)], grid.heights[height_index(size, j, k + 1)],
                grid.heights[height_index(size, j + 1, k)], grid.heights[height_index(size, j + 1, k + 1)]};
            if (!finite_all(corners)) continue;
            const double diagonal =
                horizontal(grid_point(shape, size, static_cast<double>(j), static_cast<double>(k)),
                           grid_point(shape, size, static_cast<double>(j + 1), static_cast<double>(k + 1)));
            // A spread this large for the cell's size points to a ledge inside it. A square cell
            // of side 0.5 has a diagonal of 0.71, so it is refined above a spread of about 1.2.
            if (!(spread(corners) > 1.2 * diagonal + 0.35)) continue;
            const float top = *std::max_element(corners.begin(), corners.end());
            std::array<float, kFine * kFine> fine{};
            for (std::size_t m = 0; m < kFine; ++m) {
                for (std::size_t n = 0; n < kFine; ++n) {
                    // m and n run from 0 to 4, so dividing by 4 covers the cell with both edges: j
                    // 3 and m 2 give u 3.5.
                    const GroundPoint at = grid_point(shape, size, static_cast<double>(j) + static_cast<double>(m) / 4.0,
                                                      static_cast<double>(k) + static_cast<double>(n) / 4.0);
                    // Probing starts at the highest corner for every sample, and a point without
                    // ground becomes NaN.
                    fine[m * kFine + n] =
                        ground_at(world, at, top, kFineReach).value_or(std::numeric_limits<float>::quiet_NaN());
                }
            }
            grid.refined.emplace(std::pair{j, k}, fine);
        }
    }
    return grid;
}

// Has no refined cells, and with a finite y no cell is dropped for steepness, so the whole shape
// can be laid.
LayGrid flat_grid(const Shape& shape, float y) {
    const GridSize size = grid_size(shape);
    LayGrid grid;
    grid.rows = size.rows;
    grid.steps = size.steps;
    grid.heights.assign((size.rows + 1) * (size.steps + 1), y);
    return grid;
}

// The world is held by pointer and must outlive the sampler.
GroundSampler::GroundSampler(const CollisionWorld& world, std::span<const CombatItem> items)
    : world_(&world), items_(items) {}

// Samples one area per call, so the caller decides when the work is done. index_ moves on before
// the area test, which keeps items without an area from being seen twice; past the end each call
// gives nothing.
std::optional<LaidArea> GroundSampler::next() {
    while (index_ < items_.size()) {
        const CombatItem& item = items_[index_++];
        if (!item.area) continue;
        const walk::world_event::AreaEffect& a = *item.area;
        LaidArea laid{a.x, a.y, a.z, a.radius, a.width, a.heading, a.angle, a.full, nullptr};
        // The shape is taken from laid while its grid is still null, and the area's own y is the
        // first probe height.
        laid.grid = std::make_shared<const LayGrid>(sample_grid(*world_, shape_of(laid), a.y));
        return laid;
    }
    return std::nullopt;
}

GroundSampler sample_ground_around(const CollisionWorld& world, std::span<const CombatItem> items) {
    return GroundSampler(world, items);
}

// s0 to s1 is the part of the steps to cover and r0 to r1 the part of the rows, both as fractions
// clamped to 0 and 1. Triangles are appended, and what the vector already holds stays.
void lay_on_ground(const LayGrid& grid, const Shape& shape, float s0, float s1, float r0, float r1,
                   const std::array<float, 4>& colour, std::vector<GroundTriangle>& triangles) {
    if (colour[3] <= 0.0f) return;
    const GridSize size{grid.rows, grid.steps};
    // A grid that does not hold its own size has nothing to lay.
    if (size.rows == 0 || size.steps == 0 || size.rows > kMaxRows || size.steps > kMaxSteps ||
        grid.heights.size() != (size.rows + 1) * (size.steps + 1)) {
        return;
    }
    const double rows = static_cast<double>(size.rows);
    const double steps = static_cast<double>(size.steps);
    const double row_low = std::clamp(r0, 0.0f, 1.0f) * rows;
    const double row_high = std::clamp(r1, 0.0f, 1.0f) * rows;
    const double step_low = std::clamp(s0, 0.0f, 1.0f) * steps;
    const double step_high = std::clamp(s1, 0.0f, 1.0f) * steps;
    // Written as a negation so that NaN bounds return here too, along with empty and reversed
    // ranges, before any bound is cast to an integer.
    if (!(row_high > row_low && step_high > step_low)) return;

    const auto height = [&](std::uint64_t row, std::uint64_t step) { return grid.heights[height_index(size, row, step)]; };
    const auto vertex = [&](double u, double t, double y) {
        const GroundPoint p = grid_point(shape, size, u, t);
        return std::array<double, 3>{p.x, y, p.z};
    };
    const auto last_row = std::min(static_cast<std::uint64_t>(std::ceil(row_high)), size.rows);
    const auto last_step = std::min(static_cast<std::uint64_t>(std::ceil(step_high)), size.steps);
    // Floor and ceil take in cells that are only partly covered: with 10 rows, r0 0.25 gives 2.5,
    // so the loop starts at cell 2 and the cut below drops its first half.
    for (auto i = static_cast<std::uint64_t>(std::floor(row_low)); i < last_row; ++i) {
        const double cell_row_low = std::max(row_low, static_cast<double>(i));
        const double cell_row_high = std::min(row_high, static_cast<double>(i + 1));
        if (!(cell_row_high > cell_row_low)) continue;
        for (auto k = static_cast<std::uint64_t>(std::floor(step_low)); k < last_step; ++k) {
            const double cell_step_low = std::max(step_low, static_cast<double>(k));
            const double cell_step_high = std::min(step_high, static_cast<double>(k + 1));
            if (!(cell_step_high > cell_step_low)) continue;
            const double diagonal = horizontal(grid_point(shape, size, static_cast<double>(i), static_cast<double>(k)),
                                               grid_point(shape, size, static_cast<double>(i + 1),
                                                          static_cast<double>(k + 1)));
            const auto refined = grid.refined.find({i, k});
            // A refined cell is laid as 4 by 4 parts between its 5 by 5 samples, any other cell as
            // one part.
            const std::size_t n = refined == grid.refined.end() ? 1 : kFine - 1;
            const double part = 1.0 / static_cast<double>(n);
            for (std::size_t a = 0; a < n; ++a) {
                for (std::size_t b = 0; b < n; ++b) {
                    const double sub_row = static_cast<double>(i) + static_cast<double>(a) * part;
                    const double sub_step = static_cast<double>(k) + static_cast<double>(b) * part;
                    // Cuts the part down to the requested range, so an edge can fall between
                    // samples.
                    const double u0 = std::max(cell_row_low, sub_row);
                    const double u1 = std::min(cell_row_high, sub_row + part);
                    const double t0 = std::max(cell_step_low, sub_step);
                    const double t1 = std::min(cell_step_high, sub_step + part);
                    if (!(u1 > u0 && t1 > t0)) continue;
                    // Corners (row, step): low low, low high, high low, high high.
                    std::array<float, 4> h{};
                    if (n == 1) {
                        h = {height(i, k), height(i, k + 1), height(i + 1, k), height(i + 1, k + 1)};
                    } else {
                        const auto& fine = refined->second;
                        h = {fine[a * kFine + b], fine[a * kFine + b + 1], fine[(a + 1) * kFine + b],
                             fine[(a + 1) * kFine + b + 1]};
                    }
                    // Leaves out parts that lack ground or are too steep for their size, so
                    // nothing is stretched down a ledge. The limit is that of sample_grid scaled
                    // to the part: a cell diagonal of 0.71 allows about 0.56 in a refined part.
                    if (!finite_all(h) || spread(h) > diagonal * part * 1.2 + 0.35) continue;
                    const auto at = [&](double u, double t) {
                        // fu and ft are the place within the uncut part, from 0 to 1, so a cut
                        // corner gets a blended height: fu 0.5 and ft 0 give the mean of h[0] and
                        // h[2].
                        const double fu = (u - sub_row) / part;
                        const double ft = (t - sub_step) / part;
                        const double y = h[0] * (1.0 - fu) * (1.0 - ft) + h[1] * (1.0 - fu) * ft +
                                         h[2] * fu * (1.0 - ft) + h[3] * fu * ft;
                        return vertex(u, t, y);
                    };
                    const auto low_low = at(u0, t0);
                    const auto low_high = at(u0, t1);
                    const auto high_high = at(u1, t1);
                    const auto high_low = at(u1, t0);
                    // Both triangles share the edge from low_low to high_high and wind the same
                    // way.
                    triangles.push_back(GroundTriangle{colour, {low_low, low_high, high_high}});
                    triangles.push_back(GroundTriangle{colour, {low_low, high_high, high_low}});
                }
            }
        }
    }
}

}  // namespace qm::lay
