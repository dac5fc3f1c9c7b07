/*
 * Moves a body through one tick: step decodes the command and runs the roll's counters,
 * run_routine picks the fast walk or the general path, and advance does the full work. In advance
 * the order matters: pre_step may change the state first, the support and water at the start then
 * fix the velocity, and sub-steps carry position, terrain sample and support forward together.
 * What happened during those sub-steps finally decides the slide that is left, the mode and the
 * platform. The roll wraps around all this, by replacing the input and ground speed beforehand and
 * writing the roll state into the outcome afterwards.
 */
#include "qm_move/step.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <variant>

#include "qm_core/result.hpp"
#include "qm_move/entries.hpp"
#include "qm_move/pre_step.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/queries.hpp"
#include "qm_move/settle.hpp"
#include "qm_move/tables.hpp"
#include "qm_move/walk.hpp"
#include "qm_move/water.hpp"

namespace qm::move {
namespace {

using internal::footprint_holds;
using internal::platform_of;
using internal::to_u32;

using internal::max_num;
using internal::min_num;

constexpr float kInfinity = std::numeric_limits<float>::infinity();


const TerrainCell& cell_of(const CollisionWorld& w, const TerrainSample& s) {
    // The sample must lie on a terrain cell, so callers compare s.cell with kNoCell before coming
    // here.
    check(s.cell < w.cells.size(), "index in range");
    return w.cells[s.cell];
}

// The terrain alone as the support: nothing else can be near.
Support terrain_support(const TerrainSample& s) {
    Support out;
    if (s.found == 1) {
        out.height = s.height;
        out.upness = s.upness;
    } else {
        // Without terrain the support is infinitely low yet counts as walkable: no height compares
        // as near it or below it, so the body neither slides nor lands and simply falls.
        out.height = -kInfinity;
        out.upness = 1.0f;
    }
    return out;
}

bool square_has_dynamic_bit(const CollisionWorld& w, float x, float z, float r) {
    const float m = r + 0.05f;
    return any_dynamic_bit(w, broad_range(w, x - m, x + m, z - m, z + m));
}

// Nothing steeper than the body can stand on lies near it, so the terrain is the support.
bool only_walkable_near(const CollisionWorld& w, const TerrainSample& s, float x, float z,
                        const MoverBody& body) {
    // The tests run from cheapest to dearest: the sample, the platforms' minimum, the terrain
    // cell's own minimum, the world's minimum, then a scan of the broad cells. They are written as
    // !(a >= b) so that a NaN upness counts as steep and leads to the full support query.
    const float min_up = body.min_ground_upness;
    if (s.found == 1 && !(s.upness >= min_up)) return false;
    if (!w.platforms.platforms.empty() && !(w.platforms.min_upness >= min_up)) return false;
    // The per-cell value answers only for bodies of radius 0.5 or less; a wider one falls through
    // to the world minimum and the scan.
    if (body.radius <= 0.5f && s.cell != kNoCell && cell_of(w, s).collider_upness >= min_up) {
        return true;
    }
    if (w.min_solid_upness >= min_up) return true;
    const float m = body.radius + 0.05f;
    const BroadRange range = broad_range(w, x - m, x + m, z - m, z + m);
    for (std::int32_t row = range.r0; row <= range.r1; ++row) {
        for (std::int32_t col = range.c0; col <= range.c1; ++col) {
            const std::uint64_t cell =
                static_cast<std::uint64_t>(col) + static_cast<std::uint64_t>(row) * w.broad_wide;
            check(cell < w.broad_cells.size(), "index in range");
            if (!(w.broad_cells[cell].solid_upness >= min_up)) return false;
        }
    }
    return true;
}


// Calls each(interval) for the water intervals over (x, z): the terrain's, then with water
// volumes those of the broad cell holding the point.
template <typename Each>
void water_intervals(const CollisionWorld& w, WaterSource water, float x, float z,
                     const TerrainSample& s, Each&& each) {
    if (water == WaterSource::None) return;
    if (const auto terrain = terrain_water(w, s)) each(*terrain);
    if (water != WaterSource::Volumes) return;
    const std::uint64_t cell = static_cast<std::uint64_t>(broad_column(w, x)) +
                               static_cast<std::uint64_t>(broad_row(w, z)) * w.broad_wide;
    // A cell's entries end where the next cell's begin, so the element after this one must exist
    // too, even for the last cell.
    check(cell + 1 < w.broad_cells.size(), "index in range");
    const BroadCell& bc = w.broad_cells[cell];
    if (bc.water_volume == 0) return;
    for (std::uint64_t i = bc.first; i < w.broad_cells[cell + 1].first; ++i) {
        check(i < w.broad_entries.size(), "index in range");
        const std::uint32_t index = w.broad_entries[i].collider;
        check(index < w.colliders.size(), "index in range");
        const Collider& c = w.colliders[index];
        // The entries hold colliders of every kind, and sharing the broad cell does not mean
        // covering the point, so both kind and footprint are tested.
        if (c.active_kind != ColliderKind::water_volume || !footprint_holds(c, x, z)) continue;
        // The surface may slope, so its top is evaluated at this point: with top.x 0.5, top.z 0
        // and constant 1, the top at x = 4 is 3. The bottom is flat.
        each(WaterInterval{c.bottom, (c.top.z * z + c.top.x * x) + c.top.constant});
    }
}

// The qualifying interval with the highest top; a later one replaces it only when higher.
template <typename Qualifies>
std::optional<WaterInterval> highest_water(const CollisionWorld& w, WaterSource water, float x,
                                           float z, const TerrainSample& s, Qualifies&& qualifies) {
    std::optional<WaterInterval> kept;
    water_intervals(w, water, x, z, s, [&](const WaterInterval& i) {
        if (!qualifies(i)) return;
        // The strict comparison keeps the earlier interval on a tie, which favours the terrain's
        // water because it is visited first.
        if (!kept || i.top > kept->top) kept = i;
    });
    return kept;
}


bool mask_bit_clear(const TerrainCell& c, const TerrainSample& s) {
    if (c.collider_mask == 0) return true;
    // The mask splits the cell into 4 by 4 squares, a row of four bits per step in z. At fx 0.5
    // and fz 0.25 the bit is 2 + 4 * 1 = 6. The final & 15 keeps the shift within the sixteen
    // squares when a fraction reaches 1.
    const std::uint32_t bit = (to_u32(4.0f * s.fx) + 4u * to_u32(4.0f * s.fz)) & 15u;
    return ((c.collider_mask >> bit) & 1u) == 0;
}

bool may_touch_moving(const CollisionWorld& w, const MoveState& state, float r) {
    if (!is_dynamic(w)) return false;
    // A body too wide for the one-cell lookup below, one with a NaN radius, or one riding a
    // platform is taken to be near something moving without a lookup.
    if (!(r + 0.05f <= 8.0f) || state.platform) return true;
    const std::uint64_t bit = static_cast<std::uint64_t>(broad_column(w, state.position.x)) +
                              static_cast<std::uint64_t>(broad_row(w, state.position.z)) * w.broad_wide;
    return internal::bit_set(w.dynamic_cells, bit);
}

// The routine chosen by the world's water and, in a dry static world, the fast walk first.
StepOutcome run_routine(const CollisionWorld& world, const MoveState& state,
                        const StepInput& input, const MoveTuning& tuning) {
    const WaterSource water = water_source(world);
    if (water != WaterSource::None) return advance(world, state, input, tuning, water, std::nullopt);
    if (state.grounded && state.mode == MoveMode::Walk && input.jump == 0 && input.climb == 0 &&
        input.fly == 0 && !is_dynamic(world) && tuning.body.radius <= 0.5f) {
        const TerrainSample sample = terrain_sample(world, state.position.x, state.position.z);
        // When the fast walk declines, its sample is handed on to advance, which then neither
        // samples the same point again nor repeats the fast walk. This is valid because nothing on
        // this branch moves the body before advance uses the sample.
        if (auto fast = walk_fast(world, state, input, tuning, sample)) return *fast;
        return advance(world, state, input, tuning, WaterSource::None, sample);
    }
    return advance(world, state, input, tuning, WaterSource::None, std::nullopt);
}

bool grounded_walk(const MoveState& s) { return s.grounded && s.mode == MoveMode::Walk; }

}  // namespace

WaterSource water_source(const CollisionWorld& world) {
    // Volumes is tested first because it is the wider choice: water_intervals still reports the
    // terrain's water under it, whereas Terrain would leave the volumes out.
    if (world.has_water_volumes) return WaterSource::Volumes;
    if (world.has_water_cells) return WaterSource::Terrain;
    return WaterSource::None;
}

bool is_dynamic(const CollisionWorld& world) {
    return world.switch_count != 0 || !world.platforms.platforms.empty();
}

StepOutcome advance(const CollisionWorld& world, const MoveState& state_in, const StepInput& input,
                    const MoveTuning& tuning, WaterSource water,
                    const std::optional<TerrainSample>& given) {
    const MoverBody& body = tuning.body;
    const float min_up = body.min_ground_upness;

    // A. Climbing, flight and moving colliders.
    MoveState state = state_in;
    bool dynamic_contact = false;
    const bool moving_near = may_touch_moving(world, state, body.radius);
    if (state.mode == MoveMode::Climb || state.mode == MoveMode::Fly || input.climb != 0 ||
        input.fly != 0 || moving_near) {
        PreStepResult pre = pre_step(world, state, input, tuning, moving_near, water);
        // A Done result is the whole tick, for instance when climbing or flight was handled there;
        // Continue hands back a state that replaces the caller's for everything below.
        if (auto* done = std::get_if<Done>(&pre)) return done->outcome;
        auto& next = std::get<Continue>(pre);
        state = next.state;
        dynamic_contact = next.dynamic_contact;
        // A roll that touches a moving collider makes no further move this tick; step sees
        // dynamic_contact and ends the roll with a full cooldown.
        if (dynamic_contact && input.rolling != 0) {
            StepOutcome out;
            out.state = state;
            out.dynamic_contact = true;
            return out;
        }
    }

    // B. The fast walk.
    StepOutcome out;
    out.state = state;
    out.dynamic_contact = dynamic_contact;
    // Taken after pre_step, so snapping, slide decay and stepped_up are measured from where it
    // left the body, not from state_in.
    const float x_start = state.position.x;
    const float y_start = state.position.y;
    const float z_start = state.position.z;
    const TerrainSample start_sample =
        given ? *given : terrain_sample(world, state.position.x, state.position.z);
    // A given sample means the caller has already tried the fast walk with it.
    if ((water == WaterSource::None || water == WaterSource::Terrain) && !given &&
        state.grounded && input.jump == 0 && body.radius <= 0.5f) {
        if (auto fast = walk_fast(world, state, input, tuning, start_sample)) {
            fast->dynamic_contact = dynamic_contact;
            return *fast;
        }
    }

    // C. Water at the start.
    bool in_water = false;
    if (water != WaterSource::None) {
        in_water = highest_water(world, water, x_start, z_start, start_sample,
                                 [&](const WaterInterval& i) {
                                     return water_counts(i, y_start, body.height, body.swim_depth);
                                 })
                       .has_value();
    }

    // D. Support, slide and jump.
    Support sup = terrain_support(start_sample);
    // The full support query is skipped in water, where slopes cause no slide, and where only
    // walkable surfaces are near, since the terrain sample is then the answer.
    if (!in_water && !only_walkable_near(world, start_sample, x_start, z_start, body)) {
        sup = support(world, state.position, body, start_sample);
    }
    bool grounded = state.grounded;
    const bool grounded_at_start = grounded;
    const bool jumping = grounded && input.jump != 0 && !in_water;
    Vec2 slide = state.slide_velocity;
    bool sliding = false;
    bool stuck = false;
    if (in_water || sup.upness >= min_up) {
        slide = Vec2{0.0f, 0.0f};
    } else {
        const bool near = y_start <= sup.height + body.snap_distance;
        if (near && grounded) {
            // Tested only for a grounded body: if it is wedged on the steep ground it does not
            // slide, and the mode choice at the end may still let it stand.
            stuck = slope_stuck(world, state.position, start_sample, body, tuning.tick_seconds);
        }
        sliding = near && !stuck;
        if (sliding && !jumping) {
            // Gravity along the slope, reduced to its horizontal part, builds up from tick to tick
            // in slide_velocity. With gravity 10, upness 0.6 and a tick of 0.05, k is 0.18, so a
            // slope_x of 1.5 takes 0.27 off slide.x.
            const float k =
                body.gravity * sup.upness * sup.upness * tuning.tick_seconds;
            slide.x = slide.x - k * sup.slope_x;
            slide.z = slide.z - k * sup.slope_z;
        } else {
            slide = Vec2{0.0f, 0.0f};
        }
    }
    MoverBody tick_body = body;
    // In the air or in water the body must not climb ledges, so both step heights are zero in the
    // copy that settle_body and the sub-steps' support queries receive.
    if (!grounded || in_water) {
        tick_body.step_height = 0.0f;
        tick_body.steep_step_height = 0.0f;
    }

    // E. Velocity and sub-steps.
    const float speed = in_water ? tuning.speeds.swim
                        : grounded ? tuning.speeds.ground
                                   : tuning.speeds.air;
    Vec3 dir;
    if (in_water) {
        dir = direction_3d(input);
    } else {
        dir = Vec3{input.move_x, 0.0f, input.move_z};
        if (input.has_pitch != 0) {
            const float sq = dir.x * dir.x + dir.z * dir.z;
            // Input longer than one is shortened, so that a diagonal is no faster: (3, 4) becomes
            // (0.6, 0.8). Shorter input keeps its length and gives a slower walk.
            if (sq > 1.0f) {
                const float len = std::sqrt(sq);
                dir.x = dir.x / len;
                dir.z = dir.z / len;
            }
        }
    }
    if (sliding) {
        const float a = sup.slope_x;
        const float b = sup.slope_z;
        const float d = dir.x * a + dir.z * b;
        const float q = a * a + b * b;
        // A positive d means the input pushes uphill. That part is removed and the part across the
        // slope stays: with slope (2, 0) and input (0.6, 0.8), d is 1.2, q is 4, and (0, 0.8) is
        // left. Testing q avoids a division by zero on a flat support.
        if (d > 0.0f && q > 0.0f) {
            dir.x = dir.x - a * (d / q);
            dir.z = dir.z - b * (d / q);
            out.slid = true;
        }
    }
    float dx = tuning.tick_seconds * (speed * dir.x + slide.x);
    float dz = tuning.tick_seconds * (speed * dir.z + slide.z);
    // Gravity is taken off once for the whole tick, before the move is divided, so the number of
    // sub-steps does not change the fall speed. A jump replaces the old vertical speed instead of
    // adding to it.
    float vy = in_water ? speed * dir.y
                        : (jumping ? body.jump_speed : state.vertical_speed) - tuning.gravity_step;
    const float rise = tuning.tick_seconds * vy;
    const float length_sq = (rise * rise + dx * dx) + dz * dz;
    const float sub = tuning.substep_length;
    // Comparing squares spares the square root for short moves: with a substep_length of 0.5, a
    // path of 0.4 gives 0.16 <= 0.25 and a single sub-step.
    const std::uint64_t n =
        length_sq <= sub * sub ? 1 : internal::ceil_count(std::sqrt(length_sq) / sub);
    // A move needing too many sub-steps is refused as a whole; out.state still holds the state
    // from before the move.
    if (n > kMaxSubsteps) {
        out.blocked = true;
        return out;
    }
    float dt = tuning.tick_seconds;
    if (n > 1) {
        const float count = static_cast<float>(n);
        // Time and horizontal distance are both divided, so the sub-steps add up to the full tick.
        // vy is a speed and stays whole, because it is multiplied by dt in each sub-step.
        dt = tuning.tick_seconds / count;
        dx = dx / count;
        dz = dz / count;
    }

    // F. Sub-steps.
    const bool slope_handling = grounded && !jumping;
    float x = x_start, y = y_start, z = z_start;
    TerrainSample sample = start_sample;
    for (std::uint64_t i = 0; i < n; ++i) {
        float tx = x + dx;
        float tz = z + dz;
        TerrainSample target = sample;
        // The old sample is reused only when both coordinates are bit for bit the same, so a
        // sample is never kept for a point that differs even slightly.
        if (!(std::bit_cast<std::uint32_t>(tx) == std::bit_cast<std::uint32_t>(x) &&
              std::bit_cast<std::uint32_t>(tz) == std::bit_cast<std::uint32_t>(z))) {
            target = terrain_sample(world, tx, tz);
        }
        // Settling against colliders can be skipped when the body is narrow, the mask shows
        // nothing at the target, no steep terrain rises more than 0.01 above the feet and no
        // platform can be near. The terrain alone is then the support.
        const bool shortcut =
            body.radius <= 0.5f && target.cell != kNoCell &&
            mask_bit_clear(cell_of(world, target), target) &&
            !(target.found == 1 && target.upness < min_up && target.height > y + 0.01f) &&
            (world.platforms.platforms.empty() ||
             !square_has_dynamic_bit(world, tx, tz, body.radius));
        if (shortcut) {
            sup = terrain_support(target);
        } else {
            Position settled{tx, y, tz};
            // Contacts and slid go in as the totals so far and come back updated, so they cover
            // all sub-steps of the tick.
            const SettleResult res = settle_body(world, settled, x, z, target, y,
                                                       static_cast<std::int32_t>(out.contacts),
                                                       out.slid, tick_body, slope_handling);
            out.contacts = static_cast<std::uint32_t>(res.contacts);
            out.slid = res.slid;
            // If settling already found the support it is used as is; otherwise it is queried at
            // the settled point.
            if (res.supported == 1) {
                sup = res.support;
                tx = settled.x;
                tz = settled.z;
            } else if (!res.blocked) {
                tx = settled.x;
                tz = settled.z;
                sup = support(world, Position{tx, y, tz}, tick_body, target);
            } else {
                // A blocked sub-step goes back to the previous point, and the sample must go back
                // with it, since target becomes the sample for that point below. The vertical move
                // still takes place.
                tx = x;
                tz = z;
                target = sample;
                out.blocked = true;
                sup = support(world, Position{tx, y, tz}, tick_body, target);
            }
        }

        float ty = dt * vy + y;
        if (body.height + ty > sup.ceiling) {
            // The head stops at the ceiling, but the feet are not pushed below their height before
            // this sub-step. With y 0, height 1.8 and ceiling 2, ty is at most about 0.2. Upward
            // speed is lost, downward speed kept.
            ty = max_num(y, sup.ceiling - body.height);
            vy = min_num(vy, 0.0f);
        }

        // A body that began the tick on the ground follows it down small drops instead of leaving
        // it. The limit is measured from the tick's start: from 10 with a snap_distance of 0.25, a
        // support at 9.75 or higher holds it. Jumping turns this off, or the body could not take
        // off.
        const bool snapping = grounded_at_start && !jumping &&
                              sup.height >= y_start - body.snap_distance;
        const bool was_in_water = in_water;
        bool held = false;
        if (water != WaterSource::None) {
            // The height the feet would have without water: on the support when standing or
            // snapping, otherwise ty.
            const float level = ty > sup.height && !snapping ? ty : sup.height;
            auto deep = [&](const WaterInterval& w) {
                return water_counts(w, level, body.height, body.swim_depth);
            };
            // Catches a fall that crosses the floating level within this sub-step, from above it
            // to it or below.
            auto falling_in = [&](const WaterInterval& w) {
                const float floating = floating_level(w, body.swim_depth);
                return vy < 0.0f && w.top - w.bottom > body.swim_depth && ty <= floating &&
                       floating < y;
            };
            // Keeps a swimmer in water that still overlaps the body, even when the new height
            // alone would no longer count as deep enough.
            auto still_swimming = [&](const WaterInterval& w) {
                return was_in_water && w.top - w.bottom > body.swim_depth && w.top > y &&
                       w.bottom < y + body.height;
            };
            std::optional<WaterInterval> found = highest_water(world, water, tx, tz, target, deep);
            if (!found) found = highest_water(world, water, tx, tz, target, falling_in);
            if (!found) found = highest_water(world, water, tx, tz, target, still_swimming);
            if (found) {
                const float lo = max_num(found->bottom, sup.height);
                // The support may lie above the water's bottom, so depth is measured from the
                // higher of the two. Water too shallow above it, or a gap too low for the body,
                // leaves the body to the ground and air rules below.
                if (!(found->top - lo <= body.swim_depth || sup.ceiling - body.height < lo)) {
                    // The feet float just under swim_depth below the surface: with top 10,
                    // swim_depth 1.25, lo 6 and a high ceiling, hi is 8.749. Because of the inner
                    // maximum and the test above, hi is not below lo, so the clamp has a valid
                    // range.
                    const float hi =
                        min_num(sup.ceiling - body.height,
                                max_num(found->top - body.swim_depth - 0.001f, lo));
                    ty = min_num(max_num(lo, ty), hi);
                    held = true;
                    in_water = true;
                    slide = Vec2{0.0f, 0.0f};
                    // Vertical speed ends at either limit and on entering the water, so a fall
                    // does not carry on as a dive.
                    if (ty == lo || ty == hi || !was_in_water) vy = 0.0f;
                }
            }
        }
        if (!held) {
            if (ty <= sup.height || snapping) {
                // Read before vy is cleared below. A landing is reported only from the air and on
                // walkable ground; step relies on it to start a buffered roll.
                if (!grounded && vy < 0.0f && sup.upness >= min_up) out.landing_speed = -vy;
                ty = sup.height;
                vy = 0.0f;
                in_water = false;
                // Steep support stops the fall but does not ground the body, so its slide goes on
                // building up.
                grounded = sup.upness >= min_up;
                if (grounded) slide = Vec2{0.0f, 0.0f};
            } else {
                grounded = false;
                in_water = false;
            }
        }
        // If the body does not fit under the ceiling at its new height, the whole tick's move is
        // dropped, including earlier sub-steps, and the state from before the move is returned.
        if (sup.ceiling + 0.001f < body.height + ty) {
            out.state = state;
            out.blocked = true;
            return out;
        }
        x = tx;
        y = ty;
        z = tz;
        sample = target;
    }

    // G. Slide decay, mode and platform.
    const bool eventful = out.contacts != 0 || out.slid || out.blocked;
    if ((slide.x != 0.0f || slide.z != 0.0f) && eventful) {
        const float s = std::sqrt(slide.x * slide.x + slide.z * slide.z);
        // The speed actually made along the slide's direction. With slide (3, 4), a tick of 0.1
        // and a move of (0.15, 0.2), a is 1.25 / 0.5 = 2.5 against s = 5, so the slide is halved
        // to (1.5, 2). Without this, a slide held by a wall would keep its full speed.
        const float a =
            (slide.z * (z - z_start) + (x - x_start) * slide.x) / (tuning.tick_seconds * s);
        if (tuning.tick_seconds <= 0.0f || s <= 0.0f) {
            slide = Vec2{0.0f, 0.0f};
        } else if (a < s) {
            if (a <= 0.0f) {
                slide = Vec2{0.0f, 0.0f};
            } else {
                slide.x = slide.x * (a / s);
                slide.z = slide.z * (a / s);
            }
        }
    }

    MoveMode mode = MoveMode::Fall;
    // A falling body keeps the platform it had; swimming clears it, and standing takes it from the
    // support's owner.
    std::optional<std::uint64_t> platform = state.platform;
    if (in_water) {
        mode = MoveMode::Swim;
        platform.reset();
    } else if (grounded) {
        mode = MoveMode::Walk;
        platform = platform_of(world, sup.owner);
    } else if (vy != 0.0f) {
        grounded = false;
    } else if ((stuck || eventful) &&
               slope_stuck(world, Position{x, y, z}, sample, body, tuning.tick_seconds)) {
        grounded = true;
        mode = MoveMode::Walk;
        platform = platform_of(world, sup.owner);
        slide = Vec2{0.0f, 0.0f};
    }

    out.state.position = Position{x, y, z};
    out.state.vertical_speed = vy;
    out.state.grounded = grounded;
    out.state.mode = mode;
    out.state.slide_velocity = slide;
    out.state.platform = platform;
    out.state.roll = state.roll;
    // Compares heights only, over the whole tick, so climbing a ramp by more than 0.1 counts as
    // well as a ledge.
    out.stepped_up = grounded_at_start && grounded && y > y_start + 0.1f;
    if (water != WaterSource::None) {
        const float head = y + body.height;
        water_intervals(world, water, x, z, sample, [&](const WaterInterval& w) {
            if (w.bottom < head && head < w.top) out.submerged = true;
        });
    }
    return out;
}

StepOutcome step(const CollisionWorld& world, const MoveState& state, const InputCommand& command,
                 const MoveTuning& tuning) {
    const std::optional<StepInput> decoded = decode_command(command);
    if (!decoded) {
        StepOutcome out;
        out.state = state;
        out.blocked = true;
        return out;
    }
    const StepInput& input = *decoded;
    const RollState old = state.roll;
    const bool pressed = input.roll != 0;
    // With no roll running, buffered, cooling down or requested, the roll logic has nothing to
    // change.
    if (old.cooldown_left == 0 && old.direction == 0 && old.ticks_left == 0 &&
        old.buffer_left == 0 && !pressed) {
        return run_routine(world, state, input, tuning);
    }

    const RollParameters& roll = tuning.roll;
    const std::uint8_t cooldown0 = old.cooldown_left;
    // The test for zero keeps the unsigned counter from wrapping to 255.
    std::uint8_t cooldown = cooldown0 > 0 ? static_cast<std::uint8_t>(cooldown0 - 1) : 0;
    // Without a usable distance and duration no roll can run, and the speed division further down
    // could divide by zero. A roll already under way is ended with the full cooldown.
    if (!(roll.distance > 0.0f && std::isfinite(roll.distance)) || roll.duration_ticks == 0) {
        StepOutcome out = run_routine(world, state, input, tuning);
        out.state.roll = RollState{0, 0, old.ticks_left == 0 ? cooldown : roll.cooldown_ticks, 0};
        return out;
    }

    std::uint8_t ticks = 0;
    if (old.ticks_left > 0) {
        // A roll lasts only while the body walks on the ground; otherwise ticks stays 0 and the
        // cooldown begins.
        if (grounded_walk(state)) {
            ticks = old.ticks_left;
        } else {
            cooldown = roll.cooldown_ticks;
        }
    }
    std::uint16_t direction = old.direction;
    std::uint8_t buffer = old.buffer_left;
    bool rolling = ticks > 0;
    // Both cooldowns must be zero: the old one because a cooldown that runs out in this tick still
    // blocks the press, the new one because a roll may just have been cancelled above.
    if (cooldown0 == 0 && cooldown == 0 && pressed && ticks == 0) {
        if (grounded_walk(state)) {
            direction = roll_direction(input.move_x, input.move_z, input.heading);
            ticks = roll.duration_ticks;
            buffer = 0;
            rolling = true;
        } else if (state.mode == MoveMode::Fall) {
            // A press in mid-fall is remembered for a few ticks. The current tick is counted too,
            // so a buffer_ticks of 4 is stored as 3 if the body is still falling afterwards.
            buffer = roll.buffer_ticks;
        }
    }

    if (!rolling) {
        StepOutcome out = run_routine(world, state, input, tuning);
        if (buffer == 0) {
            out.state.roll = RollState{0, 0, cooldown, 0};
        } else if (!out.landing_speed || !grounded_walk(out.state) || out.dynamic_contact) {
            const std::uint8_t left =
                out.state.mode == MoveMode::Fall ? static_cast<std::uint8_t>(buffer - 1) : 0;
            out.state.roll = RollState{0, 0, cooldown, left};
        } else {
            // The body landed with a press still buffered. This tick's move is already done, so
            // the full duration is stored and the rolling movement starts on the next tick, in the
            // direction of the present input.
            out.state.roll = RollState{roll.duration_ticks,
                                       roll_direction(input.move_x, input.move_z, input.heading),
                                       cooldown, 0};
            out.roll_started = true;
        }
        return out;
    }

    StepInput moved = input;
    // The direction stored at the start of the roll replaces the player's input, so steering has
    // no effect until it ends.
    const SinCos along = heading_table()[direction];
    moved.move_x = along.cos;
    moved.move_z = along.sin;
    moved.jump = 0;
    moved.climb = 0;
    moved.fly = 0;
    moved.rolling = 1;
    MoveTuning rolled = tuning;
    // The speed that covers the roll's distance in its duration: a distance of 4 over 10 ticks of
    // 0.05 gives 8. Only the local copy of the tuning is changed.
    rolled.speeds.ground =
        roll.distance / (static_cast<float>(roll.duration_ticks) * tuning.tick_seconds);
    StepOutcome out = run_routine(world, state, moved, rolled);
    // The last tick, leaving the ground and touching a moving collider all end the roll with a
    // full cooldown. A roll of 3 ticks stores 2, then 1, and ends on the third, so it moves
    // exactly three times if nothing interrupts it.
    if (ticks == 1 || !grounded_walk(out.state) || out.dynamic_contact) {
        out.state.roll = RollState{0, 0, roll.cooldown_ticks, buffer};
    } else {
        out.state.roll = RollState{static_cast<std::uint8_t>(ticks - 1), direction, cooldown, buffer};
    }
    return out;
}

}  // namespace qm::move
