#pragma once

// The movement scenarios' test place: one flat tile with a tower to roll on and off, a door on
// a switch, a ladder, a lift up a bank, a ferry between a pier and a far stop, and a no-fly
// area under the flight ceiling. Every place a script starts from is named here, and so are
// the values its checks read; the geometry is laid out for the offline start's mover (0.4 m
// radius, 6 m/s, rolls of 5 m over 16 ticks).

#include <expected>
#include <filesystem>
#include <string>

#include "qm_core/scenario_starts.hpp"
#include "qm_core/tiles.hpp"
#include "qm_formats/manifest.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm::packgen::scenario_place {

inline constexpr float kGround = 0.0f;
// The tower: its top at 12 m, an open edge at z = 100 and a wall on it whose face stands at
// x = 121.6.
inline constexpr float kTowerTop = 12.0f;
inline constexpr float kTowerEdgeZ = 100.0f;
inline constexpr float kTowerWallFace = 121.6f;
inline constexpr Position kTowerSpawn = scenario_starts::kTower;
// The door: a switched slab across a doorway in a wall at x = 208.
inline constexpr std::uint64_t kDoorSwitch = 0x44;
inline constexpr float kDoorFace = 208.0f;
inline constexpr float kDoorThickness = 0.2f;
inline constexpr float kDoorZ = 400.0f;
inline constexpr Position kDoorSpawn = scenario_starts::kDoor;
inline constexpr Position kDoorUseSpawn = scenario_starts::kDoorUse;
// The ladder: a thin climb surface on the face of a block at x = 61, both 5.5 m high, so a
// climber at the top steps over onto the block, and one walking back off the block's edge is
// still close enough to catch the ladder and climb down.
inline constexpr float kLadderFace = 61.0f;
inline constexpr float kLadderDepth = 0.15f;
inline constexpr float kLadderTop = 5.5f;
inline constexpr Position kLadderSpawn = scenario_starts::kLadder;
// The lift: a deck between a step above the ground and the top of a bank 12 m high.
inline constexpr std::uint64_t kLiftId = 2;
inline constexpr Position kLiftLow{380.0f, kGround + 0.3f, 420.0f};
inline constexpr float kBankTop = 12.0f;
inline constexpr Position kLiftSpawn = scenario_starts::kLift;
// The ferry: a 6 m deck 1 m above the ground between a pier and a stop 80 m along +x. At the
// pier it lies end-on against the pier's head and alongside the pier's arm, which runs on along
// its -z side, so a walk across the arm boards the deck as it leaves and a short walk back off
// the deck as it comes in reaches the arm.
inline constexpr std::uint64_t kFerryId = 3;
inline constexpr Position kFerryNear{60.0f, 1.0f, 40.0f};
inline constexpr float kFerryHalf = 3.0f;
inline constexpr float kFerryRun = 80.0f;
inline constexpr float kPierGap = 0.05f;
inline constexpr float kPierHeadEnd = kFerryNear.x - kFerryHalf - kPierGap;  // x where the head ends
inline constexpr float kPierArmSide = kFerryNear.z - kFerryHalf - kPierGap;  // z of the arm's side
inline constexpr Position kFerrySpawn = scenario_starts::kFerry;
inline constexpr Position kFerryMovingSpawn = scenario_starts::kFerryMoving;
// Free flight: the ceiling, and a no-fly area whose edge at z = 210 lies across the way.
inline constexpr float kFlightCeiling = 120.0f;
inline constexpr float kNoFlyEdgeZ = 210.0f;
inline constexpr Position kFlySpawn = scenario_starts::kFly;

static_assert(kTowerSpawn.y == kTowerTop && kDoorSpawn.z == kDoorZ && kDoorUseSpawn.z == kDoorZ);

// Where each built-in script starts; the tower top for any other name.
Position spawn_of(std::string_view scenario);

}  // namespace qm::packgen::scenario_place

namespace qm::packgen {

// The place as one server tile (0, 0) and its continent.
CollisionBlock scenario_block();

// The place as a planet pack with one continent: its tile, "continent.bin", the envelope, the
// planet and a manifest over them. The same call always writes the same bytes.
std::expected<formats::Manifest, std::string> write_scenario_pack(const std::filesystem::path& folder);

}  // namespace qm::packgen
