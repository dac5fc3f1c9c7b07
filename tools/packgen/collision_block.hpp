#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "qm_formats/continent.hpp"
#include "qm_formats/manifest.hpp"
#include "qm_formats/tile.hpp"

namespace qm::packgen {

// A small continent for collision tests: the 3 x 3 server tiles around tile (0, 0) and the
// continent file. Ground is flat at kGroundHeight except where a feature says otherwise:
//   tile (0, 0): a wall prism, a post cylinder, a climb surface, a tree trunk and its log
//                (tree switches of site 7), and a moving platform's path overhead;
//   tile (1, 0): a slope far too steep to stand on;
//   tile (-1, 0): a ledge, the ground stepping up by kLedgeHeight;
//   tile (0, 1): a pond, ground lowered under a water layer.
struct CollisionBlock {
    std::vector<tile::ServerTile> tiles;  // z major, then x, from (-1, -1)
    continent::Continent continent;
    formats::Envelope envelope;
};

inline constexpr float kGroundHeight = 10.0f;
inline constexpr float kLedgeHeight = 2.5f;
inline constexpr float kWaterHeight = 9.0f;
inline constexpr std::uint32_t kTreeGridIndex = 7;
inline constexpr std::uint64_t kPlatformId = 1;

CollisionBlock collision_block();

// Writes every tile, "continent.bin", "envelope.bin" and a manifest of the folder.
std::expected<formats::Manifest, std::string> write_collision_block(
    const std::filesystem::path& folder);

}  // namespace qm::packgen
