// test-labels: blows
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/blows/testing/bodies.hpp"

namespace qm::blows {
namespace {

using namespace std::chrono_literals;
using blows_testing::body_of;
using blows_testing::bone;
using blows_testing::kRoot;
using blows_testing::still_clip;

constexpr std::uint64_t kOwnId = 1;
constexpr std::uint64_t kBeastId = 7;
const Instant impact_t0 = Instant{} + 1000s;

// Stands at height 0, which puts the base point of a 1.7 m body at 1.02.
character::CharacterDraw draw_at_x(std::uint64_t id, double x, std::uint64_t body = 0) {
    character::CharacterDraw d;
    d.entity_key = id;
    d.position = {x, 0.0, 0.0};
    d.body = body;
    return d;
}

// Body 0 has a right hand 1.02 m up at its centre; body 1 has no joints.
std::vector<character::Body> impact_bodies() {
    // The hand is at 0.6 of the 1.7 height, level with the base point of a struck body, so pulling
    // a burst towards that body moves it horizontally.
    return {body_of({bone("root", kRoot, {0, 0, 0}, {0, 1, 0}), bone("hand_r", 0, {0, 1.02f, 0}, {0, 1.02f, 0})},
                    {still_clip("idle", 2)}, {}, 1.7f),
            body_of({}, {}, {}, 1.7f)};
}

// The effects state lives as long as the rig, so calling run again with a later time continues the
// same effects. The beast stands 2 m along x from the own character.
struct ImpactRig {
    ImpactEffects fx;
    character::CharacterDraw own = draw_at_x(kOwnId, 0.0);
    std::vector<character::CharacterDraw> others{draw_at_x(kBeastId, 2.0, 1)};
    std::vector<character::Body> pack = impact_bodies();

