/*
 * Checks the floating-point mode, then dispatches: the first argument is matched against a table
 * whose rows hold a name, a handler and a usage line. The matching handler gets the remaining
 * arguments and the standard streams, and its return value becomes the exit status.
 */
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/movesim/commands.hpp"
#include "tools/movesim/fpu.hpp"
#include "tools/movesim/load.hpp"

namespace {

struct Entry {
    std::string_view name;
    qm::movesim::Command run;
    std::string_view usage;
};

// One line per subcommand.
constexpr Entry kCommands[] = {
    {"scenarios", qm::movesim::scenarios_command,
     "movesim scenarios    steps every scripted scenario: its tick hashes folded, its final state"},
    {"trace", qm::movesim::trace_command,
     "movesim trace NAME   one scenario's outcome tick by tick"},
    {"load", qm::movesim::load_command,
     "movesim load DIR X Z the collision world of a pack folder around tile (X, Z)"},
};

int usage(std::ostream& err) {
    err << "usage:\n";
    for (const Entry& e : kCommands) err << "  " << e.usage << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Comes before any argument is looked at: flushed subnormals could change state bits and so a
    // fold. Status 3 keeps this apart from the 2 of a usage error.
    if (!qm::movesim::subnormals_kept()) {
        std::cerr << "movesim: MXCSR flushes subnormals (FTZ or DAZ set); results would differ\n";
        return 3;
    }
    if (args.empty()) return usage(std::cerr);
    for (const Entry& e : kCommands) {
        if (args[0] == e.name) {
            return e.run(std::span<const std::string>(args).subspan(1), std::cout, std::cerr);
        }
    }
    std::cerr << "movesim: unknown command " << args[0] << "\n";
    return usage(std::cerr);
}
