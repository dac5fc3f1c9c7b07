// test-labels: move
#include "qm_move/contacts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qm_move/primitives.hpp"
#include "qm_move/queries.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "qm_move/testing/shapes.hpp"
#include "qm_move/world.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm {
namespace {

namespace pg = packgen;

using move_testing::box;

// The collision block with, in tile (0, 0), two walls 0.8 m apart and nine low steps around
// (400, 400), all within reach of one body.
class Contacts : public ::testing::Test {
  protected:
    // The argument order is the same as for the climbing prisms: id, two opposite corners in x and
    // z, bottom and top. The gap from x 151 to 151.8 is narrower than the body, so each wall
    // pushes it into the other.
    static void SetUpTestSuite() {
        pg::CollisionBlock block = pg::collision_block();
        tile::ServerTile& centre = block.tiles[4];
        centre.prisms.push_back(box(30, 150.0f, 150.0f, 151.0f, 160.0f, 9.0f, 16.0f));
        centre.prisms.push_back(box(31, 151.8f, 150.0f, 152.8f, 160.0f, 9.0f, 16.0f));
        std::uint64_t id = 40;
        // Nine steps are one more than the cache holds. Their tops at 10.2 are only 0.2 above the
        // ground at 10, so the body steps on them and is not pushed away. The corner step nearest
        // (399.6, 399.6) is about 0.57 from the centre, beyond a radius of 0.5, but still counts
        // because colliders are recorded before the hit test.
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const float x = 399.4f + 0.4f * static_cast<float>(i);
                const float z = 399.4f + 0.4f * static_cast<float>(j);
                centre.prisms.push_back(box(id++, x, z, x + 0.2f, z + 0.2f, 9.0f, 10.2f));
            }
        }
        world_ = new CollisionWorld(move_testing::block_world(block));
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }

    static MoverBody body() { return move_testing::walker_body(); }

    static CollisionWorld* world_;
};

CollisionWorld* Contacts::world_ = nullptr;

