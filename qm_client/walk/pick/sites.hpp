#pragma once

// The harvestable plants and the trees around the own character, nearest first. They read
// the continent the walk draws: its tiles' plant and tree site lists (the client tiles), the
// species of each slot, the placed trees, and the site states the world last sent, which the
// forest keeps per tile, chunk and plant class. Nothing is changed; each call builds fresh
// lists.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qm_client/walk/pick/entries.hpp"
#include "qm_core/tiles.hpp"
#include "qm_render/scene/continent_gpu.hpp"

namespace qm::walk {
struct Walk;
}  // namespace qm::walk

namespace qm::pick {

// The plant classes whose site lists and states the queries read.
inline constexpr std::uint8_t kPlantLayer = 2;
inline constexpr std::uint8_t kTreeLayer = 0;
// A plant is listed only when its slot's species is of the first class; placed plants are
// landmark trees when of the second.
inline constexpr std::uint8_t kHarvestClass = 1;
inline constexpr std::uint8_t kTreeClass = 0;

// Ripe plants (state 4) of harvestable species within `radius` of the own character's feet,
// nearest first, then by id. Empty without an own character or a continent.
std::vector<PlantEntry> plants_within(const walk::Walk& walk, float radius);
std::vector<PlantEntry> plants_within(const gpu::ContinentGpu& continent, const std::optional<Position>& own,
                                      float radius);

// Tree sites of stages 2 to 6 within `radius`, nearest first, then by id; then the placed
// (landmark) trees of the tiles looked at, nearest first.
std::vector<TreeEntry> trees_within(const walk::Walk& walk, float radius);
std::vector<TreeEntry> trees_within(const gpu::ContinentGpu& continent, const std::optional<Position>& own,
                                    float radius);

}  // namespace qm::pick
