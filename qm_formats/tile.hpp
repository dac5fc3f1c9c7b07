/*
 * Defines the server tile in memory, the constants of its stored form and the refusal texts, and
 * declares the functions that read and check it. A tile has 128 by 128 cells, with flags per cell,
 * heights at the cell corners, and colliders. read_server_tile yields tiles already validated; a
 * tile built or changed by hand needs validate_server_tile, and a collider read by itself still
 * needs its own check.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qm_core/colliders.hpp"
#include "qm_core/tiles.hpp"
#include "qm_formats/pack_reader.hpp"

namespace qm::tile {

using formats::PackReader;

inline constexpr std::uint32_t kServerTileMagic = formats::magic_of("QMTL");
inline constexpr std::uint16_t kServerTileVersion = 1;
inline constexpr std::size_t kCellsPerSide = 128;
// 128 cells in a row have 129 corners, counting both ends.
inline constexpr std::size_t kSamplesPerSide = 129;
inline constexpr std::size_t kSampleCount = kSamplesPerSide * kSamplesPerSide;
inline constexpr std::size_t kCellBitsSize = kCellsPerSide * kCellsPerSide / 8;
// Applies to prisms and cylinders together.
inline constexpr std::uint32_t kMaxColliders = 65536;
inline constexpr std::uint64_t kStoredPrismSize = 128;
inline constexpr std::uint64_t kStoredCylinderSize = 48;
// The largest tile has 20 fixed bytes, ground, two bit sets, water heights, and a prism for each
// collider, since a prism's 128 bytes outweigh a cylinder's 48. The two single fours are the prism
// and cylinder counts, the latter 0 in such a tile.
inline constexpr std::uint64_t kMaxServerTileSize = 20 + 4 * kSampleCount + 2 * kCellBitsSize +
                                                    4 * kSampleCount + 4 +
                                                    kMaxColliders * kStoredPrismSize + 4;
static_assert(kMaxServerTileSize == 8'525'860);

inline constexpr std::string_view kTileTooLarge = "tile exceeds format limit";
inline constexpr std::string_view kUnsupportedServerTile = "unsupported server tile format";
inline constexpr std::string_view kUnsupportedCollisionVersion =
    "unsupported collision section version";
inline constexpr std::string_view kUnknownTileFlags = "unknown tile flags";
inline constexpr std::string_view kInvalidCollisionSection = "invalid collision section length";
inline constexpr std::string_view kInvalidCylinderSection = "invalid cylinder section length";
inline constexpr std::string_view kUnknownColliderKind = "unknown collider kind";
inline constexpr std::string_view kBadHeightSamples = "tile needs 129 by 129 finite height samples";
inline constexpr std::string_view kTooManyColliders = "too many colliders in tile";
inline constexpr std::string_view kDuplicateColliderId = "duplicate collider id in tile";
using qm::kLogSwitchMisuse;
using qm::kNonfinitePrismPlane;
using qm::kPrismTopBelowBottom;
using qm::kPrismVertexCount;
using qm::kTrunkSwitchMisuse;
using qm::kZeroIds;
inline constexpr std::string_view kBadCylinder =
    "cylinder needs finite bounds, positive radius and top above bottom";
using qm::kFootprintNonfinite;
using qm::kFootprintNotConvex;
using qm::kFootprintSelfIntersects;
using qm::kFootprintVertexCount;
using qm::kUnusedVerticesNonzero;

// One bit per cell of the tile: cell (x, z) is bit x % 8 of byte (x + 128 z) / 8.
struct CellBits {
    std::array<std::uint8_t, kCellBitsSize> bytes{};
    friend bool operator==(const CellBits&, const CellBits&) = default;
};

struct WaterLayer {
    CellBits cells;
    std::vector<float> heights;  // at the cell corners, z major
    friend bool operator==(const WaterLayer&, const WaterLayer&) = default;
};

using ColliderKind = qm::PrismKind;
using qm::check_footprint;
using qm::Footprint;
using qm::Prism;
using qm::TopPlane;

Result<Prism> read_prism(PackReader& reader);

// An upright cylinder whose axis stands at (x, z) and runs from bottom to top.
struct Cylinder {
    std::uint64_t id = 0;
    ColliderKind kind = ColliderKind::solid;
    std::uint16_t surface_type = 0;
    float x = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    // In both optional ids an empty value is stored as 0, so check refuses a present 0, which
    // could not be told from it.
    std::optional<std::uint64_t> switch_id;
    std::optional<std::uint64_t> platform_id;
    friend bool operator==(const Cylinder&, const Cylinder&) = default;

    static Result<Cylinder> read(PackReader& reader);
    Result<void> check() const;
};

struct ServerTile {
    TileKey key;
    // Version 1 stores no cylinder section; version 2 stores one, even when it is empty.
    std::uint16_t collision_version = 1;
    std::vector<float> ground;  // at the cell corners, z major
    CellBits blocked;
    // After a read, present exactly when the stored flags byte is 1.
    std::optional<WaterLayer> water;
    std::vector<Prism> prisms;
    std::vector<Cylinder> cylinders;
    friend bool operator==(const ServerTile&, const ServerTile&) = default;
};

Result<ServerTile> read_server_tile(std::span<const std::uint8_t> bytes);
Result<void> validate_server_tile(const ServerTile& tile);
// Stops the program for a cell outside the tile.
bool cell_flag(const CellBits& bits, std::size_t x, std::size_t z);

}  // namespace qm::tile
