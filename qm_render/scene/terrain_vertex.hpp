#pragma once

// The ground vertex of a tile, 28 bytes in the layout the terrain pipelines read (shader
// locations 0 to 4, stride 28).

#include <array>
#include <cstddef>
#include <cstdint>

namespace qm::scene {

struct TerrainVertex {
    // Tile-local: 4 x sample column, the height, 4 x sample row.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::array<std::uint8_t, 4> normal{};   // signed normalised x, y, z and an unread byte
    std::array<std::uint8_t, 4> layers{};   // ground layer of each weight slot, 255 unused
    std::array<std::uint8_t, 4> weights{};  // unsigned normalised
    // Unsigned normalised: grass amount, litter amount, litter class, shelter.
    std::array<std::uint8_t, 4> extra{};
    friend bool operator==(const TerrainVertex&, const TerrainVertex&) = default;
};
static_assert(sizeof(TerrainVertex) == 28);
static_assert(offsetof(TerrainVertex, normal) == 12 && offsetof(TerrainVertex, layers) == 16 &&
              offsetof(TerrainVertex, weights) == 20 && offsetof(TerrainVertex, extra) == 24);

// Byte offset of the shelter byte (extra.w) within a vertex.
inline constexpr std::size_t kShelterByte = 27;

}  // namespace qm::scene
