#pragma once

// The continent loader: one detached thread per load reads the collision world around a tile
// from the pack and answers once on its own channel, so that no tick waits for the disk; the
// session takes the answer on a later tick and puts the new world in place.

#include <cstdint>
#include <string_view>

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_core/channel.hpp"
#include "qm_move/loading.hpp"

namespace qm::session {

inline constexpr std::string_view kLoaderGone = "continent loader ended without a result";

struct LoaderJob {
    channel::OneshotSender<LoaderResult> reply;
    ContinentLoadJob load;  // its detail is the season, 0 to 3
};

// Asks for the continent around tile (tile_x, tile_z) on a new detached thread. Dropped while a
// load is in flight or when that tile is the one loaded; a later call asks again.
void spawn_loader(Session& session, std::int32_t tile_x, std::int32_t tile_z);

// The same for the tile under a position.
void spawn_loader_at(Session& session, const Position& position);

// The loader thread's body: one load, one answer; an answer nobody waits for is dropped.
void loader_thread_main(LoaderJob job);

// The tile of a coordinate in metres, floor(x / 512), saturating, NaN giving 0.
std::int32_t tile_of(float metres);

// Tiles to load around the centre so that the drawn distance is covered.
std::int32_t loader_radius(float distance_scale, bool wide_distance);

// The season quadrant a load is built for: the season position rounded, modulo 4.
std::uint8_t loader_season(double season_position);

// Installs the loader's answer once it has come: the new world with the acknowledged states
// applied, the own state predicted again, and the walk's part of the load. A failed load is
// the session's end with the loader's text.
Outcome<void> take_loaded_continent(Session& session);

}  // namespace qm::session
