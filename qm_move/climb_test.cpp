// test-labels: move
#include "qm_move/climb.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "qm_move/testing/sample_world.hpp"
#include "qm_move/world.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm {
namespace {

namespace pg = packgen;


// Short names for the two collider kinds the fixture builds: what can be climbed, and what stops
// or carries a body.
constexpr auto kClimb = tile::ColliderKind::climb_surface;
constexpr auto kSolid = tile::ColliderKind::solid;

// The collision block's ladder at x 220..224 (bottom 10, top 22) and, in tile (0, 0), more
// ladders: one under a low beam, one over a low block, one beside the platform's deck, one
// in front of a walkable block of its own height, the same with something on that block, and
// one whose bottom is above the ground.
class Climbing : public ::testing::Test {
  protected:
    // The world is built once and shared by the suite's tests, so a test that needs another world
    // builds its own. box_prism takes an id and a kind, then x and z of one corner, x and z of the
    // opposite corner, bottom and top.
    static void SetUpTestSuite() {
        pg::CollisionBlock block = pg::collision_block();
        auto& prisms = block.tiles[4].prisms;
        prisms.push_back(pg::box_prism(60, kClimb, 250.0f, 320.0f, 254.0f, 320.5f, 10.0f, 22.0f));
        // The beam's bottom at 14 is over a climber at z 319.6, so a body 2 high can raise its
        // feet no further than 12.
        prisms.push_back(pg::box_prism(61, kSolid, 251.5f, 319.0f, 252.5f, 319.9f, 14.0f, 15.0f));
        prisms.push_back(pg::box_prism(62, kClimb, 270.0f, 340.0f, 274.0f, 340.5f, 10.0f, 22.0f));
        // The block's top at 11 is 1 above the ladder's bottom, so a descent at z 339.6 ends on
        // the block before it reaches the ground.
        prisms.push_back(pg::box_prism(63, kSolid, 271.5f, 339.2f, 272.5f, 339.9f, 9.0f, 11.0f));
        // This ladder starts at x 303.2, so a climber at x 302.8 touches it from the side while
        // its centre is over the deck.
        prisms.push_back(pg::box_prism(64, kClimb, 303.2f, 298.0f, 307.0f, 302.0f, 10.0f, 20.0f));
        prisms.push_back(pg::box_prism(65, kClimb, 320.0f, 200.0f, 324.0f, 200.5f, 10.0f, 14.0f));
        // The block starts at z 200.5, where the ladder ends, and shares its top of 14, which
        // gives the step over the top something to stand on.
        prisms.push_back(pg::box_prism(66, kSolid, 320.0f, 200.5f, 324.0f, 204.0f, 10.0f, 14.0f));
        prisms.push_back(pg::box_prism(67, kClimb, 340.0f, 200.0f, 344.0f, 200.5f, 10.0f, 14.0f));
        prisms.push_back(pg::box_prism(68, kSolid, 340.0f, 200.5f, 344.0f, 204.0f, 10.0f, 14.0f));
        // The box fills 14.5 to 17 just behind the ladder. A body standing at 14 would have its
        // head at 16, so the place is taken.
        prisms.push_back(pg::box_prism(69, kSolid, 341.5f, 200.5f, 342.5f, 201.0f, 14.5f, 17.0f));
        // With its bottom at 13 and the ground at 10, the head of a body 2 high passes the bottom
        // while the feet are still near 11, clear of the ground.
        prisms.push_back(pg::box_prism(70, kClimb, 360.0f, 220.0f, 364.0f, 220.5f, 13.0f, 20.0f));
        world_ = new CollisionWorld(move_testing::block_world(block));
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }

    // A climb speed of 2 makes one tick of 0.05 move the climber by 0.1, the distance the step
    // cases are built around.
    static MoveTuning tuning() {
        MoveTuning t = move_testing::walker_tuning();
        t.speeds.climb = 2.0f;
        return t;
    }

