/*
 * Maps a tree's species and growth stage to a trunk size and a log switch state. One rule
 * function, which only reads the world, serves both the path that changes the world and the path
 * that collects a tick's changes. Both paths skip trunk ids without a switch before they ask for
 * the rule, so an invalid answer after that is an error.
 */
#include "qm_move/trees.hpp"

#include <algorithm>

namespace qm::dynamic {
namespace {

// A log's switch id is its trunk's id with bit 62 set: trunk 5 pairs with log 2^62 + 5.
constexpr std::uint64_t kLogBit = std::uint64_t{1} << 62;

bool has_switch(const CollisionWorld& world, std::uint64_t id) {
    // The binary search needs dynamic.ids in ascending order.
    return std::binary_search(world.dynamic.ids.begin(), world.dynamic.ids.end(), id);
}

}  // namespace

TreeColliders tree_stage_colliders(const CollisionWorld& world, std::uint64_t trunk_id,
                                   std::uint16_t species, std::uint8_t stage) {
    // The default log value is kTreeInvalid, so returning this untouched object reports failure.
    const TreeColliders invalid;
    const auto slot = world.dynamic.slot_of(trunk_id);
    if (!slot || !world.dynamic.trunks.contains(*slot)) return invalid;
    if (stage >= 7 && stage != kEmptySiteStage) return invalid;
    const auto& table = world.tree_species;
    // The species table must be sorted by code. This lookup also runs for an empty site, so an
    // unknown species is invalid even at stage 15.
    const auto it = std::lower_bound(
        table.begin(), table.end(), species,
        [](const continent::TreeSpecies& s, std::uint16_t code) { return s.code < code; });
    if (it == table.end() || it->code != species) return invalid;

    TreeColliders out;
    // Stage 15 must not index trunks; its radius and height stay 0.
    if (stage != kEmptySiteStage) {
        out.trunk_radius = it->trunks[stage].radius;
        out.trunk_height = it->trunks[stage].height;
    }
    out.log_id = trunk_id | kLogBit;
    if (!has_switch(world, out.log_id)) {
        out.log = kNoLogSwitch;
    } else {
        out.log = stage == 6 ? world.log_flag : kLogOff;
    }
    return out;
}

std::expected<void, std::string> apply_tree_stage(CollisionWorld& world, std::uint64_t trunk_id,
                                                  std::uint16_t species, std::uint8_t stage) {
    // Switch ids come from the loaded tiles only: such a tree has no collider here.
    if (!has_switch(world, trunk_id)) return {};
    const TreeColliders tree = tree_stage_colliders(world, trunk_id, species, stage);
    if (tree.log == kTreeInvalid) return std::unexpected(std::string(kInvalidTreeStage));
    const TrunkChange trunk{trunk_id, tree.trunk_radius, tree.trunk_height};
    // The trunk goes first: if its change is refused, the log switch is not touched.
    if (auto r = DynamicColliders::switch_trunks(world, std::span(&trunk, 1)); !r) {
        return std::unexpected("tree trunk " + to_string(r.error()));
    }
    if (tree.log == kNoLogSwitch) return {};
    const SwitchChange log{tree.log_id, tree.log == kLogOn};
    if (auto r = DynamicColliders::set_switches(world, std::span(&log, 1)); !r) {
        return std::unexpected("tree log " + to_string(r.error()));
    }
    return {};
}

std::expected<PredictedTrees, std::string> predict_tree_stage(const CollisionWorld& world,
                                                              const TreeSchedule& schedule,
                                                              std::set<std::uint64_t>& applied,
                                                              std::uint32_t tick) {
    PredictedTrees out;
    // Id 0 is the least key of a tick, so the walk covers exactly that tick in ascending id order.
    // With keys (39, 7), (40, 3), (40, 9) and (41, 3), tick 40 takes the middle two.
    for (auto it = schedule.lower_bound({tick, 0}); it != schedule.end() && it->first.first == tick;
         ++it) {
        const std::uint64_t id = it->first.second;
        if (!has_switch(world, id)) continue;
        const TreeColliders tree =
            tree_stage_colliders(world, id, it->second.species, it->second.stage);
        if (tree.log == kTreeInvalid) {
            return std::unexpected(std::string(kInvalidPredictedTreeStage));
        }
        out.trunks.push_back(TrunkChange{id, tree.trunk_radius, tree.trunk_height});
        if (tree.log != kNoLogSwitch)
            out.logs.push_back(SwitchChange{tree.log_id, tree.log == kLogOn});
        // Ids are added to what the caller's set already holds; skipped trees are not recorded.
        applied.insert(id);
    }
    return out;
}

}  // namespace qm::dynamic
