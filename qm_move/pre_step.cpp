/*
 * Settles what may take over a tick before ordinary movement. pre_step first lets moving colliders
 * carry or push the body, then tries a climb, then a flight, and returns either a finished outcome
 * or the state to step on from. The order matters: climb and flight start from the carried
 * position, and a climb that ends becomes a fall that the flight test can still pick up in the
 * same tick. fly cuts the displacement into substeps sharing one contact cache and stops early on
 * a block, a landing or water.
 */
#include "qm_move/pre_step.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "qm_core/result.hpp"
#include "qm_move/climb.hpp"
#include "qm_move/contacts.hpp"
#include "qm_move/prepass.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/water.hpp"

namespace qm::move {

namespace internal {

std::uint64_t ceil_count(float v) {
    const float c = std::ceil(v);
    // The negated test also sends NaN to 0; 0.2 rounds up to 1.
    if (!(c > 0.0f)) return 0;
    // Casting a float of 2^64 or more would be undefined, so the count saturates before the cast.
    if (c >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(c);
}

float min_num(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}

float max_num(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b > a ? b : a;
}

}  // namespace internal

namespace {

using internal::platform_of;

using internal::max_num;
using internal::min_num;


// Whether a flying body at feet y over the sample t is deep enough in water to swim.
bool flight_in_water(const CollisionWorld& w, WaterSource water, float x, float y, float z,
                     const TerrainSample& t, const MoverBody& body) {
    if (water == WaterSource::Terrain) {
        const auto column = terrain_water(w, t);
        return column && water_counts(*column, y, body.height, body.swim_depth);
    }
    if (water == WaterSource::Volumes) {
        return water_top(w, x, z, y, body.height, body.swim_depth, t).has_value();
    }
    return false;
}

StepOutcome fly(const CollisionWorld& world, const MoveState& state, const StepInput& input,
                const MoveTuning& tuning, WaterSource water, bool pushed) {
    const MoverBody& body = tuning.body;
    const float length = tuning.substep_length;
    const float ceiling = world.flight_ceiling;
    // The collision queries get a copy whose step height is one substep length, and zero for steep
    // ground; the slope and water tests keep the real body.
    MoverBody flight_body = body;
    flight_body.step_height = length;
    flight_body.steep_step_height = 0.0f;

    Vec3 d{input.forward, input.side, input.vertical};
    if (input.has_pitch == 1) d = direction_3d(input);
    const float fly_speed = tuning.speeds.fly;
    const Vec3 move{(fly_speed * d.x) * tuning.tick_seconds, (fly_speed * d.y) * tuning.tick_seconds,
                    (fly_speed * d.z) * tuning.tick_seconds};
    const float q = (move.x * move.x + move.z * move.z) + move.y * move.y;
    // A move of 1.2 with a substep length of 0.5 gives ceil(2.4) = 3 substeps of 0.4. A NaN length
    // gives 0, so the loop never runs and the position stays.
    const std::uint64_t n = length * length >= q ? 1 : internal::ceil_count(std::sqrt(q) / length);

    StepOutcome out;
    out.state = state;
    out.dynamic_contact = pushed;
    // Tested before the flight fields are written, so a refused move returns the state as it came,
    // mode and speeds included.
    if (n > kMaxSubsteps) {
        out.blocked = true;
        return out;
    }
    out.state.vertical_speed = 0.0f;
    out.state.slide_velocity = Vec2{0.0f, 0.0f};
    out.state.platform.reset();
    out.state.grounded = false;
    out.state.mode = MoveMode::Fly;

    const float count = static_cast<float>(n);
    const float sx = move.x / count;
    const float sy = move.y / count;
    const float sz = move.z / count;
    ContactCache cache{};
    std::uint32_t c = 0;
    float x = state.position.x;
    float y = state.position.y;
    float z = state.position.z;
    for (std::uint64_t i = 0; i < n;) {
        const float x0 = x, y0 = y, z0 = z;
        x = x0 + sx;
        z = z0 + sz;
        const float y1 = y0 + sy;
        // With open sky at the lower of the two heights, the substep skips the push-out, support,
        // landing and water work.
        if (std::isfinite(y0) && std::isfinite(y1) &&
            open_sky(world, x, z, body.radius, min_num(y0, y1))) {
            i = i + 1;
            y = y1;
            // Under a ceiling of 100 with height 2, a rise from 97.5 to 98.5 stops at 98. A body
            // already above the limit may keep its height or sink, but isn't pulled down to it.
            if (y1 + body.height > ceiling) y = min_num(max_num(y0, ceiling - body.height), y1);
            continue;
        }

        // Sideways movement is resolved at the old height first; the vertical part is added
        // afterwards.
        Position p{x, y0, z};
        TerrainSample t;
        const bool ok = push_out(world, p, Position{x0, y0, z0}, flight_body, cache, t);
        x = p.x;
        y = p.y;
        z = p.z;
        if (!ok) t = terrain_sample(world, x, z);
        const Support s = support_cached(world, cache, Position{x, y, z}, flight_body, t);

        y = y + sy;
        const float cap = min_num(s.ceiling, ceiling);
        if (y + body.height > cap) y = min_num(max_num(y0, cap - body.height), y);
        if (!ok) c = c + 1;

        bool blocked = false;
        if (s.height >= y) {
            y = s.height;
            blocked = s.height + body.height > cap + 0.001f;
        }
        if (!blocked && !(y == y0) &&
            blocked_cached(world, cache, Position{x, y, z}, flight_body)) {
            blocked = true;
        }
        // The whole failed substep is undone, while earlier ones stand.
        if (blocked) {
            x = x0;
            y = y0;
            z = z0;
            c = c + 1;
            break;
        }

        // Landing needs a descent and ground flat enough to walk on; the remaining substeps are
        // dropped.
        if (sy < 0.0f && s.height >= y && s.upness >= body.min_ground_upness) {
            out.state.position = Position{x, y, z};
            out.state.mode = MoveMode::Walk;
            out.state.grounded = true;
            out.state.platform = platform_of(world, s.owner);
            out.contacts = c;
            return out;
        }
        if (flight_in_water(world, water, x, y, z, t, body)) {
            out.state.position = Position{x, y, z};
            out.state.mode = MoveMode::Swim;
            // The slide cleared at the start of the flight is given back on entering water.
            out.state.slide_velocity = state.slide_velocity;
            out.contacts = c;
            return out;
        }
        i = i + 1;
    }
    out.state.position = Position{x, y, z};
    out.contacts = c;
    return out;
}

}  // namespace

PreStepResult pre_step(const CollisionWorld& world, MoveState state, const StepInput& input,
                       const MoveTuning& tuning, bool run_dynamic, WaterSource water) {
    const MoverBody& body = tuning.body;
    bool pushed = false;
    if (run_dynamic) {
        const dynamic::CarryResult carried = dynamic::carry_and_resolve(world, state, body);
        state = carried.state;
        pushed = carried.pushed;
    }

    if (state.mode == MoveMode::Climb || input.climb != 0) {
        ContactCache cache{};
        const ClimbContact contact = find_climb_surface(world, state.position, body, cache);
        if (input.climb != 0 && contact.found == 1) {
            StepOutcome out = climb_step(world, state, input.climb_axis, contact, tuning, cache);
            out.dynamic_contact = pushed;
            return Done{out};
        }
        // Reached when the climb input has stopped or no surface was found.
        if (state.mode == MoveMode::Climb) {
            state.mode = MoveMode::Fall;
            state.grounded = false;
            state.vertical_speed = 0.0f;
        }
    }

    const bool wants_flight = input.fly != 0 && tuning.may_fly;
    // For a body already flying only the input and the permission are checked; the ceiling and
    // no-fly tests guard take-off alone.
    if (state.mode == MoveMode::Fly) {
        if (!wants_flight) {
            state.mode = MoveMode::Fall;
            state.grounded = false;
            state.vertical_speed = 0.0f;
            return Continue{state, pushed};
        }
    } else if (!wants_flight || !(state.position.y + body.height < world.flight_ceiling) ||
               in_no_fly_area(world, state.position, body.radius)) {
        return Continue{state, pushed};
    }
    return Done{fly(world, state, input, tuning, water, pushed)};
}

}  // namespace qm::move
