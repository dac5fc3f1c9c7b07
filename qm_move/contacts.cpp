/*
 * Resolves a body, taken as an upright disk with a height, against nearby colliders and terrain.
 * push_out moves it until one pass needs no push and records the solid colliders of that pass in a
 * ContactCache. support_cached and blocked_cached then answer from this record, and turn to the
 * full queries when it is marked incomplete. The other queries keep no state and go through the
 * broad phase themselves, or read a single broad cell for open sky. Pushing and blocking share the
 * same role test and push threshold, so they agree on what counts as a contact.
 */
#include "qm_move/contacts.hpp"

#include <cmath>
#include <limits>

#include "qm_move/entries.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/queries.hpp"
#include "qm_move/world.hpp"

namespace qm {
namespace {

// Compared with a squared length, so a push has to be longer than about 0.001 to count. An overlap
// of 0.0001 gives 1e-8 and is ignored, which keeps a body resting against a wall from being pushed
// again and again.
constexpr float kPushThreshold = 1.0000001e-6f;

bool long_push(const FootprintContact& f) {
    return f.push.z * f.push.z + f.push.x * f.push.x > kPushThreshold;
}

bool blocks(const Collider& c, Vec2 point, float y, const MoverBody& body) {
    return move::contact_role(c, point, y, body) == move::ContactRole::blocks;
}

using move::collider_of;

}  // namespace

// Holds eight entries. A ninth is dropped and clears `complete`, since an answer from a partial
// record could miss a collider.
void ContactCache::record(const BroadEntry& entry, const FootprintContact& contact) {
    if (count >= 8) {
        complete = 0;
        return;
    }
    contacts[count] = contact;
    entries[count] = entry;
    count = count + 1;
}

// Each collider is tested against x and z as already moved by the ones before it in the pass.
// Success needs a pass without any push, so every contact left in the cache belongs to the final x
// and z. A body still pushed in the fourth pass, as between two walls too close together, counts
// as failed.
bool move::push_out(const CollisionWorld& world, Position& p, const Position& previous,
                    const MoverBody& body, ContactCache& cache, TerrainSample& terrain) {
    const float r = body.radius;
    const float w = r + 0.05f;
    for (int pass = 1; pass <= 4; ++pass) {
        bool pushed = false;
        const float y0 = p.y;
        // A push makes the contacts recorded before it stale, so each pass starts a new record.
        cache.count = 0;
        cache.results_valid = 1;
        cache.complete = 1;
        const BroadRange range = move::broad_range(world, p.x - w, p.x + w, p.z - w, p.z + w);
        auto push_from_collider = [&](const BroadEntry& e) {
            if (!move::internal::widened_bounds_hold(e.bounds, r, Vec2{p.x, p.z})) return false;
            const Collider& c = collider_of(world, e);
            const bool solid = c.active_kind == ColliderKind::solid;
            if (!solid && c.active_kind != ColliderKind::no_fly) return false;
            const FootprintContact f = c.disk_contact(p.x, p.z, r);
            // Recorded before the hit and role tests, because support_cached also needs the
            // colliders that do not push: low tops to step on and ceilings overhead. No-fly areas
            // push but are never recorded, and they skip the height test.
            if (solid) cache.record(e, f);
            if (f.hit == 0) return false;
            if (solid && !blocks(c, f.point, y0, body)) return false;
            if (!long_push(f)) return false;
            p.x = f.push.x + p.x;
            p.z = f.push.z + p.z;
            pushed = true;
            return false;
        };
        move::static_entries(world, range, move::Entries::solid_when_only_solid,
                             push_from_collider);
        move::platform_entries(world, range, push_from_collider);
        const TerrainSample t = move::terrain_sample(world, p.x, p.z);
        if (t.found == 1 && t.height > p.y) {
            // Ground too steep to stand on cannot lift the body, so the whole move fails.
            if (t.upness < body.min_ground_upness) break;
            p.y = t.height;
        }
        if (!pushed) {
            terrain = t;
            return true;
        }
    }
    p.x = previous.x;
    p.z = previous.z;
    // The recorded contacts belong to the abandoned position, so later cached queries have to
    // search again.
    cache.complete = 0;
    return false;
}

// Starts from the terrain, or from minus infinity without any, and lets a recorded collider take
// over only with a strictly higher top. On equal heights the terrain or the earlier collider stays
// the support.
Support move::support_cached(const CollisionWorld& world, const ContactCache& cache,
                             const Position& p, const MoverBody& body,
                             const TerrainSample& terrain) {
    if (cache.complete == 0) return move::support(world, p, body, terrain);
    Support out;
    if (terrain.found == 1) {
        out.height = terrain.height;
        out.upness = terrain.upness;
    } else {
        out.height = -std::numeric_limits<float>::infinity();
        out.upness = 1.0f;
    }
    // The 0.01 lets a bottom that the head only just overlaps still count as a ceiling: for feet
    // at 10 and a height of 2, bottoms from 11.99 up.
    const float v = (body.height + p.y) - 0.01f;
    for (std::uint64_t i = 0; i < cache.count; ++i) {
        const auto f = move::recorded_contact(world, cache, i, p, body.radius);
        if (!f) continue;
        const Collider& c = collider_of(world, cache.entries[i]);
        // The top is a plane, so its height is taken at the contact point and not at the body's
        // centre.
        const float t = (f->point.z * c.top.z + f->point.x * c.top.x) + c.top.constant;
        const float step =
            c.upness < body.min_ground_upness ? body.steep_step_height : body.step_height;
        if (p.y + step >= t) {
            if (t > out.height) {
                out.height = t;
                out.owner = c.owner;
                out.upness = c.upness;
                out.slope_x = c.top.x;
                out.slope_z = c.top.z;
            }
        } else if (v <= c.bottom) {
            out.ceiling = std::fmin(out.ceiling, c.bottom);  // a NaN bottom is ignored
        }
    }
    return out;
}

bool move::blocked_cached(const CollisionWorld& world, const ContactCache& cache, const Position& p,
                          const MoverBody& body) {
    if (cache.complete == 0) return move::colliders_block(world, p, body);
    for (std::uint64_t i = 0; i < cache.count; ++i) {
        const auto f = move::recorded_contact(world, cache, i, p, body.radius);
        if (!f) continue;
        const Collider& c = collider_of(world, cache.entries[i]);
        if (blocks(c, f->point, p.y, body) && long_push(*f)) return true;
    }
    return false;
}

bool move::colliders_block(const CollisionWorld& world, const Position& p, const MoverBody& body) {
    const float r = body.radius;
    const BroadRange range = move::broad_range(world, p.x - r, p.x + r, p.z - r, p.z + r);
    auto collider_blocks = [&](const BroadEntry& e) {
        if (!move::internal::widened_bounds_hold(e.bounds, r, Vec2{p.x, p.z})) return false;
        const Collider& c = collider_of(world, e);
        if (c.active_kind != ColliderKind::solid) return false;
        const FootprintContact f = c.disk_contact(p.x, p.z, r);
        return f.hit != 0 && blocks(c, f.point, p.y, body) && long_push(f);
    };
    if (move::static_entries(world, range, move::Entries::solid, collider_blocks)) return true;
    return move::platform_entries(world, range, collider_blocks);
}

// Missing terrain does not block. Walkable ground blocks only above the step height, while steep
// ground blocks as soon as it is more than 0.01 above the feet: with steep ground at 12, feet at
// 12 pass and feet at 11.9 do not.
bool move::body_blocked(const CollisionWorld& world, const Position& p, const MoverBody& body) {
    if (move::colliders_block(world, p, body)) return true;
    const TerrainSample t = move::terrain_sample(world, p.x, p.z);
    if (t.found != 1) return false;
    if (t.height > body.step_height + p.y) return true;
    if (body.min_ground_upness > t.upness) return t.height > p.y + 0.01f;
    return false;
}

bool move::in_no_fly_area(const CollisionWorld& world, const Position& p, float r) {
    if (!world.has_no_fly_areas) return false;
    const BroadRange range = move::broad_range(world, p.x - r, p.x + r, p.z - r, p.z + r);
    auto no_fly_touch = [&](const BroadEntry& e) {
        const Collider& c = collider_of(world, e);
        if (c.active_kind != ColliderKind::no_fly) return false;
        bool inside = true;
        if (c.is_cylinder != 0) {
            const float dz = p.z - c.centre.z;
            const float dx = p.x - c.centre.x;
            inside = dz * dz + dx * dx <= c.radius * c.radius;
        } else {
            // The centre is inside when it lies on the inner side of each edge, and one edge with
            // a positive distance ends the loop.
            for (std::size_t i = 0; i < c.vertex_count && inside; ++i) {
                const ColliderEdge& e = c.edges[i];
                inside = (p.x - e.x) * e.nx + (p.z - e.z) * e.nz <= 0.0f;
            }
        }
        return inside || c.disk_contact(p.x, p.z, r).hit != 0;
    };
    return move::static_entries(world, range, move::Entries::all, no_fly_touch);
}

// A false answer only means that the cheap test cannot tell. The point must be finite before it is
// turned into a cell, and the body must be strictly above that cell's top. Where the world has
// platforms, a dynamic bit nearby also rules it out, at whatever height.
bool move::open_sky(const CollisionWorld& world, float x, float z, float r, float y) {
    if (!std::isfinite(x) || !std::isfinite(z) || r > 0.5f) return false;
    const std::uint64_t cell =
        static_cast<std::uint64_t>(move::broad_column(world, x)) +
        static_cast<std::uint64_t>(move::broad_row(world, z)) * world.broad_wide;
    check(cell < world.broad_cells.size(), "index in range");
    if (!(y > world.broad_cells[cell].top)) return false;
    if (world.platforms.platforms.empty()) return true;
    const float w = r + 0.05f;
    return !move::any_dynamic_bit(world, move::broad_range(world, x - w, x + w, z - w, z + w));
}

}  // namespace qm
