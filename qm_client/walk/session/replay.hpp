#pragma once

// Re-prediction: from the last authoritative state, every unanswered input stepped again
// exactly as the movement step stepped it, when the server disagrees or a change it made at
// an earlier tick becomes known late; and the own movement report to the walk.

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"

namespace qm::session {

// A failed replay leaves the own state as it was.
Outcome<void> replay_inputs(Session& session);

// A replay for a change that landed at or before the predicted tick, with its line and report;
// nothing when `changed` is false.
Outcome<void> late_change(Session& session, bool changed);

Outcome<void> report_own_state(Session& session);

}  // namespace qm::session
