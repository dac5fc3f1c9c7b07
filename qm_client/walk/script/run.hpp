#pragma once

// The movement step's two automatic input sources: a movement scenario, run one call a step,
// and the scripted input, which walks forward and jumps at a steady rhythm. Each stands in for
// the host link's held input only.

#include <optional>
#include <string_view>

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_core/input_command.hpp"

namespace qm::script {

inline constexpr std::string_view kRollNeedsSpawn = "roll scripts require the M5 tower spawn";
inline constexpr std::string_view kRollNeedsMover = "roll script needs server mover data";
inline constexpr std::string_view kRollDisabled = "roll is disabled";
inline constexpr std::string_view kNoCooldown = "roll did not start its cooldown";
inline constexpr std::string_view kRollDistance = "roll distance differs from server data: ";
inline constexpr std::string_view kWallMissed = "wall did not stop roll";
inline constexpr std::string_view kEdgeMissed = "roll did not stop at the tower edge";
inline constexpr std::string_view kCooldownMoved = "cooldown press changed movement or started roll";
inline constexpr std::string_view kLeftTower = "fall left the test tower";
inline constexpr std::string_view kLandingRollUnavailable = "landing roll is unavailable";
inline constexpr std::string_view kBadLanding = "fall landed outside the ground or with wrong roll state";
inline constexpr std::string_view kLandingRollMissing = "landing roll was not pressed";

// One call of the session's scenario: the command to step with, or none when this call steps
// nothing (the scenario is finished). The checkpoint and check lines go to standard output.
session::Outcome<std::optional<InputCommand>> scenario_command(session::Session& session);

// The scripted input's command for the next step.
InputCommand scripted_command(session::Session& session);

}  // namespace qm::script
