/*
 * Measures how far a striking joint is from the capsules of a target's body and uses that measure
 * to place an attacker. The contact search runs one chain: a probe draw is made from the attacker,
 * its strike point is found, and the smallest signed capsule gap of the posed target is taken. The
 * target is posed once per search, since just the attacker moves. An empty result runs up the
 * chain when a body, strike joint or clip is absent.
 */
#include "qm_client/walk/blows/contact.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <numbers>

#include "qm_client/walk/own/joint_position.hpp"

namespace qm::blows {

namespace {

using gait::internal::PosedBody;

double point_distance(const DVec3& a, const DVec3& b) {
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    const double dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Projects p onto the segment between the bone's two points, clamps it to the ends and takes off
// the radius. For a post from height 0 to 2 with radius 0.3 and a point 0.5 m beside height 1,
// length2 is 4, along is 2, t is 0.5 and the gap is 0.5 - 0.3 = 0.2.
std::optional<double> posed_capsule_gap(const PosedBody& target, const DVec3& p, std::size_t joint) {
    if (joint >= target.body->skeleton.size()) return std::nullopt;
    const character::Bone& bone = target.body->skeleton[joint];
    const std::optional<DVec3> a = gait::internal::world_point(target, joint, bone.pivot);
    const std::optional<DVec3> b = gait::internal::world_point(target, joint, bone.second_point);
    if (!a || !b) return std::nullopt;
    const DVec3 d{(*b)[0] - (*a)[0], (*b)[1] - (*a)[1], (*b)[2] - (*a)[2]};
    const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double t = 0.0;
    // A joint whose ends meet is a sphere round its head.
    if (length2 > 1e-12) {
        const double along = (p[0] - (*a)[0]) * d[0] + (p[1] - (*a)[1]) * d[1] + (p[2] - (*a)[2]) * d[2];
        t = std::clamp(along / length2, 0.0, 1.0);
    }
    const DVec3 nearest{(*a)[0] + t * d[0], (*a)[1] + t * d[1], (*a)[2] + t * d[2]};
    const std::vector<character::RagdollCapsule>& radii = target.body->ragdoll;
    const double radius = joint < radii.size() ? double{radii[joint].radius} : kDefaultCapsuleRadius;
    return point_distance(p, nearest) - radius;
}

std::optional<std::size_t> strike_joint(const character::Body& body) {
    // The names form the outer loop, so a jaw is chosen over a head even when the head comes
    // earlier in the skeleton.
    for (std::string_view name : kStrikeJoints) {
        const auto at = std::ranges::find(body.skeleton, name, &character::Bone::name);
        if (at != body.skeleton.end()) return static_cast<std::size_t>(at - body.skeleton.begin());
    }
    return std::nullopt;
}

// The strike gap against a target posed once for all the probes of a search.
std::optional<double> posed_strike_gap(std::span<const character::Body> bodies, const character::CharacterDraw& attacker,
                                       const std::optional<PosedBody>& target) {
    if (attacker.body >= bodies.size()) return std::nullopt;
    const std::optional<std::size_t> joint = strike_joint(bodies[attacker.body]);
    if (!joint) return std::nullopt;
    const std::optional<DVec3> p = gait::joint_world_position(bodies, attacker, *joint, true);
    if (!p || !target) return std::nullopt;
    std::optional<double> best;
    for (std::size_t i = 0; i < target->body->skeleton.size(); ++i) {
        const std::optional<double> gap = posed_capsule_gap(*target, *p, i);
        // A joint without a gap is skipped. strong_order is a total order in which a positive NaN
        // sorts above every number, so such a gap met first still gives way to a real one; with a
        // plain < it would stay.
        if (gap && (!best || std::strong_order(*gap, *best) < 0)) best = gap;
    }
    return best;
}

// The attacker shifted `shift` metres along `direction`, facing the target from where it
// stood, playing `clip` at `time` with no other layer.
character::CharacterDraw probe(const character::CharacterDraw& attacker, const character::CharacterDraw& target,
                               std::uint64_t clip, float time, const std::array<double, 2>& direction, double shift) {
    character::CharacterDraw out = attacker;
    out.position[0] = attacker.position[0] + shift * direction[0];
    out.position[2] = attacker.position[2] + shift * direction[1];
    // The angle is taken from the unshifted attacker, so the probes of a search share one heading.
    // Taken from the shifted place, it would flip once a probe passed a target nearer than 0.35 m.
    // The added quarter turn fits bodies that face -z at heading 0: a target along +x gives 0 +
    // pi/2.
    out.heading = static_cast<float>(std::atan2(target.position[2] - attacker.position[2],
                                                target.position[0] - attacker.position[0]) +
                                     std::numbers::pi / 2.0);
    out.base_clip = clip;
    out.base_time = time;
    out.fade_present = 0;
    out.overlay_present = false;
    out.additive_present = false;
    out.pitch = 0.0f;
    out.talking = false;
    out.tint = {};
    return out;
}

std::optional<double> probe_gap(std::span<const character::Body> bodies, const character::CharacterDraw& attacker,
                                const character::CharacterDraw& target, const std::optional<PosedBody>& posed_target,
                                std::uint64_t clip, float time, const std::array<double, 2>& direction, double shift) {
    const std::optional<double> gap =
        posed_strike_gap(bodies, probe(attacker, target, clip, time, direction, shift), posed_target);
    if (!gap) return std::nullopt;
    // Moves the zero of the search: a result of 0 means the strike point lies 0.02 m inside the
    // surface, not on it.
    return *gap + kContactOverlap;
}

}  // namespace

std::optional<double> capsule_gap(std::span<const character::Body> bodies, const character::CharacterDraw& target,
                                  const DVec3& point, std::size_t joint) {
    const std::optional<PosedBody> posed = gait::internal::pose_body(bodies, target);
    if (!posed) return std::nullopt;
    return posed_capsule_gap(*posed, point, joint);
}

std::optional<double> strike_gap(std::span<const character::Body> bodies, const character::CharacterDraw& attacker,
                                 const character::CharacterDraw& target) {
    return posed_strike_gap(bodies, attacker, gait::internal::pose_body(bodies, target));
}

std::optional<double> gap_at_offset(std::span<const character::Body> bodies, const character::CharacterDraw& attacker,
                                    const character::CharacterDraw& target, std::uint64_t clip, float strike_time,
                                    const std::array<double, 2>& direction) {
    return probe_gap(bodies, attacker, target, gait::internal::pose_body(bodies, target), clip, strike_time, direction,
                     -kMaxShift);
}

std::optional<std::array<double, 2>> contact_offset(std::span<const character::Body> bodies,
                                                    const character::CharacterDraw& attacker,
                                                    const character::CharacterDraw& target, std::string_view clip_name,
                                                    float strike_time) {
    if (attacker.body >= bodies.size()) return std::nullopt;
    const std::vector<character::Clip>& clips = bodies[attacker.body].clips;
    const auto named = std::ranges::find(clips, clip_name, &character::Clip::name);
    if (named == clips.end()) return std::nullopt;
    const auto clip = static_cast<std::uint64_t>(named - clips.begin());

    const double dx = target.position[0] - attacker.position[0];
    const double dz = target.position[2] - attacker.position[2];
    const double dist = std::hypot(dx, dz);
    // Written as a negated >= so that a NaN distance is refused too, before the division.
    if (!(dist >= kMinContactDistance)) return std::nullopt;
    const std::array<double, 2> dir{dx / dist, dz / dist};
    const auto along = [&](double shift) { return std::array<double, 2>{shift * dir[0], shift * dir[1]}; };

    const std::optional<PosedBody> posed_target = gait::internal::pose_body(bodies, target);
    const auto gap = [&](double shift) {
        return probe_gap(bodies, attacker, target, posed_target, clip, strike_time, dir, shift);
    };
    // Out of reach even 0.35 m closer, or inside even 0.35 m farther away.
    const std::optional<double> closest = gap(kMaxShift);
    if (!closest) return std::nullopt;
    if (*closest > 0.0) return along(kMaxShift);
    const std::optional<double> farthest = gap(-kMaxShift);
    if (!farthest) return std::nullopt;
    if (*farthest < 0.0) return along(-kMaxShift);

    double lo = -kMaxShift;
    double hi = kMaxShift;
    // Past the two exits above, the gap is not negative at lo and not positive at hi, and each
    // step keeps that. Twelve halvings cut the 0.7 m span to about 0.00017 m, so the midpoint
    // returned is within 0.00009 m of a crossing. With the crossing at 0.32, the middles 0, 0.175,
    // 0.2625 and 0.30625 raise lo, then 0.328125 lowers hi.
    for (int i = 0; i < kShiftHalvings; ++i) {
        const double mid = (lo + hi) * 0.5;
        const std::optional<double> g = gap(mid);
        if (!g) return std::nullopt;
        if (*g > 0.0) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return along((lo + hi) * 0.5);
}

std::optional<std::pair<DVec3, DVec3>> weapon_segment(std::span<const character::Body> bodies,
                                                      const character::CharacterDraw& draw) {
    if (draw.gear.back() == 0 || draw.body >= bodies.size()) return std::nullopt;
    const character::Body& body = bodies[draw.body];
    const auto hand = std::ranges::find(body.skeleton, std::string_view("hand_r"), &character::Bone::name);
    if (hand == body.skeleton.end()) return std::nullopt;
    const auto joint = static_cast<std::size_t>(hand - body.skeleton.begin());
    const std::optional<PosedBody> posed = gait::internal::pose_body(bodies, draw);
    if (!posed) return std::nullopt;

    // The offsets are in the skeleton's own coordinates, as the bone points are. x follows the
    // hand's length, while y and z start at its head and scale with height. With height 3.5484, s
    // is 2: a hand from (0, 1, -0.2) whose second point has x 0.2 gives gx 0.09, gy 0.972 and gz
    // -0.21, then z -0.356 for the grip and -1.236 for the tip.
    const float s = body.height / kWeaponReferenceHeight;
    const Position& head = hand->pivot;
    const float gx = head.x + 0.45f * (hand->second_point.x - head.x);
    const float gy = head.y - 0.014f * s;
    const float gz = head.z - 0.005f * s;
    const std::optional<DVec3> grip = gait::internal::world_point(*posed, joint, {gx, gy, gz - 0.073f * s});
    const std::optional<DVec3> tip = gait::internal::world_point(*posed, joint, {gx, gy, gz - 0.513f * s});
    if (!grip || !tip) return std::nullopt;
    return std::pair{*grip, *tip};
}

}  // namespace qm::blows
