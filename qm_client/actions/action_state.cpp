/*
 * Pairs a fresh read of the built-in front table with the steady-clock time taken after that read.
 */
#include "qm_client/actions/action_state.hpp"

#include "qm_client/settings/builtin_bindings.hpp"

namespace qm::actions {

ActionState front_bindings() {
    return ActionState{bindings::read_builtin(bindings::front_table(), bindings::kFrontTableStop),
                       std::chrono::steady_clock::now()};
}

}  // namespace qm::actions
