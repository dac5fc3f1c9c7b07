#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm_formats/client_tile.hpp"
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
// The client tile (0, 0) holds the sample tree's site, the only one the block's switches name.
struct CollisionBlock {
    std::vector<tile::ServerTile> tiles;  // z major, then x, from (-1, -1)
    continent::Continent continent;
    formats::Envelope envelope;
    formats::ClientTile centre_client;
};

// How the sample tree starts: its growth stage (0 to 6), or an empty site; and the
// continent's log flag.
struct CollisionOptions {
    std::optional<std::uint8_t> tree_stage = 6;
    std::uint8_t log_flag = 1;
};

inline constexpr float kGroundHeight = 10.0f;
inline constexpr float kLedgeHeight = 2.5f;
inline constexpr float kWaterHeight = 9.0f;
inline constexpr std::uint32_t kTreeGridIndex = 7;
inline constexpr std::uint64_t kPlatformId = 1;
inline constexpr std::uint16_t kTreeSpecies = 1;
inline constexpr std::uint8_t kEmptySiteState = 0xF0;

CollisionBlock collision_block(const CollisionOptions& options = {});

// A flat-topped box prism of `kind` over [x0, x1] x [z0, z1] in world coordinates.
inline tile::Prism box_prism(std::uint64_t id, tile::ColliderKind kind, float x0, float z0, float x1,
                             float z1, float bottom, float top) {
    tile::Prism prism;
    prism.id = id;
    prism.kind = kind;
    prism.vertex_count = 4;
    prism.vertices[0] = {x0, z0};
    prism.vertices[1] = {x1, z0};
    prism.vertices[2] = {x1, z1};
    prism.vertices[3] = {x0, z1};
    prism.y_min = bottom;
    prism.top = {0.0f, 0.0f, top};
    return prism;
}

// Writes every server tile, "client_0_0.bin", "continent.bin" and "envelope.bin".
std::expected<void, std::string> write_collision_files(const std::filesystem::path& folder,
                                                       const CollisionBlock& block);

// The block's files and a manifest of the folder.
std::expected<formats::Manifest, std::string> write_collision_block(
    const std::filesystem::path& folder, const CollisionOptions& options = {});

}  // namespace qm::packgen
