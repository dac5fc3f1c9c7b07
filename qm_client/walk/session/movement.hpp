#pragma once

// Client prediction of the own character, one server tick a call: the input taken from the
// host link, the world at that tick, the tuning of that tick, the deterministic movement step,
// and what the walk and the world are told of it.

#include <cstdint>
#include <string_view>

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_core/input_command.hpp"
#include "qm_core/move_state.hpp"

namespace qm::session {

inline constexpr std::string_view kMovementBeforeWorldEntry = "movement before world entry";
inline constexpr std::string_view kMovementBeforeCollisionLoad = "movement before collision load";
inline constexpr std::string_view kMovementBeforeServerParameters = "movement before server parameters";

// The free-flight toggle: off goes on only in an offline session.
void toggle_free_flight(Session& session);

// One predicted tick; the session thread ends on an error.
Outcome<void> step_movement(Session& session);

struct PredictedTick {
    MoveState state;
    InputCommand command;  // as stepped: climb, flight and roll bytes settled
};

// The per-tick steps the movement step and the replay share, from state `from` at tick n - 1
// to tick n with `command`: the world at n, the mount change and tuning of n, the roll's end
// where it cannot go on, the ride of a flight and the movement model. `fresh` marks a step
// the player's input drives now, which also settles the climb and free-flight bytes.
Outcome<PredictedTick> predict_tick(Session& session, MoveState from, std::uint32_t n, InputCommand command,
                                    bool fresh);

// The same steps on `state` and `command` in place, for a caller that steps many ticks in a
// row; on an error both may hold part of the tick's changes.
Outcome<void> predict_tick_in_place(Session& session, MoveState& state, std::uint32_t n, InputCommand& command,
                                    bool fresh);

}  // namespace qm::session
