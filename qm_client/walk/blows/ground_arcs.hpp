#pragma once

// Ground decorations of combat, rebuilt every frame: the timed marks laid on the ground as
// coloured bands (a rim, a fill growing outward as the mark's time runs, a faint remainder and
// edges, all fading after the mark ends), and the red ring with its two-step pointer under the
// own character's target.

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/receive/world_event.hpp"
#include "qm_render/world/frame_inputs.hpp"

namespace qm::blows {

// A mark is laid on the newest laid ground of exactly its shape, else on flat ground at its
// height; `flash_suppression` calms the fills.
std::vector<world::ArcTriangle> timed_ground_arcs(const std::deque<GroundMark>& marks,
                                                  const std::deque<walk::world_event::LaidArea>& laid,
                                                  Instant now, std::uint8_t flash_suppression);

}  // namespace qm::blows

namespace qm::markers {

// The ring, then the inner and the outer pointer step centred on `angle` (radians).
std::array<world::GroundArc, 3> target_ground_ring(const std::array<double, 3>& centre, float angle,
                                                   std::uint8_t palette);

}  // namespace qm::markers
