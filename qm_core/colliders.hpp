#pragma once

// The collision volumes and paths that continents, tiles and flight routes share, with the
// content checks every user applies before it reads a prism's footprint.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "qm_core/tiles.hpp"

namespace qm {

inline constexpr std::string_view kPrismVertexCount = "prism requires 3 to 8 vertices";
inline constexpr std::string_view kZeroIds = "collider and optional reference ids must be nonzero";
inline constexpr std::string_view kNonfinitePrismPlane = "nonfinite prism plane";
inline constexpr std::string_view kTrunkSwitchMisuse =
    "a tree-site switch names a solid cylinder and a valid site";
inline constexpr std::string_view kLogSwitchMisuse =
    "a tree-site log switch names a solid prism and a valid site";
inline constexpr std::string_view kPrismTopBelowBottom =
    "prism top must be finite and above its bottom at every vertex";
inline constexpr std::string_view kFootprintVertexCount = "footprint requires 3 to 8 vertices";
inline constexpr std::string_view kUnusedVerticesNonzero = "unused footprint vertices must be zero";
inline constexpr std::string_view kFootprintNonfinite = "footprint vertices must be finite";
inline constexpr std::string_view kFootprintNotConvex =
    "prism footprint must be strictly convex and nondegenerate";
inline constexpr std::string_view kFootprintSelfIntersects = "prism footprint intersects itself";

// Switch id bits of tree sites: 63 marks a tree site, 62 its log; 48 to 61 stay clear.
inline constexpr std::uint64_t kTreeSwitchIdBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kLogSwitchIdBit = std::uint64_t{1} << 62;
inline constexpr std::uint64_t kSiteReservedBits =
    ((std::uint64_t{1} << 62) - 1) & ~((std::uint64_t{1} << 48) - 1);

enum class PrismKind : std::uint8_t { solid = 0, water_volume = 1, climb_surface = 2 };

// The top of a prism: height x * X + z * Z + constant over the ground point (X, Z).
struct TopPlane {
    float x = 0.0f;
    float z = 0.0f;
    float constant = 0.0f;
    friend bool operator==(const TopPlane&, const TopPlane&) = default;
};

using Footprint = std::array<Vec2, 8>;

// A vertical prism over a convex footprint of 3 to 8 points. The stored vertex count may say
// anything from 0 to 255: only a prism that `check` accepts may have its footprint read.
struct Prism {
    std::uint64_t id = 0;
    std::uint8_t vertex_count = 0;
    Footprint vertices{};
    float y_min = 0.0f;
    TopPlane top;
    PrismKind kind = PrismKind::solid;
    std::uint16_t surface_type = 0;
    std::optional<std::uint64_t> switch_id;
    std::optional<std::uint64_t> platform_id;
    friend bool operator==(const Prism&, const Prism&) = default;

    // The content checks: vertex count, ids, finite plane, tree-site switch bits, a strictly
    // convex footprint with zero unused vertices, and the top above the bottom.
    std::expected<void, std::string_view> check() const;
};

std::expected<void, std::string_view> check_footprint(std::uint8_t vertex_count,
                                                      const Footprint& vertices);

struct PathNode {
    Position position;
    std::uint16_t heading = 0;  // 65536 to a turn
    std::uint32_t wait_ticks = 0;
    std::uint32_t travel_ticks = 0;  // to the next node; the last leads back to the first
    friend bool operator==(const PathNode&, const PathNode&) = default;
};

// Prisms that travel together along a looping path.
struct Platform {
    std::uint64_t id = 0;
    std::vector<Prism> prisms;  // in platform coordinates
    std::vector<PathNode> path;
    friend bool operator==(const Platform&, const Platform&) = default;
};

}  // namespace qm
