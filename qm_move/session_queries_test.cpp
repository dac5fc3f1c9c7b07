// test-labels: move
#include "qm_move/session_queries.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qm_move/testing/sample_world.hpp"
#include "qm_move/world.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm {
namespace {

namespace pg = packgen;

// Builds an axis-aligned box whose top plane has no slope, so its height is the same everywhere.
// Without a switch_id the prism carries no switch.
tile::Prism switchable_box(std::uint64_t id, float x0, float z0, float x1, float z1, float bottom,
                           float top, std::optional<std::uint64_t> switch_id = std::nullopt) {
    tile::Prism p;
    p.id = id;
    p.vertex_count = 4;
    p.vertices[0] = {x0, z0};
    p.vertices[1] = {x1, z0};
    p.vertices[2] = {x1, z1};
    p.vertices[3] = {x0, z1};
    p.y_min = bottom;
    p.top = TopPlane{0.0f, 0.0f, top};
    p.switch_id = switch_id;
    return p;
}

// The door pushed first must have the larger id; otherwise the visiting order alone could give the
// answer that the tie case expects.
constexpr std::uint64_t kNearDoor = 78;
constexpr std::uint64_t kFarDoor = 77;

// The collision block with two switched doors 2 m apart in tile (0, 0), the one listed first
// having the larger id, and a box at the foot of the steep slope in tile (1, 0).
class SessionQueries : public ::testing::Test {
  protected:
    // Built once for the suite, because the tests only read it; the one that needs a different
    // flag changes a copy.
    static void SetUpTestSuite() {
        pg::CollisionBlock block = pg::collision_block();
        block.tiles[4].prisms.push_back(
            switchable_box(50, 500.0f, 100.0f, 501.0f, 102.0f, 9.0f, 12.0f, kNearDoor));
        block.tiles[4].prisms.push_back(
            switchable_box(51, 503.0f, 100.0f, 504.0f, 102.0f, 9.0f, 12.0f, kFarDoor));
        block.tiles[5].prisms.push_back(
            switchable_box(52, 639.0f, 195.0f, 640.0f, 207.0f, 9.0f, 16.0f));
        world_ = new CollisionWorld(move_testing::block_world(block));
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }

    static MoverBody body() {
        MoverBody b;
        b.radius = 0.5f;
        b.height = 2.0f;
        b.step_height = 0.5f;
        b.min_ground_upness = 0.7f;
        return b;
    }

    static CollisionWorld* world_;
};

CollisionWorld* SessionQueries::world_ = nullptr;

TEST_F(SessionQueries, TouchedSwitch) {
    struct Case {
        const char* name;
        Position at;
        std::optional<std::uint64_t> want;
    };
    // From x = 502 the door faces at 501 and 503 are both 1.0 away; from 501.9 they are 0.9 and
    // 1.1 away. The height cases sit on strict limits: feet at 5.5 put the head plus margin at 5.5
    // + 2.0 + 1.5 = 9.0, which is the boxes' bottom, and feet at 13.5 less 1.5 give 12.0, which is
    // their top.
    const Case cases[] = {
        {"equal distances give the smaller id", {502.0f, 10.0f, 101.0f}, kFarDoor},
        {"the nearer door", {501.9f, 10.0f, 101.0f}, kNearDoor},
        {"bottom exactly at head plus margin", {502.0f, 5.5f, 101.0f}, std::nullopt},
        {"bottom just below it", {502.0f, 5.6f, 101.0f}, kFarDoor},
        {"top exactly at feet less margin", {502.0f, 13.5f, 101.0f}, std::nullopt},
        {"top just above it", {502.0f, 13.4f, 101.0f}, kFarDoor},
        {"a tree trunk and its log never count", {260.9f, 10.0f, 260.0f}, std::nullopt},
        {"nothing near", {600.0f, 10.0f, 201.0f}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(move::touched_switch(*world_, c.at, body(), 1.5f), c.want);
    }
}

TEST_F(SessionQueries, ProbeSurface) {
    // The block's climb surface spans x 220..224 at z 300..300.5, from 10 up to 22.
    const ClimbContact hit{1, Vec2{222.0f, 300.0f}, 22.0f, 10.0f};
    struct Case {
        const char* name;
        float y;
        ClimbContact want;
    };
    // Feet level with the top still count, but a head level with the bottom does not: 8.0 + 2.0 =
    // 10.0 is not below 10.0.
    const Case cases[] = {
        {"feet at its top", 22.0f, hit},
        {"feet above its top", 22.001f, {}},
        {"head exactly at its bottom", 8.0f, {}},
        {"head just above its bottom", 8.001f, hit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The probe reaches 0.5 + 0.05 = 0.55 sideways, and z = 299.6 leaves a gap of 0.4 to the
        // surface.
        EXPECT_EQ(move::probe_surface(*world_, {222.0f, c.y, 299.6f}, body()), c.want);
    }
    // From z = 298 the gap is 2.0, beyond that reach.
    EXPECT_EQ(move::probe_surface(*world_, {222.0f, 10.0f, 298.0f}, body()).found, 0u);
    CollisionWorld without = *world_;
    // At this height the surface would match, so an empty result shows that the flag alone ends
    // the query.
    without.has_climb_surfaces = false;
    EXPECT_EQ(move::probe_surface(without, {222.0f, 12.0f, 299.6f}, body()).found, 0u);
}

TEST_F(SessionQueries, SettlePoint) {
    const Position fallback{1.0f, 2.0f, 3.0f};
    struct Case {
        const char* name;
        Position at;
        std::uint8_t n;
        Position want;
    };
    // The wall case moves z by four steps of 0.25, so d = 16 just fits n = 1. In the last two
    // cases the box covers x 639 to 640, and a body of radius 0.5 is free of it to the west from
    // 638.5 down, at least 1.7 away. That takes seven steps, or 1.75: too far for n = 1, within
    // reach for n = 2.
    const Case cases[] = {
        {"a free point stays, even in the air",
         {600.0f, 50.0f, 201.0f},
         2,
         {600.0f, 50.0f, 201.0f}},
        {"n = 0 gives the fallback", {205.0f, 10.0f, 300.5f}, 0, fallback},
        {"out of the wall to the nearest side",
         {205.0f, 10.0f, 300.5f},
         1,
         {205.0f, 10.0f, 299.5f}},
        // Beside the post, (i, j) = (-1, 0) and (0, -1) are both free; i = -1 comes first.
        {"equal lattice distances take the smaller i",
         {239.4f, 10.0f, 279.4f},
         1,
         {-0.25f + 239.4f, 10.0f, 279.4f}},
        {"steep ground is never chosen", {640.2f, 11.0f, 201.0f}, 1, fallback},
        {"the walkable side further off",
         {640.2f, 11.0f, 201.0f},
         2,
         {-1.75f + 640.2f, 10.0f, 201.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(move::settle_point(*world_, c.at, fallback, body(), c.n), c.want);
    }
}

}  // namespace
}  // namespace qm
