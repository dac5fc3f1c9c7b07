#pragma once

// Moving platforms along their looping paths, and the per-tick advance that applies the
// tick's scheduled switches and predicted tree changes before the platforms move on.

#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "qm_move/trees.hpp"
#include "qm_move/world.hpp"

namespace qm::dynamic {

// Keyed by (tick, switch id): the state a switch takes at that tick.
using SwitchSchedule = std::map<std::pair<std::uint32_t, std::uint64_t>, bool>;

// Poses every platform at path time t1, with t0 as the previous pose, and puts its colliders
// there.
void pose_platforms(CollisionWorld& world, std::uint64_t t0, std::uint64_t t1);

// One predicted tick: `step` is in ticks. A refused switch batch leaves the platforms where
// they are.
std::expected<void, std::string> advance_platforms(CollisionWorld& world,
                                                   const SwitchSchedule& schedule,
                                                   std::set<std::uint64_t>& applied,
                                                   std::uint32_t tick, std::uint64_t t0, float step,
                                                   const PredictedTrees& predicted);

// The path time units of a step in ticks, at least one.
std::uint64_t path_time_step(float step);

}  // namespace qm::dynamic
