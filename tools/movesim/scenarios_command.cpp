/*
 * Builds the worlds once, then runs the scenarios over them in list order and writes a report
 * after each. Extra arguments give status 2, a failed build 1.
 */
#include "tools/movesim/commands.hpp"
#include "tools/movesim/scenarios.hpp"

namespace qm::movesim {

int scenarios_command(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (!args.empty()) {
        err << "usage: movesim scenarios\n";
        return 2;
    }
    const auto worlds = Worlds::build();
    if (!worlds) {
        err << "movesim: " << worlds.error() << "\n";
        return 1;
    }
    const MoveTuning tuning = scenario_tuning();
    for (const Scenario& s : scenarios()) out << report(s, run(s, *worlds, tuning));
    return 0;
}

}  // namespace qm::movesim
