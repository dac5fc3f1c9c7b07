#pragma once

// Switched colliders: the broad-cell bookkeeping that follows their states and the walk over
// predicted switch ids that returns them to the server's states. The switch operations
// themselves are members of DynamicColliders.

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "qm_move/world.hpp"

namespace qm::dynamic {

// Puts the cell's solid entries first in solid_entries and refreshes its summary.
void sort_broad_cell(CollisionWorld& world, std::uint64_t cell);

// Rebuilds the summaries of the broad cells under the switch's colliders.
void refresh_switch_cells(CollisionWorld& world, std::uint32_t slot);

// Returns the number of nonzero words of dynamic_cells. Called after every switch batch and
// platform move: when no switch is marked and the platform entries cover the broad cells of
// the last rebuild, nothing is written.
std::uint64_t rebuild_dynamic_cells(CollisionWorld& world);

// The broad cells, with a margin of one, that a platform collider with footprint bounds `b`
// marks in dynamic_cells.
BroadRange block_cells(const CollisionWorld& world, const std::array<float, 4>& b);

// Whether the switch part of dynamic_cells is as the last rebuild left it: no switch cells set
// then and none marked since, so only the platform blocks can change the bits.
bool switch_cells_unchanged(const CollisionWorld& world);

// Advances `it` to the next id of the set that the world has and the server reported, and
// returns it with the server's state; nothing at the end.
std::optional<SwitchChange> next_entry(std::set<std::uint64_t>::const_iterator& it,
                                       std::set<std::uint64_t>::const_iterator end,
                                       const CollisionWorld& world,
                                       const std::map<std::uint64_t, bool>& server_states);

}  // namespace qm::dynamic
