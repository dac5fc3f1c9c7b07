#pragma once

// The drawn side of the sample continent: the client tiles over the collision block's nine
// server tiles, their overviews, the continent's art library and its second species. Every
// value comes from the tile key and fixed tables, so two runs write the same bytes.

#include <cstdint>

#include "qm_core/tiles.hpp"
#include "qm_formats/client_tile.hpp"
#include "qm_formats/foliage.hpp"
#include "qm_formats/library.hpp"
#include "qm_formats/overview.hpp"
#include "qm_formats/tile.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm::packgen {

// A shrub of plant class 1 with two variants, four levels of detail a stage and leaf clumps
// (the cuts a far level draws fewer of).
inline constexpr std::uint16_t kBushSpecies = 2;

// The centre tile's props, tile-local; the colliders of the collision block stand at the same
// places. The wall and the ladder switch by distance, the post is always drawn, the deck rides
// the block's platform.
inline constexpr std::uint32_t kWallPart = 0;
inline constexpr std::uint32_t kLadderPart = 1;
inline constexpr std::uint32_t kPostPart = 2;
inline constexpr std::uint32_t kDeckPart = 3;
inline constexpr std::uint8_t kWallSwitch = 0b011;    // near and middle
inline constexpr std::uint8_t kLadderSwitch = 0b001;  // near only
inline constexpr std::uint64_t kDeckObject = 0x4445'434B;
inline constexpr Position kCampfire{236.0f, kGroundHeight + 0.3f, 246.0f};
inline constexpr Position kLantern{240.0f, kGroundHeight + 3.4f, 280.0f};
// A placed sapling 2.5 m east of the offline start (0, 100), in the centre tile.
inline constexpr Position kStartSapling{2.5f, kGroundHeight, 100.0f};
// A light's kind (0 campfire, 1 lantern) is the low byte of its code, its style the next;
// its word is the pattern's seed and its parameter the mist radius.
inline constexpr std::uint32_t kCampfireCode = 0;
inline constexpr std::uint32_t kLanternCode = 1 | 2 << 8;

// A stand of grown trees without trunk colliders over the north of tile (0, -1), up to
// tile-local z kStandSouthEdge: seen from the camp it lies past the foliage distance, where it is
// drawn as the far forest.
inline constexpr TileKey kStandTile{0, -1};
inline constexpr float kStandSouthEdge = 280.0f;

// The ground of a server tile at a tile-local point, two triangles a cell as the scene reads it.
float ground_at(const tile::ServerTile& server, float x, float z);

// The client tile that goes with one of the block's server tiles: splats and normals from its
// heights, water looks over its water, shrubs and litter, and on the centre tile the block's
// tree, the props, a campfire and a lantern, camera blockers and a kind-1 camera zone.
formats::ClientTile continent_client_tile(const CollisionBlock& block, const tile::ServerTile& server);

// The map overview of a server tile, and of the whole block as continent `continent`.
overview::OverviewTile overview_of(const tile::ServerTile& server);
overview::ContinentOverview continent_overview_of(const CollisionBlock& block, std::uint16_t continent);

// Earthen palettes in four seasons, grass and dirt ground layers, the sample tufts and object
// textures, and a smooth painted sheet of 512 x 256.
library::ArtLibrary continent_library();

foliage::FoliageSet bush_species();

}  // namespace qm::packgen
