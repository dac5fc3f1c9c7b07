#pragma once

// Where each built-in movement scenario starts in its test place. The place's writer lays its
// geometry around these points and an offline walk that runs a scenario stands its character
// on the one of its script.

#include <array>
#include <optional>
#include <string_view>

#include "qm_core/tiles.hpp"

namespace qm::scenario_starts {

inline constexpr Position kTower{128.0f, 12.0f, 128.0f};
inline constexpr Position kDoor{203.0f, 0.0f, 400.0f};
inline constexpr Position kDoorUse{205.5f, 0.0f, 400.0f};
inline constexpr Position kLadder{60.0f, 0.0f, 300.0f};
inline constexpr Position kLift{375.0f, 0.0f, 420.0f};
inline constexpr Position kFerry{53.0f, 1.0f, 40.0f};
inline constexpr Position kFerryMoving{55.3f, 1.0f, 35.8f};
inline constexpr Position kFly{300.0f, 0.0f, 250.0f};

struct ScenarioStart {
    std::string_view name;
    Position at;
};

inline constexpr std::array<ScenarioStart, 11> kStarts{{{"door_walk", kDoor},
                                                         {"door_use", kDoorUse},
                                                         {"door", kDoor},
                                                         {"ladder", kLadder},
                                                         {"roll_landing", kTower},
                                                         {"roll", kTower},
                                                         {"lift", kLift},
                                                         {"lift_moving", kLift},
                                                         {"ferry", kFerry},
                                                         {"ferry_moving", kFerryMoving},
                                                         {"fly", kFly}}};

// The start of a script by its name; none for a name the table does not hold.
constexpr std::optional<Position> start_of(std::string_view name) {
    for (const ScenarioStart& start : kStarts) {
        if (start.name == name) return start.at;
    }
    return std::nullopt;
}

}  // namespace qm::scenario_starts
