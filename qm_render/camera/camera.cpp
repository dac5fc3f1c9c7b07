/*
 * Places a camera behind a moving focus point and keeps it clear of obstacles and ground.
 * update_camera runs once per frame: it refreshes the cached colliders when needed, scores six eye
 * positions with sweeps from the pivot, blends to the chosen one, eases the eye after it, and
 * gathers the plants and parts in the line of sight for the cut-away. A sweep yields the free
 * fraction of a segment, 1 when nothing is in the way. CameraState carries timers, the chosen
 * position, the last placement and the colliders from frame to frame, so each camera needs its own
 * state.
 */
#include "qm_render/camera/camera.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>


namespace qm::camera {
namespace {

constexpr double kTileSize = scene::kTileSide;
constexpr double kCellSize = 4.0;
// Taken off a sweep result so that the eye stops just short of the surface. It is a fraction of
// the segment, not a distance.
constexpr double kPullIn = 0.001;

DVec3 operator+(const DVec3& a, const DVec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
DVec3 operator-(const DVec3& a, const DVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
DVec3 operator*(const DVec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
double dot(const DVec3& a, const DVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length_sq(const DVec3& a) { return dot(a, a); }

double smoothstep(double t) { return t * t * (3.0 - 2.0 * t); }

// Narrows [l, u] to where v + (w - v) t >= 0; false when nothing is left.
bool clip_plane(double v, double w, double& l, double& u) {
    // Both ends lie outside this plane, so the whole segment does.
    if (v < 0.0 && w < 0.0) return false;
    // The sign changes at v / (v - w): v = -1 and w = 3 give 0.25, and the part before it is cut
    // off. The divisor can't be 0 here, because one value is negative and the other is not.
    if (v < 0.0) l = std::max(l, v / (v - w));
    if (w < 0.0) u = std::min(u, v / (v - w));
    return u >= l;
}

// The roots of |s + t e|^2 = 1 in 2 or 3 dimensions, or none.
template <std::size_t N>
std::optional<std::pair<double, double>> unit_sphere_roots(const std::array<double, N>& s,
                                                          const std::array<double, N>& e) {
    double a = 0.0, b = 0.0, c = -1.0;
    for (std::size_t i = 0; i < N; ++i) {
        a += e[i] * e[i];
        b += 2.0 * s[i] * e[i];
        c += s[i] * s[i];
    }
    // Standard quadratic formula; a negative discriminant means that the line misses the sphere.
    // The division by 2a needs a segment of some length, which both callers test first.
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) return std::nullopt;
    const double root = std::sqrt(disc);
    return std::pair{(-b - root) / (2.0 * a), (-b + root) / (2.0 * a)};
}

// The shape is the space on the positive side of all its planes, so the segment is clipped by one
// after another and the start of what is left is the hit. Normals must point inward and have unit
// length, so that adding m moves each plane outward by that distance. A start inside gives 0.
std::optional<double> hit_planes(const Planes& shape, const DVec3& a, const DVec3& b, double m) {
    double l = 0.0, u = 1.0;
    for (const auto& p : shape.planes) {
        const double v = p[0] * a[0] + p[1] * a[1] + p[2] * a[2] + p[3] + m;
        const double w = p[0] * b[0] + p[1] * b[1] + p[2] * b[2] + p[3] + m;
        if (!clip_plane(v, w, l, u)) return std::nullopt;
    }
    return l;
}

// Clips by the bottom and top heights first, then by the circle seen from above. Dividing by the
// grown radius turns that circle into the unit circle.
std::optional<double> hit_column(const Column& shape, const DVec3& a, const DVec3& b, double m) {
    double l = 0.0, u = 1.0;
    if (!clip_plane(a[1] - (shape.y_min - m), b[1] - (shape.y_min - m), l, u)) return std::nullopt;
    if (!clip_plane(shape.y_max + m - a[1], shape.y_max + m - b[1], l, u)) return std::nullopt;
    const double r = shape.radius + m;
    const std::array<double, 2> s{(a[0] - shape.x) / r, (a[2] - shape.z) / r};
    const std::array<double, 2> e{(b[0] - a[0]) / r, (b[2] - a[2]) / r};
    // A segment that is almost vertical, or a mere point, never crosses the circle; it is either
    // inside for its whole length or outside.
    if (e[0] * e[0] + e[1] * e[1] < 1e-15) {
        if (s[0] * s[0] + s[1] * s[1] > 1.0) return std::nullopt;
    } else {
        const auto roots = unit_sphere_roots(s, e);
        if (!roots) return std::nullopt;
        l = std::max(l, roots->first);
        u = std::min(u, roots->second);
    }
    if (l <= u) return l;
    return std::nullopt;
}

std::optional<double> hit_ellipsoid(const Ellipsoid& shape, const DVec3& a, const DVec3& b,
                                    double m) {
    std::array<double, 3> s{}, e{};
    for (int i = 0; i < 3; ++i) {
        // The margin is added to each radius, and the floor of 0.01 keeps the divisions below away
        // from zero.
        const double r = std::max(shape.radii[i] + m, 0.01);
        s[i] = (a[i] - shape.centre[i]) / r;
        e[i] = (b[i] - a[i]) / r;
    }
    if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] < 1e-15) {
        if (s[0] * s[0] + s[1] * s[1] + s[2] * s[2] <= 1.0) return 0.0;
        return std::nullopt;
    }
    const auto roots = unit_sphere_roots(s, e);
    if (!roots) return std::nullopt;
    // The roots belong to the endless line, so they are limited to the segment, 0 to 1. A start
    // inside the ellipsoid gives 0.
    const double enter = std::max(roots->first, 0.0);
    if (enter <= std::min(roots->second, 1.0)) return enter;
    return std::nullopt;
}

bool within(double a, double b, double reach) { return std::abs(a - b) <= reach; }

void gather_cylinders(CameraState& state, const tile::ServerTile& server, const DVec3& pivot,
                      double reach) {
    for (const tile::Cylinder& c : server.cylinders) {
        if (c.kind != tile::ColliderKind::solid) continue;
        if (!within(c.x, pivot[0], reach + c.radius) || !within(c.z, pivot[2], reach + c.radius)) {
            continue;
        }
        Column column{.radius = c.radius, .y_min = c.bottom, .y_max = c.top, .x = c.x, .z = c.z};
        // A switchable cylinder can have its present size in part_size. It replaces radius and
        // height while the bottom stays; without an entry, or with radius 0, the size from the
        // tile is kept.
        if (c.switch_id) {
            const auto size = state.part_size.find(*c.switch_id);
            if (size != state.part_size.end() && size->second.radius > 0.0f) {
                column.radius = size->second.radius;
                column.y_max = column.y_min + size->second.height;
            }
        }
        // The reference lets sweep look up whether the part is solid at that moment, so a switched
        // part needs no new gathering.
        state.colliders.push_back(
            {.reference = c.switch_id, .shape = {column}, .klass = ColliderClass::solid});
    }
}

// Turns each solid prism near the pivot into planes: the floor, the sloping top and one wall per
// edge of the outline.
void gather_prisms(CameraState& state, const tile::ServerTile& server, const DVec3& pivot,
                   double reach) {
    for (const Prism& p : server.prisms) {
        if (p.kind != PrismKind::solid) continue;
        const std::size_t n = std::min<std::size_t>(p.vertex_count, 8);
        if (n == 0) continue;
        double min_x = p.vertices[0].x, max_x = min_x, min_z = p.vertices[0].z, max_z = min_z;
        double mean_x = 0.0, mean_z = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            min_x = std::min<double>(min_x, p.vertices[i].x);
            max_x = std::max<double>(max_x, p.vertices[i].x);
            min_z = std::min<double>(min_z, p.vertices[i].z);
            max_z = std::max<double>(max_z, p.vertices[i].z);
            mean_x += p.vertices[i].x;
            mean_z += p.vertices[i].z;
        }
        if (max_x < pivot[0] - reach || min_x > pivot[0] + reach || max_z < pivot[2] - reach ||
            min_z > pivot[2] + reach) {
            continue;
        }
        // The mean of the vertices lies inside a convex outline. The wall normals below are turned
        // toward it.
        mean_x /= static_cast<double>(n);
        mean_z /= static_cast<double>(n);
        Planes planes;
        planes.planes.push_back({0.0, 1.0, 0.0, -double{p.y_min}});
        // The top height at a point is top.x * x + top.z * z + constant, and inside means below
        // it. Dividing by the length makes the margin in hit_planes a true distance on a slope
        // too.
        const double top_length =
            std::sqrt(double{p.top.x} * p.top.x + double{p.top.z} * p.top.z + 1.0);
        planes.planes.push_back({p.top.x / top_length, -1.0 / top_length, p.top.z / top_length,
                                 p.top.constant / top_length});
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 a = p.vertices[i];
            const Vec2 b = p.vertices[(i + 1) % n];
            const double dx = double{b.x} - a.x, dz = double{b.z} - a.z;
            const double l = std::sqrt(dx * dx + dz * dz);
            if (!(l > 0.0)) continue;  // a repeated vertex bounds nothing
            double nx = dz / l, nz = -dx / l;
            double d = -(nx * a.x + nz * a.z);
            // Turns the normal inward whatever the winding. The edge from (0, 0) to (4, 0) first
            // gives normal z = -1; with the mean at z = 2 the result is -2, so it is flipped to
            // +1.
            if (nx * mean_x + nz * mean_z + d < 0.0) {
                nx = -nx;
                nz = -nz;
                d = -d;
            }
            planes.planes.push_back({nx, 0.0, nz, d});
        }
        state.colliders.push_back(
            {.reference = p.switch_id, .shape = {std::move(planes)}, .klass = ColliderClass::solid});
    }
}

void gather_blockers(CameraState& state, const TileView& tile, const DVec3& pivot, double reach) {
    const double ox = kTileSize * tile.key().x, oz = kTileSize * tile.key().z;
    for (const formats::CameraBlocker& b : tile.tile->client.camera_blockers) {
        const DVec3 centre{ox + b.centre.x, b.centre.y, oz + b.centre.z};
        // The sum of the two horizontal half extents is at least the half diagonal, so this test
        // holds for a box at any angle.
        const double r = double{b.extent[0]} + b.extent[2] + reach;
        if (!within(centre[0], pivot[0], r) || !within(centre[2], pivot[2], r)) continue;
        // The word divides a full turn into 65536 steps: 16384 is a quarter turn.
        const double theta = b.blocker_word * 2.0 * std::numbers::pi / 65536.0;
        const std::array<DVec3, 3> axes{DVec3{std::cos(theta), 0.0, std::sin(theta)},
                                        DVec3{0.0, 1.0, 0.0},
                                        DVec3{-std::sin(theta), 0.0, std::cos(theta)}};
        Planes planes;
        for (int i = 0; i < 3; ++i) {
            const DVec3& a = axes[i];
            const double h = b.extent[i];
            const double ac = dot(a, centre);
            // Two opposite planes per axis, each h away from the centre. For a point p they read h
            // + a.(p - centre) and h - a.(p - centre), both positive inside the box.
            planes.planes.push_back({a[0], a[1], a[2], h - ac});
            planes.planes.push_back({-a[0], -a[1], -a[2], h + ac});
        }
        CameraCollider collider{.shape = {std::move(planes)}, .klass = ColliderClass::solid};
        // Such a blocker belongs to a part that can be cut away, so it leaves the solid class:
        // solid_only sweeps pass through it, and tile and id name it in the cut set.
        if (b.part != formats::kNoBlockerPart && b.blocker_byte == 3) {
            collider.klass = ColliderClass::part;
            collider.tile = tile.key();
            collider.id = b.part;
            collider.style = 3;
        }
        state.colliders.push_back(std::move(collider));
    }
}

void gather_plants(CameraState& state, const SceneView& scene, const TileView& tile,
                   const DVec3& pivot, double reach) {
    const double ox = kTileSize * tile.key().x, oz = kTileSize * tile.key().z;
    for (std::size_t i = 0; i < kPlantBuckets; ++i) {
        // Buckets form a grid 16 wide with sides of 32, and 16 more leads to the centre. Bucket 17
        // is column 1, row 1, with its centre at 48, 48 in the tile.
        const double bx = ox + 32.0 * static_cast<double>(i % 16) + 16.0;
        const double bz = oz + 32.0 * static_cast<double>(i / 16) + 16.0;
        // The slack is 32, not the half side of 16, which leaves room for trunks that reach beyond
        // their plant's bucket.
        if (!within(bx, pivot[0], reach + 32.0) || !within(bz, pivot[2], reach + 32.0)) continue;
        for (const Plant& plant : tile.plants[i]) {
            const auto found = scene.species.find(plant.species);
            if (found == scene.species.end()) continue;
            const SpeciesShape& species = found->second;
            // Variant and stage are used as indexes right below, so plants with values out of
            // range are skipped.
            if (plant.variant >= species.variants.size() || plant.stage >= 8) continue;
            const double s = double{plant.scale} * species.stage_scales[plant.stage];
            const double cr = std::cos(double{plant.rotation});
            const double sr = std::sin(double{plant.rotation});
            for (const Trunk& t : species.variants[plant.variant]) {
                const double radius = t.radius * s;
                if (!(radius > 0.0)) continue;
                // The trunk offset is turned by the plant's rotation about the vertical axis and
                // scaled, then added to the plant's position and the tile origin.
                const DVec3 centre{ox + plant.x + (t.x * cr - t.z * sr) * s, plant.y + t.y * s,
                                   oz + plant.z + (t.x * sr + t.z * cr) * s};
                if (!within(centre[0], pivot[0], reach + radius) ||
                    !within(centre[2], pivot[2], reach + radius)) {
                    continue;
                }
                state.colliders.push_back(
                    {.shape = {Ellipsoid{centre, {radius, t.height_factor * radius, radius}}},
                     .klass = ColliderClass::plant,
                     .id = plant.id,
                     .tile = tile.key(),
                     .style = species.style});
            }
        }
    }
}

// Whether the focus stands in a kind-1 camera zone of its tile.
bool in_camera_zone(const SceneView& scene, const DVec3& focus) {
    const auto hit = tile_at(scene, focus[0], focus[2]);
    if (!hit) return false;
    for (const formats::CameraZone& zone : hit->tile->tile->client.camera_zones) {
        if (zone.flag != 1) continue;
        // Feet slightly below the bottom, by up to 0.05, still count as inside.
        if (!(zone.bottom - 0.05 <= focus[1] && focus[1] <= zone.top)) continue;
        if (scene::point_in_polygon(zone.outline, static_cast<float>(hit->local_x),
                                    static_cast<float>(hit->local_z))) {
            return true;
        }
    }
    return false;
}

double ground_at(const TileView& tile, const DVec3& p) {
    // The tile origin is taken off in double precision before the cast, since a float loses detail
    // far from the world origin.
    return tile.tile->ground_height(static_cast<float>(p[0] - kTileSize * tile.key().x),
                                    static_cast<float>(p[2] - kTileSize * tile.key().z));
}

// The next t at which a + t d crosses a line value = 4k of one direction, or none.
std::optional<double> next_crossing(double start, double rate, double t) {
    if (std::abs(rate) < 1e-9) return std::nullopt;
    // The small push forward makes a start lying on a line find the next one. With start 5, rate
    // 10 and t 0 the cell value is 1.25, the next line is 8 and the crossing is at 0.3.
    const double cell = ((t + 1e-8) * rate + start) / kCellSize;
    const double line = (rate > 0.0 ? std::floor(cell) + 1.0 : std::ceil(cell) - 1.0) * kCellSize;
    const double at = (line - start) / rate;
    // A crossing that doesn't move forward is dropped; the loop in sweep_ground relies on this to
    // advance at every step.
    if (!(at > t + 1e-10)) return std::nullopt;
    return at;
}

// Walks the segment in pieces cut at the cell borders and at the diagonals where x + z is a
// multiple of 4. Within a piece the clearance above ground is taken as linear, so testing both
// ends is enough.
double sweep_ground(const SceneView& scene, const DVec3& a, const DVec3& b, double h) {
    const DVec3 d = b - a;
    double t = 0.0;
    while (t < h) {
        double end = h;
        for (const auto c : {next_crossing(a[0], d[0], t), next_crossing(a[2], d[2], t),
                             next_crossing(a[0] + a[2], d[0] + d[2], t)}) {
            if (c && *c < end) end = *c;
        }
        // The ends of a piece lie on borders, where the cell is ambiguous, so the midpoint decides
        // the tile and cell.
        const DVec3 mid = a + d * ((t + end) / 2.0);
        const auto hit = tile_at(scene, mid[0], mid[2]);
        // Without a tile there is no ground to test, so the sweep ends here and the camera stays
        // over loaded terrain.
        if (!hit) return t;
        const TileView& tile = *hit->tile;
        const auto cx = static_cast<std::size_t>(std::clamp(std::floor(hit->local_x / 4.0), 0.0, 127.0));
        const auto cz = static_cast<std::size_t>(std::clamp(std::floor(hit->local_z / 4.0), 0.0, 127.0));
        // Cells marked as blocked are passed without a ground test.
        if (!tile::cell_flag(tile.tile->server.blocked, cx, cz)) {
            const DVec3 p0 = a + d * t;
            const DVec3 p1 = a + d * end;
            const double y0 = p0[1] - kSweepRadius - ground_at(tile, p0);
            const double y1 = p1[1] - kSweepRadius - ground_at(tile, p1);
            if (y0 < 0.0) {
                // Too low at the start of the whole sweep is allowed as long as the piece doesn't
                // go lower still; otherwise a pivot close to the ground could never send the
                // camera upward.
                if (!(t == 0.0 && y1 >= y0)) return t;
            } else if (y1 < 0.0) {
                // The zero of the line between both clearances: 2 at the start and -1 at the end
                // stop the sweep two thirds into the piece.
                return t + (end - t) * y0 / (y0 - y1);
            }
        }
        t = end;
    }
    return h;
}

struct Candidate {
    double side = 0.0;    // A as a multiple of the favoured side
    double height = 0.0;  // B
    double reach = 0.0;   // C
};

// In order: straight behind, favoured shoulder, other shoulder, raised, lowered, and straight
// behind at half the boom. update_camera refers to the shoulders by their indexes 1 and 2, so the
// order must stay.
constexpr std::array<Candidate, 6> kCandidates{{{0, 0, 1.0},
                                                {1, 0, 0.85},
                                                {-1, 0, 0.85},
                                                {0, 0.65, 0.8},
                                                {0, -0.45, 0.75},
                                                {0, 0, 0.5}}};

// +1 for the right shoulder, -1 for the left.
double favoured(const CameraState& state) { return state.side < 0.0 ? -1.0 : 1.0; }

DVec3 point_along(const DVec3& from, const DVec3& to, double fraction) {
    return from + (to - from) * fraction;
}

}  // namespace

