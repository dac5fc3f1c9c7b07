/*
 * Brings a body up to date with colliders that moved or were switched. carry_and_resolve moves a
 * rider by its platform's change of pose, then searches around the new position. Something too
 * tall to step on makes the body take the nearest free escape, while a moving top within step
 * height lifts it. A body that wasn't carried reacts only to moving colliders, and a cheap grid
 * check skips the search when none is near. Fixed colliders count once the carry has changed the
 * position.
 */
#include "qm_move/prepass.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "qm_move/contacts.hpp"
#include "qm_move/entries.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/tables.hpp"

namespace qm::dynamic {
namespace {

// Compared with a squared length, so pushes up to about 0.001 count as mere touching.
constexpr float kPushThreshold = 1.0000001e-6f;

bool is_moving(const CollisionWorld& w, const Collider& c) {
    if (c.owner == kNoOwner) return false;
    if ((c.owner & kPlatformOwner) != 0) return true;
    if (c.owner >= w.dynamic.ids.size()) return false;
    return move::internal::bit_set(w.dynamic.marked, c.owner);
}

// Heights that decide how a collider meets the body: a top up to reach can be stepped on, and a
// bottom at or above head is clear overhead. With feet at 10, height 1.8 and step 0.4, reach is
// 10.4 and head 11.799.
struct Terms {
    float top;
    float reach;
    float head;
};

Terms terms(const Collider& c, Vec2 point, float y, const MoverBody& body) {
    const float t = move::top_at(c, point);
    const float step =
        c.upness < body.min_ground_upness ? body.steep_step_height : body.step_height;
    return Terms{t, step + y, (y + body.height) - 0.001f};
}

bool long_push(const FootprintContact& f) {
    return f.push.z * f.push.z + f.push.x * f.push.x > kPushThreshold;
}

// Solid entries of the range, then the platform grid once; stops when each returns true.
template <typename Each>
void visit_around(const CollisionWorld& w, const Vec2& centre, float r, Each&& each) {
    const BroadRange range =
        move::broad_range(w, centre.x - r, centre.x + r, centre.z - r, centre.z + r);
    auto entry = [&](const BroadEntry& e) {
        if (!move::internal::widened_bounds_hold(e.bounds, r, centre)) return false;
        check(e.collider < w.colliders.size(), "index in range");
        const Collider& c = w.colliders[e.collider];
        if (c.active_kind != ColliderKind::solid) return false;
        const FootprintContact f = c.disk_contact(centre.x, centre.z, r);
        if (f.hit == 0) return false;
        return each(c, f);
    };
    if (move::static_entries(w, range, move::Entries::solid, entry)) return;
    move::platform_entries(w, range, entry);
}

// Cells are 64 units wide, so 200 past the origin falls in cell 3. Anything before the origin, or
// NaN, goes to cell 0, and anything beyond the grid to the last cell; count must be at least 1.
std::uint64_t grid_index(float v, float origin, std::uint64_t count) {
    const float g = std::trunc((v - origin) * 0.015625f);
    std::uint64_t i = 0;
    if (g > 0.0f) {
        i = g >= 18446744073709551616.0f ? std::numeric_limits<std::uint64_t>::max()
                                         : static_cast<std::uint64_t>(g);
    }
    return std::min(i, count - 1);
}

// Whether anything that moved may be within radius plus 0.05 of p. A true answer only leads to the
// exact search, so coarse cells are enough here.
bool needs_resolve(const CollisionWorld& w, Vec2 p, const MoverBody& body) {
    const float d = body.radius + 0.05f;
    const DynamicColliders& dyn = w.dynamic;
    if (!dyn.marked_slots.empty()) {
        const BroadRange range = move::broad_range(w, p.x - d, p.x + d, p.z - d, p.z + d);
        for (std::int32_t row = range.r0; row <= range.r1; ++row) {
            for (std::int32_t col = range.c0; col <= range.c1; ++col) {
                const std::uint64_t bit = static_cast<std::uint64_t>(col) +
                                          static_cast<std::uint64_t>(row) * w.broad_wide;
                if (move::internal::bit_set(dyn.moved_cells, bit)) return true;
            }
        }
    }
    const MovingPlatforms& mp = w.platforms;
    if (mp.platforms.empty()) return false;
    const std::uint64_t c0 = grid_index(p.x - d, mp.grid_origin.x, mp.columns);
    const std::uint64_t c1 = grid_index(p.x + d, mp.grid_origin.x, mp.columns);
    const std::uint64_t r0 = grid_index(p.z - d, mp.grid_origin.z, mp.rows);
    const std::uint64_t r1 = grid_index(p.z + d, mp.grid_origin.z, mp.rows);
    for (std::uint64_t row = r0; row <= r1; ++row) {
        for (std::uint64_t col = c0; col <= c1; ++col) {
            const std::uint64_t g = row * mp.columns + col;
            check(g + 1 < mp.grid_starts.size(), "index in range");
            for (std::uint64_t i = mp.grid_starts[g]; i < mp.grid_starts[g + 1]; ++i) {
                check(i < mp.grid_entries.size(), "index in range");
                const PlatformCellEntry& e = mp.grid_entries[i];
                // An entry listed in several cells is tested only in the first of them inside the
                // queried window: one starting at column 2 is taken at column 3 when c0 is 3.
                if (col != std::max<std::uint64_t>(c0, e.first_column) ||
                    row != std::max<std::uint64_t>(r0, e.first_row)) {
                    continue;
                }
                const auto& b = e.bounds;
                if (b[0] - d <= p.x && p.x <= b[2] + d && b[1] - d <= p.z && p.z <= b[3] + d) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Totally ordered key of an f32, every NaN after every number.
std::pair<int, std::int32_t> order_key(float v) {
    if (std::isnan(v)) return {1, 0};
    const auto bits = std::bit_cast<std::int32_t>(v);
    // The bits of negative floats grow as the value falls, so their lower 31 bits are flipped: -2
    // then sorts before -1, and -0 just before +0.
    return {0, bits < 0 ? static_cast<std::int32_t>(bits ^ 0x7FFFFFFF) : bits};
}

// At most a cylinder's nine directions and the top.
struct Candidates {
    // A polygon's edges plus the top must fit in these ten too, or the check in insert fails.
    std::array<EscapeCandidate, 10> items{};
    std::size_t count = 0;

    // Inserted in order of distance; equal distances keep the order of insertion.
    void insert(const EscapeCandidate& c) {
        check(count < items.size(), "index in range");
        std::size_t at = count;
        while (at > 0 && order_key(c.distance) < order_key(items[at - 1].distance)) {
            items[at] = items[at - 1];
            --at;
        }
        items[at] = c;
        ++count;
    }
    const EscapeCandidate* begin() const { return items.data(); }
    const EscapeCandidate* end() const { return items.data() + count; }
};

// Ways out of c for a body at p, nearest first, with m as the distance to keep from the side.
// Nothing is tested for being free here; the caller tries them in order.
Candidates candidates_for(const Collider& c, Position p, float m) {
    Candidates out;
    if (c.is_cylinder != 0) {
        const Vec2 v{p.x - c.centre.x, p.z - c.centre.z};
        const float q = v.z * v.z + v.x * v.x;
        const float big_r = c.radius + m;
        const float len = std::sqrt(q);
        std::array<Vec2, 9> dirs{};
        // On the axis there's no outward direction, so +x is used.
        dirs[0] = len > 0.0f ? Vec2{v.x / len, v.z / len} : Vec2{1.0f, 0.0f};
        const auto& headings = move::heading_table();
        for (std::size_t k = 0; k < 8; ++k) {
            // Steps of 8192 in a full turn of 65536 give eight headings 45 degrees apart.
            const move::SinCos sc = headings[k * 8192];
            dirs[k + 1] = Vec2{sc.cos, sc.sin};
        }
        for (const Vec2& u : dirs) {
            const float n = v.z * u.z + u.x * v.x;
            // t is the far crossing of the circle of radius big_r, going from p along u. With v =
            // (0.3, 0), u = (1, 0) and big_r = 1.001, n is 0.3 and t is 0.701. The clamp keeps the
            // square root real when the line misses the circle.
            const float under = (big_r * big_r - q) + n * n;
            const float t = std::sqrt(under > 0.0f ? under : 0.0f) - n;
            out.insert(EscapeCandidate{t, Position{p.x + u.x * t, p.y, p.z + u.z * t}});
        }
    } else {
        for (std::size_t i = 0; i < c.vertex_count; ++i) {
            const ColliderEdge& e = c.edges[i];
            // The bracket is the signed distance outside the edge: 0.2 inside with m = 0.501 gives
            // a move of 0.701 along the normal.
            const float n = m - (((p.z - e.z) * e.nz) + ((p.x - e.x) * e.nx));
            out.insert(EscapeCandidate{n, Position{p.x + e.nx * n, p.y, p.z + e.nz * n}});
        }
    }
    const float top = (c.top.z * p.z + c.top.x * p.x) + c.top.constant;
    if (top > p.y) out.insert(EscapeCandidate{top - p.y, Position{p.x, top, p.z}});
    return out;
}

}  // namespace

// The result's pushed flag is true only when an escape was taken; a carry or a lift leaves it
// false.
CarryResult carry_and_resolve(const CollisionWorld& world, MoveState state, const MoverBody& body) {
    Position& pos = state.position;
    const Position before = pos;
    if (state.platform) {
        const auto& list = world.platforms.platforms;
        // The search relies on the platforms being sorted by id.
        const auto it =
            std::lower_bound(list.begin(), list.end(), *state.platform,
                             [](const MovingPlatform& p, std::uint64_t id) { return p.id < id; });
        if (it == list.end() || it->id != *state.platform) {
            state.platform.reset();
        } else {
            const Position& prev = it->previous.position;
            const Position& cur = it->current.position;
            bool moves = true;
            // The offset from the old centre is turned and set on the new one: (2, 0) under a
            // quarter turn becomes (0, 2).
            if (it->current.heading != it->previous.heading) {
                const float dx = pos.x - prev.x;
                const float dz = pos.z - prev.z;
                const float s = it->turn.sin, c = it->turn.cos;
                pos.x = cur.x + (dx * c - dz * s);
                pos.z = cur.z + (c * dz + dx * s);
            } else if (prev == cur) {
                moves = false;
            } else {
                pos.x = (cur.x - prev.x) + pos.x;
                pos.z = (cur.z - prev.z) + pos.z;
            }
            // An airborne body follows sideways but keeps its own height.
            if (moves && state.grounded) pos.y = (cur.y - prev.y) + pos.y;
        }
    }
    const Position carried = pos;
    bool consider_fixed = false;
    if (!(carried == before)) {
        consider_fixed = true;
    } else if (!needs_resolve(world, Vec2{pos.x, pos.z}, body)) {
        return CarryResult{state, false};
    }

    const float r = body.radius;
    const float m = r + 0.001f;
    float support = carried.y;
    bool overlap = false;
    Vec2 centre{carried.x, carried.z};
    visit_around(world, centre, r, [&](const Collider& c, const FootprintContact& f) {
        const bool moving = is_moving(world, c);
        if (!moving && !consider_fixed) return false;
        const Terms t = terms(c, f.point, carried.y, body);
        // An overlap ends the scan at once, so support may be incomplete when overlap is true.
        if (t.top > t.reach && c.bottom < t.head && long_push(f)) {
            overlap = true;
            return true;
        }
        if (moving && t.top > support && t.top <= t.reach && c.bottom < t.head) support = t.top;
        return false;
    });

    if (overlap) {
        bool accepted = false;
        // Leaving one collider may run into another, so each pass looks again from the new
        // position, four times at most.
        for (int pass = 0; pass < 4; ++pass) {
            const Collider* first = nullptr;
            centre = Vec2{pos.x, pos.z};
            visit_around(world, centre, r, [&](const Collider& c, const FootprintContact& f) {
                if (!consider_fixed && !is_moving(world, c)) return false;
                const Terms t = terms(c, f.point, pos.y, body);
                if (t.top > t.reach && c.bottom < t.head && long_push(f)) {
                    first = &c;
                    return true;
                }
                return false;
            });
            if (first == nullptr) break;
            bool taken = false;
            for (const EscapeCandidate& cand : candidates_for(*first, pos, m)) {
                Position at = cand.position;
                const TerrainSample ts = move::terrain_sample(world, at.x, at.z);
                if (ts.found == 1 && ts.height > at.y && ts.height <= at.y + body.step_height) {
                    at.y = ts.height;
                }
                if (!move::body_blocked(world, at, body)) {
                    pos = at;
                    taken = true;
                    break;
                }
            }
            // With no free candidate left, moves from earlier passes are still kept.
            if (!taken) break;
            accepted = true;
        }
        if (accepted) return CarryResult{state, true};
        pos = carried;
        support = carried.y;
        centre = Vec2{pos.x, pos.z};
        // The first scan stopped at the overlap, so the highest moving top within reach is
        // searched for again over all neighbours.
        visit_around(world, centre, r, [&](const Collider& c, const FootprintContact& f) {
            if (!is_moving(world, c)) return false;
            const Terms t = terms(c, f.point, carried.y, body);
            if (t.top > support && t.top <= t.reach && c.bottom < t.head) support = t.top;
            return false;
        });
    }

    // The lift happens only if the body fits at the new height; otherwise it keeps the carried
    // one.
    if (support != carried.y && !move::body_blocked(world, Position{pos.x, support, pos.z}, body)) {
        pos.y = support;
    }
    return CarryResult{state, false};
}

}  // namespace qm::dynamic
