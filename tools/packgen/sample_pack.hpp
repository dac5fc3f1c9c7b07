#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "qm_formats/client_tile.hpp"
#include "qm_formats/manifest.hpp"
#include "qm_formats/residents.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm::packgen {

// The client tiles that go with the block's server tiles, in the same order (see
// `continent_client_tile`): a tree site on every trunk switch of a tile (the centre's as the
// block's options say), water looks over the pond's cells, shrubs, litter and the centre's
// props.
std::vector<formats::ClientTile> sample_client_tiles(const CollisionBlock& block);

// What the client draws of a block: those client tiles, the continent's art library and the
// tree and shrub species.
std::expected<void, std::string> write_client_side(const std::filesystem::path& folder, const CollisionBlock& block);

// Where an offline walk on the sample starts: x = 0, on flat ground of the centre tile clear of
// every feature of the block, heading 0 (degrees) walks along +x; the sky is held at midday
// (half-hours into the world's half-day).
inline constexpr float kSampleSpawnHeight = kGroundHeight;
inline constexpr float kSampleSpawnZ = 100.0f;
inline constexpr float kSampleSpawnHeading = 0.0f;
inline constexpr float kSampleTimeOfDay = 12.0f;

// The sample's one resident, the townsfolk table's first (Ada), standing 2 m ahead of the
// spawn along its heading and facing it: nearer than the sapling beside the start, so a fresh
// walk's interaction greets her.
inline constexpr std::uint64_t kSampleResident = 1000;
inline constexpr std::uint16_t kSampleResidentCode = 1;
inline constexpr float kSampleResidentAhead = 2.0f;
std::vector<formats::Resident> sample_residents();

// The sample continent, one whole, consistent planet pack: the collision block's server
// tiles, continent and envelope, their client tiles and overviews, the continent's art library,
// the tree and the shrub species, the sample tables (items and names, townsfolk, the planet with
// one continent and one place and that continent's overview, services, sounds, mounts and
// festivals), its resident, the cast (base and named builds, the twelve people packs with faces, mount and
// creature bodies, creature names, place labels), the sample flight routes and a manifest over
// every file. The same call always writes the same bytes.
std::expected<formats::Manifest, std::string> write_sample_pack(
    const std::filesystem::path& folder);

// The program's read-only resources that go with the sample, none of them in a manifest:
// "tile.bin", the centre server tile, and "tile.sha256", its digest as 64 lower-case
// digits and a line break.
std::expected<void, std::string> write_sample_resources(const std::filesystem::path& folder);

}  // namespace qm::packgen