TEST_F(Contacts, PushOut) {
    struct Case {
        const char* name;
        Position at;
        Position previous;
        bool ok;
        Position want;  // within 1e-4
        std::uint64_t recorded;
        std::uint8_t complete;
    };
    // The largest float below 299.5, for the case one step outside the widened entry box.
    const float tiny = std::nextafter(299.5f, 0.0f);
    // At z 299.8 the wall overlaps the body by 0.3 and pushes it to 299.5. At 299.5001 the overlap
    // is 0.0001, under the threshold, so the body stays, yet the wall is recorded. The no-fly case
    // is pushed at height 250 and records nothing, because only solid colliders enter the cache.
    // The case between the walls fails with both of them still recorded, so the count alone does
    // not show that a cache can be used.
    const Case cases[] = {
        {"out of the wall",
         {205.0f, 10.0f, 299.8f},
         {205.0f, 10.0f, 299.0f},
         true,
         {205.0f, 10.0f, 299.5f},
         1,
         1},
        {"entry box touched on its edge is recorded",
         {205.0f, 10.0f, 299.5f},
         {205.0f, 10.0f, 299.0f},
         true,
         {205.0f, 10.0f, 299.5f},
         1,
         1},
        {"a hair outside it is not",
         {205.0f, 10.0f, tiny},
         {205.0f, 10.0f, 299.0f},
         true,
         {205.0f, 10.0f, tiny},
         0,
         1},
        {"a push of 1e-4 does not count",
         {205.0f, 10.0f, 299.5001f},
         {205.0f, 10.0f, 299.0f},
         true,
         {205.0f, 10.0f, 299.5001f},
         1,
         1},
        {"a top within the step is stepped onto",
         {300.0f, 10.0f, 300.0f},
         {290.0f, 10.0f, 300.0f},
         true,
         {300.0f, 10.0f, 300.0f},
         1,
         1},
        {"under the deck, lifted onto the terrain",
         {300.0f, 7.5f, 300.0f},
         {290.0f, 7.5f, 300.0f},
         true,
         {300.0f, 10.0f, 300.0f},
         1,
         1},
        {"a no-fly area pushes at any height",
         {150.0f, 250.0f, -300.2f},
         {150.0f, 250.0f, -290.0f},
         true,
         {150.0f, 250.0f, -299.5f},
         0,
         1},
        {"steep terrain above the feet fails",
         {641.0f, 11.0f, 221.0f},
         {630.0f, 11.0f, 221.0f},
         false,
         {630.0f, 11.0f, 221.0f},
         0,
         0},
        {"still pushed in the fourth pass goes back",
         {151.4f, 10.0f, 155.0f},
         {151.4f, 10.0f, 145.0f},
         false,
         {151.4f, 10.0f, 145.0f},
         2,
         0},
        {"a ninth solid collider overflows the cache",
         {400.0f, 10.0f, 400.0f},
         {390.0f, 10.0f, 400.0f},
         true,
         {400.0f, 10.0f, 400.0f},
         8,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position p = c.at;
        ContactCache cache;
        // Filled with values no sample is expected to give, so a write on a failed push would
        // show.
        TerrainSample terrain{7, 1.0f, 1.0f, 3, 0.0f, 0.0f};
        const TerrainSample untouched = terrain;
        EXPECT_EQ(move::push_out(*world_, p, c.previous, body(), cache, terrain), c.ok);
        EXPECT_NEAR(p.x, c.want.x, 1e-4f);
        EXPECT_NEAR(p.y, c.want.y, 1e-4f);
        EXPECT_NEAR(p.z, c.want.z, 1e-4f);
        EXPECT_EQ(cache.count, c.recorded);
        EXPECT_EQ(cache.complete, c.complete);
        // results_valid stays 1 even after a failure or an overflow. Only `complete` tells whether
        // the record may be used.
        EXPECT_EQ(cache.results_valid, 1);
        if (c.ok) {
            EXPECT_EQ(terrain, move::terrain_sample(*world_, p.x, p.z));
        } else {
            EXPECT_EQ(terrain, untouched);
        }
    }
}

// Asks the cached and the full queries the same questions and expects the same answers, since
// callers may get either path depending on how many colliders were near.
TEST_F(Contacts, CachedSupportAndBlockedMatchTheFullQueries) {
    const MoverBody b = body();
    struct Case {
        const char* name;
        Position at;
        bool blocked;
    };
    const Case cases[] = {
        {"on the deck", {300.0f, 10.0f, 300.0f}, false},
        {"under the deck", {300.0f, 7.5f, 300.0f}, false},
        {"beside the wall", {205.0f, 10.0f, 299.6f}, true},
        {"among nine steps", {400.0f, 10.0f, 400.0f}, false},
        {"beside the lying log", {264.0f, 10.0f, 259.3f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerrainSample ts = move::terrain_sample(*world_, c.at.x, c.at.z);
        const Support full = move::support(*world_, c.at, b, ts);
        // A cache of entries only, as the climb search leaves it, and the cleared cache.
        ContactCache entries;
        Position moved = c.at;
        TerrainSample unused;
        // push_out may move `moved` away from the position under test, as it does beside the wall.
        // The contacts are then for another place, so only the entries are kept and the contacts
        // have to be computed for the tested position.
        move::push_out(*world_, moved, c.at, b, entries, unused);
        entries.results_valid = 0;
        // The cleared cache takes the full queries, and so does the record of the nine steps,
        // which overflowed.
        for (const ContactCache& cache : {entries, ContactCache{}}) {
            Support got = move::support_cached(*world_, cache, c.at, b, ts);
            if (cache.complete == 1 && got.owner == kNoOwner) {
                // Terrain support has no slope from the cache.
                EXPECT_EQ(got.slope_x, 0.0f);
                EXPECT_EQ(got.slope_z, 0.0f);
                // Copied over so that the comparison below still checks the remaining fields.
                got.slope_x = full.slope_x;
                got.slope_z = full.slope_z;
            }
            EXPECT_EQ(got, full);
            EXPECT_EQ(move::blocked_cached(*world_, cache, c.at, b), c.blocked);
        }
        EXPECT_EQ(move::colliders_block(*world_, c.at, b), c.blocked);
    }
}

TEST_F(Contacts, CachedSupportFromStoredContacts) {
    // On the steep slope: the full support carries the terrain's slope, the cache none.
    const MoverBody b = body();
    const Position at{641.0f, 12.0f, 221.0f};
    const TerrainSample ts = move::terrain_sample(*world_, at.x, at.z);
    ContactCache cache;
    // Complete with a count of zero means that no collider is near, so the answer comes from the
    // terrain sample alone.
    cache.complete = 1;
    cache.results_valid = 1;
    const Support got = move::support_cached(*world_, cache, at, b, ts);
    EXPECT_EQ(got.height, 12.0f);
    EXPECT_EQ(got.slope_x, 0.0f);
    EXPECT_EQ(move::support(*world_, at, b, ts).slope_x, 2.0f);

    // A stored contact that does not hit is passed over, one that blocks answers.
    ContactCache wall;
    Position p{205.0f, 10.0f, 299.8f};
    TerrainSample unused;
    // `p` is also passed as the previous position. That matters only on failure, where going back
    // would change nothing, and the assertion rules that out.
    ASSERT_TRUE(move::push_out(*world_, p, p, b, wall, unused));
    // After the push the body only touches the wall, and a touch without a push above the
    // threshold does not block.
    EXPECT_FALSE(move::blocked_cached(*world_, wall, p, b));
    // Puts in the contact of the overlapping position at z 299.8. results_valid is still 1, so
    // blocked_cached has to answer from this stored value.
    wall.contacts[0] =
        world_->colliders[wall.entries[0].collider].disk_contact(205.0f, 299.8f, b.radius);
    EXPECT_TRUE(move::blocked_cached(*world_, wall, Position{205.0f, 10.0f, 299.8f}, b));
}

TEST_F(Contacts, BodyBlockedByTerrain) {
    const MoverBody b = body();
    struct Case {
        const char* name;
        Position at;
        bool want;
    };
    // The flat ground is at 10: feet at 9.6 are 0.4 below it and can step up, feet at 9.4 are 0.6
    // below and cannot. The steep ground at 12 allows only 0.01, so 0.1 below it is already
    // blocked. Outside the grid there is no terrain to block anything.
    const Case cases[] = {
        {"flat ground", {600.0f, 10.0f, 201.0f}, false},
        {"walkable ground within the step", {600.0f, 9.6f, 201.0f}, false},
        {"walkable ground above the step", {600.0f, 9.4f, 201.0f}, true},
        {"steep ground at the feet", {641.0f, 12.0f, 221.0f}, false},
        {"steep ground above the feet", {641.0f, 11.9f, 221.0f}, true},
        {"outside the grid", {-600.0f, 0.0f, 0.0f}, false},
        {"a collider", {205.0f, 10.0f, 299.6f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(move::body_blocked(*world_, c.at, b), c.want);
    }
}

TEST_F(Contacts, NoFlyAndOpenSky) {
    EXPECT_TRUE(move::in_no_fly_area(*world_, {150.0f, 0.0f, -350.0f}, 0.5f));
    // PushOut leaves a body at z -299.5 when it just touches this area. These two points are 0.1
    // to either side of that.
    EXPECT_TRUE(move::in_no_fly_area(*world_, {150.0f, 0.0f, -299.6f}, 0.5f));
    EXPECT_FALSE(move::in_no_fly_area(*world_, {150.0f, 0.0f, -299.4f}, 0.5f));
    // The colliders stay in the copy and only the flag changes, which shows that the flag alone
    // ends the query early.
    CollisionWorld without = *world_;
    without.has_no_fly_areas = false;
    EXPECT_FALSE(move::in_no_fly_area(without, {150.0f, 0.0f, -350.0f}, 0.5f));

    const float top =
        world_
            ->broad_cells[static_cast<std::uint64_t>(move::broad_column(*world_, 205.0f)) +
                          static_cast<std::uint64_t>(move::broad_row(*world_, 300.0f)) *
                              world_->broad_wide]
            .top;
    EXPECT_EQ(top, 14.0f);
    // The cell's top is 14 and the body must be strictly above it, so 14 fails and 14.001 passes.
    // A radius of 0.51 is refused at any height because it is over the limit of 0.5.
    EXPECT_FALSE(move::open_sky(*world_, 205.0f, 300.0f, 0.5f, 14.0f));
    EXPECT_TRUE(move::open_sky(*world_, 205.0f, 300.0f, 0.5f, 14.001f));
    EXPECT_FALSE(move::open_sky(*world_, 205.0f, 300.0f, 0.51f, 20.0f));
    EXPECT_FALSE(
        move::open_sky(*world_, std::numeric_limits<float>::infinity(), 300.0f, 0.5f, 20.0f));
    EXPECT_FALSE(move::open_sky(*world_, 300.0f, 300.0f, 0.5f, 200.0f));  // the platform
    EXPECT_TRUE(move::open_sky(*world_, 300.0f, 200.0f, 0.5f, 200.0f));
}

}  // namespace
}  // namespace qm
