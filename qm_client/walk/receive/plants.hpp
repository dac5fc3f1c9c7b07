#pragma once

// The world's plant events come ahead of the tick at which they take effect. The receive step
// queues them, hands each to the forest once its tick has come and keeps the last one of every
// site and form, so that the forest of a continent loaded later can be brought up to date.

#include <cstddef>
#include <cstdint>
#include <expected>

#include "qm_client/walk/walk.hpp"
#include "qm_render/world/plant_events.hpp"

namespace qm::receive {

// The plant map's key code of an event: a crown history 0xFD, site states their plant class,
// a chunk's amounts 0xFF, a tile cover 0xFE.
std::uint8_t plant_key_code(const wire::event::ChunkPlants& event);
walk::PlantKey plant_key(const wire::event::ChunkPlants& event);

// The event as the forest takes it: the tile is (key_a, key_b), the chunk the variant and the
// tick the stamp.
forest::PlantEvent forest_event(const wire::event::ChunkPlants& event);

// Plant events waiting for their tick, at most: a world that sends ahead faster than its ticks
// come would otherwise grow the queue for the whole session.
inline constexpr std::size_t kMaxDeferredPlantEvents = 4096;

// Queues an event for its tick; a full queue drops its oldest event first.
void defer_plant_event(walk::FrameState& f, wire::event::ChunkPlants event);

// Applies the due events of the queue in their order and keeps the others, in theirs. Nothing is
// due until the walk knows the world's tick. Without a renderer the due events are only kept
// in the map. A forest refusal drops the rest of the taken queue and is returned.
std::expected<void, walk::Stopped> apply_due_plant_events(walk::Walk& walk);

// Hands every event of the plant map to the forest, in key order.
std::expected<void, walk::Stopped> replay_plant_map(walk::Walk& walk);

}  // namespace qm::receive
