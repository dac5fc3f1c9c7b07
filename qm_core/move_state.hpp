#pragma once

#include <cstdint>
#include <optional>

#include "qm_core/move_mode.hpp"
#include "qm_core/tiles.hpp"

namespace qm {

// A roll in progress and the roll timers; all zero means no roll activity. A valid state has
// at most one of ticks_left, cooldown_left and buffer_left nonzero, and direction 0 whenever
// ticks_left is 0.
struct RollState {
    std::uint8_t ticks_left = 0;
    std::uint16_t direction = 0;  // 65536 to a turn
    std::uint8_t cooldown_left = 0;
    std::uint8_t buffer_left = 0;
    friend bool operator==(const RollState&, const RollState&) = default;
};

// The movement state of one character, as the world replicates it and the movement model
// steps it.
struct MoveState {
    Position position;            // the feet, metres, y up
    float vertical_speed = 0.0f;  // m/s, positive up
    bool grounded = false;
    MoveMode mode = MoveMode::Walk;
    Vec2 slide_velocity;  // m/s
    std::optional<std::uint64_t> platform;
    RollState roll;
    friend bool operator==(const MoveState&, const MoveState&) = default;
};

}  // namespace qm
