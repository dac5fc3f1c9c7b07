#pragma once

// The arcs laid on the ground around the own character: health on one side, a resource on the
// other and a row of pips beyond it, opening toward the camera so that they always show in
// front of the character.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qm_render/world/frame_inputs.hpp"

namespace qm::world_hud {
struct VitalsView;
}  // namespace qm::world_hud

namespace qm::walk {

struct VitalsArcs {
    float health = 0.0f;  // fraction
    // The fraction before the last change and its fading alpha.
    std::optional<std::array<float, 2>> drain;
    std::optional<float> resource;  // fraction
    std::uint8_t resource_kind = 4;  // 1..4
    std::uint32_t pips_lit = 0;
    std::uint32_t pips_total = 0;
};

VitalsArcs vitals_arcs_of(const world_hud::VitalsView& vitals);

// In drawing order: the health track, the drain, the health, three ticks, the resource track
// and its arc, and at most eight pips.
std::vector<world::GroundArc> vitals_ground_arcs(const std::array<double, 3>& centre, const std::array<float, 16>& lay,
                                                 const std::array<double, 3>& camera, const VitalsArcs& vitals);

}  // namespace qm::walk
