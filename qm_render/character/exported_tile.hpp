#pragma once

// The local mesh: an exported server tile turned into a flat-shaded triangle list of its
// ground and solid prisms, scaled into a cube of side 1.8 around the origin, for the front's
// turntable preview. A pure function of the file's bytes.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_core/tiles.hpp"

namespace qm::gpu {

inline constexpr std::string_view kNoDrawableGeometry = "exported tile has no drawable terrain or solid geometry";
inline constexpr std::string_view kGeometryOutOfRange = "exported geometry exceeds the renderable coordinate range";

inline constexpr float kLocalMeshSide = 1.8f;
inline constexpr float kMinExtent = 0.01f;
inline constexpr std::array<float, 3> kGroundColour{0.16f, 0.33f, 0.27f};
inline constexpr std::array<float, 3> kSolidColour{0.8f, 0.53f, 0.23f};

// The vertex of the local-tile pipeline: attribute locations 0, 1 and 2.
struct LocalMeshVertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    std::array<float, 3> color{};
    friend bool operator==(const LocalMeshVertex&, const LocalMeshVertex&) = default;
};
static_assert(sizeof(LocalMeshVertex) == 36);

// Three vertices per triangle, no index buffer.
struct LocalMesh {
    std::vector<LocalMeshVertex> vertices;
    TileKey tile;
    friend bool operator==(const LocalMesh&, const LocalMesh&) = default;
};

// Refuses with the tile reader's own text when the bytes do not decode, or with one of the
// two texts above.
Result<LocalMesh> validate_exported_tile(std::span<const std::uint8_t> bytes);

namespace internal {

// The triangle's unit normal, (0, 1, 0) when its cross product is zero or not finite.
std::array<float, 3> flat_normal(const std::array<float, 3>& p0, const std::array<float, 3>& p1,
                                 const std::array<float, 3>& p2);

}  // namespace internal
}  // namespace qm::gpu
