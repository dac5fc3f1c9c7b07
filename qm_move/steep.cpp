// The clip runs in double precision with fixed tolerances so that the snapped result is the
// same on every machine; the order of every operation matters.

#include "qm_move/steep.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/terrain_cells.hpp"
#include "qm_move/world.hpp"

namespace qm {
namespace {

// Sixteen times the spacing of doubles at 1.0. The tests below scale it by the size of their
// operands, so it stands for rounding error and not for a distance.
constexpr double kTolerance = 3.552713678800501e-15;  // 2^-48

struct P2 {
    double x = 0.0;
    double z = 0.0;
};

// The normal is the edge direction turned a quarter, (d.z, -d.x). It points outward only because
// the polygons are wound the same way round, so a change to the point order would swap inside and
// outside.
struct WallEdge {
    P2 a;
    P2 b;
    P2 n;  // outward, not unit length
};

// A half-open range of indices into Walls::edges. The ranges describe convex shapes, triangles or
// parts of them cut at one height, and the tests below depend on that.
struct Polygon {
    std::size_t first = 0;
    std::size_t end = 0;
};

struct Walls {
    std::vector<WallEdge> edges;
    std::vector<Polygon> polygons;
};

// Signed offset of p from the edge, scaled by the normal's length: negative inside, positive
// outside. For the edge (0, 0) to (4, 0) the normal is (0, -4), and p = (1, 1) gives -4.
double sigma(const WallEdge& e, P2 p) { return (p.z - e.a.z) * e.n.z + (p.x - e.a.x) * e.n.x; }

// The tolerance grows with the coordinates that enter sigma. For an edge at x = 640 with normal
// (4, 0) and p at x = 640, v is 1280 * 4 = 5120 when z adds nothing, and the tolerance is about
// 1.8e-11. The floor of 1.0 keeps it from vanishing near the origin.
double tau(const WallEdge& e, P2 p) {
    const double v = (std::fabs(e.a.z) + std::fabs(p.z)) * std::fabs(e.n.z) +
                     (std::fabs(e.a.x) + std::fabs(p.x)) * std::fabs(e.n.x);
    return (v > 1.0 ? v : 1.0) * kTolerance;
}

bool on_edge(const WallEdge& e, P2 p) { return std::fabs(sigma(e, p)) <= tau(e, p); }

// How fast direction v leaves through the edge; a negative value means it heads inside.
double nu(const WallEdge& e, P2 v) { return e.n.x * v.x + e.n.z * v.z; }
// It has no floor, unlike tau, so a very short direction is still told apart from one that runs
// along the edge.
double mu(const WallEdge& e, P2 v) {
    return (std::fabs(e.n.z * v.z) + std::fabs(e.n.x * v.x)) * kTolerance;
}
bool runs_inward(const WallEdge& e, P2 v) { return nu(e, v) < -mu(e, v); }
bool runs_outward(const WallEdge& e, P2 v) { return nu(e, v) > mu(e, v); }
bool runs_along(const WallEdge& e, P2 v) { return std::fabs(nu(e, v)) <= mu(e, v); }

bool inside_or_on(const Walls& w, const Polygon& q, P2 p) {
    for (std::size_t i = q.first; i < q.end; ++i) {
        if (!(sigma(w.edges[i], p) <= tau(w.edges[i], p))) return false;
    }
    return true;
}

// Holds when p is on the boundary and dir heads inside across each edge that p touches. At a
// corner, a direction that follows one of the two edges is therefore free. A point strictly inside
// touches no edge and is not blocked, which lets a body that starts within a polygon walk out.
bool blocks(const Walls& w, const Polygon& q, P2 p, P2 dir) {
    if (!inside_or_on(w, q, p)) return false;
    bool any_on = false;
    for (std::size_t i = q.first; i < q.end; ++i) {
        if (!on_edge(w.edges[i], p)) continue;
        any_on = true;
        if (!runs_inward(w.edges[i], dir)) return false;
    }
    return any_on;
}

bool any_blocks(const Walls& w, P2 p, P2 dir) {
    for (const Polygon& q : w.polygons) {
        if (blocks(w, q, p, dir)) return true;
    }
    return false;
}

double length_sq(P2 v) { return v.z * v.z + v.x * v.x; }

// f64 to u64 toward zero, saturating, NaN and negatives giving 0.
std::uint64_t to_u64(double v) {
    // Written as a negated comparison so that NaN also ends here.
    if (!(v > 0.0)) return 0;
    // The cast below is undefined for values that do not fit, so they are caught first.
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

}  // namespace

// Steep triangles that rise above the start height become convex polygons, and the point walks
// from start towards target around them. At a wall the rest of the move is projected onto an edge,
// and each stop is snapped to a float position whose terrain is acceptable. On return, terrain and
// the x and z of target describe the last accepted stop, or the start if there was none, and
// target.y is start.y.
void move::clip_to_steep_terrain(const CollisionWorld& world, TerrainSample& terrain,
                                 const Position& start, Position& target, const MoverBody& body) {
    const float y = start.y;
    const float min_up = body.min_ground_upness;
    // Tiles are 512 units wide and hold 128 cells of 4 units a side, hence the factor 0.25 from
    // units to cells.
    const double ox = static_cast<double>(world.tile_min_x) * 512.0;
    const double oz = static_cast<double>(world.tile_min_z) * 512.0;
    const double cells_wide = 128.0 * static_cast<double>(world.tiles_wide);
    const double cells_deep = 128.0 * static_cast<double>(world.tiles_deep);

    auto cell_at = [&](std::uint64_t ix, std::uint64_t iz) -> const TerrainCell* {
        const std::uint32_t cell = internal::cell_at(world, ix, iz);
        if (cell == kNoCell) return nullptr;
        check(cell < world.cells.size(), "index in range");
        return &world.cells[cell];
    };

    terrain = move::terrain_sample(world, start.x, start.z);
    // Heights are compared bit for bit: the feet count as on the ground only at exactly the
    // sampled height. This decides below whether steep triangles are taken whole or cut at y.
    bool on_ground =
        terrain.found == 1 && terrain.upness >= min_up &&
        std::bit_cast<std::uint32_t>(terrain.height) == std::bit_cast<std::uint32_t>(y);
    // A second attempt works out the height in double precision from the cell's own triangle and
    // rounds it once, so feet placed at that value are recognised too.
    if (!on_ground) {
        const double gx = (static_cast<double>(start.x) - ox) * 0.25;
        const double gz = (static_cast<double>(start.z) - oz) * 0.25;
        if (gx >= 0.0 && gx < cells_wide && gz >= 0.0 && gz < cells_deep) {
            const std::uint64_t ix = to_u64(gx), iz = to_u64(gz);
            const TerrainCell* c = cell_at(ix, iz);
            if (c != nullptr && c->blocked == 0) {
                const double fx = gx - static_cast<double>(ix);
                const double fz = gz - static_cast<double>(iz);
                const double height = internal::triangle_height(c->corners, fx, fz);
                const float upness = fx + fz <= 1.0 ? c->upness[0] : c->upness[1];
                on_ground =
                    upness >= min_up && std::bit_cast<std::uint32_t>(static_cast<float>(height)) ==
                                            std::bit_cast<std::uint32_t>(y);
            }
        }
    }

    const double sx = start.x, sz = start.z;
    const double tx = target.x, tz = target.z;
    // Slides are projections of the move and use up the same fraction s, so the path cannot leave
    // a circle of radius rho around the start. The cells of the enclosing square are enough: with
    // ox = 0, a start at 630 and rho = 15, the columns run from 153 to 161.
    const double rho = std::sqrt((tz - sz) * (tz - sz) + (tx - sx) * (tx - sx));
    const std::uint64_t r0 = to_u64(std::fmax(std::floor(((sz - rho) - oz) * 0.25), 0.0));
    const std::uint64_t r1 =
        to_u64(std::fmin(std::floor(((rho + sz) - oz) * 0.25), cells_deep - 1.0));
    const std::uint64_t c0 = to_u64(std::fmax(std::floor(((sx - rho) - ox) * 0.25), 0.0));
    const std::uint64_t c1 =
        to_u64(std::fmin(std::floor(((rho + sx) - ox) * 0.25), cells_wide - 1.0));

    // Kept per thread so that a warmed-up stepping thread no longer allocates here.
    thread_local Walls walls;
    // The lists outlive the call, so old walls must be dropped first; clear keeps their capacity.
    walls.edges.clear();
    walls.polygons.clear();
    for (std::uint64_t r = r0; r <= r1; ++r) {
        for (std::uint64_t c = c0; c <= c1; ++c) {
            const TerrainCell* cell = cell_at(c, r);
            if (cell == nullptr || cell->blocked != 0) continue;
            const double x0 = static_cast<double>(c) * 4.0 + ox;
            const double z0 = static_cast<double>(r) * 4.0 + oz;
            const std::array<P2, 4> at{P2{x0, z0}, P2{x0 + 4.0, z0}, P2{x0, z0 + 4.0},
                                       P2{x0 + 4.0, z0 + 4.0}};
            // The first triangle is the half where fx + fz <= 1, matching upness[0]. Both
            // triangles are wound the same way, which keeps the edge normals outward.
            constexpr std::array<std::array<int, 3>, 2> triangles{{{0, 1, 2}, {3, 2, 1}}};
            for (std::size_t t = 0; t < 2; ++t) {
                if (min_up <= cell->upness[t]) continue;
                const auto& tri = triangles[t];
                // A steep triangle with no corner above the feet is no wall, so a body can walk
                // off over a downward slope.
                bool above = false;
                for (const int k : tri) above = above || cell->corners[k] > y;
                if (!above) continue;
                std::array<P2, 6> points{};
                std::size_t count = 0;
                // Keeps the corners at or above y and adds a point where a side crosses y. With
                // corner heights 8, 12, 8 and y = 10, the result is the high corner and two
                // midpoints. When on_ground holds, the three corners are kept and nothing is cut.
                for (std::size_t i = 0; i < 3; ++i) {
                    const int ka = tri[i], kb = tri[(i + 1) % 3];
                    const float ha = cell->corners[ka], hb = cell->corners[kb];
                    if (ha >= y || on_ground) points[count++] = at[ka];
                    if (!on_ground && (y <= ha) != (y <= hb)) {
                        const P2 pa = at[ka], pb = at[kb];
                        // Neighbouring triangles run along a shared side in opposite directions.
                        // Ordering its ends by x, then z, makes both compute the crossing with the
                        // same operations, so equal heights give the same bits and leave no gap
                        // between the polygons.
                        const bool a_low = pa.x < pb.x || (pa.x == pb.x && pa.z < pb.z);
                        const P2 lo = a_low ? pa : pb, up = a_low ? pb : pa;
                        const double hl = a_low ? ha : hb, hu = a_low ? hb : ha;
                        // The two heights lie on different sides of y, so the divisor is not zero.
                        const double lambda = (static_cast<double>(y) - hl) / (hu - hl);
                        points[count++] =
                            P2{lambda * (up.x - lo.x) + lo.x, lambda * (up.z - lo.z) + lo.z};
                    }
                }
                if (count < 3) continue;
                Polygon q{walls.edges.size(), 0};
                for (std::size_t k = 0; k < count; ++k) {
                    const P2 a = points[k], b = points[(k + 1) % count];
                    const P2 d{b.x - a.x, b.z - a.z};
                    // A corner exactly at y can appear twice, as a corner and as a crossing. The
                    // side between the copies has no length and no usable normal, so it is left
                    // out.
                    if (d.x * d.x + d.z * d.z > 0.0)
                        walls.edges.push_back(WallEdge{a, b, {d.z, -d.x}});
                }
                q.end = walls.edges.size();
                walls.polygons.push_back(q);
            }
        }
    }

    const P2 D{tx - sx, tz - sz};
    P2 p{sx, sz};
    // The part of the move still to be made, as a fraction of D.
    double s = 1.0;
    float chosen_x = start.x, chosen_z = start.z;

    // Rounding a point on a wall to float can put it inside the steep triangle, so the nine floats
    // around it are tried. Walkable terrain wins over other candidates, then the smaller distance,
    // and a tie keeps the first one found. If none is acceptable, the last accepted stop stays in
    // force.
    auto snap = [&](P2 q) {
        const float x0 = static_cast<float>(q.x), z0 = static_cast<float>(q.z);
        const float inf = std::numeric_limits<float>::infinity();
        const std::array<float, 3> xs{std::nextafter(x0, -inf), x0, std::nextafter(x0, inf)};
        const std::array<float, 3> zs{std::nextafter(z0, -inf), z0, std::nextafter(z0, inf)};
        bool have = false, have_walkable = false;
        double best = 0.0;
        float bx = 0.0f, bz = 0.0f;
        TerrainSample record;
        // The same allowance that inside_steep uses in settling, so a steep point accepted here
        // does not count as inside the slope there.
        const float limit = y + 0.01f;
        for (const float cx : xs) {
            for (const float cz : zs) {
                const double dz = static_cast<double>(cz) - q.z;
                const double dx = static_cast<double>(cx) - q.x;
                const double dist = dz * dz + dx * dx;
                const TerrainSample sample = move::terrain_sample(world, cx, cz);
                bool walkable = false;
                if (sample.found == 1) {
                    if (sample.upness >= min_up) {
                        walkable = true;
                    } else if (!(sample.height <= limit)) {
                        continue;
                    }
                }
                const bool replace = !have || (walkable && !have_walkable) ||
                                     (walkable == have_walkable && dist < best);
                if (!replace) continue;
                have = true;
                have_walkable = walkable;
                best = dist;
                bx = cx;
                bz = cz;
                record = sample;
            }
        }
        if (!have) return;
        chosen_x = bx;
        chosen_z = bz;
        terrain = record;
    };

    while (s > 0.0) {
        P2 next;
        bool hit = false;
        if (walls.polygons.empty()) {
            if (length_sq(D) == 0.0) break;
            next = P2{p.x + D.x * s, p.z + D.z * s};
            // Without walls one step makes the whole move, and s becomes zero to end the loop.
            s = s - s;
        } else {
            P2 v = D;
            if (any_blocks(walls, p, D)) {
                v = P2{0.0, 0.0};
                // The cost of standing still. A slide must come closer to D than that, and must
                // not be blocked by another polygon.
                double cost = length_sq(D);
                for (const Polygon& q : walls.polygons) {
                    if (!inside_or_on(walls, q, p)) continue;
                    for (std::size_t i = q.first; i < q.end; ++i) {
                        const WallEdge& e = walls.edges[i];
                        if (!on_edge(e, p)) continue;
                        // Projects D onto the edge. With normal (4, 0) and D = (-3, 4), kappa is
                        // 16 / 16 = 1 and w is (0, 4), which costs 9 against 25 for staying put.
                        const double kappa =
                            (D.z * e.n.x - D.x * e.n.z) / (e.n.x * e.n.x + e.n.z * e.n.z);
                        const P2 w{-e.n.z * kappa, kappa * e.n.x};
                        const double c = (w.z - D.z) * (w.z - D.z) + (w.x - D.x) * (w.x - D.x);
                        if (c < cost && !any_blocks(walls, p, w)) {
                            v = w;
                            cost = c;
                        }
                    }
                }
            }
            // No direction is left, as in an inner corner, so the walk ends at the last accepted
            // stop.
            if (length_sq(v) == 0.0) break;

            double t = s;
            std::optional<P2> vertex;
            // While the point follows an edge, the walk must stop at the end of that edge, since
            // beyond it the wall no longer holds and the direction has to be chosen again.
            // Polygons that v moves away from set no such stop.
            for (const Polygon& q : walls.polygons) {
                if (!inside_or_on(walls, q, p)) continue;
                bool outward = false;
                for (std::size_t i = q.first; i < q.end; ++i) {
                    if (on_edge(walls.edges[i], p) && runs_outward(walls.edges[i], v)) {
                        outward = true;
                    }
                }
                if (outward) continue;
                for (std::size_t i = q.first; i < q.end; ++i) {
                    const WallEdge& e = walls.edges[i];
                    if (!on_edge(e, p) || !runs_along(e, v)) continue;
                    const P2 d{e.b.x - e.a.x, e.b.z - e.a.z};
                    const double alpha = v.z * d.z + v.x * d.x;
                    const double beta = (p.z - e.a.z) * d.z + (p.x - e.a.x) * d.x;
                    double lambda = 0.0;
                    P2 end;
                    if (alpha > 0.0) {
                        // The fraction at which the end of the edge is reached. For an edge of
                        // length 4 with p 1 along it and v = 8 in the same direction, it is (16 -
                        // 4) / 32 = 0.375, a move of 3.
                        lambda = ((d.z * d.z + d.x * d.x) - beta) / alpha;
                        end = e.b;
                    } else if (alpha < 0.0) {
                        lambda = (-beta) / alpha;
                        end = e.a;
                    } else {
                        continue;
                    }
                    if (0.0 < lambda && lambda < t) {
                        t = lambda;
                        vertex = end;
                    }
                }
            }

            bool wall_hit = false;
            // Clips the path against each convex polygon: t_in is the last entry through an edge
            // and t_out the first exit, and the polygon is missed as soon as the two meet.
            for (const Polygon& q : walls.polygons) {
                double t_in = 0.0, t_out = t;
                bool entered = false, left = false;
                for (std::size_t i = q.first; i < q.end && !left; ++i) {
                    const WallEdge& e = walls.edges[i];
                    double sg = sigma(e, p);
                    // Offsets within rounding error become exactly zero, so a point standing on an
                    // edge gets neither a tiny entry nor a tiny exit time.
                    if (std::fabs(sg) <= tau(e, p)) sg = 0.0;
                    const double n = nu(e, v);
                    if (std::fabs(n) <= mu(e, v)) {
                        // The path runs parallel to this edge, so on or outside it the polygon
                        // cannot be entered.
                        if (sg >= 0.0 || t_out <= t_in) left = true;
                        continue;
                    }
                    // From x = 630 with v = (15, 0) and an edge at 640 with normal (-4, 0), sg is
                    // 40 and n is -60, so the wall is reached at 0.667, which is x = 640.
                    const double lambda = -sg / n;
                    if (n >= 0.0) {
                        if (lambda < t_out) t_out = lambda;
                        if (t_out <= t_in) left = true;
                    } else if (lambda < t_in) {
                        if (t_out <= t_in) left = true;
                    } else {
                        entered = true;
                        t_in = lambda;
                        if (t_out <= lambda) left = true;
                    }
                }
                // Without an entry at or after p the point is already inside, and such a polygon
                // does not stop it.
                if (!left && entered && t_in < t) {
                    t = t_in;
                    wall_hit = true;
                }
            }
            // A wall is recorded only if it comes strictly before the end of the edge, so the
            // vertex no longer applies.
            if (wall_hit) vertex.reset();
            hit = wall_hit || vertex.has_value();
            // The stored corner is used instead of a computed point, so the on-edge tests of the
            // next round start from its exact coordinates.
            next = vertex ? *vertex : P2{p.x + v.x * t, p.z + v.z * t};
            s = s - t;
        }
        snap(next);
        // The walk goes on from the double position and not from the snapped one, so rounding to
        // float does not build up over several slides.
        p = next;
        if (!hit) break;
    }

    target = Position{chosen_x, y, chosen_z};
}

}  // namespace qm
