// test-labels: blows
#include "qm_client/walk/own/joint_position.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "qm_client/walk/blows/testing/bodies.hpp"

namespace qm::gait {
namespace {

using blows_testing::body_of;
using blows_testing::bone;
using blows_testing::still_clip;

// π / 2 radians, a quarter of a full circle, as the "faced a quarter" cases use it.
constexpr float kHalfTurn = std::numbers::pi_v<float> / 2.0f;

// A root along +x and a hand whose tail points along -z, the way the body faces; its second
// clip lifts the root 0.5 m and turns it a quarter about +y.
std::vector<character::Body> bodies() {
    // sqrt(0.5) is both the cosine and the sine of 45°, so {h, 0, h, 0}, with the scalar part
    // first, is a 90° turn about +y.
    const float h = std::sqrt(0.5f);
    return {body_of({bone("root", character::kRootParent, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}),
                     bone("hand_r", 0, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, -1.0f})},
                    {still_clip("stand", 2), still_clip("turned", 2, {0.0f, 0.5f, 0.0f}, {h, 0.0f, h, 0.0f})})};
}

TEST(JointWorldPosition, TheJointGoesThroughItsPoseThenTheFacingThenThePosition) {
    struct Case {
        const char* what;
        std::uint64_t clip;
        float facing;
        std::size_t joint;
        bool tail;
        DVec3 expected;
    };
    // The clip's turn takes +x to -z, while the facing takes +x to +z, so in the last two cases
    // they cancel and only the 0.5 m lift remains. For the hand's tail (0, 1, -1), the pose gives
    // (-1, 1.5, 0), the facing (0, 1.5, -1) and the position (10, 3.5, 19). A step left out or a
    // turn reversed shows up in at least one case.
    const Case cases[] = {
        {"standing, the root's head", 0, 0.0f, 0, false, {10.0, 2.0, 20.0}},
        {"standing, the root's tail", 0, 0.0f, 0, true, {11.0, 2.0, 20.0}},
        {"standing, the hand's tail", 0, 0.0f, 1, true, {10.0, 3.0, 19.0}},
        {"faced a quarter, the root's tail", 0, kHalfTurn, 0, true, {10.0, 2.0, 21.0}},
        {"faced a quarter, the hand's tail", 0, kHalfTurn, 1, true, {11.0, 3.0, 20.0}},
        {"posed, the root's tail", 1, 0.0f, 0, true, {10.0, 2.5, 19.0}},
        {"posed, the hand's tail follows the root", 1, 0.0f, 1, true, {9.0, 3.5, 20.0}},
        {"posed and faced, the hand's head", 1, kHalfTurn, 1, false, {10.0, 3.5, 20.0}},
        {"posed and faced, the hand's tail", 1, kHalfTurn, 1, true, {10.0, 3.5, 19.0}},
    };
    const auto list = bodies();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        character::CharacterDraw draw;
        // The three coordinates differ, so swapped axes cannot pass unnoticed.
        draw.position = {10.0, 2.0, 20.0};
        draw.base_clip = c.clip;
        draw.heading = c.facing;
        const auto at = joint_world_position(list, draw, c.joint, c.tail);
        ASSERT_TRUE(at);
        // The matrices work in floats, so a quarter turn leaves tiny remainders where the expected
        // value has none.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR((*at)[i], c.expected[i], 1e-5) << "axis " << i;
    }
}

TEST(JointWorldPosition, NoneWithoutTheBodyOrTheJoint) {
    const auto list = bodies();
    character::CharacterDraw draw;
    EXPECT_FALSE(joint_world_position({}, draw, 0, false));  // no character file loaded
    // The body has joints 0 and 1, so 2 is the first index past its end.
    EXPECT_FALSE(joint_world_position(list, draw, 2, false));
    // Joint 0 exists, so here it is the body index alone that gives no result.
    draw.body = 1;
    EXPECT_FALSE(joint_world_position(list, draw, 0, true));
}

}  // namespace
}  // namespace qm::gait
