#pragma once

// The values one movement step works on besides the state: the per-step tuning derived from
// the server's mover, the decoded command and the step's result.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "qm_core/input_command.hpp"
#include "qm_core/move_state.hpp"
#include "qm_core/mover_body.hpp"
#include "qm_proto/play/movement_records.hpp"

namespace qm {

// The server's report of a character's movement state, kept apart from the predicted one.
struct State {
    Position position;
    float vertical_speed = 0.0f;
    bool grounded = false;
    MoveMode mode = MoveMode::Walk;
    Vec2 slide_velocity;
    std::optional<std::uint64_t> platform;
    RollState roll;
    friend bool operator==(const State&, const State&) = default;
};

// The five speeds, m/s.
struct MoveSpeeds {
    float ground = 0.0f;
    float air = 0.0f;
    float swim = 0.0f;
    float climb = 0.0f;
    float fly = 0.0f;
    friend bool operator==(const MoveSpeeds&, const MoveSpeeds&) = default;
};

// What every step takes, derived once from the server's mover and the world's tick.
struct MoveTuning {
    MoverBody body;
    MoveSpeeds speeds;
    float tick_seconds = 0.0f;
    float gravity_step = 0.0f;    // speed lost to gravity in one step
    float substep_length = 0.0f;  // longest straight piece of one move
    RollParameters roll;
    bool may_fly = false;
    friend bool operator==(const MoveTuning&, const MoveTuning&) = default;
};

// One command as the step routines read it.
struct StepInput {
    std::uint16_t has_pitch = 1;
    std::int16_t pitch = 0;
    float forward = 0.0f;
    float side = 0.0f;
    float vertical = 0.0f;
    float heading_sin = 0.0f;
    float heading_cos = 0.0f;
    float move_x = 0.0f;
    float move_z = 0.0f;
    float climb_axis = 0.0f;
    std::uint16_t heading = 0;
    std::uint8_t jump = 0;
    std::uint8_t roll = 0;
    std::uint8_t rolling = 0;  // set by the roll logic for a step the roll moves the body
    std::uint8_t climb = 0;
    std::uint8_t fly = 0;
    friend bool operator==(const StepInput&, const StepInput&) = default;
};

// What one step produces.
struct StepOutcome {
    MoveState state;
    std::optional<float> landing_speed;  // downward speed at a landing after a fall
    std::uint32_t contacts = 0;
    bool stepped_up = false;
    bool blocked = false;
    bool slid = false;
    bool roll_started = false;
    bool submerged = false;
    bool dynamic_contact = false;
    friend bool operator==(const StepOutcome&, const StepOutcome&) = default;
};

}  // namespace qm

namespace qm::move {

// A swim or flight direction. It lives in the movement namespace: the renderer's `qm::Vec3`
// is an array of three floats, and both headers meet in the walk.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

// The tuning of a mover at a tick rate (Hz, nonzero) and time scale (1/4096 units, in
// (0, 1]); fails with kInvalidServerMover.
std::expected<MoveTuning, std::string_view> make_tuning(const Mover& mover, std::uint16_t tick_rate,
                                                        std::uint16_t time_scale);

// The decoded command, or nothing for a command that does not move (pitch -32768 or an
// axis -128).
std::optional<StepInput> decode_command(const InputCommand& command);

// The direction of a swim or flight move: the move axes turned by heading and pitch, clamped
// to length 1.
Vec3 direction_3d(const StepInput& input);

// The heading of a roll along (move_x, move_z); the command's heading when there is no move.
std::uint16_t roll_direction(float move_x, float move_z, std::uint16_t heading);

}  // namespace qm::move