std::optional<double> CameraShape::hit(const DVec3& a, const DVec3& b, double margin) const {
    return std::visit(
        [&](const auto& shape) -> std::optional<double> {
            using T = std::decay_t<decltype(shape)>;
            if constexpr (std::is_same_v<T, Planes>) return hit_planes(shape, a, b, margin);
            if constexpr (std::is_same_v<T, Column>) return hit_column(shape, a, b, margin);
            if constexpr (std::is_same_v<T, Ellipsoid>) return hit_ellipsoid(shape, a, b, margin);
        },
        form);
}

// Returns how far a ball of kSweepRadius gets from a to b, as a fraction. Colliders shorten the
// way first, and the ground is then tested just up to that point.
double sweep(const CameraState& state, const SceneView& scene, const DVec3& a, const DVec3& b,
             SweepClasses classes) {
    double h = 1.0;
    for (const CameraCollider& c : state.colliders) {
        if (classes == SweepClasses::solid_only && c.klass != ColliderClass::solid) continue;
        if (c.reference) {
            const auto solid = state.part_solid.find(*c.reference);
            // A part that is known and currently not solid is passed through; one without an entry
            // counts as solid.
            if (solid != state.part_solid.end() && !solid->second) continue;
        }
        const auto t = c.shape.hit(a, b, kSweepRadius);
        // A hit at 0 means the sweep starts inside the shape. It is ignored, so that a pivot
        // inside a collider doesn't pin the camera to itself.
        if (t && *t > 0.0) h = std::min(h, *t);
    }
    if (!(h > 0.0)) return h;
    return sweep_ground(scene, a, b, h);
}

