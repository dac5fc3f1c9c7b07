#pragma once

// The collision model of one loaded continent: terrain cells of its server tiles, the
// prepared colliders with their broad-phase grid, the switched colliders and the moving
// platforms. Built once per load; afterwards only the switch states, trunk sizes, platform
// poses and the bookkeeping that follows from them change. The records live here; the
// modules that build and read them declare their functions in headers of their own.

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qm_core/colliders.hpp"
#include "qm_core/mover_body.hpp"
#include "qm_core/tiles.hpp"
#include "qm_formats/continent.hpp"
#include "qm_formats/tile.hpp"
#include "qm_move/trig.hpp"

namespace qm {

// A collider's kind as the queries see it; `off` marks a collider whose switch is off.
enum class ColliderKind : std::uint8_t {
    solid = 0,
    water_volume = 1,
    climb_surface = 2,
    no_fly = 3,
    off = 4
};

inline constexpr std::uint32_t kNoOwner = 0xFFFFFFFFu;
// Owners with this bit are moving platforms (the low bits their index); below it, switches.
inline constexpr std::uint32_t kPlatformOwner = 0x80000000u;
inline constexpr std::uint32_t kNoTileSlot = 0xFFFFFFFFu;

inline constexpr std::uint8_t kCellWater = 1;      // water lies over this cell
inline constexpr std::uint8_t kCellFlat = 2;       // all four corners have one height
inline constexpr std::uint8_t kCellWaterFlat = 4;  // all four water corners have one height

inline constexpr std::size_t kTileCells = 16384;     // 128 x 128 terrain cells of 4 m
inline constexpr std::size_t kTileBroadSide = 64;    // broad cells of 8 m per tile side
inline constexpr std::size_t kTilePlatformSide = 8;  // platform cells of 64 m per tile side

struct TerrainCell {
    std::array<float, 4> corners{};   // h00, h10, h01, h11
    std::array<float, 2> upness{};    // lower triangle (h00, h10, h01), upper (h10, h01, h11)
    std::uint8_t blocked = 0;         // no ground at all
    std::uint8_t flags = 0;           // kCellWater, kCellFlat, kCellWaterFlat
    std::uint16_t collider_mask = 0;  // unit squares (row * 4 + column) a solid may reach
    float collider_upness = std::numeric_limits<float>::infinity();
    friend bool operator==(const TerrainCell&, const TerrainCell&) = default;
};

struct WaterCorners {
    std::array<float, 4> heights{};  // in the order of TerrainCell::corners
    friend bool operator==(const WaterCorners&, const WaterCorners&) = default;
};

// The terrain under a point; cell is kNoCell outside the grid or on a position without tile.
struct TerrainSample {
    std::uint32_t found = 0;  // 1 when the point has ground
    float height = 0.0f;
    float upness = 0.0f;
    std::uint32_t cell = 0xFFFFFFFFu;
    float fx = 0.0f;  // fractional position in the cell
    float fz = 0.0f;
    friend bool operator==(const TerrainSample&, const TerrainSample&) = default;
};

inline constexpr std::uint32_t kNoCell = 0xFFFFFFFFu;

// A disk against one footprint: the smallest horizontal push out of it and the touched point.
struct FootprintContact {
    std::uint32_t hit = 0;
    Vec2 push;
    Vec2 point;
    friend bool operator==(const FootprintContact&, const FootprintContact&) = default;
};

// The highest surface a body can stand on at a point and the lowest bottom above its head.
struct Support {
    float slope_x = 0.0f;  // height change per metre along x
    float slope_z = 0.0f;  // and along z
    float height = -std::numeric_limits<float>::infinity();
    float ceiling = std::numeric_limits<float>::infinity();
    float upness = 1.0f;
    std::uint32_t owner = 0xFFFFFFFFu;  // the supporting collider's; none for terrain
    friend bool operator==(const Support&, const Support&) = default;
};

// A body settled at a target: what it stands on, or why it could not be placed.
struct SettleResult {
    std::uint32_t supported = 0;  // 1: at rest without a push in the last pass
    Support support;
    TerrainSample terrain;
    std::int32_t contacts = 0;
    bool blocked = false;
    bool slid = false;
    friend bool operator==(const SettleResult&, const SettleResult&) = default;
};

struct Ground {
    float height = 0.0f;
    float upness = 0.0f;
    friend bool operator==(const Ground&, const Ground&) = default;
};

// First and last broad column and row, clamped into the grid.
struct BroadRange {
    std::int32_t c0 = 0;
    std::int32_t c1 = 0;
    std::int32_t r0 = 0;
    std::int32_t r1 = 0;
    friend bool operator==(const BroadRange&, const BroadRange&) = default;
};

struct ColliderEdge {
    float x = 0.0f;  // start vertex
    float z = 0.0f;
    float nx = 0.0f;  // outward unit normal
    float nz = 0.0f;
    float inv_length_sq = 0.0f;
    friend bool operator==(const ColliderEdge&, const ColliderEdge&) = default;
};

struct Collider {
    float bottom = 0.0f;
    TopPlane top;
    float upness = 1.0f;
    std::uint32_t owner = kNoOwner;
    std::uint8_t vertex_count = 0;  // 3 to 8 for prisms, 0 for cylinders
    ColliderKind active_kind = ColliderKind::solid;
    ColliderKind kind = ColliderKind::solid;
    std::uint8_t is_cylinder = 0;
    Vec2 centre;  // cylinders only
    float radius = 0.0f;
    std::array<ColliderEdge, 8> edges{};
    friend bool operator==(const Collider&, const Collider&) = default;

