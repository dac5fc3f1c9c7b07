#pragma once

// Tree growth stages as trunk and log states: the starting stages of a load, the stages the
// server announces and the stages the session predicts for a coming tick.

#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm_move/world.hpp"

namespace qm::dynamic {

inline constexpr std::string_view kInvalidTreeStage = "invalid tree stage";
inline constexpr std::string_view kInvalidPredictedTreeStage = "invalid predicted tree stage";

inline constexpr std::uint8_t kLogOff = 0;
inline constexpr std::uint8_t kLogOn = 1;
inline constexpr std::uint8_t kNoLogSwitch = 2;  // leave the log alone
inline constexpr std::uint8_t kTreeInvalid = 255;

inline constexpr std::uint8_t kEmptySiteStage = 15;

struct TreeColliders {
    float trunk_radius = 0.0f;
    float trunk_height = 0.0f;
    std::uint64_t log_id = 0;
    std::uint8_t log = kTreeInvalid;  // kTreeInvalid: the stage has no collision answer
    friend bool operator==(const TreeColliders&, const TreeColliders&) = default;
};

struct ScheduledTreeStage {
    std::uint16_t species = 0;
    std::uint8_t stage = 0;
    friend bool operator==(const ScheduledTreeStage&, const ScheduledTreeStage&) = default;
};

// Keyed by (tick, trunk switch id).
using TreeSchedule = std::map<std::pair<std::uint32_t, std::uint64_t>, ScheduledTreeStage>;

struct PredictedTrees {
    std::vector<TrunkChange> trunks;
    std::vector<SwitchChange> logs;
    friend bool operator==(const PredictedTrees&, const PredictedTrees&) = default;
};

TreeColliders tree_stage_colliders(const CollisionWorld& world, std::uint64_t trunk_id,
                                   std::uint16_t species, std::uint8_t stage);

// A stage the server announced; a tree this world has no switch for is ignored.
std::expected<void, std::string> apply_tree_stage(CollisionWorld& world, std::uint64_t trunk_id,
                                                  std::uint16_t species, std::uint8_t stage);

// The changes of the schedule's entries at `tick`; the world is left as it is.
std::expected<PredictedTrees, std::string> predict_tree_stage(const CollisionWorld& world,
                                                              const TreeSchedule& schedule,
                                                              std::set<std::uint64_t>& applied,
                                                              std::uint32_t tick);

}  // namespace qm::dynamic
