/*
 * Finds where a body comes to rest after a move, measures how deep it sits in solids, and decides
 * whether a steep slope holds it in place. One pass samples the terrain, then visits the colliders
 * and either pushes the position, records what lies under and over the body, or stops. The
 * settling loop repeats that pass until nothing pushes, at most three times, because a push can
 * lead into another collider. The slope test runs the same pass on a short trial slide downhill.
 * Positions change in x and z only; the feet height y stays fixed.
 */
#include "qm_move/settle.hpp"

#include <cmath>
#include <limits>

#include "qm_move/primitives.hpp"
#include "qm_move/queries.hpp"
#include "qm_move/steep.hpp"
#include "qm_move/world.hpp"

namespace qm {
namespace {

// After rest the support found by the pass can be used; after pushed the position has changed and
// must be tested again; after stopped the move is given up as blocked.
enum class PassEnd : std::uint8_t { rest, pushed, stopped };

// The slack of 0.01 keeps feet resting on a slope from counting as inside it through rounding: at
// y = 10, ground at 10.005 is let through.
bool inside_steep(const TerrainSample& ts, float y, const MoverBody& body) {
    return ts.found == 1 && ts.upness < body.min_ground_upness && ts.height > y + 0.01f;
}

}  // namespace

float move::max_penetration(const CollisionWorld& world, const Position& p, const MoverBody& body) {
    float m = 0.0f;
    const Vec2 centre{p.x, p.z};
    move::visit_solids(world, centre, body.radius, body.radius, [&](std::uint32_t index) {
        const Collider& c = world.colliders[index];
        const FootprintContact f = c.disk_contact(p.x, p.z, body.radius);
        if (f.hit == 0) return;
        if (move::contact_role(c, f.point, p.y, body) != move::ContactRole::blocks) return;
        const float q = f.push.z * f.push.z + f.push.x * f.push.x;
        // Squared lengths are compared and the root is taken once at the end; a push of 0.3 is
        // held here as 0.09.
        if (q > m) m = q;  // a NaN never replaces m
    });
    return std::sqrt(m);
}

namespace {

// One settle pass at `t`: steps terrain, support start and the collider visit.
PassEnd settle_pass(const CollisionWorld& w, Vec2& t, Vec2 s, TerrainSample& terrain, float y,
                    std::int32_t& contacts, bool& slid, const MoverBody& body, bool slope_handling,
                    Support& support) {
    terrain = move::terrain_sample(w, t.x, t.z);
    if (inside_steep(terrain, y, body)) {
        slid = true;
        if (slope_handling) {
            Position target{t.x, y, t.z};
            // The clip rewrites both target and terrain, so t is read back from target to keep the
            // two describing the same point.
            move::clip_to_steep_terrain(w, terrain, Position{s.x, y, s.z}, target, body);
            t = Vec2{target.x, target.z};
        } else {
            // Without slope handling the whole move is undone, and the terrain is sampled again
            // because the first sample belongs to the abandoned point.
            t = s;
            terrain = move::terrain_sample(w, s.x, s.z);
        }
    }
    support = Support{};
    if (terrain.found == 1) {
        support.height = terrain.height;
        support.upness = terrain.upness;
    } else {
        // With no terrain, minus infinity lets a supporting collider of any finite height become
        // the support.
        support.height = -std::numeric_limits<float>::infinity();
        support.upness = 1.0f;
    }
    const float r = body.radius;
    const float head_margin = (y + body.height) - 0.01f;
    PassEnd end = PassEnd::rest;
    move::visit_solids(w, t, r, r + 0.05f, [&](std::uint32_t index) -> bool {
        const Collider& c = w.colliders[index];
        // This reads the current t, so a collider visited after a push is tested at the pushed
        // position.
        const FootprintContact f = c.disk_contact(t.x, t.z, r);
        if (f.hit == 0) return false;
        const move::ContactRole role = move::contact_role(c, f.point, y, body);
        if (role == move::ContactRole::blocks) {
            if (!(c.top.x == 0.0f && c.top.z == 0.0f)) {
                const FootprintContact at_start = c.disk_contact(s.x, s.z, r);
                // A sloped top that was touched at the start without blocking has been climbed by
                // this move, so it is treated by its slope and not by the footprint push.
                if (at_start.hit != 0 &&
                    move::contact_role(c, at_start.point, y, body) != move::ContactRole::blocks) {
                    if (c.upness < body.min_ground_upness && slope_handling) {
                        // The rise of the top plane from s to t. Taking k times the slope off the
                        // move leaves no rise: with slope 1.5 in x and a move of 0.8, climb is
                        // 1.2, k is 1.2 / 2.25 = 0.533 and the correction is 0.8, which puts the
                        // body back at its start.
                        const float climb = c.top.z * (t.z - s.z) + c.top.x * (t.x - s.x);
                        if (climb > 0.0f) {
                            const float k = climb / (c.top.z * c.top.z + c.top.x * c.top.x);
                            t.x = s.x + ((t.x - s.x) - c.top.x * k);
                            t.z = s.z + ((t.z - s.z) - k * c.top.z);
                            slid = true;
                            end = PassEnd::pushed;
                            // True ends the visit, since the next pass must judge the changed
                            // position from the terrain up.
                            return true;
                        }
                    }
                    end = PassEnd::stopped;
                    return true;
                }
            }
            t.x = t.x + f.push.x;
            t.z = t.z + f.push.z;
            contacts = contacts + 1;
            end = PassEnd::pushed;
            return false;
        }
        const float top = move::top_at(c, f.point);
        if (role == move::ContactRole::support) {
            // The comparison is strict, so a collider level with the terrain leaves the terrain as
            // the support.
            if (top > support.height) {
                support.slope_x = c.top.x;
                support.slope_z = c.top.z;
                support.height = top;
                support.upness = c.upness;
                support.owner = c.owner;
            }
        } else if (c.bottom >= head_margin) {
            support.ceiling = std::fmin(support.ceiling, c.bottom);  // a NaN bottom is ignored
        }
        return false;
    });
    return end;
}

}  // namespace

SettleResult move::settle_body(const CollisionWorld& world, Position& target, float start_x,
                               float start_z, TerrainSample& terrain, float y,
                               std::int32_t contacts, bool slid, const MoverBody& body,
                               bool slope_handling) {
    Vec2 t{target.x, target.z};
    const Vec2 s{start_x, start_z};
    SettleResult out;
    for (int pass = 1; pass <= 3; ++pass) {
        Support support;
        const PassEnd end =
            settle_pass(world, t, s, terrain, y, contacts, slid, body, slope_handling, support);
        if (end == PassEnd::stopped) {
            target.x = t.x;
            target.z = t.z;
            out.terrain = terrain;
            out.contacts = contacts;
            out.blocked = true;
            out.slid = slid;
            return out;
        }
        if (end == PassEnd::rest) {
            target.x = t.x;
            target.z = t.z;
            // Nothing moved t after this pass settled its terrain sample, so support and terrain
            // both belong to the final point.
            return SettleResult{1, support, terrain, contacts, false, slid};
        }
    }
    // The third pass pushed too, so its end position is still untested. It counts as blocked
    // inside steep ground or more than 0.01 deep in a solid; in both outcomes supported keeps its
    // default.
    terrain = move::terrain_sample(world, t.x, t.z);
    bool blocked = false;
    if (inside_steep(terrain, y, body)) {
        blocked = true;
        slid = true;
    } else {
        blocked = move::max_penetration(world, Position{t.x, target.y, t.z}, body) > 0.01f;
    }
    target.x = t.x;
    target.z = t.z;
    out.terrain = terrain;
    out.contacts = contacts;
    out.blocked = blocked;
    out.slid = slid;
    return out;
}

bool move::slope_stuck(const CollisionWorld& world, const Position& p, const TerrainSample& ts0,
                       MoverBody body, float tick_seconds) {
    // Only the local copy changes. Without step heights, a ledge the body could otherwise step
    // onto can hold it.
    body.step_height = 0.0f;
    body.steep_step_height = 0.0f;
    const Support sp = move::support(world, p, body, ts0);
    if (std::isnan(sp.upness) || sp.upness >= body.min_ground_upness) return false;
    if (p.y > sp.height + body.snap_distance) return false;
    // Slope times upness squared is the sine times the cosine of the incline, so d is the downhill
    // acceleration times the tick squared. Slope 1.5 (upness 0.555), gravity 20 and a tick of 0.05
    // give k = 0.0154 and a slide of 0.023.
    const float k = body.gravity * sp.upness * sp.upness * tick_seconds * tick_seconds;
    const Vec2 d{-sp.slope_x * k, -sp.slope_z * k};
    if (!(d.z * d.z + d.x * d.x > 0.0f)) return true;
    Vec2 t{p.x + d.x, p.z + d.z};
    TerrainSample ts = move::terrain_sample(world, t.x, t.z);

    bool accepted = false;
    // A shortcut for bodies of radius up to 0.5: the mask holds one bit for each square of a 4 by
    // 4 grid over the cell, and a clear bit can spare the collider visit. With fx = 0.3 and fz =
    // 0.6 the bit is 2 * 4 + 1 = 9.
    if (body.radius <= 0.5f && ts.cell != kNoCell) {
        check(ts.cell < world.cells.size(), "index in range");
        const std::uint16_t mask = world.cells[ts.cell].collider_mask;
        const int bit = static_cast<int>(std::floor(4.0f * ts.fz)) * 4 +
                        static_cast<int>(std::floor(4.0f * ts.fx));
        const bool clear = mask == 0 || ((mask >> bit) & 1) == 0;
        bool moving_near = false;
        // A marked cell in dynamic_cells near t rules the shortcut out, because the static mask
        // alone cannot decide there.
        if (!world.platforms.platforms.empty()) {
            const float w = body.radius + 0.05f;
            const BroadRange range = move::broad_range(world, t.x - w, t.x + w, t.z - w, t.z + w);
            for (std::int32_t row = range.r0; row <= range.r1 && !moving_near; ++row) {
                for (std::int32_t col = range.c0; col <= range.c1 && !moving_near; ++col) {
                    const std::uint64_t cell = static_cast<std::uint64_t>(col) +
                                               static_cast<std::uint64_t>(row) * world.broad_wide;
                    moving_near = move::internal::bit_set(world.dynamic_cells, cell);
                }
            }
        }
        accepted = clear && !inside_steep(ts, p.y, body) && !moving_near;
    }
    if (!accepted) {
        const Vec2 s{p.x, p.z};
        std::int32_t contacts = 0;
        bool slid = false;
        Support support_unused;
        // If t lies inside steep ground, this pass puts it back at s; with no push after that,
        // progress is zero and the body is stuck.
        const PassEnd end =
            settle_pass(world, t, s, ts, p.y, contacts, slid, body, false, support_unused);
        if (end == PassEnd::stopped) return true;
        if (end == PassEnd::pushed) {
            Position target{t.x, p.y, t.z};
            const SettleResult res =
                move::settle_body(world, target, p.x, p.z, ts, p.y, contacts, slid, body, false);
            t = Vec2{target.x, target.z};
            if (res.blocked) return true;
        }
    }
    // Progress is measured along the slide, so a body pushed sideways still counts as free while
    // part of its move goes downhill.
    const float progress = d.z * (t.z - p.z) + d.x * (t.x - p.x);
    if (std::isnan(progress)) return true;
    return progress <= 0.0f;
}

}  // namespace qm
