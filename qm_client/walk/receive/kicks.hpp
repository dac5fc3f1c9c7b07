#pragma once

// The receive step's litter kicks, combat lines and laid ground marks. Kicks change the walk's
// kick state (walk/receive/kick_state.hpp) and, while a continent is loaded, go on to its litter state;
// the functions that take the continent take none when there is no renderer or no continent.

#include <cstdint>
#include <span>
#include <vector>

#include "qm_client/walk/walk.hpp"

namespace qm::gpu {
struct ContinentGpu;
}  // namespace qm::gpu

namespace qm::receive {

// The loaded continent of the walk's renderer, none without either.
gpu::ContinentGpu* kick_continent(walk::Walk& walk);

// Kinds 23 to 28.
void apply_kick_event(walk::Walk& walk, walk::WorldEvent& event);

// A kick effect of a known kicker (kind 23, and the effects among kind 24's notes).
void kick_effect(walk::FrameState& f, gpu::ContinentGpu* continent, const walk::KickEffect& effect);
// The kind byte by which a note that names no kicker means its walker.
inline constexpr std::uint8_t kWalkerPerson = 0;
inline constexpr std::uint8_t kWalkerCreature = 1;
inline constexpr std::uint8_t kWalkerTownsperson = 2;
inline constexpr std::uint8_t kWalkerServitor = 3;
std::uint8_t kick_walker_kind(const walk::WalkEntity& entity);

// Kind 24: the notes in order. Notes that name no kicker find their tile by the own
// character's position and are dropped before its first movement report; their kicker is the
// entity of the note's kind nearest the cell.
void kick_notes(walk::FrameState& f, const walk::EntityTable& entities, gpu::ContinentGpu* continent,
                const walk::world_event::LitterKick& notes);
// Kind 25: each entry newer than its cell's kick becomes an effect; dropped unread without a
// period.
void kick_list(walk::FrameState& f, gpu::ContinentGpu* continent, std::span<const walk::KickEntry> entries);
// Kind 26: the predictions after `tick` go.
void rewind_kicks(walk::FrameState& f, std::uint32_t tick);
// Kind 27: a kick of the own character ahead of the world.
void own_kick(walk::FrameState& f, gpu::ContinentGpu* continent, const walk::world_event::GroundCell& kick);
// Kind 28: the world's kicks at `tick`, but where the walk knows a newer one.
void kick_snapshot(walk::FrameState& f, gpu::ContinentGpu* continent, std::vector<walk::KickEntry> entries,
                   std::uint32_t tick);

// A newly installed continent takes every kicked cell the walk keeps.
void restart_kicks(const walk::FrameState& f, gpu::ContinentGpu* continent);

// The payloads as the session sends them: a mover is a whole effect (its first mark the
// kick, its second the cell's kick before); an entry's key holds the tile (x low, z high),
// its value the cell, its extra the tick, direction and weight (none: a zero kick).
walk::KickEffect kick_effect_of(const wire::LitterMover& mover);
std::vector<walk::KickEntry> kick_entries_of(std::span<const walk::world_event::FilteredEntry> entries);

// Kind 33: the lines join the end of the combat-line queue.
void append_combat_lines(walk::FrameState& f, walk::world_event::CombatItems items);
// Kind 34: the marks join the laid-grid cache, which keeps the newest kLaidGridCache.
void append_laid_areas(walk::FrameState& f, walk::world_event::LaidAreas laid);

// The world reset's share: kicks, combat lines and laid marks forgotten.
void reset_kicks(walk::FrameState& f);

}  // namespace qm::receive
