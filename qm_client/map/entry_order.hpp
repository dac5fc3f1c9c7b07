#pragma once

// The order the world map puts its focus candidates in before it moves the focus: every entry
// that is not a place first, then the places, each group from the centre of the screen
// outward; equal distances keep the input order.

#include <span>

#include "qm_client/map/view.hpp"

namespace qm::world_map {

// Sorts (kind, index) entries of kinds 0 to 2 in place; every key comes from one view sample.
void focus_sort(std::span<map::MapFocus> candidates, const map::WorldMapState& state, const map::MapView& view);

}  // namespace qm::world_map
