#pragma once

// Ground litter is never stored: it follows from the trees standing on the tiles, the season
// and the wind, the same on every client. Per tile a map of 256 x 256 cells of 2 units holds
// how much litter lies in each cell and which species shed most of it; the ground vertices
// take a condensed copy of it, and the draw side places each item of a cell on its own.
// Pure functions of their inputs.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qm_render/scene/scene.hpp"
#include "qm_render/scene/terrain_mesh.hpp"

namespace qm::litter {

inline constexpr std::size_t kCellsPerSide = 256;
inline constexpr std::size_t kCellCount = kCellsPerSide * kCellsPerSide;
inline constexpr std::uint32_t kMostItems = 24;
// Litter reaches at most one tile from a tree, in hundredths of a unit.
inline constexpr std::int64_t kMostReach = 51'200;

using scene::LitterTexel;

// Three grids in cell order (x + 256 z).
struct LitterMap {
    std::vector<std::uint16_t> density = std::vector<std::uint16_t>(kCellCount);  // 0 where blocked
    std::vector<std::uint8_t> blocked = std::vector<std::uint8_t>(kCellCount);  // 1: no litter lies
    // The species whose contribution to the cell was the largest; 0 where none reached it.
    std::vector<std::uint16_t> species = std::vector<std::uint16_t>(kCellCount);
    friend bool operator==(const LitterMap&, const LitterMap&) = default;
};

// Items a cell of this density holds, numbered from 0: one per 4 of density, up to 24.
std::uint32_t item_count(std::uint16_t density);

// One map per entry of the build list (distinct slots of `tiles`), in its order, from the
// trees of `placements`: only class 0 species at life stages 2 to 4 shed, each round its foot
// as far as its canopy reaches times its stage's reach and its scale, into the cells of the
// tiles being built. `season` is taken modulo 4.
std::vector<LitterMap> build_litter_maps(std::span<const scene::SceneTile> tiles,
                                         std::span<const std::uint64_t> build_list,
                                         std::span<const scene::PlacedFoliage> placements,
                                         const scene::SpeciesMap& species, std::uint64_t season);

// The 129 x 129 texels of a map, one on each ground vertex: litter amount of the four cells
// round the vertex, and the litter class byte of the species that shed there.
std::vector<LitterTexel> build_litter_texels(const LitterMap& map,
                                             const scene::SpeciesMap& species);

struct LitterItem {
    float x = 0.0f;  // tile-local origin; y is the height
    float y = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;    // radians in [0, 2 pi)
    float scale = 1.0f;  // in [0.8, 1.2)
    std::array<float, 2> unused{};
    float thin = 0.0f;  // uniform in [0, 1): the draw side thins litter against it
    float tilt = 0.0f;  // radians, 0 at rest
    float one = 1.0f;
    std::uint64_t hash = 0;
    bool moving = false;  // a wind hop is under way
    friend bool operator==(const LitterItem&, const LitterItem&) = default;
};

// Item `item` of cell `cell` (x in the low byte, z in the next) at world tick `tick`, `rate`
// ticks a second (0 counts as 1), in wind of `strength` 0 to 1: at its own spot in the cell
// without wind, else hopping to a new spot within the cell now and then, one hop a second
// long, more often the stronger the wind.
LitterItem place_litter(const scene::SceneTile& tile, std::uint16_t cell, std::uint16_t item,
                        std::uint32_t tick, std::uint32_t rate, float wind);

}  // namespace qm::litter
