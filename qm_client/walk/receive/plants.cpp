/*
 * Holds plant events until their tick and then passes them to the forest. Arriving events go into
 * `deferred_plants`; once per receive step the due ones are taken out, converted to the forest's
 * form, applied and remembered in `plant_map`. When a continent is loaded, that map is replayed
 * into its forest through the same conversion. Both paths check for a renderer before they
 * convert, because the hand-over dereferences it.
 */
#include "qm_client/walk/receive/plants.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_core/env.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::receive {

namespace {

namespace cp = wire::chunk_plant;

std::expected<void, walk::Stopped> to_forest(walk::Walk& walk, const wire::event::ChunkPlants& event,
                                             walk::FrameClock::time_point now) {
    const walk::FrameState& f = walk.frame;
    const auto since = now - walk.created_at;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
    // A `now` before the walk's creation gives 0. Otherwise whole seconds and the remainder are
    // converted separately: 2.5 s becomes 2 + 500000000 / 1e9.
    const float seconds =
        since.count() < 0 ? 0.0f
                          : static_cast<float>(whole.count()) +
                                static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole).count()) /
                                    1e9f;
    const auto tick = static_cast<std::int32_t>(f.snapshot_tick.value_or(0));
    auto applied = forest::apply_plant_event(*walk.world_renderer, forest_event(event), seconds, tick, f.tick_rate);
    if (!applied) return std::unexpected(walk::Stopped{std::string(applied.error()), walk::kWorldFailedKey});
    return {};
}

void keep(walk::FrameState& f, wire::event::ChunkPlants event) {
    const walk::PlantKey key = plant_key(event);
    const auto* states = std::get_if<cp::States>(&event.content);
    // Only site states can erase an entry; the other forms always replace theirs.
    if (states != nullptr && states->states.empty()) {
        f.plant_map.erase(key);
        return;
    }
    // What counts is the order of application, not the stamp: an event applied later replaces one
    // with a higher stamp.
    f.plant_map.insert_or_assign(key, std::move(event));
}

}  // namespace

std::uint8_t plant_key_code(const wire::event::ChunkPlants& event) {
    return std::visit(
        [](const auto& content) -> std::uint8_t {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, cp::CrownHistory>) return 0xFD;
            else if constexpr (std::is_same_v<T, cp::States>) return content.plant_class;
            else if constexpr (std::is_same_v<T, cp::Packed>) return 0xFF;
            else return 0xFE;
        },
        event.content);
}

walk::PlantKey plant_key(const wire::event::ChunkPlants& event) {
    return {static_cast<std::int32_t>(event.key_a), static_cast<std::int32_t>(event.key_b), event.variant,
            plant_key_code(event)};
}

forest::PlantEvent forest_event(const wire::event::ChunkPlants& event) {
    // The unsigned key is read as a signed tile, so 0xFFFFFFFC is tile -4, the same reading as in
    // `plant_key`.
    const auto x = static_cast<std::int32_t>(event.key_a);
    const auto z = static_cast<std::int32_t>(event.key_b);
    return std::visit(
        [&](const auto& content) -> forest::PlantEvent {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, cp::CrownHistory>) {
                forest::CrownSites crowns{x, z, event.variant, {}};
                crowns.entries.reserve(content.entries.size());
                for (const wire::CrownEntry& e : content.entries) crowns.entries.push_back({e.stamp, e.value, e.byte});
                return crowns;
            } else if constexpr (std::is_same_v<T, cp::States>) {
                // Of the four forms only this one carries the stamp on. The states are copied,
                // because the caller still stores the event in the map afterwards.
                return forest::Sites{x, z, content.plant_class, event.stamp, event.variant, content.states};
            } else if constexpr (std::is_same_v<T, cp::Packed>) {
                return forest::TilePlants{x, z, event.variant, content.bytes};
            } else {
                return forest::OverviewColours{x, z, std::vector<std::uint8_t>(content.bytes.begin(), content.bytes.end())};
            }
        },
        event.content);
}

void defer_plant_event(walk::FrameState& f, wire::event::ChunkPlants event) {
    // Making room before the push keeps the size at the bound or below. Oldest means first
    // arrived, whatever its stamp.
    if (f.deferred_plants.size() >= kMaxDeferredPlantEvents) {
        f.deferred_plants.pop_front();
        ++f.plants_dropped;
    }
    f.deferred_plants.push_back(std::move(event));
}

void trace_plant_drops(const walk::FrameState& f, std::uint64_t dropped_before, std::FILE* err) {
    if (f.plants_dropped == dropped_before || !env::is_one(kPlantDropsTraceVariable)) return;
    const std::string line = std::string(kPlantDropsTracePrefix) + "count=" + std::to_string(f.plants_dropped - dropped_before) +
                             " total=" + std::to_string(f.plants_dropped) +
                             " bound=" + std::to_string(kMaxDeferredPlantEvents) + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

std::expected<void, walk::Stopped> apply_due_plant_events(walk::Walk& walk, walk::FrameClock::time_point now) {
    walk::FrameState& f = walk.frame;
    if (!f.snapshot_tick || f.deferred_plants.empty()) return {};
    // Taking the whole queue leaves an empty one, into which the loop puts the waiting events back
    // without meeting them again.
    std::deque<wire::event::ChunkPlants> taken = std::exchange(f.deferred_plants, {});
    for (wire::event::ChunkPlants& event : taken) {
        // Reading the unsigned difference as signed lets the comparison survive the counter's
        // wrap: stamp 5 at tick 0xFFFFFFF0 gives 21 and waits, stamp 100 at tick 100 gives 0 and
        // is due.
        if (static_cast<std::int32_t>(event.stamp - *f.snapshot_tick) > 0) {
            f.deferred_plants.push_back(std::move(event));
            continue;
        }
        if (walk.world_renderer) {
            if (auto applied = to_forest(walk, event, now); !applied) return applied;
        }
        // Runs after the forest has accepted the event, since it moves the event away; a refused
        // event never enters the map.
        keep(f, std::move(event));
    }
    return {};
}

std::expected<void, walk::Stopped> replay_plant_map(walk::Walk& walk, walk::FrameClock::time_point now) {
    if (!walk.world_renderer) return {};
    for (const auto& [key, event] : walk.frame.plant_map) {
        // The first refusal ends the replay, but the map keeps its entries.
        if (auto applied = to_forest(walk, event, now); !applied) return applied;
    }
    return {};
}

}  // namespace qm::receive
