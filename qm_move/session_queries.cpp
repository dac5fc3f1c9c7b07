/*
 * Answers three read-only questions about where a body stands, by gathering nearby colliders or
 * terrain samples and testing them one by one against its disk and height. The switch search goes
 * through its whole range to find the closest owner, while the climb probe stops at the first
 * match. The settling search tries a square lattice of offsets around the point and returns the
 * caller's fallback when no offset qualifies.
 */
#include "qm_move/session_queries.hpp"

#include "qm_move/entries.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/queries.hpp"
#include "qm_move/world.hpp"

namespace qm {

std::optional<std::uint64_t> move::touched_switch(const CollisionWorld& world, const Position& p,
                                                  const MoverBody& body, float m) {
    const float w = m + body.radius;
    const BroadRange range = move::broad_range(world, p.x - w, w + p.x, p.z - w, w + p.z);
    std::optional<std::uint64_t> answer;
    float best = 0.0f;
    move::static_entries(world, range, move::Entries::all, [&](const BroadEntry& e) {
        check(e.collider < world.colliders.size(), "index in range");
        const Collider& c = world.colliders[e.collider];
        // An owner past the end of the id table has no id to report, so this test must come before
        // the lookup.
        if (c.owner >= world.dynamic.ids.size()) return false;
        const std::uint64_t id = world.dynamic.ids[c.owner];
        if ((id >> 63) != 0) return false;  // tree trunks and logs
        const FootprintContact f = c.disk_contact(p.x, p.z, w);
        if (f.hit == 0) return false;
        const float top = (c.top.z * f.point.z + c.top.x * f.point.x) + c.top.constant;
        if (!(top > p.y - m && c.bottom < (body.height + p.y) + m)) return false;
        const float dz = f.point.z - p.z;
        const float dx = f.point.x - p.x;
        const float d = dz * dz + dx * dx;
        // Equal distances fall to the smaller id, so the answer does not depend on the order of
        // the walk.
        if (!answer || d < best || (d == best && id < *answer)) {
            answer = id;
            best = d;
        }
        // False keeps the walk going, since a later entry can be nearer.
        return false;
    });
    return answer;
}

ClimbContact move::probe_surface(const CollisionWorld& world, const Position& p,
                                 const MoverBody& body) {
    if (!world.has_climb_surfaces) return ClimbContact{};
    const float a = body.radius + 0.05f;
    const BroadRange range = move::broad_range(world, p.x - a, a + p.x, p.z - a, a + p.z);
    ClimbContact out;
    auto consider = [&](const BroadEntry& e) {
        if (!move::internal::widened_bounds_hold(e.bounds, a, Vec2{p.x, p.z})) return false;
        check(e.collider < world.colliders.size(), "index in range");
        const Collider& c = world.colliders[e.collider];
        if (c.active_kind != ColliderKind::climb_surface) return false;
        const FootprintContact f = c.disk_contact(p.x, p.z, a);
        if (f.hit == 0) return false;
        const float t = (c.top.z * f.point.z + c.top.x * f.point.x) + c.top.constant;
        if (!(p.y <= t && c.bottom < p.y + body.height)) return false;
        out = ClimbContact{1, f.point, t, c.bottom};
        return true;
    };
    // Static entries come first; platforms are asked only when none of those matched, and out
    // stays a default contact if neither group matches.
    if (move::static_entries(world, range, move::Entries::solid_when_only_solid, consider)) {
        return out;
    }
    move::platform_entries(world, range, consider);
    return out;
}

Position move::settle_point(const CollisionWorld& world, const Position& p,
                            const Position& fallback, const MoverBody& body, std::uint8_t n) {
    // A free p is returned as it is, with no check for ground below it.
    if (!move::overlaps(world, p, body.radius, body.height)) return p;
    const std::int32_t e = 4 * std::int32_t{n};
    // One more than the squared reach, so that offsets at exactly n units still pass the test
    // below. With n = 1, e is 4 and u is 17, which lets in d = 16.
    std::int32_t u = e * e + 1;
    std::optional<Position> best;
    for (std::int32_t i = -e; i <= e; ++i) {
        for (std::int32_t j = -e; j <= e; ++j) {
            const std::int32_t d = i * i + j * j;
            if (d == 0 || d >= u) continue;
            const float cx = static_cast<float>(i) * 0.25f + p.x;
            const float cz = static_cast<float>(j) * 0.25f + p.z;
            const TerrainSample ts = move::terrain_sample(world, cx, cz);
            if (ts.found != 1 || !(ts.upness >= body.min_ground_upness)) continue;
            const Position candidate{cx, ts.height, cz};
            if (!move::overlaps(world, candidate, body.radius, body.height)) {
                best = candidate;
                // Shrinking u to d means a later candidate must be strictly nearer, so a tie keeps
                // the smaller i, then the smaller j.
                u = d;
            }
        }
    }
    return best ? *best : fallback;
}

}  // namespace qm