    // Prepares a prism that passed its content checks; a vertex count outside 3 to 8 stops
    // the program.
    static Collider from_prism(const Prism& prism);

    // The disk of radius r centred at (x, z) against the cylinder circle or the polygon.
    FootprintContact disk_contact(float x, float z, float r) const;
};

struct BroadEntry {
    std::array<float, 4> bounds{};  // min x, min z, max x, max z of the footprint
    std::uint32_t collider = 0;
    // The first broad cell of the collider's range: a query visits the entry only in the
    // cell where its own range and this one first overlap.
    std::uint16_t first_column = 0;
    std::uint16_t first_row = 0;
    friend bool operator==(const BroadEntry&, const BroadEntry&) = default;
};

struct BroadCell {
    std::uint32_t first = 0;
    float solid_upness = 1.0f;
    float top = -std::numeric_limits<float>::infinity();
    std::uint16_t solid_count = 0;
    std::uint8_t water_volume = 0;
    std::uint8_t only_solid = 1;
    friend bool operator==(const BroadCell&, const BroadCell&) = default;
};

// The solid colliders that one contact test met, for the next tests of the same sub-step.
struct ContactCache {
    std::array<FootprintContact, 8> contacts{};
    std::array<BroadEntry, 8> entries{};
    std::uint64_t count = 0;
    std::uint8_t results_valid = 0;  // contacts hold the disk tests at the current (x, z)
    std::uint8_t complete = 0;       // every solid collider near the body is recorded
    friend bool operator==(const ContactCache&, const ContactCache&) = default;

    void record(const BroadEntry& entry, const FootprintContact& contact);
};

// The first climb surface a body touches; the rest is meaningful only when found is 1.
struct ClimbContact {
    std::uint32_t found = 0;
    Vec2 point;
    float top = 0.0f;
    float bottom = 0.0f;
    friend bool operator==(const ClimbContact&, const ClimbContact&) = default;
};

struct CollisionWorld;

// A switch id that the world does not have (or, for a trunk change, that has no trunk).
struct UnknownSwitch {
    std::uint64_t id = 0;
    friend bool operator==(const UnknownSwitch&, const UnknownSwitch&) = default;
};
using SwitchError = std::variant<UnknownSwitch>;

// "UnknownSwitch(42)".
std::string to_string(const SwitchError& error);

struct SwitchChange {
    std::uint64_t id = 0;
    bool on = false;
    friend bool operator==(const SwitchChange&, const SwitchChange&) = default;
};

struct TrunkChange {
    std::uint64_t id = 0;  // a tree trunk switch
    float radius = 0.0f;   // 0 or less: no trunk
    float height = 0.0f;
    friend bool operator==(const TrunkChange&, const TrunkChange&) = default;
};

// The fixed data of one tree trunk.
struct TrunkSlot {
    Vec2 centre;
    std::uint32_t collider = 0;
    float max_radius = 0.0f;
    float max_top = 0.0f;
    float ground = 0.0f;
    friend bool operator==(const TrunkSlot&, const TrunkSlot&) = default;
};

struct DynamicColliders {
    std::vector<std::uint64_t> ids;            // ascending; the position is the switch slot
    std::vector<std::uint64_t> on;             // bit set by slot
    std::vector<std::uint64_t> marked;         // bit set by slot
    std::vector<std::uint32_t> marked_slots;   // in marking order
    std::vector<std::uint32_t> member_starts;  // switch count + 1
    std::vector<std::array<std::uint32_t, 4>> member_cells;  // first/last column, first/last row
    std::vector<std::uint32_t> member_colliders;
    std::vector<std::uint64_t> moved_cells;  // bit set over broad cells
    std::vector<std::uint32_t> moved_words;  // a broad cell in every word that became nonzero
    std::map<std::uint32_t, TrunkSlot> trunks;
    std::uint64_t broad_wide = 0;  // the world's, so that marking can find cells alone
    friend bool operator==(const DynamicColliders&, const DynamicColliders&) = default;

