#pragma once

// The world's plant events come ahead of the tick at which they take effect. The receive step
// queues them, hands each to the forest once its tick has come and keeps the last one of every
// site and form, so that the forest of a continent loaded later can be brought up to date.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <string_view>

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

// Queues an event for its tick; a full queue drops its oldest event first, and counts it in
// `plants_dropped`.
void defer_plant_event(walk::FrameState& f, wire::event::ChunkPlants event);

// The trace line of the events a full queue let go in one receive step, on `err` while the
// desktop trace is on: "quillmoor_desktop event=plants_dropped count={} total={} bound={}",
// the step's drops, the walk's and the queue's bound. Nothing when none was dropped since
// `dropped_before`.
inline constexpr const char* kPlantDropsTraceVariable = "QUILLMOOR_TRACE_DESKTOP";
inline constexpr std::string_view kPlantDropsTracePrefix = "quillmoor_desktop event=plants_dropped ";
void trace_plant_drops(const walk::FrameState& f, std::uint64_t dropped_before, std::FILE* err);

// Applies the due events of the queue in their order and keeps the others, in theirs. Nothing is
// due until the walk knows the world's tick. Without a renderer the due events are only kept
// in the map. A forest refusal drops the rest of the taken queue and is returned. `now` is on
// the frame's clock.
std::expected<void, walk::Stopped> apply_due_plant_events(walk::Walk& walk, walk::FrameClock::time_point now);

// Hands every event of the plant map to the forest, in key order, at `now` on the frame's clock.
std::expected<void, walk::Stopped> replay_plant_map(walk::Walk& walk, walk::FrameClock::time_point now);

}  // namespace qm::receive