    static CollisionWorld* world_;
};

CollisionWorld* Climbing::world_ = nullptr;

TEST_F(Climbing, FindsTheSurfaceWithinReach) {
    const ClimbContact ladder{1, Vec2{222.0f, 300.0f}, 22.0f, 10.0f};
    struct Case {
        const char* name;
        Position at;
        ClimbContact want;
    };
    // The body is 2 high, so feet at 8 put the head at 10, exactly the ladder's bottom: that end
    // is exclusive, while feet at 22, exactly the top, still count. Sideways the ladder's face is
    // at z 300, so 299.6 is 0.4 away and found, and 299.44 is 0.56 away and missed.
    const Case cases[] = {
        {"standing at its foot", {222.0f, 10.0f, 299.6f}, ladder},
        {"feet exactly at its top", {222.0f, 22.0f, 299.6f}, ladder},
        {"feet above its top", {222.0f, 22.01f, 299.6f}, ClimbContact{}},
        {"head exactly at its bottom", {222.0f, 8.0f, 299.6f}, ClimbContact{}},
        {"head just above its bottom", {222.0f, 8.01f, 299.6f}, ladder},
        {"just out of reach", {222.0f, 12.0f, 299.44f}, ClimbContact{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContactCache cache;
        const ClimbContact got = move::find_climb_surface(*world_, c.at, tuning().body, cache);
        EXPECT_EQ(got, c.want);
        // The record is complete only when a surface was found, so after a miss a later query
        // cannot mistake it for the full set of colliders.
        EXPECT_EQ(cache.complete, c.want.found);
        if (c.want.found == 1) {
            // The search leaves entries but no usable contacts, so whoever reads this cache has to
            // work the contacts out again.
            EXPECT_EQ(cache.results_valid, 0);
        }
    }

    // The solid colliders met on the way are recorded for the climb step.
    ContactCache cache;
    ASSERT_EQ(
        move::find_climb_surface(*world_, {252.0f, 12.0f, 319.6f}, tuning().body, cache).found, 1u);
    EXPECT_EQ(cache.count, 1u);
}

TEST_F(Climbing, AWorldWithoutSurfacesNeverFindsOne) {
    pg::CollisionBlock block = pg::collision_block();
    for (auto& t : block.tiles) {
        std::erase_if(t.prisms, [](const tile::Prism& p) { return p.kind == kClimb; });
    }
    const CollisionWorld world = move_testing::block_world(block);
    ASSERT_FALSE(world.has_climb_surfaces);
    ContactCache cache;
    // Starting from 1 shows that the search itself clears the flag, even in a world that has
    // nothing to find.
    cache.complete = 1;
    EXPECT_EQ(move::find_climb_surface(world, {222.0f, 10.0f, 299.6f}, tuning().body, cache).found,
              0u);
    EXPECT_EQ(cache.complete, 0);
}

TEST_F(Climbing, StepsUpDownOverAndOff) {
    const float up = 0.05f * 2.0f;
    struct Case {
        const char* name;
        Position at;
        float axis;
        Position want;
        MoveMode mode;
        std::optional<std::uint64_t> platform;
    };
    // Each case starts within one tick's 0.1 of the limit it tests. Under the beam, 11.95 would
    // become 12.05 and is held at 12. Going down, 10.05 would become 9.95 and lands on 10. Below
    // the last ladder, 11.05 becomes 10.95 with the head at 12.95, under the bottom at 13, so the
    // climber falls; from 11.2 the head is still at 13.1 and it holds on.
    const Case cases[] = {
        {"axis 0 hangs still",
         {222.0f, 12.0f, 299.6f},
         0.0f,
         {222.0f, 12.0f, 299.6f},
         MoveMode::Climb,
         std::nullopt},
        {"axis 1 climbs",
         {222.0f, 12.0f, 299.6f},
         1.0f,
         {222.0f, up + 12.0f, 299.6f},
         MoveMode::Climb,
         std::nullopt},
        {"the head stops at a beam",
         {252.0f, 11.95f, 319.6f},
         1.0f,
         {252.0f, 12.0f, 319.6f},
         MoveMode::Climb,
         std::nullopt},
        {"never pushed down by the beam",
         {252.0f, 12.005f, 319.6f},
         1.0f,
         {252.0f, 12.005f, 319.6f},
         MoveMode::Climb,
         std::nullopt},
        {"down onto terrain",
         {222.0f, 10.05f, 299.6f},
         -1.0f,
         {222.0f, 10.0f, 299.6f},
         MoveMode::Walk,
         std::nullopt},
        {"still above terrain",
         {222.0f, 10.15f, 299.6f},
         -1.0f,
         {222.0f, 10.15f - up, 299.6f},
         MoveMode::Climb,
         std::nullopt},
        {"down onto a block",
         {272.0f, 11.05f, 339.6f},
         -1.0f,
         {272.0f, 11.0f, 339.6f},
         MoveMode::Walk,
         std::nullopt},
        {"down onto the platform's deck",
         {302.8f, 10.55f, 300.2f},
         -1.0f,
         {302.8f, 10.5f, 300.2f},
         MoveMode::Walk,
         pg::kPlatformId},
        {"over the top onto a block",
         {322.0f, 13.95f, 199.6f},
         1.0f,
         {322.0f, 14.0f, 199.6f + (0.5f + 0.05f)},
         MoveMode::Walk,
         std::nullopt},
        {"nothing to stand on behind the top",
         {222.0f, 21.95f, 299.6f},
         1.0f,
         {222.0f, 22.0f, 299.6f},
         MoveMode::Climb,
         std::nullopt},
        {"the top is occupied",
         {342.0f, 13.95f, 199.6f},
         1.0f,
         {342.0f, 14.0f, 199.6f},
         MoveMode::Climb,
         std::nullopt},
        {"head reaches the bottom: let go",
         {362.0f, 11.05f, 219.6f},
         -1.0f,
         {362.0f, 11.05f - up, 219.6f},
         MoveMode::Fall,
         std::nullopt},
        {"head still above the bottom",
         {362.0f, 11.2f, 219.6f},
         -1.0f,
         {362.0f, 11.2f - up, 219.6f},
         MoveMode::Climb,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveState s;
        s.position = c.at;
        s.mode = MoveMode::Climb;
        // The speed, slide and platform are stale values that the step has to replace, while the
        // roll cooldown has to come through unchanged.
        s.vertical_speed = 3.0f;
        s.slide_velocity = Vec2{1.0f, 1.0f};
        s.platform = 9;
        s.roll.cooldown_left = 2;
        ContactCache cache;
        const ClimbContact contact = move::find_climb_surface(*world_, c.at, tuning().body, cache);
        // climb_step works on a surface that was found, so a case out of reach would test nothing.
        ASSERT_EQ(contact.found, 1u);
        const StepOutcome got = move::climb_step(*world_, s, c.axis, contact, tuning(), cache);
        // The comparison is exact, so the expected values are written as sums in float and not as
        // rounded decimals.
        EXPECT_EQ(got.state.position, c.want);
        EXPECT_EQ(got.state.mode, c.mode);
        EXPECT_EQ(got.state.grounded, c.mode == MoveMode::Walk);
        EXPECT_EQ(got.state.platform, c.platform);
        EXPECT_EQ(got.state.vertical_speed, 0.0f);
        EXPECT_EQ(got.state.slide_velocity, (Vec2{0.0f, 0.0f}));
        EXPECT_EQ(got.state.roll, s.roll);
        // Reaching the ground from a climb surface is not a landing from a fall, so no landing
        // speed is reported even where the mode turns to Walk.
        EXPECT_FALSE(got.landing_speed);
        EXPECT_EQ(got.contacts, 0u);
        EXPECT_FALSE(got.blocked || got.slid || got.stepped_up || got.dynamic_contact);
        // Without the search's record the ceiling comes from the broad phase, alike.
        EXPECT_EQ(move::climb_step(*world_, s, c.axis, contact, tuning(), ContactCache{}), got);
    }
}

}  // namespace
}  // namespace qm
