/*
 * Tries to finish a grounded step with terrain samples alone and returns nothing as soon as a
 * condition fails, leaving the step to the full routine. plain_ground vets the cell under the
 * start and, if the position changes, the one under the end; only then is the body placed on the
 * terrain height. The inputs are never modified, so a refusal has no side effects.
 */
#include "qm_move/walk.hpp"

#include <bit>
#include <cmath>

#include "qm_core/result.hpp"
#include "qm_move/entries.hpp"
#include "qm_move/primitives.hpp"

namespace qm::move {
namespace {

using internal::to_u32;


// The cell of the sample holds nothing but dry, walkable terrain, with no platform near.
bool plain_ground(const CollisionWorld& w, const TerrainSample& s, float x, float z,
                  const MoverBody& body) {
    if (s.cell == kNoCell || s.found != 1) return false;
    check(s.cell < w.cells.size(), "index in range");
    const TerrainCell& c = w.cells[s.cell];
    if (c.collider_mask != 0) {
        // The mask with 15 keeps the shift within the low sixteen bits.
        const std::uint32_t bit = (to_u32(4.0f * s.fx) + 4u * to_u32(4.0f * s.fz)) & 15u;
        if ((c.collider_mask >> bit) & 1u) return false;
    }
    // The negated comparison also refuses a NaN upness.
    if ((c.flags & kCellWater) != 0 || !(s.upness >= body.min_ground_upness)) return false;
    if (!w.platforms.platforms.empty()) {
        const float m = body.radius + 0.05f;
        if (any_dynamic_bit(w, move::broad_range(w, x - m, x + m, z - m, z + m))) return false;
    }
    return true;
}

}  // namespace

std::optional<StepOutcome> walk_fast(const CollisionWorld& world, const MoveState& state,
                                     const StepInput& input, const MoveTuning& tuning,
                                     const TerrainSample& sample) {
    const MoverBody& body = tuning.body;
    const float x = state.position.x;
    const float y = state.position.y;
    const float z = state.position.z;
    if (!plain_ground(world, sample, x, z, body)) return std::nullopt;

    float dir_x = input.move_x;
    float dir_z = input.move_z;
    if (input.has_pitch != 0) {
        const float sq = dir_x * dir_x + dir_z * dir_z;
        if (sq > 1.0f) {
            const float n = std::sqrt(sq);
            dir_x = dir_x / n;
            dir_z = dir_z / n;
        }
    }
    // Adding 0.0f turns a product of -0.0 into +0.0 and changes no other value.
    const float dx = tuning.tick_seconds * (tuning.speeds.ground * dir_x + 0.0f);
    const float dz = tuning.tick_seconds * (tuning.speeds.ground * dir_z + 0.0f);
    const float dy = (state.vertical_speed - tuning.gravity_step) * tuning.tick_seconds;
    const float length_sq = (dx * dx + dy * dy) + dz * dz;
    // NaN compares false with everything, so it needs its own test. At 0.05 s a speed of 7 moves
    // 0.35 and exceeds a 0.3 sub-step.
    if (std::isnan(length_sq) || length_sq > tuning.substep_length * tuning.substep_length) {
        return std::nullopt;
    }

    const float nx = x + dx;
    const float nz = z + dz;
    float h = sample.height;
    if (std::bit_cast<std::uint32_t>(nx) != std::bit_cast<std::uint32_t>(x) ||
        std::bit_cast<std::uint32_t>(nz) != std::bit_cast<std::uint32_t>(z)) {
        const TerrainSample there = move::terrain_sample(world, nx, nz);
        if (!plain_ground(world, there, nx, nz, body)) return std::nullopt;
        h = there.height;
    }
    // The ground must lie within the snap distance below the body or no lower than where this
    // step's fall ends; a NaN height is refused.
    if (!(h >= y - body.snap_distance || h >= y + dy)) return std::nullopt;

    StepOutcome out;
    // The outcome starts from defaults: platform and roll are not carried over from the input
    // state.
    out.state.position = Position{nx, h, nz};
    out.state.vertical_speed = 0.0f;
    out.state.grounded = true;
    out.state.mode = MoveMode::Walk;
    out.state.slide_velocity = Vec2{0.0f, 0.0f};
    out.stepped_up = h > y + 0.1f;
    return out;
}

}  // namespace qm::move
