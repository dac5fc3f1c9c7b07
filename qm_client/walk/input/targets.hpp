#pragma once

// The player's combat intentions: choosing and clearing the target, the basic attack, using
// an ability of the combat sheet, turning toward the target before an ability that needs it,
// and the local swing played at once instead of waiting for the world. Every action for the
// world goes through the play state's register_action. Main thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qm_client/walk/walk.hpp"

namespace qm::scene {
struct Scene;
}  // namespace qm::scene

namespace qm::walk {

// Candidates lie closer than this.
inline constexpr double kTargetRange = 40.0;
// Facing within this of the target counts as faced.
inline constexpr double kFacedAngle = 0.5235987755982988;  // 30 degrees
inline constexpr double kTargetFacingHold = 0.6;
inline constexpr std::string_view kHeavyAttackClip = "attack_heavy";

// An entity's ground position: its newest sample, in metres.
std::optional<std::array<double, 3>> entity_point(const WalkEntity& entity);

// The bearing (radians in [0, 2π)) from the own character to an entity; none without the own
// state or the entity's position, or closer than 5 cm.
std::optional<double> bearing_to_entity(const Walk& walk, std::uint64_t id);
// The selected combat target, when the world names one that is not dead.
std::optional<std::uint64_t> selected_target(const Walk& walk);
std::optional<double> target_bearing(const Walk& walk);
// Engageable entities within 40 m, nearest first, ties in id order.
std::vector<std::uint64_t> target_candidates(const Walk& walk);
// Turns the character toward the entity (or the selected target) unless it is moving away
// from it; whether it already faces it.
bool turn_toward_heading(Walk& walk, bool use_given, std::uint64_t id);
void clear_target(Walk& walk);
void basic_attack(Walk& walk);
bool use_ability(Walk& walk, std::uint8_t slot, bool only_when_ready, WalkClock::time_point now);
void perform_ability(Walk& walk, std::uint8_t slot, bool faced, WalkClock::time_point now);

// 2: the own model has no such clip, 1: the clip has a "land" or "release" mark, 0: neither.
std::uint8_t clip_mark(const scene::Scene* scene, std::uint16_t appearance, std::string_view clip);
// The own character's appearance code: body and people in the high byte, the look below.
std::optional<std::uint16_t> own_appearance(const Walk& walk);

}  // namespace qm::walk
