#pragma once

// What the session knows of the server's movement result for the own character, for its
// trace lines.

#include <cstdint>
#include <optional>
#include <variant>

#include "qm_core/move_state.hpp"
#include "qm_move/tuning.hpp"

namespace qm::move {

// The replicated state in the movement model's own form.
inline State as_state(const MoveState& s) {
    return {s.position, s.vertical_speed, s.grounded, s.mode, s.slide_velocity, s.platform, s.roll};
}

// What the session knows of the server's result for the own character: nothing, a 64-bit
// fingerprint of the state, or the whole state with a number (the server's mount code).
namespace move_check {
struct None {
    friend bool operator==(const None&, const None&) = default;
};
struct Hash {
    std::uint64_t fingerprint = 0;
    friend bool operator==(const Hash&, const Hash&) = default;
};
struct Full {
    State state;
    std::optional<std::uint64_t> number;
    friend bool operator==(const Full&, const Full&) = default;
};
}  // namespace move_check
using MoveCheck = std::variant<move_check::None, move_check::Hash, move_check::Full>;

}  // namespace qm::move