    // The switch tables of a world whose colliders, owners and broad entries are in place;
    // `ids` ascending and distinct. Every switch starts on.
    static DynamicColliders build(const CollisionWorld& world, std::vector<std::uint64_t> ids);

    // Checks every id before anything changes.
    static std::expected<void, SwitchError> set_switches(CollisionWorld& world,
                                                         std::span<const SwitchChange> changes);
    static std::expected<void, SwitchError> switch_trunks(CollisionWorld& world,
                                                          std::span<const TrunkChange> changes);
    // Sizes a trunk; true when it grew or reappeared. The slot must have a trunk.
    static bool set_trunk(CollisionWorld& world, std::uint32_t slot, float radius, float height);
    // Turns the slot's colliders on or off; true when the state changed.
    static bool set_state(CollisionWorld& world, std::uint32_t slot, bool on);
    // One batch of predicted changes: forgets the previous batch's marks, applies the
    // changes, marks what was turned on or grew and rebuilds the dynamic cells, unless the
    // caller moves the platforms next, which rebuilds them again.
    static std::expected<void, SwitchError> apply_changes(CollisionWorld& world,
                                                          std::span<const SwitchChange> switches,
                                                          std::span<const TrunkChange> trunks,
                                                          bool rebuild_cells = true);
    // The centre of the switch's colliders at their lowest bottom.
    static std::optional<Position> switch_position(const CollisionWorld& world, std::uint64_t id);

    void mark(std::uint32_t slot);
    std::optional<std::uint32_t> slot_of(std::uint64_t id) const;
};

// A platform's pose at one path time and, once placed there, its colliders with their
// footprints and platform grid cells, in prism order.
struct PlatformPlacement {
    std::uint64_t time = 0;
    continent::PathPose pose;
    move::SinCos facing;
    bool placed = false;
    std::vector<Collider> colliders;
    std::vector<std::array<float, 4>> bounds;
    std::vector<std::array<std::uint32_t, 4>> cells;
    // The broad cells each collider's bounds mark in dynamic_cells, made on the first use.
    std::vector<BroadRange> blocks;
};

struct MovingPlatform {
    std::uint64_t id = 0;
    std::vector<PathNode> path;
    std::vector<Prism> prisms;  // in platform coordinates
    std::uint32_t first_collider = 0;
    continent::PathPose previous;
    continent::PathPose current;
    move::SinCos facing;  // of the current heading
    move::SinCos turn;    // of the current heading minus the previous one
    // Kept between ticks: where place_colliders last put the colliders (position and facing;
    // none before the first placing) and each collider's platform grid cells (first/last
    // column, first/last row), so that a platform standing still is passed over and a moving
    // one changes only the grid cells its colliders leave and enter.
    std::optional<std::pair<Position, move::SinCos>> placed;
    std::vector<std::array<std::uint32_t, 4>> placed_cells;
    // The placements of the last path times posed, the oldest overwritten first: each tick
    // starts at the time the one before ended, and a replay of ticks already predicted poses
    // the platform at the same times again. `placement` is the current pose's, when it has one.
    std::vector<PlatformPlacement> placements;
    std::uint32_t newest_placement = 0;
    std::optional<std::uint32_t> placement;
    // The broad cells the placed colliders mark in dynamic_cells, in prism order; empty when
    // not known.
    std::vector<BroadRange> placed_blocks;
};

struct PlatformCellEntry {
    std::uint32_t cell = 0;  // row * columns + column
    std::array<float, 4> bounds{};
    std::uint32_t collider = 0;
    std::uint16_t first_column = 0;
    std::uint16_t first_row = 0;
    friend bool operator==(const PlatformCellEntry&, const PlatformCellEntry&) = default;
};

struct MovingPlatforms {
    std::vector<MovingPlatform> platforms;  // by id
    std::vector<PlatformCellEntry> grid_entries;
    std::vector<std::uint32_t> grid_starts;  // columns * rows + 1
    Vec2 grid_origin;
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
    std::uint64_t time = 0;  // path time of the current poses, 1/65536 of a tick
    float min_upness = 1.0f;