namespace internal {

void gather_colliders(CameraState& state, const SceneView& scene, const DVec3& pivot,
                      double boom) {
    state.colliders.clear();
    state.cache_valid = true;
    state.cache_centre = pivot;
    state.cache_boom = boom;
    // Gathers 20 units more than the boom, so that the list remains good while the pivot moves a
    // little before the next refresh.
    const double reach = boom + 20.0;
    for (const TileView& tile : scene.tiles) {
        const double cx = kTileSize * tile.key().x + 256.0;
        const double cz = kTileSize * tile.key().z + 256.0;
        // 256 is half a tile side: a tile is skipped when its square lies wholly beyond the reach.
        if (!within(cx, pivot[0], 256.0 + reach) || !within(cz, pivot[2], 256.0 + reach)) continue;
        gather_cylinders(state, tile.tile->server, pivot, reach);
        gather_prisms(state, tile.tile->server, pivot, reach);
        gather_blockers(state, tile, pivot, reach);
        gather_plants(state, scene, tile, pivot, reach);
    }
}

}  // namespace internal

namespace internal {

Candidates place_candidates(const CameraState& state, const SceneView& scene, const DVec3& pivot,
                            const DVec3& lead, double lean, double boom, double yaw, double pitch,
                            SweepClasses classes) {
    const double s = favoured(state);
    const DVec3 forward = view_basis(yaw, pitch).forward;
    const DVec3 right{std::sin(yaw), 0.0, -std::cos(yaw)};
    const double shoulder = std::min(0.3 * boom, 1.1);
    Candidates out;
    for (std::size_t i = 0; i < kCandidates.size(); ++i) {
        const Candidate& c = kCandidates[i];
        const double side = c.side * s;
        // All candidates sit 0.32 to the right, and the shoulders are spread around that. With
        // boom 5 and the right side favoured they lie at 1.1 + 0.32 = 1.42 and -1.1 + 0.32 =
        // -0.78.
        const double lateral = side * shoulder + 0.32;
        const DVec3 p = pivot - forward * (c.reach * boom) + right * lateral +
                        DVec3{0.0, c.height, 0.0};
        const double f1 = sweep(state, scene, pivot, p, classes);
        // The second sweep tests the same place as seen from the lead point, shifted further by
        // the lean. It lowers the score of a position that is free now but about to be blocked.
        const double f2 =
            sweep(state, scene, lead, p + (lead - pivot) + right * (lean * boom), classes);
        // With both sweeps clear, candidate 0 scores 1.23, and the favoured shoulder 0.85 + 0.1955
        // - 0.06 + 0.03 = 1.0155. The 0.03 goes only to the favoured shoulder, which makes it win
        // over the equal one opposite.
        out.score[i] = c.reach * f1 + 0.23 * c.reach * f2 -
                       0.06 * (std::abs(side) + std::abs(c.height)) + (side == s ? 0.03 : 0.0);
        out.clear[i] = f1;
        out.placed[i] = point_along(pivot, p, std::max(f1 - kPullIn, 0.0));
        // On equal scores the later candidate is taken.
        if (out.score[i] >= out.score[out.best]) out.best = i;
    }
    return out;
}

}  // namespace internal

