// test-labels: move
#include "qm_move/water.hpp"

#include <gtest/gtest.h>

#include "qm_move/primitives.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "qm_move/world.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm {
namespace {

namespace pg = packgen;

// A box with a level top: both slopes are zero, so the surface is at the given top everywhere.
// Without a switch id the volume belongs to no switch.
tile::Prism water_box(std::uint64_t id, float x0, float z0, float x1, float z1, float bottom,
                      float top, std::optional<std::uint64_t> switch_id = std::nullopt) {
    tile::Prism p;
    p.id = id;
    p.kind = tile::ColliderKind::water_volume;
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

constexpr std::uint64_t kTank = 90;

// The collision block's pond (ground 6, water 9 over x 128..256, z 640..768) with a water
// volume inside it reaching the same top, one reaching higher, and a switched tank on dry
// ground in tile (0, 0).
class Water : public ::testing::Test {
  protected:
    // The world is built once and shared by the tests of this suite, so a test that changes it
    // must work on a copy.
    static void SetUpTestSuite() {
        pg::CollisionBlock block = pg::collision_block();
        block.tiles[7].prisms.push_back(water_box(60, 190.0f, 700.0f, 194.0f, 704.0f, 7.0f, 9.0f));
        block.tiles[7].prisms.push_back(water_box(61, 210.0f, 700.0f, 214.0f, 704.0f, 7.0f, 9.5f));
        block.tiles[4].prisms.push_back(
            water_box(62, 300.0f, 100.0f, 304.0f, 104.0f, 9.0f, 12.0f, kTank));
        world_ = new CollisionWorld(move_testing::block_world(block));
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }

    static std::optional<WaterInterval> at(const CollisionWorld& w, float x, float v, float z) {
        // The body is 2 high and needs an overlap of more than 0.5. The terrain is sampled at the
        // same x and z that the query uses.
        return move::water_top(w, x, z, v, 2.0f, 0.5f, move::terrain_sample(w, x, z));
    }

    static CollisionWorld* world_;
};

CollisionWorld* Water::world_ = nullptr;

TEST_F(Water, TheHighestQualifyingIntervalAroundTheBody) {
    const WaterInterval pond{6.0f, 9.0f};
    struct Case {
        const char* name;
        float x, v, z;
        std::optional<WaterInterval> want;
    };
    const Case cases[] = {
        {"standing in the pond", 180.0f, 6.0f, 700.0f, pond},
        {"overlap exactly swim depth", 180.0f, 8.5f, 700.0f, std::nullopt},
        {"overlap a little more", 180.0f, 8.49f, 700.0f, pond},
        {"water surface below the ground at the pond's edge", 128.1f, 9.0f, 700.0f, std::nullopt},
        {"a volume with the pond's top keeps the pond", 192.0f, 7.0f, 702.0f, pond},
        {"a higher volume replaces it", 212.0f, 7.5f, 702.0f, WaterInterval{7.0f, 9.5f}},
        {"in the tank on dry ground", 302.0f, 10.0f, 102.0f, WaterInterval{9.0f, 12.0f}},
        {"just outside the tank", 304.1f, 10.0f, 102.0f, std::nullopt},
        {"dry ground", 100.0f, 10.0f, 100.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(at(*world_, c.x, c.v, c.z), c.want);
    }
}

TEST_F(Water, ASwitchedOffVolumeIsNoWater) {
    // The switch is turned off in a copy, which leaves the tank on for the other tests.
    CollisionWorld w = *world_;
    const SwitchChange off{kTank, false};
    ASSERT_TRUE(DynamicColliders::set_switches(w, std::span(&off, 1)));
    EXPECT_EQ(at(w, 302.0f, 10.0f, 102.0f), std::nullopt);
}

TEST(WaterLevel, FloatsAboveTheBottomOrAtIt) {
    // The expected value repeats the function's own order of subtraction, so exact float equality
    // holds.
    EXPECT_EQ(move::floating_level({6.0f, 9.0f}, 0.5f), 9.0f - 0.5f - 0.001f);
    // The level would be about 5.799, below the bottom, so the bottom is returned.
    EXPECT_EQ(move::floating_level({6.0f, 6.3f}, 0.5f), 6.0f);
    // The boundary case: the computed level and the bottom meet to within rounding.
    EXPECT_EQ(move::floating_level({6.0f, 6.501f}, 0.5f), 6.0f);
}

}  // namespace
}  // namespace qm
