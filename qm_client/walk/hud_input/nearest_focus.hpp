#pragma once

// The world map's marker nearest to the player, which the compass names: the map's services and
// towns, the markers its focus moves between (regions are areas, not markers), and only those
// in the cells the world's discovery grid has uncovered.

#include <optional>

#include "qm_client/map/state.hpp"
#include "qm_client/walk/pick/places.hpp"

namespace qm::hud_input {

// The nearest focusable marker of the map to a ground point (x, z in metres) with its label and
// the compass bearing and distance to it; services come before towns on equal distances. None
// when the map holds no such marker.
std::optional<places::NearestPlace> nearest_focus(const map::WorldMapState& map, double x, double z);

}  // namespace qm::hud_input
