#pragma once

// The map screen as one interface layer over the world: the overview picture of the discovered
// land, the dashed edge of the discovered area, place labels, service badges, the own marker,
// the highlight of what is focused or pointed at with its card, the gamepad reticle, the chrome,
// and a card while nothing is discovered; a waiting text before the picture exists. Keeps
// nothing between frames.

#include "qm_client/map/view.hpp"

namespace qm::map {

inline constexpr std::size_t kMaxEdgeDashes = 6000;

front::FrontFrame draw_panel(const WorldMapState& state, const MapView& view);

}  // namespace qm::map
