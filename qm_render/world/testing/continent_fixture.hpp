#pragma once

// Small continents built in code for the world renderer's tests: flat tiles over a palette
// whose colours are easy to tell apart, box parts, water and overview data.

#include <cstdint>

#include "qm_render/scene/continent_gpu.hpp"

namespace qm::world::testing {

// Ground page colours: index 10 green, 11 red, 12 blue, 20 deep water, 21 shallow water; every
// other index grey. Objects page 2: 30 a yellow stone.
inline constexpr std::uint8_t kGreen = 10;
inline constexpr std::uint8_t kRed = 11;
inline constexpr std::uint8_t kBlue = 12;
inline constexpr std::uint8_t kDeepWater = 20;
inline constexpr std::uint8_t kShallowWater = 21;
inline constexpr std::uint8_t kStone = 30;

library::ArtLibrary test_library(std::uint8_t ground_index = kGreen);

// A flat tile at height 0 with nothing on it.
scene::SceneTile flat_scene_tile(TileKey key);

// A closed box part from `lo` to `hi` (tile-local), textured with the tile's texture 0.
formats::StaticPart box_part(std::array<float, 3> lo, std::array<float, 3> hi, std::uint64_t hide_id = 0,
                             std::uint64_t motion_id = 0, std::uint8_t switch_byte = 0);

// Gives the tile one stone texture for its parts.
void add_stone_texture(scene::SceneTile& tile);

// Water 1.5 m deep over the cells [x0, x1) x [z0, z1).
void add_water(scene::SceneTile& tile, std::size_t x0, std::size_t x1, std::size_t z0, std::size_t z1);

// Overview data of a flat tile in one colour.
overview::OverviewTile flat_overview(TileKey key, formats::Rgb colour);

}  // namespace qm::world::testing
