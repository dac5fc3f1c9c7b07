#pragma once

// The walk's ground marks and effect triangles as plain coloured triangles, camera-relative:
// ground arcs (rings and ring segments on the ground) with the timed ground effects after
// them, and world triangles drawn as solids. Both lists are bounded.

#include <cstdint>
#include <span>
#include <vector>

#include "qm_render/camera/projection.hpp"
#include "qm_render/world/frame_inputs.hpp"

namespace qm::world {

// 28 bytes: position relative to the camera, then rgba.
struct ColouredVertex {
    Vec3 position{};
    Vec4 colour{};
    friend bool operator==(const ColouredVertex&, const ColouredVertex&) = default;
};
static_assert(sizeof(ColouredVertex) == 28);

inline constexpr std::uint64_t kArcMeshBytes = 0x150000;
inline constexpr std::size_t kArcMeshVertices = kArcMeshBytes / sizeof(ColouredVertex);

// ceil(|sweep| / 0.105) segments, 1 to 64.
std::uint32_t arc_segments(float sweep);

// The ring's height over its position at an angle: the sixteen heights interpolated by turn.
float arc_height(const GroundArc& arc, float angle);

// Every arc's segments (two triangles each, 0.06 above its heights), then the timed effects'
// triangles raised 0.08 while the mesh has room; at most 0x150000 bytes.
std::vector<ColouredVertex> ground_arc_vertices(std::span<const GroundArc> arcs, std::span<const ArcTriangle> timed,
                                                const DVec3& camera);

// The first 256 world triangles (512 with the high preset), opacity clamped to 0..1.
std::vector<ColouredVertex> solid_vertices(std::span<const WorldTriangle> triangles, const DVec3& camera, bool high);

}  // namespace qm::world
