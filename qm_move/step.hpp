#pragma once

// One movement tick of one character: the command decoded, the roll rules, and the routine that
// walks, falls, slides and swims the body (climbing and flight run in its pre-step).

#include <cstdint>
#include <optional>

#include "qm_core/input_command.hpp"
#include "qm_core/move_state.hpp"
#include "qm_move/tuning.hpp"
#include "qm_move/world.hpp"

namespace qm::move {

// The kind of water a world holds, which switches the routine's water tests on.
enum class WaterSource : std::uint8_t {
    None,     // no water cell and no water-volume collider
    Terrain,  // water cells only
    Volumes   // water-volume colliders, and any water cells
};

// A tick whose move needs more sub-steps than this ends blocked in its starting state. Only a
// speed far beyond any ordinary one gets there (about 390 km/s with 0.3 m sub-steps), but the
// server's mover and state may carry any finite speed, and a fall keeps gaining speed: without
// the cap such a tick would run up to 2^64 sub-steps and stall the session thread.
inline constexpr std::uint64_t kMaxSubsteps = 65536;

// The tick's outcome; a command that does not move (see decode_command) returns the state
// unchanged with `blocked` set.
StepOutcome step(const CollisionWorld& world, const MoveState& state, const InputCommand& command,
                 const MoveTuning& tuning);

// The step routine proper. `sample`, when given, is the terrain sample at the state's (x, z)
// that the caller has already taken.
StepOutcome advance(const CollisionWorld& world, const MoveState& state, const StepInput& input,
                    const MoveTuning& tuning, WaterSource water,
                    const std::optional<TerrainSample>& sample);

// The water source a world calls for.
WaterSource water_source(const CollisionWorld& world);

// A world with a switch or a moving platform.
bool is_dynamic(const CollisionWorld& world);

}  // namespace qm::move
