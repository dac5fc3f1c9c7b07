#pragma once

// The world's combat lines, as the session thread resolved them, in the shape the blows
// presentation takes. A line's optional amount word names the ability an act comes from
// (none: a weapon act); a blow result's flags say hit, heal and killing blow.

#include <optional>

#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/receive/world_event.hpp"

namespace qm::blows {

// None for kinds that present nothing.
std::optional<CombatLine> combat_line(const walk::world_event::CombatItem& item);

}  // namespace qm::blows
