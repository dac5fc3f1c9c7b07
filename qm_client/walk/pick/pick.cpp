/*
 * Turns a window point into what lies under it, working only from the scene passed in and keeping
 * no state between calls. pick_scene builds one ray with ray_through and runs it against cylinders
 * and triangles, while labels and buttons are tested as screen rectangles. Rectangle hits are also
 * given a distance along the ray, so they compete with solid shapes in the same comparison. Hits
 * go into a local Winners, and since ties keep the first offer, the order of the numbered stages
 * is part of the result.
 */
#include "qm_client/walk/pick/pick.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <numbers>

#include "qm_client/walk/pick/project.hpp"

namespace qm::pick {

namespace {

// Below this the cylinder test takes the ray as vertical (no side hits) or as level (no cap hits),
// which keeps it from dividing by almost nothing.
constexpr double kTiny = 1e-12;
constexpr double kFlat = 1e-10;
constexpr double kLabelReach2 = 400.0;  // door labels within 20 m
constexpr double kLabelLift = 4.0;
// HUD and marker buttons are drawn over the world, so they offer this tiny distance and beat
// whatever the ray meets farther than 1 cm away.
constexpr double kButtonDistance = 0.01;
constexpr double kCharacterRadius = 0.45;
constexpr double kSpotRadius = 0.6;
constexpr double kSpotHeight = 4.0;
// Reaches are squared like the distances they are compared with: 9 is 3 m for a plant, 16 is 4 m
// for a tree.
constexpr float kPlantReach2 = 9.0f;
constexpr float kTreeReach2 = 16.0f;
constexpr double kPlantRayReach2 = 4.0;

DVec3 sub(const DVec3& a, const DVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const DVec3& a, const DVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
DVec3 cross(const DVec3& a, const DVec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
DVec3 round_f32(const DVec3& v) {
    return {double{static_cast<float>(v[0])}, double{static_cast<float>(v[1])}, double{static_cast<float>(v[2])}};
}
DVec3 normalise(const DVec3& v) {
    const double length = std::sqrt(dot(v, v));
    // Written as a negated test so that a zero or NaN length returns the vector as it came instead
    // of dividing by it.
    if (!(length > 0.0)) return v;
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Indexed by spot kind, giving its rank; the lowest rank wins. Kind 1 comes first, then 2, 3, 0
// and 4, and a kind past the table ranks 255, after them all.
constexpr std::array<std::uint8_t, 5> kSpotRank{3, 0, 1, 2, 4};

std::uint8_t spot_rank(std::uint8_t kind) { return kind < kSpotRank.size() ? kSpotRank[kind] : 255; }

bool holds(const InteractionSpot& spot, const DVec3& point) {
    // A spot's own radius can widen the common reach but not shrink it. The distance is
    // three-dimensional, so standing well above or below a spot counts against it.
    const double reach = std::max(double{spot.radius}, double{kSpotReach});
    return squared_distance({spot.x, spot.y, spot.z}, point) <= reach * reach;
}

// What kind of thing a winner is.
enum class Kind : std::uint8_t { door, spot, resident, creature, character, own, plant, tree };

// What id means depends on kind: for a spot it is the index in the scene's list, not an entity id.
struct AnyWinner {
    Kind kind = Kind::door;
    std::uint64_t id = 0;
    double t = 0.0;
};

// The two winners may be different things. With a plain character at 3 and a door at 5, any is the
// character and target is the door behind it.
struct Winners {
    std::optional<AnyWinner> any;
    std::optional<PickTarget> target;
    double target_t = 0.0;

    // A candidate replaces a winner only when strictly nearer.
    void offer_any(Kind kind, std::uint64_t id, double t) {
        if (!any || std::strong_order(any->t, t) > 0) any = AnyWinner{kind, id, t};
    }
    // For things that can be acted on. Those that can only be hovered go through offer_any alone,
    // which leaves the target untouched.
    void offer(Kind kind, std::uint64_t id, double t, PickTarget payload) {
        offer_any(kind, id, t);
        if (!target || std::strong_order(target_t, t) > 0) {
            target = std::move(payload);
            target_t = t;
        }
    }
};

// The tile origin is added in double, so small local offsets keep their precision far from the
// world's origin. Heights have no tile origin.
DVec3 tile_point(double ox, double oz, float x, float y, float z) { return {ox + x, double{y}, oz + z}; }

void test_prism(const PickRay& ray, const DoorPrism& prism, const std::function<void(double)>& hit) {
    // At most eight corners are used. Two corners still make a wall, but the caps need three.
    const std::size_t n = std::min<std::size_t>(prism.corners.size(), 8);
    if (n < 2) return;
    std::vector<DVec3> base(n);
    std::vector<DVec3> top(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto [x, z] = prism.corners[i];
        // The top plane is evaluated in tile coordinates, before the origin is added, so a roof
        // may slope.
        const float height = prism.top[0] * x + prism.top[1] * z + prism.top[2];
        base[i] = tile_point(prism.origin_x, prism.origin_z, x, prism.base, z);
        top[i] = tile_point(prism.origin_x, prism.origin_z, x, height, z);
    }
    const auto tri = [&](const DVec3& a, const DVec3& b, const DVec3& c) {
        if (const auto t = ray_hits_triangle(ray.origin, ray.direction, a, b, c)) hit(*t);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        tri(base[i], base[j], top[j]);
        tri(base[i], top[j], top[i]);
    }
    if (n >= 3) {
        // Both caps are fans from corner 0, which fill the outline exactly when it is convex. Four
        // corners give 8 wall and 4 cap triangles. Winding does not matter, as the triangle test
        // is two-sided.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            tri(base[0], base[i], base[i + 1]);
            tri(top[0], top[i], top[i + 1]);
        }
    }
}

bool plain_plant_id(std::uint64_t id) {
    // Rejects ids with any of bits 48 to 63 or 14 to 15 set. The bits left are exactly those
    // plant_pose reads: site in 0 to 13, tile z in 16 to 31, tile x in 32 to 47.
    constexpr std::uint64_t kNotPlain = (std::uint64_t{0xFFFF} << 48) | (std::uint64_t{3} << 14);
    return (id & kNotPlain) == 0;
}

}  // namespace

DVec3 ray_through(const CameraView& camera, double x, double y, double width, double height) {
    const double w = std::max(width, 1.0);
    const double h = std::max(height, 1.0);
    const double cy = std::cos(camera.yaw);
    const double sy = std::sin(camera.yaw);
    const double cp = std::cos(camera.pitch);
    const double sp = std::sin(camera.pitch);
    // At yaw 0 and pitch 0 forward is +x, right is -z and up is +y. Forward and right are rounded
    // to float before up is derived from them, so the basis is only nearly unit length and the
    // result is normalised at the end.
    const DVec3 forward = round_f32({cy * cp, sp, sy * cp});
    DVec3 right{sy, 0.0, -cy};
    const double flat = std::hypot(right[0], right[2]);
    right = flat > 0.0 ? DVec3{right[0] / flat, 0.0, right[2] / flat} : DVec3{0.0, 1.0, 0.0};
    right = round_f32(right);
    const DVec3 up = cross(forward, right);
    const double k = std::tan(double{camera.fov_y} / 2.0);
    // Maps the window to -1..1 and scales by the half-angle tangent. At 1280 by 720, x = 960 gives
    // 0.5 * k * 1.78. Window y grows downwards, so py flips the sign.
    const double px = (2.0 * x / w - 1.0) * k * w / h;
    const double py = (1.0 - 2.0 * y / h) * k;
    return normalise({forward[0] + px * right[0] + py * up[0], forward[1] + px * right[1] + py * up[1],
                      forward[2] + px * right[2] + py * up[2]});
}

std::optional<double> ray_hits_cylinder(const DVec3& o, const DVec3& d, double cx, double cz, double r, double bottom,
                                        double top) {
    const double fx = o[0] - cx;
    const double fz = o[2] - cz;
    std::optional<double> best;
    const auto offer = [&](double t) {
        if (!best || std::strong_order(t, *best) < 0) best = t;
    };
    const double m = d[0] * d[0] + d[2] * d[2];
    if (m > kTiny) {
        const double b = fz * d[2] + fx * d[0];
        // Solves m t² + 2 b t + c = 0 in the horizontal plane. From x = 0 along +x towards a
        // cylinder at x = 5 with radius 1, b is -5 and disc is 25 - 24 = 1, so t is 4 or 6 and 4
        // wins. From inside, the near root is negative and the far wall is returned.
        const double disc = b * b - (fz * fz + fx * fx - r * r) * m;
        if (disc >= 0.0) {
            const double root = std::sqrt(disc);
            for (const double t : {(-b - root) / m, (-b + root) / m}) {
                const double y = o[1] + t * d[1];
                if (t > 0.0 && bottom <= y && y <= top) offer(t);
            }
        }
    }
    if (std::fabs(d[1]) > kTiny) {
        // A ray that comes in over the rim crosses a cap before any wall, so both end discs are
        // tested too.
        for (const double cap : {bottom, top}) {
            const double t = (cap - o[1]) / d[1];
            const double ez = d[2] * t + fz;
            const double ex = d[0] * t + fx;
            if (t > 0.0 && ez * ez + ex * ex <= r * r) offer(t);
        }
    }
    return best;
}

std::optional<double> ray_hits_triangle(const DVec3& o, const DVec3& d, const DVec3& a, const DVec3& b,
                                        const DVec3& c) {
    const DVec3 e1 = sub(b, a);
    const DVec3 e2 = sub(c, a);
    const DVec3 p = cross(d, e2);
    const double det = dot(e1, p);
    // A determinant near zero means the ray runs along the triangle's plane; the negated form also
    // turns away NaN. Its sign cancels in the divisions below, which is what makes both faces
    // count.
    if (!(std::fabs(det) >= kFlat)) return std::nullopt;
    const DVec3 s = sub(o, a);
    const double u = dot(s, p) / det;
    if (u < 0.0 || u > 1.0) return std::nullopt;
    const DVec3 q = cross(s, e1);
    const double v = dot(d, q) / det;
    if (v < 0.0 || u + v > 1.0) return std::nullopt;
    const double t = dot(e2, q) / det;
    if (!(t > 0.0)) return std::nullopt;
    return t;
}

double squared_distance(const DVec3& a, const DVec3& b) {
    const DVec3 e = sub(a, b);
    return dot(e, e);
}

std::optional<std::size_t> spot_at(std::span<const InteractionSpot> spots, const DVec3& point) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        if (!holds(spots[i], point)) continue;
        // Strictly lower, so a later spot of equal rank does not displace the earlier one.
        if (!best || spot_rank(spots[i].kind) < spot_rank(spots[*best].kind)) best = i;
    }
    return best;
}

std::optional<ui::Rect> find_rect_containing(std::span<const ui::Rect> rects, float px, float py) {
    for (const ui::Rect& r : rects) {
        if (ui::contains(r, {px, py})) return r;
    }
    return std::nullopt;
}

bool any_rect_contains(std::span<const ui::Rect> rects, float px, float py) {
    return find_rect_containing(rects, px, py).has_value();
}

PlantPose plant_pose(std::uint64_t plant_id, std::uint8_t variant_count) {
    const std::uint64_t site = plant_id & 0x3FFF;
    // Going through int16 extends the sign, so tile -1 (0xFFFF) becomes 0xFFFFFFFF before it
    // enters the hash.
    const auto tile_z = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(plant_id >> 16)));
    const auto tile_x = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(plant_id >> 32)));
    // The pose depends on nothing but the id and the variant count. Changing a constant, a shift
    // or their order gives plants other models and turns.
    std::uint64_t h = (site * 0x9E3779B97F4A7C15ull) ^ ((std::uint64_t{tile_x} << 32) | tile_z) ^ 0x0200000000000000ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    const std::uint64_t variants = std::max<std::uint64_t>(variant_count, 1);
    // Sixteen hash bits become a turn from 0 up to but not including a full circle; 0x8000 gives
    // half a turn.
    const float turn = static_cast<float>((h >> 40) & 0xFFFF) / 65536.0f * (2.0f * std::numbers::pi_v<float>);
    return {static_cast<std::uint8_t>(h % variants), turn};
}

