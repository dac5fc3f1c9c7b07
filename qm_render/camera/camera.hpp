#pragma once

// The third-person follow camera: once per world frame it places the eye behind the followed
// point, keeps it out of walls, trunks and the ground with sphere sweeps, chooses among six
// placements with hysteresis, follows smoothly, and lists the plants and parts between eye
// and character so that the renderer can fade them out. World metres, f64, y up.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/camera/scene_view.hpp"

namespace qm::camera {

// A convex volume; normals point inwards, a point is inside when n . p + d >= 0 for all.
struct Planes {
    std::vector<std::array<double, 4>> planes;
    friend bool operator==(const Planes&, const Planes&) = default;
};

// A vertical cylinder.
struct Column {
    double radius = 0.0;
    double y_min = 0.0;
    double y_max = 0.0;
    double x = 0.0;
    double z = 0.0;
    friend bool operator==(const Column&, const Column&) = default;
};

// An axis-aligned ellipsoid.
struct Ellipsoid {
    DVec3 centre{};
    DVec3 radii{};
    friend bool operator==(const Ellipsoid&, const Ellipsoid&) = default;
};

struct CameraShape {
    std::variant<Planes, Column, Ellipsoid> form;
    friend bool operator==(const CameraShape&, const CameraShape&) = default;

    // Whether the segment a -> b enters the shape grown by `margin`, and the fraction of the
    // segment at which it enters (0 when a is already inside).
    std::optional<double> hit(const DVec3& a, const DVec3& b, double margin) const;
};

enum class ColliderClass : std::uint32_t { plant = 0, part = 1, solid = 2 };

struct CameraCollider {
    std::optional<std::uint64_t> reference;  // the record's switch id
    CameraShape shape;
    ColliderClass klass = ColliderClass::solid;
    std::uint32_t id = 0;  // plant id or part index
    TileKey tile;          // plants and parts
    std::uint8_t style = 0;
    friend bool operator==(const CameraCollider&, const CameraCollider&) = default;
};

enum class CutClass : std::uint8_t { plant = 0, part = 1 };

struct CutKey {
    CutClass klass = CutClass::plant;
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::uint32_t id = 0;
    friend bool operator==(const CutKey&, const CutKey&) = default;
    friend auto operator<=>(const CutKey&, const CutKey&) = default;
};

struct PartSize {
    float radius = 0.0f;
    float height = 0.0f;
    friend bool operator==(const PartSize&, const PartSize&) = default;
};

// One per world session, zero at the start; the caller owns it and passes it every frame.
struct CameraState {
    bool has_placement = false;
    DVec3 placement_offset{};
    bool has_pivot = false;
    DVec3 previous_pivot{};
    bool cache_valid = false;
    DVec3 cache_centre{};
    bool has_yaw = false;
    double previous_yaw = 0.0;
    bool close_mode = false;
    double close_timer = 0.0;
    std::vector<CameraCollider> colliders;
    double cache_boom = 0.0;
    std::map<std::uint64_t, bool> part_solid;     // kept up to date by the world session
    std::map<std::uint64_t, PartSize> part_size;  // likewise
    double side = 0.0;  // negative favours the left shoulder
    double cut_fade = 0.0;
    double cut_hold = 0.0;
    std::uint64_t current = 0;
    double switch_timer = 0.0;
    std::uint64_t previous = 0;
    std::set<CutKey> cut_set;
    std::uint8_t cut_style = 0;
};

enum class SweepClasses : std::uint8_t { all, solid_only };

inline constexpr double kPivotHeight = 1.45;
inline constexpr double kMinBoom = 0.4;
inline constexpr double kMaxBoom = 16.0;
inline constexpr double kSweepRadius = 0.14;
inline constexpr double kCutRadius = 0.08;
// A pivot that moves farther than this in one frame has jumped: the eye takes its place at once.
inline constexpr double kFollowJump = 4.0;

// The fraction 0..1 of a -> b that a sphere of radius 0.14 travels before it touches a cached
// collider or the ground; colliders that already hold a are passed over.
double sweep(const CameraState& state, const SceneView& scene, const DVec3& a, const DVec3& b,
             SweepClasses classes);

// Places the camera for this frame; `yaw`, `pitch` and `distance` are what the player asked
// for, `dt` the frame time in seconds.
CameraView update_camera(CameraState& state, const SceneView& scene, const DVec3& focus,
                         const DVec3& velocity, double yaw, double pitch, double distance,
                         double dt);

namespace internal {

// Gathers the obstacle cache round the pivot with radius boom + 20.
void gather_colliders(CameraState& state, const SceneView& scene, const DVec3& pivot,
                      double boom);

// The six placements behind the pivot: 0 straight behind, 1 the favoured shoulder, 2 the
// other, 3 higher, 4 lower, 5 closer.
struct Candidates {
    std::array<double, 6> score{};
    std::array<double, 6> clear{};   // the sweep fraction from the pivot
    std::array<DVec3, 6> placed{};   // pulled in to what is clear
    std::uint64_t best = 0;          // a later candidate wins a tie
};
Candidates place_candidates(const CameraState& state, const SceneView& scene, const DVec3& pivot,
                            const DVec3& lead, double lean, double boom, double yaw, double pitch,
                            SweepClasses classes);

}  // namespace internal

}  // namespace qm::camera
