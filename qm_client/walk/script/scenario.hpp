#pragma once

// qm_client/walk/script holds the movement scenarios and the scripted input that can stand in for
// the held input.
//
// The built-in movement scenarios: scripts of acts that walk, turn, roll, fly and ride
// platforms in the scenario test place, and the progress of one through a session. Records
// only; the session's movement step runs them (walk/script/run.hpp).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_core/move_state.hpp"
#include "qm_proto/play/movement_records.hpp"

namespace qm::script {

// Act kinds.
namespace act {
inline constexpr std::uint8_t kWalk = 0;
inline constexpr std::uint8_t kVertical = 1;
inline constexpr std::uint8_t kWait = 2;
inline constexpr std::uint8_t kFace = 3;
inline constexpr std::uint8_t kUse = 4;
inline constexpr std::uint8_t kFlyToggle = 5;
inline constexpr std::uint8_t kRoll = 6;
inline constexpr std::uint8_t kRollCheck = 7;
inline constexpr std::uint8_t kCooldownCheck = 8;
inline constexpr std::uint8_t kWaitForRoll = 9;
inline constexpr std::uint8_t kMoveTo = 10;
inline constexpr std::uint8_t kWalkOff = 11;
inline constexpr std::uint8_t kLanding = 12;
inline constexpr std::uint8_t kBoard = 13;
inline constexpr std::uint8_t kRide = 14;
inline constexpr std::uint8_t kWaitForDeparture = 15;
inline constexpr std::uint8_t kTurn = 16;
inline constexpr std::uint8_t kArrive = 17;
inline constexpr std::uint8_t kLabel = 18;
}  // namespace act

// One act: two values, or (kinds 7 and 18) a label.
struct ScenarioAct {
    std::uint8_t kind = 0;
    std::uint8_t flag = 0;
    float a = 0.0f;
    float b = 0.0f;
    std::string_view label;
};

struct Scenario {
    std::string name;
    std::vector<ScenarioAct> acts;
    std::uint64_t count = 0;  // the number of acts
};

// The built-in script of that name (matched exactly), or none.
std::optional<Scenario> builtin_scenario(std::string_view name);

struct PlatformSeen {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const PlatformSeen&, const PlatformSeen&) = default;
};

struct ScenarioState {
    bool started = false;
    Position start;
    std::optional<Mover> mover;
    double heading = 0.0;  // radians
    std::uint64_t act_index = 0;
    std::uint32_t act_ticks = 0;
    Position act_start;
    std::map<std::uint64_t, PlatformSeen> platforms_seen;
    std::uint32_t still_ticks = 0;
    bool platform_moving = false;
    bool platform_stopped_once = false;
    Position roll_start;
    RollState roll_at_press;
    float landing_speed = 0.0f;
    bool landing_roll_pressed = false;
};

}  // namespace qm::script
