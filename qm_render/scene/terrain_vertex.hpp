#pragma once

// The ground's vertex as the terrain pipelines read it, 28 bytes: tile-local position, the
// sample's ground normal (signed bytes), the chunk's four ground layers (255 an empty slot),
// their weights at this vertex, and four extra bytes: grass amount, litter amount, litter
// class and the snow-shelter byte.

#include <array>
#include <cstdint>

namespace qm::scene {

struct TerrainVertex {
    std::array<float, 3> position{};
    std::array<std::int8_t, 4> normal{};
    std::array<std::uint8_t, 4> layers{};
    std::array<std::uint8_t, 4> weights{};
    std::array<std::uint8_t, 4> extra{};
    friend bool operator==(const TerrainVertex&, const TerrainVertex&) = default;
};
static_assert(sizeof(TerrainVertex) == 28);

}  // namespace qm::scene
