/*
 * Keeps the moving parts of the collision world in step with the session's switch and tree states.
 * apply_acknowledged_states writes the acknowledged states into the world, rebuilds the session's
 * switch lists and sends the result as an event. advance_world steps the same world ahead for a
 * prediction and passes switch_cache and tree_cache along; restore_acknowledged later walks these
 * caches to find what to put back. Each of the three succeeds at once when there is no world.
 */
#include "qm_client/walk/session/dynamic_state.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "qm_client/walk/session/senders.hpp"
#include "qm_client/walk/session/server_params.hpp"
#include "qm_move/dynamic.hpp"
#include "qm_move/platforms.hpp"
#include "qm_move/trees.hpp"

namespace qm::session {
namespace {

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

// The binary search needs world.dynamic.ids in ascending order.
bool has_dynamic(const CollisionWorld& world, std::uint64_t id) {
    return std::binary_search(world.dynamic.ids.begin(), world.dynamic.ids.end(), id);
}

Failure prefixed(std::string_view prefix, const SwitchError& error) {
    return Failure::of(std::string(prefix) + to_string(error));
}

}  // namespace

Outcome<void> apply_acknowledged_states(Session& s) {
    if (!s.world) return {};
    CollisionWorld& world = *s.world;
    const std::uint64_t clock = platform_clock(s, s.authoritative_tick);

    std::vector<SwitchChange> switches;
    // Going through the world's ids leaves out states of switches this world does not have; an id
    // without a known state gets no change.
    for (const std::uint64_t id : world.dynamic.ids) {
        const auto state = s.switch_states.find(id);
        if (state != s.switch_states.end()) switches.push_back(SwitchChange{id, state->second != 0});
    }
    if (auto set = DynamicColliders::set_switches(world, switches); !set) {
        return fail(prefixed("switch state: ", set.error()));
    }

    std::vector<TrunkChange> trunks;
    for (const auto& [site, stage] : s.tree_stages) {
        // A stage may name a tree outside this world, which is passed over and is no failure.
        if (!has_dynamic(world, site)) continue;
        const dynamic::TreeColliders tree = dynamic::tree_stage_colliders(world, site, stage.species, stage.stage);
        if (tree.log == dynamic::kTreeInvalid) return fail(kInvalidAuthoritativeTreeStage);
        trunks.push_back(TrunkChange{site, tree.trunk_radius, tree.trunk_height});
        if (tree.log != dynamic::kNoLogSwitch) {
            const SwitchChange log{tree.log_id, tree.log == dynamic::kLogOn};
            if (auto set = DynamicColliders::set_switches(world, std::span(&log, 1)); !set) {
                return fail(prefixed("tree log ", set.error()));
            }
            // The log is a switch of its own. Recording it among the acknowledged states puts it
            // in the event below and lets restore_acknowledged find its state.
            s.switch_states[tree.log_id] = tree.log;
        }
    }
    if (auto set = DynamicColliders::switch_trunks(world, trunks); !set) {
        return fail(prefixed("tree stages: ", set.error()));
    }
    dynamic::pose_platforms(world, clock, clock);

    s.switch_ids.clear();
    s.switch_members.clear();
    for (const std::uint64_t id : world.dynamic.ids) {
        // Ids with the top bit set stay in the world's list but never enter the session's switch
        // lists.
        if ((id & kTopBit) != 0) continue;
        s.switch_ids.push_back(id);
        // An id without a position is kept in switch_ids and left out of switch_members.
        if (const auto at = DynamicColliders::switch_position(world, id)) s.switch_members.push_back({id, *at});
    }
    s.switch_cache.clear();

    walk::world_event::DynamicStates states;
    // The trunks can be moved out here because switch_trunks has already used them.
    states.trunks = std::move(trunks);
    states.switches.reserve(s.switch_states.size());
    // Unlike the list given to set_switches, this one also holds states of ids outside the world.
    for (const auto& [id, state] : s.switch_states) states.switches.emplace_back(id, state != 0);
    return send_event(s.events, std::move(states));
}

Outcome<void> advance_world(Session& s, std::uint32_t n) {
    if (!s.world) return {};
    CollisionWorld& world = *s.world;
    // The schedules are keyed by offset from the tick origin; they are looked up at exactly n.
    const std::uint32_t key = n - s.tick_origin;
    // Trees go first because advance_platforms takes their result. With tick_origin 100 and n 105
    // the key is 5, while the clock below is that of tick 104; the unsigned subtraction also holds
    // when tick numbers wrap.
    auto predicted = dynamic::predict_tree_stage(world, s.pending_tree_stages, s.tree_cache, key);
    if (!predicted) return fail(predicted.error());
    const std::uint64_t clock = platform_clock(s, n - 1);
    if (auto advanced = dynamic::advance_platforms(world, s.pending_switches, s.switch_cache, key, clock,
                                                   s.time_scale, *predicted);
        !advanced) {
        return fail(advanced.error());
    }
    return {};
}

Outcome<void> restore_acknowledged(Session& s) {
    if (!s.world) return {};
    CollisionWorld& world = *s.world;
    std::map<std::uint64_t, bool> acknowledged;
    for (const auto& [id, state] : s.switch_states) acknowledged.emplace(id, state != 0);
    std::vector<SwitchChange> switches;
    auto it = s.switch_cache.cbegin();
    // The changes are gathered until next_entry gives none and then set in one call, so the cache
    // must stay untouched until the loop ends.
    while (const auto change = dynamic::next_entry(it, s.switch_cache.cend(), world, acknowledged)) {
        switches.push_back(*change);
    }
    if (auto set = DynamicColliders::set_switches(world, switches); !set) {
        return fail(prefixed("switch state: ", set.error()));
    }
    s.switch_cache.clear();
    for (const std::uint64_t site : s.tree_cache) {
        const auto stage = s.tree_stages.find(site);
        if (stage == s.tree_stages.end()) continue;
        if (auto applied = dynamic::apply_tree_stage(world, site, stage->second.species, stage->second.stage);
            !applied) {
            return fail(applied.error());
        }
    }
    s.tree_cache.clear();
    return {};
}

}  // namespace qm::session
