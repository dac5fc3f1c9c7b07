#pragma once

// The macros the player fired this frame, played once a frame before the input is handed on:
// the macro book decides which step each press plays by the situation its rules test (held
// modifiers, mounted, the movement mode, indoors). A play action or an ability runs here on
// the main thread; every other step goes to the session thread through the host link.

#include <cstdint>
#include <span>

#include "qm_client/walk/walk.hpp"
#include "qm_formats/client_tile.hpp"

namespace qm::walk {

// The tile of a world coordinate, 512 m a side: saturating, NaN counts as 0.
std::int32_t tile_of(double metres);

// Whether a tile-local point lies inside one of the tile's storey volumes, from its bottom up
// to just under its top.
bool inside_storey(std::span<const formats::StoreyVolume> storeys, double local_x, double y, double local_z);

// Drains the walk input's macro queue in order; activations before the own character is
// known are dropped. `now` is the frame's time.
void run_macro_activations(Walk& walk, WalkClock::time_point now);

}  // namespace qm::walk
