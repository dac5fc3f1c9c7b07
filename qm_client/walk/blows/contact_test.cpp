// test-labels: blows
#include "qm_client/walk/blows/contact.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "qm_client/walk/blows/testing/bodies.hpp"

namespace qm::blows {
namespace {

using blows_testing::body_of;
using blows_testing::bone;
using blows_testing::kRoot;
using blows_testing::still_clip;

// The values are indexes into the list that bodies() returns, so the two orders must match. The
// fixed underlying type lets the tests cast 7 and 9, which lie past the seven entries, to name a
// body that does not exist.
enum Body : std::uint64_t { fighter, biter, stump, post, bare_post, bulky, swordsman };

// Bodies face -z. The fighter's "idle" stands it 0.5 m back from where its "attack" does, so a
// probe that kept the draw's clip would miss by that much.
std::vector<character::Body> bodies() {
    // The hand's tail lies 0.6 m ahead at height 1; the expected gaps and shifts below rest on
    // that reach.
    const auto fighter_bones = std::vector{bone("root", kRoot, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}),
                                           bone("hand_r", 0, {0.0f, 1.0f, -0.2f}, {0.0f, 1.0f, -0.6f})};
    // One skeleton serves post, bare_post and bulky, which differ in the radius list alone: 0.3,
    // none and 1.0 for the root.
    const auto post_bones = std::vector{bone("root", kRoot, {0.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}),
                                        bone("knob", 0, {0.0f, 2.5f, 0.0f}, {0.0f, 2.5f, 0.0f})};
    return {
        body_of(fighter_bones, {still_clip("idle", 2, {0.0f, 0.0f, 0.5f}), still_clip("attack", 2)}),
        // A creature: its head comes first, but the jaw strikes.
        body_of({bone("root", kRoot, {0.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}),
                 bone("head", 0, {0.0f, 0.6f, 0.0f}, {0.0f, 0.6f, -0.9f}),
                 bone("jaw", 0, {0.0f, 0.5f, -0.1f}, {0.0f, 0.5f, -0.4f})},
                {still_clip("bite", 3)}),
        body_of({bone("root", kRoot, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}),
                 bone("tail", 0, {0.0f, 0.5f, 0.0f}, {0.0f, 0.5f, 1.0f})},
                {still_clip("attack", 2)}),
        // A post of radius 0.3; its knob lies past the radius list.
        body_of(post_bones, {}, {0.3f}),
        body_of(post_bones),
        body_of(post_bones, {}, {1.0f}),
        body_of({bone("root", kRoot, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}),
                 bone("hand_r", 0, {0.0f, 1.0f, -0.2f}, {0.2f, 1.0f, -0.6f})},
                {}, {}, 3.5484f),
    };
}

character::CharacterDraw draw_of(Body body, DVec3 position, float facing = 0.0f) {
    character::CharacterDraw draw;
    draw.body = body;
    draw.position = position;
    draw.heading = facing;
    return draw;
}

TEST(CapsuleGap, DistanceToTheJointsSegmentLessItsRadius) {
    struct Case {
        const char* what;
        Body body;
        DVec3 point;
        std::size_t joint;
        double gap;
    };
    // The post stands at x 5, z 5 with its root from height 0 to 2. Point (5.5, 1, 5) is 0.5 from
    // it, less 0.3 is 0.2. Height 3 is 1.0 above the tail, less 0.3 is 0.7. The knob has no listed
    // radius, so 0.5 - 0.08 is 0.42.
    const Case cases[] = {
        {"beside the middle", post, {5.5, 1.0, 5.0}, 0, 0.2},
        {"inside is negative", post, {5.1, 1.0, 5.0}, 0, -0.2},
        {"past the tail measures to the tail", post, {5.0, 3.0, 5.0}, 0, 0.7},
        {"before the head measures to the head", post, {5.0, -1.0, 5.0}, 0, 0.7},
        {"a joint whose ends meet is a sphere, past the radii of 0.08", post, {5.0, 2.5, 5.5}, 1, 0.42},
        {"0.08 from the middle without radii is on the surface", bare_post, {5.08, 1.0, 5.0}, 0, 0.0},
    };
    const auto list = bodies();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto gap = capsule_gap(list, draw_of(c.body, {5.0, 0.0, 5.0}), c.point, c.joint);
        ASSERT_TRUE(gap);
        EXPECT_NEAR(*gap, c.gap, 1e-6);
    }
    // Joint 2 is one past the post's two bones, and body 7 is one past the list.
    EXPECT_FALSE(capsule_gap(list, draw_of(post, {5.0, 0.0, 5.0}), {5.0, 1.0, 5.0}, 2));
    EXPECT_FALSE(capsule_gap(list, draw_of(static_cast<Body>(7), {5.0, 0.0, 5.0}), {5.0, 1.0, 5.0}, 0));
}

