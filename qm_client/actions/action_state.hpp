#pragma once

// qm_client/actions holds the interface actions' state: which bindings the front and the in-world
// panels go by.
//
// The state of the interface actions of the front and the in-world panels, as far as the
// bindings go: the front table read afresh, and when the state was made.

#include <chrono>

#include "qm_proto/settings/bindings.hpp"

namespace qm::actions {

struct ActionState {
    settings::BindingList bindings;  // the built-in front table
    std::chrono::steady_clock::time_point made;
};

// A table that does not read stops the program with "valid bundled front bindings".
ActionState front_bindings();

}  // namespace qm::actions
