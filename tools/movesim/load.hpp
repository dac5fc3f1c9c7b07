#pragma once

#include <ostream>
#include <span>
#include <string>

namespace qm::movesim {

// `movesim load DIR X Z`: loads the collision world of the pack folder DIR around tile (X, Z)
// and prints its tile and collider counts and every switch with its state, a tree trunk's
// with its size. Returns the exit status: 1 when the load fails, 2 for a bad command line.
int load_command(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace qm::movesim
