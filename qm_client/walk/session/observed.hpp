#pragma once

// The other characters of a snapshot: each movement entry placed in the world, on its
// platform or flight route where it is sent relative to one, with the widest steps between
// placements measured, and handed on to the walk as it came.

#include <cstdint>
#include <optional>
#include <vector>

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_proto/wire/replica.hpp"

namespace qm::session {

// The world position of an entry, or none when its platform is not known.
std::optional<Track> place_entry(const Session& session, const wire::ChangedSlot& entry);

// Places every entry and sends them as Movements when there are any.
Outcome<void> place_movements(Session& session, std::vector<wire::ChangedSlot> entries);

// Forgets the flights that arrived 5 seconds of ticks before the authoritative tick: no step
// or placement reaches back that far.
void drop_arrived_riders(Session& session);

}  // namespace qm::session