    // The camera is close to both characters and the default budget is far above the 56 triangles
    // of the largest burst, so neither limits a test by accident.
    std::vector<world::WorldTriangle> run(Instant now, std::uint64_t budget = 1000) {
        return impact_bursts(fx, now, &own, others, std::span<const character::Body>(pack), {0.0, 1.5, -3.0}, 40.0f,
                             budget);
    }
};

ScheduledImpact impact(Actor attacker, Actor target, std::uint8_t kind) { return {attacker, target, impact_t0, kind}; }

const Actor kOwnActor{kOwnTag, kOwnId};
const Actor kBeastActor{kOtherTag, kBeastId};

// The last case names an id that no draw has: its impact must be consumed without leaving a
// particle.
TEST(ImpactBursts, CountsAndColoursByKindAndTarget) {
    struct Case {
        const char* what;
        ScheduledImpact i;
        std::size_t particles;
        std::array<float, 3> colour;
    } cases[] = {
        {"light on another", impact(kOwnActor, kBeastActor, impact_kind::kLight), 8, {1.0f, 0.56f, 0.14f}},
        {"heavy on another", impact(kOwnActor, kBeastActor, impact_kind::kHeavy), 14, {1.0f, 0.56f, 0.14f}},
        {"heavy on the own", impact(kBeastActor, kOwnActor, impact_kind::kHeavy), 14, {0.92f, 0.2f, 0.16f}},
        {"a cast", impact(kBeastActor, kBeastActor, impact_kind::kCast), 10, {0.5f, 1.0f, 0.68f}},
        {"on nobody drawn", impact(kOwnActor, Actor{kOtherTag, 99}, impact_kind::kLight), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImpactRig rig;
        rig.fx.this_frame = {c.i};
        const std::vector<world::WorldTriangle> tris = rig.run(impact_t0);
        EXPECT_TRUE(rig.fx.this_frame.empty());
        ASSERT_EQ(rig.fx.particles.size(), c.particles);
        // Four faces per particle, and none has aged out yet in the frame of its impact.
        EXPECT_EQ(tris.size(), 4 * c.particles);
        EXPECT_EQ(rig.fx.particles_drawn, c.particles);
        for (std::size_t k = 0; k < rig.fx.particles.size(); ++k) {
            const ImpactParticle& p = rig.fx.particles[k];
            EXPECT_EQ(p.colour, c.colour);
            // 1.2 is the lowest upward speed of casts and blows alike.
            EXPECT_GE(p.velocity[1], 1.2f);
            if (c.i.kind == impact_kind::kCast) {
                // One per 36 degrees, jittered inside its sector.
                double angle = std::atan2(p.velocity[2], p.velocity[0]);
                // atan2 gives negative angles for the lower half circle; after the shift, dividing
                // by 36 degrees gives the index of the particle.
                if (angle < 0) angle += 2 * std::numbers::pi;
                EXPECT_EQ(static_cast<std::size_t>(angle / (2 * std::numbers::pi / 10)), k);
            }
        }
        for (const world::WorldTriangle& t : tris) EXPECT_FLOAT_EQ(t.opacity, 0.75f);
    }
}

// The own character has no weapon set up here, so the burst comes from the right hand.
TEST(ImpactBursts, ABurstStartsAtTheStrikingHandPulledToTheStruckBody) {
    ImpactRig rig;
    rig.fx.this_frame = {impact(kOwnActor, kBeastActor, impact_kind::kLight)};
    rig.run(impact_t0);
    ASSERT_FALSE(rig.fx.particles.empty());
    // The hand is 2 m from the base point (2, 1.02, 0); 0.3 × 1.7 = 0.51 m of that remains.
    const auto& o = rig.fx.particles.front().origin;
    EXPECT_NEAR(o[0], 2.0 - 0.51, 1e-5);
    EXPECT_NEAR(o[1], 1.02, 1e-5);
    EXPECT_NEAR(o[2], 0.0, 1e-6);
}

TEST(ImpactBursts, WithoutASourceParticlesRiseStraightAndTheKickIsZero) {
    ImpactRig rig;
    // No draw has id 42, so the source is not found and the direction stays zero.
    const ScheduledImpact i = impact(Actor{kOtherTag, 42}, kOwnActor, impact_kind::kHeavy);
    rig.fx.awaited = i;
    rig.fx.this_frame = {i};
    rig.run(impact_t0);
    EXPECT_FALSE(rig.fx.awaited);
    // The kick does start, and its size is zero just because its direction is.
    ASSERT_TRUE(rig.fx.kick_start);
    EXPECT_EQ(*rig.fx.kick_start, impact_t0);
    EXPECT_EQ(rig.fx.kick_direction, (std::array<double, 2>{0.0, 0.0}));
    EXPECT_EQ(rig.fx.kick_size, 0.0);
    for (const ImpactParticle& p : rig.fx.particles) {
        // Only the sideways part of the draw is left across a zero direction: -l dz, l dx.
        EXPECT_FLOAT_EQ(p.velocity[0], 0.0f);
        EXPECT_FLOAT_EQ(p.velocity[2], 0.0f);
    }
}

TEST(ImpactBursts, AKickFromTheSourceDiesOutIn140Ms) {
    ImpactRig rig;
    const ScheduledImpact i = impact(kBeastActor, kOwnActor, impact_kind::kHeavy);
    rig.fx.awaited = i;
    rig.fx.this_frame = {i};
    rig.run(impact_t0);
    // The source stands at x = 2 and the struck at 0, so the blow points along -x.
    EXPECT_EQ(rig.fx.kick_direction, (std::array<double, 2>{-1.0, 0.0}));
    // At the very start the swing is at its full 0.04.
    EXPECT_NEAR(rig.fx.kick[0], -0.04, 1e-9);
    rig.run(impact_t0 + 140ms);
    // 140 ms is exactly the whole duration, which already counts as over, so the size is exactly
    // 0.
    EXPECT_EQ(rig.fx.kick_size, 0.0);
}

// At half of its 0.3 s life the size is 0.05 × (1 - 0.25) = 0.0375. At exactly 0.3 s the particle
// is already removed.
TEST(ImpactBursts, ParticlesShrinkAndGoAtTheirLife) {
    ImpactRig rig;
    ImpactParticle p;
    p.spawn = impact_t0;
    p.size = 0.05f;
    p.life = 0.3f;
    p.colour = {1, 1, 1};
    rig.fx.particles = {p};
    // Corner (1, 1, 1) unturned: its x offset from the centre is the size left.
    const auto size_at = [&](std::chrono::milliseconds t) {
        const std::vector<world::WorldTriangle> tris = rig.run(impact_t0 + t);
        // The first triangle begins with the first corner. A size cannot be negative, so -1 marks
        // that nothing was drawn.
        return tris.empty() ? -1.0 : tris.front().a[0];
    };
    EXPECT_NEAR(size_at(0ms), 0.05, 1e-7);
    EXPECT_NEAR(size_at(150ms), 0.0375, 1e-7);
    EXPECT_EQ(size_at(300ms), -1.0);
    EXPECT_TRUE(rig.fx.particles.empty());
}

TEST(ImpactBursts, FlashesTintTheStruckDrawTheStrongerWins) {
    ImpactRig rig;
    // A NaN strength must count as no tint; otherwise it would survive the comparison with the
    // flash.
    rig.others[0].tint = {0, 0, 0, NAN};
    rig.fx.flashes = {{kBeastActor, impact_t0}, {kBeastActor, impact_t0 - 40ms}, {kOwnActor, impact_t0 - 80ms}};
    rig.run(impact_t0 + 40ms);
    // Half of the 0.08 s has passed, so half of 0.45 is left.
    EXPECT_NEAR(rig.others[0].tint[3], 0.225f, 1e-5f);
    EXPECT_FLOAT_EQ(rig.others[0].tint[0], 1.0f);
    EXPECT_FLOAT_EQ(rig.others[0].tint[1], 0.94f);
    EXPECT_EQ(rig.fx.flashes.size(), 1u);  // the others are 0.08 s old or more
    // Its flash had run out, so the own draw must stay untinted.
    EXPECT_EQ(rig.own.tint[3], 0.0f);
}

TEST(ImpactBursts, TheBudgetCutsWholeParticlesFirst) {
    ImpactRig rig;
    ImpactParticle p;
    p.spawn = impact_t0;
    p.size = 0.05f;
    p.life = 0.3f;
    rig.fx.particles = {p, p, p};
    // Three particles make 12 triangles; a budget of 8 leaves two whole ones.
    EXPECT_EQ(rig.run(impact_t0, 8).size(), 8u);
    EXPECT_EQ(rig.fx.particles_drawn, 2u);
    EXPECT_EQ(rig.fx.trail_triangles, 0u);
}

TEST(ImpactBursts, TheCastGlowRisesFromTheOwnHandEvery120Ms) {
    ImpactRig rig;
    rig.fx.glow = true;
    // No glow time is stored yet, so the first particle appears at once.
    rig.run(impact_t0);
    ASSERT_EQ(rig.fx.particles.size(), 1u);
    EXPECT_NEAR(rig.fx.particles[0].origin[1], 1.02, 1e-5);
    rig.run(impact_t0 + 100ms);
    EXPECT_EQ(rig.fx.particles.size(), 1u);
    // The interval counts as over at exactly 120 ms. The first particle lives 0.5 s and is still
    // there, which makes two.
    rig.run(impact_t0 + 120ms);
    EXPECT_EQ(rig.fx.particles.size(), 2u);
    rig.fx.glow = false;
    rig.run(impact_t0 + 130ms);
    // Switching the glow off clears its timer.
    EXPECT_FALSE(rig.fx.last_glow);
}

}  // namespace
}  // namespace qm::blows
