#include "qm_move/platforms.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qm_move/dynamic.hpp"
#include "qm_move/tables.hpp"

namespace qm::dynamic {

void pose_platforms(CollisionWorld& world, std::uint64_t t0, std::uint64_t t1) {
    MovingPlatforms& mp = world.platforms;
    if (mp.platforms.empty()) return;
    const auto& headings = move::heading_table();
    for (MovingPlatform& p : mp.platforms) {
        p.previous = continent::pose_on_path(p.path, t0);
        p.current = continent::pose_on_path(p.path, t1);
        p.facing = headings[p.current.heading];
        p.turn = headings[static_cast<std::uint16_t>(p.current.heading - p.previous.heading)];
    }
    mp.time = t1;
    mp.place_colliders(world.colliders);
    dynamic::rebuild_dynamic_cells(world);
}

std::uint64_t path_time_step(float step) {
    const double units = std::round(static_cast<double>(step) * 65536.0);
    std::uint64_t h = 0;
    if (!(units > 0.0)) {
        h = 0;  // negative or NaN
    } else if (units >= 18446744073709551616.0) {
        h = UINT64_MAX;
    } else {
        h = static_cast<std::uint64_t>(units);
    }
    return h == 0 ? 1 : h;
}

std::expected<void, std::string> advance_platforms(CollisionWorld& world,
                                                   const SwitchSchedule& schedule,
                                                   std::set<std::uint64_t>& applied,
                                                   std::uint32_t tick, std::uint64_t t0, float step,
                                                   const PredictedTrees& predicted) {
    std::vector<SwitchChange> switches;
    for (auto it = schedule.lower_bound({tick, 0}); it != schedule.end() && it->first.first == tick;
         ++it) {
        const std::uint64_t id = it->first.second;
        if (!std::binary_search(world.dynamic.ids.begin(), world.dynamic.ids.end(), id)) continue;
        switches.push_back(SwitchChange{id, it->second});
        applied.insert(id);
    }
    switches.insert(switches.end(), predicted.logs.begin(), predicted.logs.end());
    if (auto r = DynamicColliders::apply_changes(world, switches, predicted.trunks); !r) {
        return std::unexpected("scheduled switch: " + to_string(r.error()));
    }
    pose_platforms(world, t0, t0 + path_time_step(step));
    return {};
}

}  // namespace qm::dynamic