    // Puts every platform's colliders at its current pose, owned by the platform, and
    // refills the grid. After the first call only the platforms whose position or facing
    // changed are placed again, and the grid changes only where their cells do; the result is
    // the same. The platforms and their prisms must not change after the build. True when
    // every grid entry kept its place (only bounds changed).
    bool place_colliders(std::vector<Collider>& colliders);
};

// The bounds of a platform grid entry and the broad cells, with their margin, that they
// mark in dynamic_cells.
struct DynamicBlock {
    std::array<float, 4> bounds{};
    BroadRange cells;
};

enum class CollisionWorldError : std::uint8_t {
    Empty,
    InvalidTile,
    DuplicateTile,
    ConflictingPrism,
    UnsupportedCollider,
    TooLarge,
    InvalidContinent,
    InvalidGridOrigin
};

// The variant name, such as "TooLarge".
std::string_view error_text(CollisionWorldError error);

// The extent of the world along one axis.
struct WorldAxis {
    float origin = 0.0f;
    float offset = 0.0f;
    float tiles = 0.0f;
    float cell_count = 0.0f;     // 128 per tile
    std::int32_t broad_max = 0;  // 64 per tile, minus one
    friend bool operator==(const WorldAxis&, const WorldAxis&) = default;
};

struct CollisionWorld {
    std::vector<TerrainCell> cells;
    std::vector<WaterCorners> water_corners;  // parallel to cells, or empty without water
    std::vector<std::uint32_t> tile_slots;    // by rectangle position; kNoTileSlot for none
    std::vector<Collider> colliders;
    std::vector<BroadEntry> broad_entries;
    std::vector<BroadEntry> solid_entries;  // per cell, the solid entries first
    std::vector<BroadCell> broad_cells;     // one per broad cell and a closing one
    DynamicColliders dynamic;
    MovingPlatforms platforms;
    std::vector<continent::TreeSpecies> tree_species;
    std::uint8_t log_flag = 0;
    std::vector<std::uint64_t> dynamic_cells;  // bit set over broad cells
    std::vector<std::uint32_t> dynamic_words;  // its nonzero words
    // The blocks of the platform grid entries that the last rebuild of dynamic_cells set;
    // `dynamic_reusable` when that rebuild set no switch cells, so that a rebuild with the
    // same blocks and still no switch cells has nothing to change.
    std::vector<DynamicBlock> dynamic_blocks;
    bool dynamic_reusable = false;
    std::int32_t tile_min_x = 0;
    std::int32_t tile_min_z = 0;
    std::uint64_t tiles_wide = 0;
    std::uint64_t tiles_deep = 0;
    std::uint64_t broad_wide = 0;
    std::uint64_t broad_deep = 0;
    WorldAxis x;
    WorldAxis z;
    float min_solid_upness = 1.0f;
    std::uint32_t switch_count = 0;
    float flight_ceiling = 0.0f;
    bool has_water_cells = false;
    bool has_water_volumes = false;
    bool has_climb_surfaces = false;
    bool has_no_fly_areas = false;
};

namespace move {

// The upness of a triangle whose heights rise by a and b over a 4-metre cell side.
float triangle_upness(float a, float b);

// The upness of a top plane.
float top_upness(const TopPlane& top);

// Whether four corner heights make a flat cell: one bit pattern, and that not -0.0.
bool flat_corners(const std::array<float, 4>& h);

// A terrain cell with its corners, triangle upness and flat flag; no other flag set.
TerrainCell terrain_cell(const std::array<float, 4>& corners);

// The bounding box of a collider's footprint: min x, min z, max x, max z.
std::array<float, 4> footprint_bounds(const Collider& collider);

}  // namespace move
}  // namespace qm
