#pragma once

// Runs one built-in movement scenario on the scenario pack through the real session thread
// loop, on a fake clock, with the offline start's messages and self-acknowledged steps. It
// plays the server for the door: a use press within 2 m of the door is answered a few ticks
// later with a switch change on the session's inbox.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm_core/input_command.hpp"
#include "qm_core/move_state.hpp"

namespace qm::script_testing {

// `packgen scenarios` written once for the test program into a folder of its own.
const std::filesystem::path& scenario_pack();

struct RunOptions {
    std::string name;
    std::optional<Position> spawn;  // none: the scenario's own
    std::uint16_t heading = 0;      // the welcome's
    // A scripted input running this many steps, beside the scenario or without one.
    std::optional<std::uint32_t> scripted_steps;
    bool no_scenario = false;
    // Long enough for the last door script's walk into the doorway to end before the door shuts.
    std::uint32_t door_delay_ticks = 10;
    std::uint32_t most_steps = 12'000;
};

// A switch change the harness sent for the door, and where the character stood then.
struct DoorChange {
    std::uint32_t effect_tick = 0;
    bool closed = false;
    Position at;
};

struct ScenarioRun {
    std::vector<std::string> lines;  // what the session wrote on standard output
    std::optional<std::string> failure;  // the long form of the session's error
    bool finished = false;              // the scenario's last act was done
    std::optional<MoveState> final_state;
    std::uint32_t final_tick = 0;
    std::uint32_t steps_taken = 0;
    std::uint32_t state_hash = 0;
    std::vector<std::uint32_t> scripted_run_ended;  // the steps of each ScriptedRunEnded
    std::vector<DoorChange> door_changes;            // in the order they were sent
    std::vector<InputCommand> inputs;                // every input sent to the world, in order
};

ScenarioRun run_scenario(const RunOptions& options);

// The lines that start with `prefix`.
std::vector<std::string> lines_with(const ScenarioRun& run, std::string_view prefix);

// The value of `key=` in a line, up to the next space.
std::string field(const std::string& line, std::string_view key);

}  // namespace qm::script_testing
