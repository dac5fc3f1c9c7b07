// test-labels: move
#include "qm_move/settle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qm_move/primitives.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "qm_move/testing/shapes.hpp"
#include "qm_move/world.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm {
namespace {

namespace pg = packgen;

// The top may tilt: its height at a point is top.x * x + top.z * z + top.constant.
tile::Prism prism(std::uint64_t id, float x0, float z0, float x1, float z1, float bottom,
                  TopPlane top) {
    tile::Prism p;
    p.id = id;
    p.vertex_count = 4;
    p.vertices[0] = {x0, z0};
    p.vertices[1] = {x1, z0};
    p.vertices[2] = {x1, z1};
    p.vertices[3] = {x0, z1};
    p.y_min = bottom;
    p.top = top;
    return p;
}

// The collision block with, in tile (0, 0), a steep ramp (upness 0.55) and a walkable one
// (0.89) rising along x from x = 100, and two walls 0.8 m apart; in tile (1, 0) a box at the
// foot of the steep slope.
class Settle : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pg::CollisionBlock block = pg::collision_block();
        tile::ServerTile& centre = block.tiles[4];
        // Both ramps start level with the ground at x = 100: 1.5 * 100 - 140 = 10 and 0.5 * 100 -
        // 40 = 10. At x = 110 they reach 25 and 15.
        centre.prisms.push_back(
            prism(20, 100.0f, 100.0f, 110.0f, 110.0f, 9.0f, TopPlane{1.5f, 0.0f, 10.0f - 150.0f}));
        centre.prisms.push_back(
            prism(21, 100.0f, 120.0f, 110.0f, 130.0f, 9.0f, TopPlane{0.5f, 0.0f, 10.0f - 50.0f}));
        // The gap between these walls runs from x = 151 to 151.8, narrower than the 1.0 width of a
        // body with radius 0.5, so no position between them is free.
        centre.prisms.push_back(prism(22, 150.0f, 150.0f, 151.0f, 160.0f, 9.0f, {0, 0, 16.0f}));
        centre.prisms.push_back(prism(23, 151.8f, 150.0f, 152.8f, 160.0f, 9.0f, {0, 0, 16.0f}));
        block.tiles[5].prisms.push_back(
            prism(24, 639.5f, 195.0f, 640.15f, 207.0f, 9.0f, {0, 0, 16.0f}));
        world_ = new CollisionWorld(move_testing::block_world(block));
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }

    static MoverBody body() { return move_testing::walker_body(); }

    // Shared by the tests of the suite, so a test must not change it.
    static CollisionWorld* world_;
};

CollisionWorld* Settle::world_ = nullptr;

// The value support.ceiling keeps when no collider lies overhead.
const float kNoCeiling = std::numeric_limits<float>::infinity();

TEST_F(Settle, MaxPenetration) {
    // A radius of 0.5 reaches z = 300.3, which is 0.3 past the wall's face at 300. From 299 it
    // reaches 299.5 and does not touch.
    EXPECT_NEAR(move::max_penetration(*world_, {205.0f, 10.0f, 299.8f}, body()), 0.3f, 1e-4f);
    EXPECT_EQ(move::max_penetration(*world_, {205.0f, 10.0f, 299.0f}, body()), 0.0f);
    // Above the wall's top plus the step it no longer blocks.
    EXPECT_EQ(move::max_penetration(*world_, {205.0f, 13.6f, 299.8f}, body()), 0.0f);
}

