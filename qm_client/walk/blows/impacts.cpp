/*
 * Produces one frame of blow effects: bursts, hand glow, flashes, weapon trails and a camera kick.
 * The frame's impacts become particles stored in the effects state, which carries particles,
 * flashes, the draw counter, the glow timer and the kick from call to call. New particles are
 * added before old ones are dropped and drawn, so a burst shows in the frame of its impact.
 * Particle triangles are written before trails, so the budget cuts trails first.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/blows/contact.hpp"
#include "qm_client/walk/own/gait.hpp"
#include "qm_client/walk/own/joint_position.hpp"

namespace qm::blows {

namespace {

using Colour3 = std::array<float, 3>;
inline constexpr Colour3 kOtherBurst{1.0f, 0.56f, 0.14f};
inline constexpr Colour3 kOwnBurst{0.92f, 0.2f, 0.16f};
inline constexpr Colour3 kCastBurst{0.5f, 1.0f, 0.68f};
inline constexpr Colour3 kTrail{0.9f, 0.94f, 1.0f};
inline constexpr Colour3 kFlash{1.0f, 0.94f, 0.8f};
inline constexpr float kParticleOpacity = 0.75f;
inline constexpr float kTrailOpacity = 0.85f;
inline constexpr float kFlashSeconds = 0.08f;
inline constexpr auto kGlowEvery = std::chrono::milliseconds(120);
inline constexpr double kKickSeconds = 0.14;

float seconds_since(Instant from, Instant now) { return std::chrono::duration<float>(now - from).count(); }

// The result fits in 24 bits, which a float holds exactly.
std::uint32_t mix(std::uint32_t x) {
    x ^= 0x85EBCA6Bu;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    return (x >> 8) ^ (x >> 23);
}

// The draws of one particle: u(k) in [0, 1).
struct Draws {
    std::uint32_t h = 0;
    // The factor is just under 1 / 2^24, which keeps the result below 1. The same k gives the same
    // value again, so independent properties need different k.
    float operator()(std::uint32_t k) const {
        return static_cast<float>(mix(h + k * 0x9E3779B9u)) * 5.960464e-08f;
    }
};

// Advancing the stored counter gives the next particle different draws, while the same starting
// counter reproduces the same effects.
Draws next_draws(ImpactEffects& fx) {
    ++fx.counter;
    return Draws{fx.counter * 0x5384540Fu};
}

double distance(const DVec3& a, const DVec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Null when there are no bodies or the index is out of range; callers then use a default or skip
// the joint.
const character::Body* body_of(std::optional<std::span<const character::Body>> bodies, const character::CharacterDraw& d) {
    return bodies && d.body < bodies->size() ? &(*bodies)[d.body] : nullptr;
}

std::optional<std::size_t> joint(const character::Body& body, std::string_view name) {
    const auto it = std::ranges::find(body.skeleton, name, &character::Bone::name);
    if (it == body.skeleton.end()) return std::nullopt;
    return static_cast<std::size_t>(it - body.skeleton.begin());
}

// The own tag decides by itself, without comparing the id, and may yield null. Other results point
// into the vector, so it must not be resized while they are in use.
struct Finder {
    character::CharacterDraw* own;
    std::vector<character::CharacterDraw>& others;
    character::CharacterDraw* operator()(const Actor& a) const {
        if (a.tag == kOwnTag) return own;
        const auto it = std::ranges::find(others, a.id, &character::CharacterDraw::entity_key);
        return it == others.end() ? nullptr : &*it;
    }
};

void burst(ImpactEffects& fx, const ScheduledImpact& impact, const DVec3& origin, const std::array<double, 2>& d,
           Instant now) {
    const bool cast = impact.kind == impact_kind::kCast;
    // The cast angle below divides by the same 10, so the two must change together.
    const int count = cast ? 10 : impact.kind == impact_kind::kHeavy ? 14 : 8;
    const Colour3 colour = cast ? kCastBurst : impact.target.tag == kOwnTag ? kOwnBurst : kOtherBurst;
    const float dx = static_cast<float>(d[0]);
    const float dz = static_cast<float>(d[1]);
    for (int i = 0; i < count; ++i) {
        const Draws u = next_draws(fx);
        ImpactParticle p;
        if (cast) {
            // Spreads the particles one to a 36 degree sector: i = 3 with a draw of 0.5 gives 126
            // degrees.
            const float angle = 2.0f * std::numbers::pi_v<float> * (static_cast<float>(i) + u(0)) / 10.0f;
            p.velocity = {0.9f * std::cos(angle), 1.2f + 0.8f * u(1), 0.9f * std::sin(angle)};
            p.gravity = 1.5f;
        } else {
            // s runs along the blow, 0.6 to 2.4, and l across it, -2 to 2. With d = (1, 0) the
            // horizontal velocity is (s, l); with a zero direction the particle goes straight up.
            const float s = 0.6f + 1.8f * u(0);
            const float l = (u(1) - 0.5f) * 4.0f;
            p.velocity = {s * dx - l * dz, 1.2f + 2.4f * u(2), s * dz + l * dx};
            p.gravity = 7.0f;
        }
        p.spin = 0.5f + 2.5f * u(3);
        p.size = 0.035f + 0.03f * u(4);
        // Between 0.245 and 0.35 s.
        p.life = 0.35f * (0.7f + 0.3f * u(5));
        p.spawn = now;
        p.origin = origin;
        p.colour = colour;
        fx.particles.push_back(p);
    }
}

// Where a blow's burst starts: the source's weapon tip or striking joint, held within 0.3 of
// the struck body's height of the base point.
DVec3 burst_origin(const character::CharacterDraw* source, std::optional<std::span<const character::Body>> bodies,
                   const DVec3& base, double h) {
    if (source == nullptr || !bodies) return base;
    std::optional<DVec3> point;
    if (const auto weapon = weapon_segment(*bodies, *source)) point = weapon->second;
    if (!point) {
        if (const character::Body* body = body_of(bodies, *source)) {
            // The order is the preference: the first joint the skeleton has is used.
            for (const std::string_view name : {"hand_r", "jaw", "head"}) {
                if (const auto j = joint(*body, name)) {
                    point = gait::joint_world_position(*bodies, *source, *j, true);
                    break;
                }
            }
        }
    }
    if (!point) return base;
    const double r = distance(*point, base);
    const double most = 0.3 * h;
    // Past this line r is greater than the limit, so the scale is below 1. A hand 2 m away from a
    // 1.7 m body is pulled in to 0.51 m.
    if (!(r > most)) return *point;
    const double k = most / r;
    return {base[0] + ((*point)[0] - base[0]) * k, base[1] + ((*point)[1] - base[1]) * k,
            base[2] + ((*point)[2] - base[2]) * k};
}

// Computes the particle's shape directly from its age t, so nothing has to be updated between
// frames.
std::array<DVec3, 4> corners(const ImpactParticle& p, float t) {
    const float k = std::clamp(t / p.life, 0.0f, 1.0f);
    // Shrinks slowly at first: at half its life a particle still has 0.75 of its size, at the end
    // none.
    const float r = p.size * (1.0f - k * k);
    const DVec3 c{p.origin[0] + p.velocity[0] * t, p.origin[1] + p.velocity[1] * t - 0.5 * p.gravity * t * t,
                  p.origin[2] + p.velocity[2] * t};
    const float phi = p.spin * (1.0f + 9.0f * t);
    const float cs = std::cos(phi);
    const float sn = std::sin(phi);
    // Alternate corners of a cube, which form a regular tetrahedron.
    constexpr std::array<std::array<float, 3>, 4> kCorners{{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}};
    std::array<DVec3, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto [x0, y0, z0] = kCorners[i];
        // Turns about the y axis, then about the x axis by the same angle.
        const float x1 = cs * x0 - sn * z0;
        const float z1 = sn * x0 + cs * z0;
        const float y2 = cs * y0 - sn * z1;
        const float z2 = sn * y0 + cs * z1;
        out[i] = {c[0] + x1 * r, c[1] + y2 * r, c[2] + z2 * r};
    }
    return out;
}

void trail(std::vector<world::WorldTriangle>& out, const character::CharacterDraw& draw,
           std::span<const character::Body> bodies) {
    // The negated comparison also rejects a NaN weight.
    if (!draw.overlay_present || !(draw.overlay_weight >= 0.5f) || draw.body >= bodies.size()) return;
    const character::Body& body = bodies[draw.body];
    if (draw.overlay_clip >= body.clips.size()) return;
    const character::Clip& clip = body.clips[draw.overlay_clip];
    if (!is_attack_clip(clip.name)) return;
    const std::optional<double> strike = gait::strike_time(clip);
    if (!strike) return;
    const float m = static_cast<float>(*strike);
    const float t = draw.overlay_time;
    // A strike at 0.5 s shows its trail after 0.3 s and up to 0.58 s. The fade stays at 1 until
    // the strike, then falls to 0 by the end of that window.
    if (!(m - 0.2f < t && t <= m + 0.08f)) return;
    const float fade = 1.0f - std::max(0.0f, t - m) / 0.08f;
    std::vector<std::pair<DVec3, DVec3>> samples;
    for (int j = 0; j <= 10; ++j) {
        const float tau = t - 0.01f * static_cast<float>(j);
        // Works on a copy, so the sampled poses leave the real draw untouched.
        character::CharacterDraw probe = draw;
        const float floor = m - 0.2f;
        probe.overlay_time = std::isnan(floor) ? tau : std::max(tau, floor);
        const auto segment = weapon_segment(bodies, probe);
        // No triangle has been written yet, so a missing weapon leaves no partial trail.
        if (!segment) return;
        const auto& [grip, tip] = *segment;
        // The newest sample spans the weapon from tip to grip, scaled by the fade, and the one 0.1
        // s back shrinks to the tip, so the strip tapers to a point.
        const double w = (1.0 - static_cast<double>(j) / 10.0) * fade;
        samples.emplace_back(DVec3{tip[0] + w * (grip[0] - tip[0]), tip[1] + w * (grip[1] - tip[1]),
                                   tip[2] + w * (grip[2] - tip[2])},
                             tip);
        // Earlier samples would be clamped to this same pose and add empty triangles.
        if (tau <= floor) break;
    }
    // Joins neighbouring samples with two triangles, so 11 samples give 20.
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        const auto& [q0, t0] = samples[i];
        const auto& [q1, t1] = samples[i + 1];
        out.push_back({q0, t0, t1, kTrail, kTrailOpacity});
        out.push_back({q0, t1, q1, kTrail, kTrailOpacity});
    }
}

}  // namespace

// Meant to run once a frame, since it consumes the waiting impacts and overwrites the kick. It
// writes tints into the own draw and the others; the own draw may be null.
std::vector<world::WorldTriangle> impact_bursts(ImpactEffects& fx, Instant now, character::CharacterDraw* own_draw,
                                                std::vector<character::CharacterDraw>& others,
                                                std::optional<std::span<const character::Body>> bodies,
                                                const std::array<double, 3>& camera, float effects_distance,
                                                std::uint64_t budget) {
    const Finder find{own_draw, others};
    const double reach = effects_distance;

    // 1. The impacts of the frame.
    std::vector<ScheduledImpact> impacts = std::move(fx.this_frame);
    // A moved-from vector has no promised content, and an impact left in it would burst again next
    // frame.
    fx.this_frame.clear();
    for (const ScheduledImpact& impact : impacts) {
        const character::CharacterDraw* struck = find(impact.target);
        // Without a drawn target there is no burst, and an awaited kick stays pending.
        if (struck == nullptr) continue;
        const character::CharacterDraw* source = find(impact.attacker);
        const character::Body* body = body_of(bodies, *struck);
        const double h = body != nullptr ? body->height : 1.7;
        // Aims at 0.6 of the body height: 1.02 m up for a height of 1.7.
        const DVec3 base{struck->position[0], struck->position[1] + 0.6 * h, struck->position[2]};
        std::array<double, 2> d{};
        if (source != nullptr) {
            const double x = struck->position[0] - source->position[0];
            const double z = struck->position[2] - source->position[2];
            const double length = std::hypot(x, z);
            // Leaves the direction at zero when both stand on the same spot, instead of dividing
            // by zero.
            if (length > 1e-6) d = {x / length, z / length};
        }
        // Comes before the distance check, so an awaited impact starts the kick even where its
        // burst is too far away to show.
        if (fx.awaited && *fx.awaited == impact) {
            fx.awaited.reset();
            fx.kick_start = now;
            fx.kick_direction = d;
        }
        if (!(distance(base, camera) <= reach)) continue;
        const DVec3 origin = impact.kind == impact_kind::kCast ? base : burst_origin(source, bodies, base, h);
        burst(fx, impact, origin, d, now);
    }

    // 2. The glow of the own hand while it casts.
    if (!fx.glow || own_draw == nullptr || !(distance(own_draw->position, camera) <= reach)) {
        // Forgetting the last time lets the next glow begin at once rather than wait out the
        // interval.
        fx.last_glow.reset();
    } else if (!fx.last_glow || now - *fx.last_glow >= kGlowEvery) {
        const character::Body* body = body_of(bodies, *own_draw);
        const std::optional<std::size_t> hand = body != nullptr ? joint(*body, "hand_r") : std::nullopt;
        const std::optional<DVec3> at = hand ? gait::joint_world_position(*bodies, *own_draw, *hand, true) : std::nullopt;
        if (at) {
            // Set only when a particle was really made, so a hand that could not be found is tried
            // again next frame.
            fx.last_glow = now;
            const Draws u = next_draws(fx);
            ImpactParticle p;
            p.spawn = now;
            p.origin = *at;
            p.velocity = {(u(0) - 0.5f) * 0.5f, 0.7f + 0.5f * u(1), (u(2) - 0.5f) * 0.5f};
            p.spin = 0.5f + 2.5f * u(3);
            p.size = 0.016f + 0.01f * u(4);
            p.life = 0.5f;
            p.gravity = 0.0f;
            p.colour = kCastBurst;
            fx.particles.push_back(p);
        }
    }

    // 3. Flashes tint the struck draws.
    std::erase_if(fx.flashes, [&](const Flash& f) { return !(seconds_since(f.start, now) < kFlashSeconds); });
    for (const Flash& f : fx.flashes) {
        character::CharacterDraw* draw = find(f.target);
        if (draw == nullptr) continue;
        const float strength = 0.45f * (1.0f - seconds_since(f.start, now) / kFlashSeconds);
        // std::max would return a NaN first argument, so it is replaced by 0 before the
        // comparison.
        const float current = std::isnan(draw->tint[3]) ? 0.0f : draw->tint[3];
        // Taking the larger strength keeps a fading flash from weakening a stronger tint or a
        // newer flash on the same draw.
        draw->tint = {kFlash[0], kFlash[1], kFlash[2], std::max(current, strength)};
    }

    // 4. The particles.
    std::erase_if(fx.particles, [&](const ImpactParticle& p) { return !(seconds_since(p.spawn, now) < p.life); });
    std::vector<world::WorldTriangle> out;
    out.reserve(fx.particles.size() * 4);
    for (const ImpactParticle& p : fx.particles) {
        const auto [a, b, c, d] = corners(p, seconds_since(p.spawn, now));
        // The four faces of the tetrahedron; the figures below rely on four triangles per
        // particle.
        for (const auto& [x, y, z] : {std::array{a, b, c}, std::array{a, d, b}, std::array{a, c, d}, std::array{b, d, c}}) {
            out.push_back({x, y, z, p.colour, kParticleOpacity});
        }
    }
    // Must be read before trails are appended, as it marks where the particles end.
    const std::uint64_t particle_triangles = out.size();

    // 5. Weapon trails around the strike.
    if (bodies) {
        const auto near = [&](const character::CharacterDraw& d) { return distance(d.position, camera) <= reach; };
        if (own_draw != nullptr && near(*own_draw)) trail(out, *own_draw, *bodies);
        for (const character::CharacterDraw& d : others) {
            if (near(d)) trail(out, d, *bodies);
        }
    }

    // 6, 7. The budget, the kick and the frame's figures.
    if (out.size() > budget) out.resize(budget);
    // Cleared first, so the kick returns to zero once its time is over although the start stays
    // set.
    fx.kick = {0.0, 0.0};
    if (fx.kick_start) {
        const double e = std::chrono::duration<double>(now - *fx.kick_start).count() / kKickSeconds;
        if (e < 1.0) {
            // A damped swing: 0.04 along the blow at the start, through zero after a third of the
            // time, then a weaker swing back that dies out at 0.14 s.
            const double m = std::cos(1.5 * std::numbers::pi * e) * (1.0 - e) * (1.0 - e) * 0.04;
            fx.kick = {fx.kick_direction[0] * m, fx.kick_direction[1] * m};
        }
    }
    // With 12 particle triangles, 20 trail triangles and a budget of 20, 12 are kept for 3
    // particles and 8 remain for trails.
    const std::uint64_t kept_particles = std::min<std::uint64_t>(particle_triangles, budget);
    fx.particles_drawn = kept_particles / 4;
    fx.trail_triangles = out.size() - kept_particles;
    fx.kick_size = std::hypot(fx.kick[0], fx.kick[1]);
    return out;
}

}  // namespace qm::blows
