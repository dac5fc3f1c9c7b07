#pragma once

// Scripted movement scenarios over the collision test block: each steps a character through a
// list of commands and reports the fold of every tick's state hash and the final state, so that
// any change of a single bit in any tick shows.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "qm_core/input_command.hpp"
#include "qm_core/move_state.hpp"
#include "qm_move/step.hpp"
#include "qm_move/tuning.hpp"
#include "qm_move/world.hpp"

namespace qm::movesim {

// The worlds the scenarios run in.
enum class WorldKind : std::uint8_t {
    Block,  // the block as the pack writer makes it: a pond of terrain water, a tree, a platform
    Tank,   // the block with a water-volume tank, a low step and a climbable tower added
    Dry,    // the block without water, switches or platforms
    Felled  // the block with the sample tree's site empty, started as a loaded pack starts it
};

struct Worlds {
    CollisionWorld block;
    CollisionWorld tank;
    CollisionWorld dry;
    CollisionWorld felled;

    static std::expected<Worlds, std::string> build();
    const CollisionWorld& of(WorldKind kind) const;
};

// A run of ticks that all send one command.
struct Segment {
    std::uint32_t ticks = 0;
    InputCommand command;
};

struct Scenario {
    std::string_view name;
    WorldKind world = WorldKind::Block;
    MoveState start;
    std::vector<Segment> script;
    bool ride_platforms = false;  // the platforms advance one tick before every step
};

// The character every scenario moves.
MoveTuning scenario_tuning();

std::vector<Scenario> scenarios();

struct ScenarioRun {
    std::uint32_t ticks = 0;
    std::uint64_t fold = 0;  // FNV-1a over each tick's state hash
    MoveState final_state;
};

// Called around every step (either may be null): for tests that watch the step alone, and
// for tracing.
struct StepWatch {
    void (*before)(void* context) = nullptr;
    void (*after)(void* context, const StepOutcome& outcome) = nullptr;
    void* context = nullptr;
};

// A scenario that moves platforms runs on its own copy of its world.
ScenarioRun run(const Scenario& scenario, const Worlds& worlds, const MoveTuning& tuning,
                const StepWatch* watch = nullptr);

// "NAME ticks=N fold=HEX16" and the final state's text on the next line, indented.
std::string report(const Scenario& scenario, const ScenarioRun& run);

}  // namespace qm::movesim
