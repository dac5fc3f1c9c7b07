/*
 * Answers whether a cylinder overlaps a solid collider, what supports and covers a body, and what
 * ground lies below a point. Each query walks the nearby colliders through visit_solids, takes the
 * disk contact and reads the top plane at the contact point. ground_below is support run with a
 * very thin body, so the two share their step and height rules.
 */
#include "qm_move/queries.hpp"

#include <cmath>

#include "qm_move/primitives.hpp"
#include "qm_move/world.hpp"

namespace qm {

bool move::overlaps(const CollisionWorld& world, const Position& p, float r, float h) {
    bool found = false;
    const Vec2 centre{p.x, p.z};
    // The handler returns bool, so the visit ends at the first overlap.
    move::visit_solids(world, centre, r, r, [&](std::uint32_t index) {
        const Collider& c = world.colliders[index];
        const FootprintContact contact = c.disk_contact(p.x, p.z, r);
        if (contact.hit == 0) return false;
        const float t = move::top_at(c, contact.point);
        // Both ends have a 0.001 margin, so a body standing exactly on a top or touching a bottom
        // with its head does not overlap.
        found = t > 0.001f + p.y && (p.y + h) + -0.001f > c.bottom;
        return found;
    });
    return found;
}

Support move::support(const CollisionWorld& world, const Position& p, const MoverBody& body,
                      const TerrainSample& sample) {
    Support out;
    // Terrain is taken at whatever height it has; the step limit below applies to colliders only.
    if (sample.found == 1) {
        check(sample.cell < world.cells.size(), "index in range");
        const auto& h = world.cells[sample.cell].corners;
        out.height = sample.height;
        out.upness = sample.upness;
        // Must split the cell as terrain_sample does. Corners 0, 4, 8, 0 on a cell 4 wide give
        // slopes 1 and 2 in this triangle, and -2 and -1 in the other.
        if (sample.fx + sample.fz <= 1.0f) {
            out.slope_x = (h[1] - h[0]) * 0.25f;
            out.slope_z = (h[2] - h[0]) * 0.25f;
        } else {
            out.slope_x = (h[3] - h[2]) * 0.25f;
            out.slope_z = (h[3] - h[1]) * 0.25f;
        }
    }
    const Vec2 centre{p.x, p.z};
    move::visit_solids(world, centre, body.radius, body.radius + 0.05f, [&](std::uint32_t index) {
        const Collider& c = world.colliders[index];
        const FootprintContact contact = c.disk_contact(p.x, p.z, body.radius);
        if (contact.hit == 0) return;
        const float t = move::top_at(c, contact.point);
        const float step =
            c.upness < body.min_ground_upness ? body.steep_step_height : body.step_height;
        // A collider that is neither within the step nor overhead is a wall and leaves the result
        // unchanged.
        if (step + p.y >= t) {
            // Equal heights keep the earlier support.
            if (t > out.height) {
                out.height = t;
                out.owner = c.owner;
                out.upness = c.upness;
                out.slope_x = c.top.x;
                out.slope_z = c.top.z;
            }
        } else if (c.bottom >= (body.height + p.y) - 0.01f) {
            out.ceiling = std::fmin(out.ceiling, c.bottom);  // a NaN bottom is ignored
        }
    });
    return out;
}

std::optional<Ground> move::ground_below(const CollisionWorld& world, const Position& p,
                                         const MoverBody& body) {
    const TerrainSample sample = move::terrain_sample(world, p.x, p.z);
    MoverBody probe = body;
    // Narrows the contact to nearly a point but keeps the step heights, so a top slightly above
    // the given point still counts as ground.
    probe.radius = 0.01f;
    const Support s = move::support(world, p, probe, sample);
    // Minus infinity is the height that remains when neither terrain nor a collider gave support.
    if (std::isnan(s.height) || s.height == -std::numeric_limits<float>::infinity()) {
        return std::nullopt;
    }
    return Ground{s.height, s.upness};
}

}  // namespace qm