std::optional<PickHit> pick_scene(const PickScene& s, double x, double y) {
    const PickRay ray{s.camera.eye, ray_through(s.camera, x, y, s.width, s.height)};
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    Winners win;

    // 1. Whether the player stands in a spot.
    const std::span<const InteractionSpot> spots =
        s.spots ? std::span<const InteractionSpot>(*s.spots) : std::span<const InteractionSpot>{};
    const std::optional<std::size_t> standing_in = spot_at(spots, s.reference);
    const bool player_in_spot = standing_in.has_value();

    // 2. Doors: their shapes, then their label buttons.
    const double scale = double{s.text_scale} * std::max(double{static_cast<float>(s.height)} / 720.0, 0.5);
    for (const PickDoor& d : s.doors) {
        const auto offer = [&](double t) { win.offer(Kind::door, d.door.id, t, target::Door{d.door}); };
        for (const DoorPrism& prism : d.prisms) test_prism(ray, prism, offer);
        for (const DoorCylinder& c : d.cylinders) {
            if (const auto t = ray_hits_cylinder(ray.origin, ray.direction, c.origin_x + c.x, c.origin_z + c.z,
                                                 c.radius, c.bottom, c.top)) {
                offer(*t);
            }
        }
        // From here on only the label is at stake; the door's shapes have been offered already,
        // whatever its distance.
        if (squared_distance(d.door.position, s.reference) > kLabelReach2) continue;
        if (std::ranges::find(s.labelled_doors, d.door.id) == s.labelled_doors.end()) continue;
        const DVec3 anchor{d.door.position[0], d.door.position[1] + kLabelLift, d.door.position[2]};
        const auto at = project_point(s.camera, s.width, s.height, anchor);
        if (!at) continue;
        const double width = (d.door.near != 0 && !player_in_spot ? 300.0 : 220.0) * scale;
        double left = (*at)[0] - width / 2.0;
        // The label sits above its anchor but at least 8 units below the window's top. At scale 1
        // an anchor at (640, 300) with the wide label covers x 490 to 790 and y 242 to 292.
        double top = std::max((*at)[1] - 58.0 * scale, 8.0 * scale);
        const double height = 50.0 * scale;
        if (std::ranges::any_of(s.corners.radii, [](float r) { return r > 0.0f; })) {
            layout::CornerSpec corners = s.corners;
            corners.margin = static_cast<float>(8.0 * scale);
            const layout::ScreenRect moved = layout::avoid_rounded_corners(
                corners, {static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                          static_cast<float>(height)});
            left = moved.x;
            top = moved.y;
        }
        if (left <= x && x < left + width && top <= y && y < top + height) {
            // The label competes at the door's own depth along the unit ray, so a character
            // standing nearer still wins the point. A door behind the camera is not offered.
            const double t = dot(sub(d.door.position, ray.origin), ray.direction);
            if (t > 0.0) offer(t);
        }
    }

    // 3. Spots: a pillar over each.
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const InteractionSpot& spot = spots[i];
        const auto t = ray_hits_cylinder(ray.origin, ray.direction, spot.x, spot.z, kSpotRadius, spot.y,
                                         double{spot.y} + kSpotHeight);
        if (!t) continue;
        // Reach is asked of this spot alone, so where spots overlap, several can be in reach
        // although standing_in names one.
        win.offer(Kind::spot, i, *t, target::Spot{i, spot.kind, holds(spot, s.reference)});
    }

    // 4. The HUD's interact buttons act on the spot the player stands in.
    if (standing_in && any_rect_contains(s.interact_buttons, fx, fy)) {
        // Offered before the marker buttons at the same distance, so where the two overlap the
        // spot keeps the point.
        win.offer(Kind::spot, *standing_in, kButtonDistance, target::Spot{*standing_in, spots[*standing_in].kind, true});
    }

    // 5. Characters.
    for (const PickCharacter& c : s.characters) {
        const auto t = ray_hits_cylinder(ray.origin, ray.direction, c.position[0], c.position[2], kCharacterRadius,
                                         c.position[1], c.position[1] + c.height);
        if (!t) continue;
        // The resident code is looked at first: a character with one is a resident even if
        // engageable is set.
        if (c.resident_code != 0) {
            win.offer(Kind::resident, c.id, *t,
                      target::Resident{c.id, c.resident_code, squared_distance(c.position, s.reference) <= kResidentReach2});
        } else if (c.engageable) {
            win.offer(Kind::creature, c.id, *t, target::Creature{c.id});
        } else {
            win.offer_any(Kind::character, c.id, *t);
        }
    }

    // 6. The own character is seen but never acted on.
    if (s.own_height) {
        const DVec3& p = s.reference;
        if (const auto t = ray_hits_cylinder(ray.origin, ray.direction, p[0], p[2], kCharacterRadius, p[1],
                                             p[1] + *s.own_height)) {
            win.offer_any(Kind::own, 0, *t);
        }
    }

    // 7. Over-head marker buttons.
    for (const MarkerButton& m : s.markers) {
        if (!ui::contains(m.rect, {fx, fy})) continue;
        // A marker's resident counts as in reach however far away it stands.
        win.offer(Kind::resident, m.entity, kButtonDistance, target::Resident{m.entity, m.resident_code, true});
        break;
    }

    // 8. Plants near the ray, by their model's triangles.
    for (const PlantEntry& plant : s.plants) {
        const DVec3 to = sub(plant.position, ray.origin);
        const double along = dot(to, ray.direction);
        // Drops plants behind the camera or more than 2 m off the ray before the costly triangle
        // work. For an offset of (10, 0, 1) and a ray along +x, along is 10 and 101 - 100 = 1
        // passes.
        if (along < 0.0 || dot(to, to) - along * along > kPlantRayReach2 || !plain_plant_id(plant.id)) continue;
        const auto species = s.species.find(plant.species);
        if (species == s.species.end() || species->second.models.empty()) continue;
        const PlantPose pose = plant_pose(plant.id, species->second.variant_count);
        // The variant count and the list of models are separate data, so the chosen index may lie
        // past the list.
        if (pose.model >= species->second.models.size()) continue;
        const PlantModel& model = species->second.models[pose.model];
        const double c = std::cos(pose.turn);
        const double sn = std::sin(pose.turn);
        const auto place = [&](const std::array<float, 3>& v) {
            // Turns the model about the vertical, +x towards +z: at a quarter turn (1, 0, 0) lands
            // on (0, 0, 1).
            return DVec3{plant.position[0] + v[0] * c - v[2] * sn, plant.position[1] + v[1],
                         plant.position[2] + v[0] * sn + v[2] * c};
        };
        const bool in_reach = plant.squared_distance <= kPlantReach2;
        for (const auto& tri : model.triangles) {
            // A triangle naming a vertex the model lacks is skipped.
            if (tri[0] >= model.vertices.size() || tri[1] >= model.vertices.size() || tri[2] >= model.vertices.size()) {
                continue;
            }
            if (const auto t = ray_hits_triangle(ray.origin, ray.direction, place(model.vertices[tri[0]]),
                                                 place(model.vertices[tri[1]]), place(model.vertices[tri[2]]))) {
                win.offer(Kind::plant, plant.id, *t, target::Plant{plant.id, in_reach});
            }
        }
    }

    // 9. Trees as cylinders: landmarks, standing trees and logs.
    for (const TreeEntry& tree : s.trees) {
        // The size of any tree that is not a site. A standing site is slim and tall; otherwise it
        // is a wide, low cylinder 1.2 high, so the ray passes over it easily.
        double radius = 1.0;
        double height = 12.0;
        if (tree.tag == TreeTag::site) {
            radius = tree.standing != 0 ? 0.6 : 1.6;
            height = tree.standing != 0 ? 8.0 : 1.2;
        }
        const DVec3& p = tree.position;
        const auto t = ray_hits_cylinder(ray.origin, ray.direction, p[0], p[2], radius, p[1], p[1] + height);
        if (!t) continue;
        win.offer(Kind::tree, tree.id, *t, target::Tree{tree, tree.squared_distance <= kTreeReach2});
    }

    // With nothing hit the answer is empty, even when the player stands in a spot.
    if (!win.any) return std::nullopt;
    const Kind kind = win.any->kind;
    const bool character =
        kind == Kind::resident || kind == Kind::creature || kind == Kind::character || kind == Kind::own;
    // The hover fields come from the nearest hit and the target from the nearest one that can be
    // acted on, so the target may be empty or a different thing.
    return PickHit{character, win.any->id, std::move(win.target), player_in_spot};
}

}  // namespace qm::pick
