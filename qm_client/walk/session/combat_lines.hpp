#pragma once

// Combat lines as the walk takes them: actors resolved to entities, ticks turned into
// seconds and sixty-fourths into metres; and the own character's rolls as the server saw them.

#include <cstdint>
#include <vector>

#include "qm_client/walk/receive/world_event.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_proto/wire/events.hpp"

namespace qm::session {

// The item kind of each line kind.
inline constexpr std::uint8_t kCombatItemKinds[14] = {0, 1, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

inline constexpr std::uint8_t kRollLine = 11;
inline constexpr std::uint8_t kAreaLine = 10;

// The own character's last roll line of the event becomes the recorded server roll.
void record_roll_lines(Session& session, const wire::event::CombatLines& lines);

std::vector<walk::world_event::CombatItem> combat_items(const Session& session,
                                                        std::vector<wire::CombatLine> lines);

}  // namespace qm::session
