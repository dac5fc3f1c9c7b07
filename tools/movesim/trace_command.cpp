/*
 * Replays one named scenario, prints a line for each tick and ends with the same report
 * scenarios_command gives. The lines come from the after hook of StepWatch, so they show the very
 * steps that are folded. A scenario name with spaces must arrive as a single argument, and it has
 * to match exactly.
 */
#include <string_view>

#include "qm_move/step.hpp"
#include "qm_move/text.hpp"
#include "qm_proto/wire/movement.hpp"
#include "tools/movesim/commands.hpp"
#include "tools/movesim/scenarios.hpp"

namespace qm::movesim {

int trace_command(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: movesim trace NAME\n";
        return 2;
    }
    const auto worlds = Worlds::build();
    if (!worlds) {
        err << "movesim: " << worlds.error() << "\n";
        return 1;
    }
    const MoveTuning tuning = scenario_tuning();
    for (const Scenario& s : scenarios()) {
        if (s.name != args[0]) continue;
        struct Printer {
            std::ostream& out;
            std::uint32_t tick = 0;
        } printer{out};
        // The hook is a plain function pointer and can't capture, so the stream and the tick
        // counter reach it through the context pointer. Printer is a local that outlives the call
        // to run; its counter starts at 0, so 20 ticks print as 0 to 19.
        StepWatch watch{nullptr, [](void* p, const StepOutcome& outcome) {
                            auto& printer = *static_cast<Printer*>(p);
                            printer.out << printer.tick++ << " "
                                        << move::to_string(outcome.state)
                                        << " contacts=" << outcome.contacts
                                        << (outcome.blocked ? " blocked" : "")
                                        << (outcome.slid ? " slid" : "")
                                        << (outcome.landing_speed ? " landed" : "")
                                        << (outcome.submerged ? " submerged" : "")
                                        << (outcome.dynamic_contact ? " pushed" : "") << "\n";
                        },
                        &printer};
        const ScenarioRun r = run(s, *worlds, tuning, &watch);
        out << report(s, r);
        return 0;
    }
    err << "movesim: no scenario named " << args[0] << "\n";
    return 1;
}

}  // namespace qm::movesim
