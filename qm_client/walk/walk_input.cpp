/*
 * Builds a walk's starting input state around its bindings.
 */
#include "qm_client/walk/walk_input.hpp"

#include <utility>

namespace qm::walk {

WalkInput WalkInput::with_bindings(settings::BindingList bindings) {
    WalkInput input;
    // Moves from the by-value parameter; a caller passing an lvalue keeps its list.
    input.bindings = std::move(bindings);
    return input;
}

}  // namespace qm::walk