CameraView update_camera(CameraState& state, const SceneView& scene, const DVec3& focus,
                         const DVec3& velocity, double yaw, double pitch, double distance,
                         double dt) {
    // 1. Boom and pivot.
    const double boom = std::min(kMaxBoom, std::max(kMinBoom, distance));
    const DVec3 pivot = focus + DVec3{0.0, kPivotHeight, 0.0};

    // 2. Obstacle cache.
    if (!state.cache_valid || length_sq(state.cache_centre - pivot) > 36.0 ||
        boom > state.cache_boom) {
        // The limit of 36 is a move of 6 units, well within the extra 20 gathered. A boom longer
        // than the cached one also needs a new list.
        internal::gather_colliders(state, scene, pivot, boom);
    }

    // 3. Camera zone.
    const bool zoned = in_camera_zone(scene, focus);
    // In a zone, plants and cuttable parts don't affect the placement; they can still be cut away
    // in step 12.
    const SweepClasses placement_classes = zoned ? SweepClasses::solid_only : SweepClasses::all;

    // 4. Time step and lean.
    const double step = std::clamp(dt, 0.0, 0.1);
    double lean = 0.0;
    if (state.has_yaw) {
        // Going through sine and cosine gives the shorter way round: from 3.1 to -3.1 the change
        // is about 0.083, not -6.2.
        const double change = std::atan2(std::sin(yaw - state.previous_yaw),
                                         std::cos(yaw - state.previous_yaw));
        // The lean follows the turning rate, with the step held at 0.01 or more so that a zero
        // step doesn't divide by zero.
        lean = std::clamp(change * 0.12 / std::max(step, 0.01), -0.45, 0.45);
    }
    state.previous_yaw = yaw;
    state.has_yaw = true;

    // 5. Lead and side.
    const auto lead_axis = [](double v) { return std::clamp(0.16 * v, -1.2, 1.2); };
    const DVec3 lead =
        pivot + DVec3{lead_axis(velocity[0]), lead_axis(velocity[1]), lead_axis(velocity[2])};

    // 6. Candidates and 7. scoring.
    const internal::Candidates c = internal::place_candidates(state, scene, pivot, lead, lean, boom,
                                                              yaw, pitch, placement_classes);
    const ViewBasis basis = view_basis(yaw, pitch);
    const DVec3& forward = basis.forward;
    const DVec3 right{std::sin(yaw), 0.0, -std::cos(yaw)};

    // 8. Choice and 9. blend.
    state.switch_timer += step;
    DVec3 target;
    const std::uint64_t current = state.current;
    const std::uint64_t best = c.best;
    // A position that is less than a quarter clear is left at once. Otherwise a change needs 1.5
    // seconds since the last one and a score better by 0.15, which stops flipping between near
    // equals.
    if (best != current &&
        (c.clear[current] < 0.25 ||
         (state.switch_timer >= 1.5 && c.score[best] > c.score[current] + 0.15))) {
        // Choosing candidate 2 swaps the sides, so the numbers are stored as they will be next
        // frame. Going from 1 to 2, the old shoulder becomes 2 and the new one 1, and the blend
        // still runs between the right places.
        state.previous = (current == 1 && best == 2) ? 2 : current;
        state.current = best == 2 ? 1 : best;
        state.switch_timer = 0.0;
        // The other shoulder becomes the favoured one, so that it is candidate 1 next frame.
        if (best == 1 || best == 2) state.side = best == 1 ? favoured(state) : -favoured(state);
        // The placements of this frame were made with the old side, so the eye stays at the old
        // candidate; the blend starts next frame.
        target = c.placed[current];
    } else {
        // The blend lasts half a second: after 0.25 seconds t is 0.5.
        const double t = std::min(2.0 * state.switch_timer, 1.0);
        target = point_along(c.placed[state.previous], c.placed[state.current], smoothstep(t));
    }

    // 10. Close mode.
    if (zoned) {
        state.close_mode = false;
    } else {
        const double d2 = length_sq(target - pivot);
        // Close mode begins when the eye is less than 0.4 from the pivot and ends only beyond 1.0
        // after 1.5 seconds. The gap between the limits keeps it from switching back and forth.
        if (state.close_mode) {
            if (d2 > 1.0 && state.close_timer >= 1.5) {
                state.close_mode = false;
            } else {
                state.close_timer += step;
            }
        } else if (d2 < 0.16) {
            state.close_mode = true;
            state.close_timer = 0.0;
        }
        if (state.close_mode) {
            // Uses the full boom straight behind, stopped by solids only, so plants and parts no
            // longer press the eye against the pivot.
            const DVec3 q = pivot - forward * boom + right * 0.32;
            const double f = sweep(state, scene, pivot, q, SweepClasses::solid_only);
            target = point_along(pivot, q, std::max(f - kPullIn, 0.0));
        }
    }

    // 11. Following.
    if (state.has_placement) {
        const double speed = std::sqrt(length_sq(velocity));
        // Up to speed 8 k is 1 and the start is the eye's old place in the world, so it trails
        // behind. From 12 on k is 0 and the eye keeps its offset to the pivot; at 10 it is
        // halfway.
        const double k = 1.0 - std::clamp((speed - 8.0) / 4.0, 0.0, 1.0);
        const DVec3 before = state.has_pivot ? state.previous_pivot : pivot;
        const DVec3 start = state.placement_offset + pivot - (pivot - before) * k;
        const double reach = boom + 5.0;
        // A jump (a teleport gives no velocity) is not followed: eased from where it stood, the
        // eye of a jump back toward it would lie ahead of the character and look back at it.
        const bool jumped = length_sq(pivot - before) > kFollowJump * kFollowJump;
        if (!jumped && length_sq(start - pivot) < reach * reach) {
            // The exponential makes the easing independent of the frame rate; a step of 1/60
            // covers about 18 percent of the way.
            DVec3 eye = point_along(start, target, 1.0 - std::exp(-12.0 * step));
            // If the eased path runs into a solid, the eye is set anew on the line from the pivot,
            // where the sweep shows how far it can go.
            if (sweep(state, scene, start, eye, SweepClasses::solid_only) < 1.0) {
                const double f = sweep(state, scene, pivot, eye, SweepClasses::solid_only);
                eye = point_along(pivot, eye, std::max(f - kPullIn, 0.0));
            }
            // The path may be free while a wall stands between pivot and eye, so that line is
            // tested last in either case.
            eye = point_along(pivot, eye, sweep(state, scene, pivot, eye, SweepClasses::solid_only));
            target = eye;
        }
    }
    state.has_placement = true;
    state.has_pivot = true;
    // The eye is stored relative to the pivot, and step 11 of the next frame adds the new pivot
    // back.
    state.placement_offset = target - pivot;
    state.previous_pivot = pivot;

    // 12. Cut-away.
    std::set<CutKey> cut;
    double nearest = 0.0;
    bool any = false;
    for (const CameraCollider& c : state.colliders) {
        if (c.klass == ColliderClass::solid) continue;
        // Uses the final eye, so this must come after all moves of the target. Shapes are grown by
        // kCutRadius, and things just beside the line of sight are cut as well.
        const auto t = c.shape.hit(pivot, target, kCutRadius);
        if (!t) continue;
        cut.insert({c.klass == ColliderClass::plant ? CutClass::plant : CutClass::part, c.tile.x,
                    c.tile.z, c.id});
        // The style comes from the hit nearest to the pivot.
        if (!any || *t <= nearest) {
            nearest = *t;
            state.cut_style = c.style;
            any = true;
        }
    }
    if (!cut.empty()) {
        // Holds the cut for 0.12 seconds after the last hit, so that thin obstacles passing by
        // don't make it flicker. The old set is kept meanwhile, as the fade still needs to know
        // what it applies to.
        state.cut_hold = 0.12;
        state.cut_set = std::move(cut);
    } else {
        state.cut_hold = std::max(state.cut_hold - step, 0.0);
    }
    state.cut_fade += (1.0 - std::exp(-16.0 * step)) *
                      ((state.cut_hold > 0.0 ? 1.0 : 0.0) - state.cut_fade);
    // The fade nears 0 without reaching it, so it is set to 0 below 0.01, and only then is the set
    // released.
    if (state.cut_hold == 0.0 && state.cut_fade < 0.01) {
        state.cut_fade = 0.0;
        state.cut_set.clear();
    }

    // 13. Look.
    const double offset = std::min(0.12 * std::sqrt(length_sq(pivot - target)), 0.32);
    const DVec3 look = pivot + right * offset;
    const DVec3 d = look - target;
    CameraView view;
    view.eye = target;
    view.yaw = yaw;
    view.pitch = pitch;
    // With the eye almost at the look point there is no usable direction, and the yaw and pitch
    // passed in are kept.
    if (length_sq(d) > 1e-8) {
        view.yaw = std::atan2(d[2], d[0]);
        view.pitch = std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]));
    }
    view.cut_fade = static_cast<float>(state.cut_fade);
    view.cut_style = state.cut_style;
    return view;
}

}  // namespace qm::camera
