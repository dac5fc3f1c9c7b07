#pragma once

// The geometry that makes a drawn blow connect: how far an attacker's striking joint is from
// the target's body, how far the attacker is shifted toward or away from its target so that
// the strike just touches, and where a held weapon's grip and tip are. Every call poses the
// bodies afresh; nothing is kept.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "qm_formats/character_file.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/character/draw.hpp"

namespace qm::blows {

// The joints a body strikes with, in order of preference.
inline constexpr std::array<std::string_view, 3> kStrikeJoints{"hand_r", "jaw", "head"};
// The capsule radius of a joint past the body's radius list.
inline constexpr double kDefaultCapsuleRadius = 0.08;
// The farthest the attacker is shifted either way, and how deep the strike sinks into the
// target's nearest capsule.
inline constexpr double kMaxShift = 0.35;
inline constexpr double kContactOverlap = 0.02;
inline constexpr int kShiftHalvings = 12;
// Attacker and target closer than this on the ground have no direction between them.
inline constexpr double kMinContactDistance = 0.001;
// The body height the weapon's grip and tip offsets are given for.
inline constexpr float kWeaponReferenceHeight = 1.7742f;

// |P - nearest point of joint `joint`'s segment| minus its capsule radius, negative inside;
// none when the joint has no world position.
std::optional<double> capsule_gap(std::span<const character::Body> bodies, const character::CharacterDraw& target,
                                  const DVec3& point, std::size_t joint);

// The signed distance from the attacker's strike point (the tail of its first "hand_r", else
// "jaw", else "head") to the nearest capsule of the target's body.
std::optional<double> strike_gap(std::span<const character::Body> bodies, const character::CharacterDraw& attacker,
                                 const character::CharacterDraw& target);

// The strike gap plus the overlap of the attacker playing clip `clip` at `strike_time`,
// shifted 0.35 m back against `direction`, facing the target from where it stood.
std::optional<double> gap_at_offset(std::span<const character::Body> bodies, const character::CharacterDraw& attacker,
                                    const character::CharacterDraw& target, std::uint64_t clip, float strike_time,
                                    const std::array<double, 2>& direction);

// The horizontal shift (x, z) from the attacker toward the target at which its strike point,
// playing the named clip at the strike time, sits 0.02 m inside the target; at most 0.35 m
// either way.
std::optional<std::array<double, 2>> contact_offset(std::span<const character::Body> bodies,
                                                    const character::CharacterDraw& attacker,
                                                    const character::CharacterDraw& target, std::string_view clip_name,
                                                    float strike_time);

// The grip and tip of the weapon in the draw's right hand; none when it holds no weapon (its
// last gear slot is 0) or its body has no "hand_r".
std::optional<std::pair<DVec3, DVec3>> weapon_segment(std::span<const character::Body> bodies,
                                                      const character::CharacterDraw& draw);

}  // namespace qm::blows
