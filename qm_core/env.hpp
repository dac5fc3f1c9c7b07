#pragma once

// Switches read from the environment: trace lines and test-only behaviour are on only when
// their variable is exactly "1".

namespace qm::env {

// Whether the variable is set to exactly "1".
bool is_one(const char* name);

}  // namespace qm::env