constexpr float kFacingX = std::numbers::pi_v<float> / 2.0f;  // -z of the body turned to +x

TEST(StrikeGap, TheStrikePointIsTheFirstOfHandJawAndHeadAndTheNearestCapsuleCounts) {
    const auto list = bodies();
    const auto target = draw_of(post, {1.5, 0.0, 0.0});
    struct Case {
        const char* what;
        character::CharacterDraw attacker;
        double gap;
    };
    auto fighter_at_attack = draw_of(fighter, {0.0, 0.0, 0.0}, kFacingX);
    // Clip 1 is the attack; in clip 0, the idle, the hand would be 0.5 m farther back and the gap
    // 1.1.
    fighter_at_attack.base_clip = 1;
    // The hand is at x 0.6 and the post's near side at 1.2. The jaw reaches 0.4, so 0.8 is left;
    // the head's tail, 0.9 ahead, would give 0.3, which exposes a wrong choice of joint. The knob
    // at height 2.5 is farther than the root in both cases.
    const Case cases[] = {
        {"the hand's tail, 0.6 m ahead", fighter_at_attack, 0.6},
        {"the jaw's tail, 0.4 m ahead", draw_of(biter, {0.0, 0.0, 0.0}, kFacingX), 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto gap = strike_gap(list, c.attacker, target);
        ASSERT_TRUE(gap);
        EXPECT_NEAR(*gap, c.gap, 1e-6);
    }
    // In turn: a body with no strike joint, an empty list of bodies, and a target index past the
    // list.
    EXPECT_FALSE(strike_gap(list, draw_of(stump, {0.0, 0.0, 0.0}, kFacingX), target));
    EXPECT_FALSE(strike_gap({}, fighter_at_attack, target));
    EXPECT_FALSE(strike_gap(list, fighter_at_attack, draw_of(static_cast<Body>(9), {1.5, 0.0, 0.0})));
}

TEST(GapAtOffset, TheProbeStandsBackAlongTheDirectionFacingTheTargetFromWhereItStood) {
    const auto list = bodies();
    const auto target = draw_of(post, {1.5, 0.0, 0.0});
    // Facing away; the probe turns it. Its idle clip is replaced by the attack clip.
    const auto attacker = draw_of(fighter, {0.0, 0.0, 0.0}, 0.0f);
    // A zero direction cancels the 0.35 m step, so this is the plain gap with the overlap added:
    // 1.5 - 0.6 - 0.3 + 0.02 = 0.62. Along +x the probe steps back 0.35 and the gap grows to 0.97.
    const auto in_place = gap_at_offset(list, attacker, target, 1, 0.0f, {0.0, 0.0});
    ASSERT_TRUE(in_place);
    EXPECT_NEAR(*in_place, 0.62, 1e-6);
    const auto back = gap_at_offset(list, attacker, target, 1, 0.0f, {1.0, 0.0});
    ASSERT_TRUE(back);
    EXPECT_NEAR(*back, 0.97, 1e-6);
    EXPECT_FALSE(gap_at_offset(list, draw_of(stump, {0.0, 0.0, 0.0}), target, 0, 0.0f, {1.0, 0.0}));
}

TEST(ContactOffset, TheShiftThatSinksTheStrikeTwoCentimetresIntoTheTarget) {
    const auto list = bodies();
    struct Case {
        const char* what;
        Body target_body;
        std::array<double, 2> toward;  // unit
        double distance;
        double shift;
        double tolerance;
    };
    // In the bulky case the surface lies 0.2 m off and the hand, stepped back 0.35, still reaches
    // 0.25, so gap plus overlap is -0.03 and the shift stops at -0.35. The two limit cases are
    // returned without halving, hence 1e-12; the others carry the halving's error of under 1e-4.
    const Case cases[] = {
        // The hand reaches 0.6 m; the post's surface lies 0.9 m off: shift 0.3 + 0.02 closer.
        {"along +x", post, {1.0, 0.0}, 1.2, 0.32, 1e-4},
        {"along +z", post, {0.0, 1.0}, 1.2, 0.32, 1e-4},
        {"slantwise", post, {-0.6, 0.8}, 1.2, 0.32, 1e-4},
        {"out of reach even 0.35 m closer", post, {1.0, 0.0}, 3.0, 0.35, 1e-12},
        {"inside even 0.35 m farther away", bulky, {0.0, -1.0}, 1.2, -0.35, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start height of 0.5 puts the hand at 1.5, still beside the post's root, so height
        // adds nothing to the gap. Heading 2.0 must not matter, as the probe works out its own.
        auto attacker = draw_of(fighter, {10.0, 0.5, -4.0}, 2.0f);
        // Layers and an aim pitch the probe must drop.
        attacker.fade_present = 1;
        attacker.fade_weight = 1.0f;
        attacker.overlay_present = true;
        attacker.overlay_weight = 1.0f;
        attacker.pitch = 0.5f;
        const auto target = draw_of(c.target_body, {10.0 + c.distance * c.toward[0], 0.0, -4.0 + c.distance * c.toward[1]});
        const auto offset = contact_offset(list, attacker, target, "attack", 0.0f);
        ASSERT_TRUE(offset);
        EXPECT_NEAR((*offset)[0], c.shift * c.toward[0], c.tolerance);
        EXPECT_NEAR((*offset)[1], c.shift * c.toward[1], c.tolerance);
    }
}

TEST(ContactOffset, NoneWithoutADirectionAClipOrAStrikeJoint) {
    const auto list = bodies();
    const auto attacker = draw_of(fighter, {0.0, 0.0, 0.0});
    // 0.0005 on both axes is a distance of about 0.0007, under the 0.001 limit.
    EXPECT_FALSE(contact_offset(list, attacker, draw_of(post, {0.0005, 0.0, 0.0005}), "attack", 0.0f));
    EXPECT_FALSE(contact_offset(list, attacker, draw_of(post, {1.2, 0.0, 0.0}), "Attack", 0.0f));
    EXPECT_FALSE(contact_offset({}, attacker, draw_of(post, {1.2, 0.0, 0.0}), "attack", 0.0f));
    // The stump does have a clip called "attack", so it is the lack of a strike joint that ends
    // this call.
    EXPECT_FALSE(contact_offset(list, draw_of(stump, {0.0, 0.0, 0.0}), draw_of(post, {1.2, 0.0, 0.0}), "attack", 0.0f));
    // A creature strikes with its jaw: 0.4 m of reach against the same post.
    const auto bite = contact_offset(list, draw_of(biter, {0.0, 0.0, 0.0}), draw_of(post, {1.2, 0.0, 0.0}), "bite", 0.0f);
    ASSERT_TRUE(bite);
    // The jaw would need 1.2 - 0.4 - 0.3 + 0.02 = 0.52 m, more than is allowed, so the full 0.35
    // comes back. The head's reach of 0.9 would have given about 0.02.
    EXPECT_NEAR((*bite)[0], 0.35, 1e-12);
}

TEST(WeaponSegment, GripAndTipLieAlongTheHandScaledByTheBodysHeight) {
    const auto list = bodies();
    // Twice the reference height: grip 0.09 across, 0.972 up, 0.356 forward; tip 1.236 forward.
    struct Case {
        const char* what;
        float facing;
        DVec3 grip, tip;
    };
    // Facing -z, forward is taken off z: 2 - 0.356 = 1.644 and 2 - 1.236 = 0.764. Turned to +x,
    // forward adds to x and the 0.09 across goes to +z.
    const Case cases[] = {
        {"facing -z", 0.0f, {1.09, 0.972, 1.644}, {1.09, 0.972, 0.764}},
        {"facing +x", kFacingX, {1.356, 0.972, 2.09}, {2.236, 0.972, 2.09}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto draw = draw_of(swordsman, {1.0, 0.0, 2.0}, c.facing);
        // A nonzero value in the last gear slot is enough to count as a held weapon.
        draw.gear.back() = 12;
        const auto segment = weapon_segment(list, draw);
        ASSERT_TRUE(segment);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(segment->first[i], c.grip[i], 1e-5) << "grip axis " << i;
            EXPECT_NEAR(segment->second[i], c.tip[i], 1e-5) << "tip axis " << i;
        }
    }
}

TEST(WeaponSegment, NoneWithoutAWeaponOrARightHand) {
    const auto list = bodies();
    // The first draw sets no gear. The second holds a weapon but its body has no "hand_r". The
    // third has its slot filled too, so it gets as far as the check of the body index.
    EXPECT_FALSE(weapon_segment(list, draw_of(swordsman, {0.0, 0.0, 0.0})));
    auto jaw = draw_of(biter, {0.0, 0.0, 0.0});
    jaw.gear.back() = 12;
    EXPECT_FALSE(weapon_segment(list, jaw));
    EXPECT_FALSE(weapon_segment({}, jaw));
}

}  // namespace
}  // namespace qm::blows
