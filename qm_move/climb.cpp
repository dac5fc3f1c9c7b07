/*
 * Moves a climber along a climb surface. find_climb_surface picks a surface in reach and records
 * the solids it meets in a ContactCache; climb_step takes both, limits the rise by what hangs over
 * the head, and ends the tick climbing, walking or falling. The cache belongs to the position it
 * was filled at, and climb_step searches again when it is not marked complete. Static colliders
 * and moving platforms are visited separately, so each search for a ceiling or a support needs
 * both passes.
 */
#include "qm_move/climb.hpp"

#include <cmath>
#include <limits>

#include "qm_move/contacts.hpp"
#include "qm_move/entries.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/queries.hpp"

namespace qm {
namespace {

using move::collider_of;
using move::internal::footprint_holds;
using move::internal::platform_of;

// Solids with a steep top get their own step height, so slope decides how high a top can still be
// stepped onto.
float step_for(const Collider& c, const MoverBody& body) {
    return c.upness < body.min_ground_upness ? body.steep_step_height : body.step_height;
}

// Lowers `ceiling` to the bottom of a solid collider touched at `point` that lies over the head.
void lower_ceiling(const Collider& c, Vec2 point, const Position& p, const MoverBody& body,
                   float& ceiling) {
    // The top is a plane, so its height is taken at the touched point. A solid whose top is within
    // a step of the feet is no ceiling.
    const float t = (c.top.z * point.z + c.top.x * point.x) + c.top.constant;
    if (step_for(c, body) + p.y >= t) return;
    // The 0.01 of slack keeps a bottom that just touches the head: with feet at 10 and a height of
    // 1.8, bottoms from about 11.79 up count.
    if (c.bottom >= (p.y + body.height) - 0.01f) ceiling = std::fmin(ceiling, c.bottom);
}

// A solid collider whose footprint holds the centre and whose top the new feet reach.
void raise_support(const Collider& c, const Position& p, const MoverBody& body, float& height,
                   std::uint32_t& owner) {
    if (c.active_kind != ColliderKind::solid || !footprint_holds(c, p.x, p.z)) return;
    const float t = (c.top.z * p.z + c.top.x * p.x) + c.top.constant;
    // The strict comparison leaves a tie with the earlier support, so terrain keeps the climber
    // when a solid's top is level with it.
    if (p.y + body.step_height >= t && height < t) {
        height = t;
        owner = c.owner;
    }
}


}  // namespace

ClimbContact move::find_climb_surface(const CollisionWorld& world, const Position& p,
                                      const MoverBody& body, ContactCache& cache) {
    // Cleared before the early return, so marks from an earlier call cannot pass for a complete
    // cache.
    cache.complete = 0;
    if (!world.has_climb_surfaces) return ClimbContact{};
    cache.count = 0;
    cache.results_valid = 0;
    cache.complete = 1;
    const float w = body.radius + 0.05f;
    const BroadRange range = move::broad_range(world, p.x - w, p.x + w, p.z - w, p.z + w);
    ClimbContact out;
    auto consider = [&](const BroadEntry& e) {
        if (!move::internal::widened_bounds_hold(e.bounds, w, Vec2{p.x, p.z})) return false;
        const Collider& c = collider_of(world, e);
        if (c.active_kind == ColliderKind::solid) {
            // Entries only: the climb step tests them at its own radius.
            cache.record(e, FootprintContact{});
            return false;
        }
        // The first surface found wins. Later entries are still visited, because their solids must
        // reach the cache.
        if (out.found == 1 || c.active_kind != ColliderKind::climb_surface) return false;
        const FootprintContact f = c.disk_contact(p.x, p.z, w);
        // Together with the test of the top below, this asks that the body overlap the surface in
        // height: head above its bottom, feet not above its top.
        if (f.hit != 1 || !(p.y + body.height > c.bottom)) return false;
        const float t = (c.top.z * f.point.z + c.top.x * f.point.x) + c.top.constant;
        if (p.y <= t) out = ClimbContact{1, f.point, t, c.bottom};
        return false;
    };
    move::static_entries(world, range, move::Entries::solid_when_only_solid, consider);
    move::platform_entries(world, range, consider);
    if (out.found == 0) cache.complete = 0;
    return out;
}

float move::climb_ceiling_platforms(const CollisionWorld& world, const Position& p,
                                    const MoverBody& body, float ceiling) {
    const float r = body.radius;
    const float w = r + 0.05f;
    const BroadRange range = move::broad_range(world, p.x - w, p.x + w, p.z - w, p.z + w);
    move::platform_entries(world, range, [&](const BroadEntry& e) {
        if (!move::internal::widened_bounds_hold(e.bounds, r, Vec2{p.x, p.z})) return false;
        const Collider& c = collider_of(world, e);
        if (c.active_kind != ColliderKind::solid) return false;
        const FootprintContact f = c.disk_contact(p.x, p.z, r);
        if (f.hit != 0) lower_ceiling(c, f.point, p, body, ceiling);
        return false;
    });
    return ceiling;
}

void move::climb_support_platforms(const CollisionWorld& world, const Position& p,
                                   const MoverBody& body, float& height, std::uint32_t& owner) {
    // The range is a single point, since only a footprint that holds the centre can support.
    const BroadRange range = move::broad_range(world, p.x, p.x, p.z, p.z);
    move::platform_entries(world, range, [&](const BroadEntry& e) {
        raise_support(collider_of(world, e), p, body, height, owner);
        return false;
    });
}

namespace move {

StepOutcome climb_step(const CollisionWorld& world, const MoveState& state, float climb_axis,
                       const ClimbContact& contact, const MoveTuning& tuning,
                       const ContactCache& cache) {
    const MoverBody& body = tuning.body;
    const float r = body.radius;
    const float x = state.position.x;
    const float y = state.position.y;
    const float z = state.position.z;
    const float v = climb_axis * tuning.speeds.climb;
    const float dy = tuning.tick_seconds * v;

    float ceiling = std::numeric_limits<float>::infinity();
    // A complete cache already includes the platforms' solids, as find_climb_surface visits both
    // lists. The other branch has to add them through climb_ceiling_platforms.
    if (cache.complete == 1) {
        for (std::uint64_t i = 0; i < cache.count; ++i) {
            const auto f = recorded_contact(world, cache, i, state.position, r);
            if (!f) continue;
            lower_ceiling(collider_of(world, cache.entries[i]), f->point, state.position, body,
                          ceiling);
        }
    } else {
        const float w = r + 0.05f;
        const BroadRange range = move::broad_range(world, x - w, x + w, z - w, z + w);
        static_entries(world, range, Entries::solid, [&](const BroadEntry& e) {
            if (!internal::widened_bounds_hold(e.bounds, r, Vec2{x, z})) return false;
            const Collider& c = collider_of(world, e);
            if (c.active_kind != ColliderKind::solid) return false;
            const FootprintContact f = c.disk_contact(x, z, r);
            if (f.hit != 0) lower_ceiling(c, f.point, state.position, body, ceiling);
            return false;
        });
        ceiling = move::climb_ceiling_platforms(world, state.position, body, ceiling);
    }

    float y1 = dy + y;
    // The climber stops under the ceiling but is never pushed down.
    if (ceiling < y1 + body.height) y1 = std::fmax(y, ceiling - body.height);

    StepOutcome out;
    out.state.position = Position{x, y1, z};
    out.state.mode = MoveMode::Climb;
    out.state.grounded = false;
    out.state.vertical_speed = 0.0f;
    out.state.slide_velocity = Vec2{0.0f, 0.0f};
    out.state.roll = state.roll;

    // Only a downward climb can land. Support is sought from the new feet, so a top up to one step
    // above them still catches the climber.
    if (v < 0.0f) {
        const TerrainSample t = move::terrain_sample(world, x, z);
        float sup = t.found == 1 ? t.height : -std::numeric_limits<float>::infinity();
        std::uint32_t owner = kNoOwner;
        const Position feet{x, y1, z};
        static_entries(world, move::broad_range(world, x, x, z, z), Entries::solid,
                       [&](const BroadEntry& e) {
                           raise_support(collider_of(world, e), feet, body, sup, owner);
                           return false;
                       });
        move::climb_support_platforms(world, feet, body, sup, owner);
        if (y1 <= sup) {
            out.state.position = Position{x, sup, z};
            out.state.grounded = true;
            out.state.mode = MoveMode::Walk;
            out.state.platform = platform_of(world, owner);
            return out;
        }
    }

    if (y1 >= contact.top) {
        out.state.position.y = contact.top;
        const float ox = contact.point.x - x;
        const float oz = contact.point.z - z;
        const float n = std::sqrt(oz * oz + ox * ox);
        // A contact right at the centre gives no direction to step in, so the climber holds at the
        // top, still climbing.
        if (!(n > 0.0f)) return out;
        const float reach = r + 0.05f;
        // The step goes towards the contact by the full reach, whatever its distance: with a
        // radius of 0.4 and a contact 0.3 m east, the target is 0.45 m east.
        const float tx = x + reach * (ox / n);
        const float tz = z + reach * (oz / n);
        const TerrainSample ts = move::terrain_sample(world, tx, tz);
        const Support s = move::support(world, Position{tx, contact.top, tz}, body, ts);
        const Position target{tx, s.height, tz};
        // The support must lie within a step of the surface's top, be level enough to stand on and
        // leave room for the body. Otherwise the climber holds at the top.
        if (contact.top - body.step_height <= s.height &&
            s.height <= contact.top + body.step_height && s.upness >= body.min_ground_upness &&
            !move::body_blocked(world, target, body)) {
            out.state.position = target;
            out.state.grounded = true;
            out.state.mode = MoveMode::Walk;
            out.state.platform = platform_of(world, s.owner);
        }
        return out;
    }

    // The head has sunk to the surface's bottom or below, where find_climb_surface would no longer
    // accept it.
    if (contact.bottom >= body.height + y1) out.state.mode = MoveMode::Fall;
    return out;
}

}  // namespace move
}  // namespace qm
