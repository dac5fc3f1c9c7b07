#pragma once

// The subcommands of movesim, the test-only movement runner. Each is defined in its own
// NAME_command.cpp and listed once in main.cpp's table.

#include <ostream>
#include <span>
#include <string>

namespace qm::movesim {

// The arguments after the subcommand's name; returns the exit status.
using Command = int (*)(std::span<const std::string> args, std::ostream& out, std::ostream& err);

int trace_command(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int scenarios_command(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace qm::movesim
