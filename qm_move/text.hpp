#pragma once

// The debug forms of the movement values that the session's trace lines print, such as
// "RollState { ticks_left: 0, direction: 0, cooldown_left: 0, buffer_left: 0 }".

#include <string>

#include "qm_core/content_stamp.hpp"
#include "qm_core/move_state.hpp"
#include "qm_core/tiles.hpp"
#include "qm_move/move_check.hpp"
#include "qm_move/tuning.hpp"

namespace qm::move {

std::string to_string(MoveMode mode);
std::string to_string(const RollState& roll);
std::string to_string(const MoveState& state);
std::string to_string(const State& state);
// "None", "Hash(7)" or "Full(State { ... }, Some(3))".
std::string to_string(const MoveCheck& check);
std::string to_string(const TileKey& key);
std::string to_string(const ContentStamp& stamp);

}  // namespace qm::move