TEST_F(Settle, PushesSupportsAndCeilings) {
    struct Case {
        const char* name;
        Position start;
        Position target;
        bool slope_handling;
        std::uint32_t supported;
        bool blocked;
        bool slid;
        Vec2 want;  // settled x and z, within 1e-4
        // This and the two fields below are compared only when supported is 1; in the other cases
        // they are fillers.
        float support_height;
        float ceiling;
        std::uint32_t owner;
    };
    // On the steep ramp the whole move of 0.8 runs uphill, so removing the climb brings x back to
    // 99.6. The walkable ramp is 11 high at x = 102, one unit above the feet, but was met at 10 at
    // the start; it gets no uphill correction, so the move stops and x stays 102. In the wedge,
    // clearing one wall leaves the body 0.2 deep in the other, and that still exceeds 0.01 after
    // three passes.
    const Case cases[] = {
        {"pushed out of the wall",
         {205.0f, 10.0f, 299.0f},
         {205.0f, 10.0f, 299.8f},
         true,
         1,
         false,
         false,
         {205.0f, 299.5f},
         10.0f,
         kNoCeiling,
         kNoOwner},
        {"onto the platform deck at step height",
         {290.0f, 10.0f, 300.0f},
         {300.0f, 10.0f, 300.0f},
         true,
         1,
         false,
         false,
         {300.0f, 300.0f},
         10.5f,
         kNoCeiling,
         kPlatformOwner},
        {"under the deck it is a ceiling",
         {290.0f, 7.5f, 300.0f},
         {300.0f, 7.5f, 300.0f},
         true,
         1,
         false,
         false,
         {300.0f, 300.0f},
         10.0f,
         10.0f,
         kNoOwner},
        {"the lying log is higher than a step",
         {264.0f, 10.0f, 258.0f},
         {264.0f, 10.0f, 259.5f},
         true,
         1,
         false,
         false,
         {264.0f, 259.1f},
         10.0f,
         kNoCeiling,
         kNoOwner},
        {"steep ground without slope handling goes back",
         {630.0f, 10.0f, 221.0f},
         {645.0f, 10.0f, 221.0f},
         false,
         1,
         false,
         true,
         {630.0f, 221.0f},
         10.0f,
         kNoCeiling,
         kNoOwner},
        {"steep ground with slope handling is clipped",
         {630.0f, 10.0f, 221.0f},
         {645.0f, 10.0f, 221.0f},
         true,
         1,
         false,
         true,
         {640.0f, 221.0f},
         10.0f,
         kNoCeiling,
         kNoOwner},
        {"climbing a steep top is removed",
         {99.6f, 10.0f, 105.0f},
         {100.4f, 10.0f, 105.0f},
         true,
         1,
         false,
         true,
         {99.6f, 105.0f},
         10.0f,
         kNoCeiling,
         kNoOwner},
        {"without slope handling the steep top stops",
         {99.6f, 10.0f, 105.0f},
         {100.4f, 10.0f, 105.0f},
         false,
         0,
         true,
         false,
         {100.4f, 105.0f},
         0.0f,
         0.0f,
         0},
        {"a walkable top too high to step stops",
         {99.6f, 10.0f, 125.0f},
         {102.0f, 10.0f, 125.0f},
         true,
         0,
         true,
         false,
         {102.0f, 125.0f},
         0.0f,
         0.0f,
         0},
        {"wedged between two walls",
         {151.4f, 10.0f, 149.0f},
         {151.4f, 10.0f, 155.0f},
         true,
         0,
         true,
         false,
         {151.4f, 155.0f},
         0.0f,
         0.0f,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position target = c.target;
        TerrainSample terrain;
        // The count starts at zero and slid at false, so the result reflects this call alone.
        const SettleResult r = move::settle_body(*world_, target, c.start.x, c.start.z, terrain,
                                                 c.start.y, 0, false, body(), c.slope_handling);
        EXPECT_EQ(r.supported, c.supported);
        EXPECT_EQ(r.blocked, c.blocked);
        EXPECT_EQ(r.slid, c.slid);
        EXPECT_EQ(r.terrain, terrain);
        // Settling may change x and z but must leave the height to the caller.
        EXPECT_EQ(target.y, c.target.y);
        if (c.name[0] != 'w') {  // the wedged body ends wherever the third push left it
            EXPECT_NEAR(target.x, c.want.x, 1e-4f);
            EXPECT_NEAR(target.z, c.want.z, 1e-4f);
        }
        // The returned sample must belong to the settled point and not to the target first asked
        // for.
        EXPECT_EQ(r.terrain, move::terrain_sample(*world_, target.x, target.z));
        if (r.supported == 1) {
            EXPECT_EQ(r.support.height, c.support_height);
            EXPECT_EQ(r.support.ceiling, c.ceiling);
            EXPECT_EQ(r.support.owner, c.owner);
        }
    }
}

TEST_F(Settle, ContactsAndSlidCountOnFromTheCaller) {
    Position target{205.0f, 10.0f, 299.8f};
    TerrainSample terrain;
    // The wall adds at least one contact to the 4 passed in. The same move gives slid = false when
    // it starts from false, so true here shows that the caller's value is kept.
    const SettleResult r =
        move::settle_body(*world_, target, 205.0f, 299.0f, terrain, 10.0f, 4, true, body(), true);
    EXPECT_GE(r.contacts, 5);
    EXPECT_TRUE(r.slid);
}

TEST_F(Settle, SlopeStuck) {
    struct Case {
        const char* name;
        Position at;
        float gravity;
        bool want;
    };
    // Walkable ground and feet above the snap distance answer false before a slide is tried.
    // Without gravity the trial slide has no length, which counts as stuck. In the last case the
    // box ends at x = 640.15, while a body of radius 0.5 at 640.6 reaches down to 640.1; the push
    // out of the box goes uphill, against the slide, and leaves no progress.
    const Case cases[] = {
        {"walkable ground", {600.0f, 10.0f, 201.0f}, 20.0f, false},
        {"free to slide down", {641.0f, 12.0f, 201.0f}, 20.0f, false},
        {"feet above the snap distance", {641.0f, 12.5f, 201.0f}, 20.0f, false},
        {"no gravity, no slide", {641.0f, 12.0f, 201.0f}, 0.0f, true},
        {"a box at the foot holds it", {640.6f, 11.2f, 201.0f}, 20.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoverBody b = body();
        b.gravity = c.gravity;
        // slope_stuck relies on its caller for this sample, so it must be taken at the body's own
        // x and z.
        const TerrainSample ts = move::terrain_sample(*world_, c.at.x, c.at.z);
        EXPECT_EQ(move::slope_stuck(*world_, c.at, ts, b, 0.05f), c.want);
    }
}

}  // namespace
}  // namespace qm
