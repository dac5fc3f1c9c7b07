// test-labels: move
#include "qm_move/queries.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qm_move/build.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "qm_move/testing/shapes.hpp"
#include "qm_move/world.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm {
namespace {

namespace pg = packgen;
const float kInf = std::numeric_limits<float>::infinity();
const MoverBody kBody{0.4f, 1.8f, 0.6f, 0.3f, 0.3f, 0.7f, 20.0f, 6.0f, 1.0f};
const float kFeet = pg::kGroundHeight;

using move_testing::box;

// Builds a world from one generated tile moved to key (0, 0), with its prisms replaced, so a test
// knows each collider present.
CollisionWorld world_of(std::vector<tile::Prism> prisms, bool block_cell = false) {
    tile::ServerTile t = pg::collision_block().tiles[0];
    t.key = TileKey{0, 0};
    t.prisms = std::move(prisms);
    // Cells are 4 units wide and 128 to a row, so cell (25, 25) is bit 3225: byte 403, bit 1. The
    // row term is a multiple of 8 and does not affect the bit within the byte.
    if (block_cell) t.blocked.bytes[(25 + 128 * 25) / 8] |= 1u << (25 % 8);  // x, z 100..104
    auto built = move::build({t}, {}, std::nullopt);
    EXPECT_TRUE(built) << error_text(built.error());
    return std::move(*built);
}

TEST(CollisionWorldOverlaps, TopAndBottomMargins) {
    // Written in the same order as the comparison in overlaps, so both round alike and nextafter
    // probes the very next float.
    const float just_above = 0.001f + kFeet;
    struct Case {
        const char* name;
        float bottom, top;
        bool overlaps;
    };
    const Case cases[] = {
        {"top exactly 0.001 above the feet", 5.0f, just_above, false},
        {"top a hair higher", 5.0f, std::nextafter(just_above, kInf), true},
        {"bottom exactly at the head margin", (kFeet + 0.1f) + -0.001f, 20.0f, false},
        {"bottom a hair lower", std::nextafter((kFeet + 0.1f) + -0.001f, 0.0f), 20.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CollisionWorld w =
            world_of({box(1, 100.0f, 100.0f, 104.0f, 104.0f, c.bottom, c.top)});
        EXPECT_EQ(move::overlaps(w, Position{102.0f, kFeet, 102.0f}, 0.05f, 0.1f), c.overlaps);
    }
    // Terrain is not tested, even below the ground.
    const CollisionWorld open = world_of({});
    EXPECT_FALSE(move::overlaps(open, Position{50.0f, kFeet - 5.0f, 50.0f}, 0.05f, 0.1f));
    // A disk that only reaches the box from outside still counts.
    const CollisionWorld w = world_of({box(1, 100.0f, 100.0f, 104.0f, 104.0f, 5.0f, 20.0f)});
    // The face is at x = 104, so the centre is 0.04 away, inside the radius of 0.05; at 104.06 it
    // is out of reach.
    EXPECT_TRUE(move::overlaps(w, Position{104.04f, kFeet, 102.0f}, 0.05f, 0.1f));
    EXPECT_FALSE(move::overlaps(w, Position{104.06f, kFeet, 102.0f}, 0.05f, 0.1f));
}

TEST(CollisionWorldSupport, TerrainAloneGivesItsTriangle) {
    const CollisionWorld& world = move_testing::sample_world();
    const Position on_slope{512.0f + 34.5f * 4.0f, 0.0f, 201.0f};
    const TerrainSample sample = move::terrain_sample(world, on_slope.x, on_slope.z);
    ASSERT_EQ(sample.found, 1u);
    const Support s = move::support(world, on_slope, kBody, sample);
    // The feet are at y = 0, yet the terrain height is returned as sampled, since terrain has no
    // step limit. A slope of 2 means a rise of 8 across a cell 4 wide.
    EXPECT_EQ(s, (Support{2.0f, 0.0f, sample.height, kInf, sample.upness, 0xFFFFFFFFu}));

    // Nothing at all: no ground, level, nothing overhead.
    const Support none = move::support(world, Position{5000.0f, 0.0f, 0.0f}, kBody,
                                       move::terrain_sample(world, 5000.0f, 0.0f));
    // These are the starting values of a Support. The position clamps into the edge broad cells,
    // but the widened bounds there do not hold it.
    EXPECT_EQ(none, (Support{0.0f, 0.0f, -kInf, kInf, 1.0f, 0xFFFFFFFFu}));

    // The moving platform's deck supports with the platform as owner.
    const Position on_deck{300.0f, pg::kGroundHeight + 0.2f, 300.0f};
    // The deck is 0.5 above the ground and 0.3 above the feet, so it is within the step and, being
    // higher, replaces the terrain as support.
    const Support deck =
        move::support(world, on_deck, kBody, move::terrain_sample(world, 300.0f, 300.0f));
    EXPECT_EQ(deck.height, pg::kGroundHeight + 0.5f);
    // The high bit marks a platform and the low bits are its index, here 0.
    EXPECT_EQ(deck.owner, kPlatformOwner | 0);
}

TEST(CollisionWorldSupport, ReachSteepTopsAndCeilings) {
    tile::Prism steep = box(1, 100.0f, 100.0f, 104.0f, 104.0f, 5.0f, 0.0f);
    // The slope of 2 gives an upness of about 0.447, below the 0.7 needed for ground, so the
    // smaller steep step applies.
    steep.top = TopPlane{2.0f, 0.0f, 10.5f - 204.0f};  // 10.5 at x = 102
    tile::Prism floating =
        box(1, 100.0f, 100.0f, 104.0f, 104.0f, (kBody.height + kFeet) - 0.01f, 14.0f);
    tile::Prism low_floating = box(1, 100.0f, 100.0f, 104.0f, 104.0f,
                                   std::nextafter((kBody.height + kFeet) - 0.01f, 0.0f), 14.0f);
    struct Case {
        const char* name;
        tile::Prism prism;
        float height, ceiling;
    };
    // In the wall cases the height stays that of the terrain and the ceiling stays infinite: a
    // collider too high to step on and too low to pass under is not reported by support.
    const Case cases[] = {
        {"level top 0.5 up within the step", box(1, 100.0f, 100.0f, 104.0f, 104.0f, 5.0f, 10.5f),
         10.5f, kInf},
        {"steep top 0.5 up is a wall", steep, kFeet, kInf},
        {"bottom exactly at the ceiling margin", floating, kFeet, floating.y_min},
        {"bottom a hair lower is a wall", low_floating, kFeet, kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CollisionWorld w = world_of({c.prism});
        const Position p{102.0f, kFeet, 102.0f};
        const Support s = move::support(w, p, kBody, move::terrain_sample(w, p.x, p.z));
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.ceiling, c.ceiling);
        EXPECT_EQ(s.owner, 0xFFFFFFFFu);
    }
}

TEST(CollisionWorldSupport, EqualTopsKeepTheFirstVisited) {
    tile::Prism a = box(1, 100.0f, 100.0f, 102.0f, 104.0f, 5.0f, 10.5f);
    tile::Prism b = box(2, 102.0f, 100.0f, 104.0f, 104.0f, 5.0f, 10.5f);
    a.switch_id = 11;
    b.switch_id = 12;
    // b is passed first, yet a has to win, so the order of visiting must not follow the order of
    // the input. The point lies on the edge the two boxes share, where both are touched with tops
    // at 10.5.
    const CollisionWorld w = world_of({b, a});
    const Position p{102.0f, kFeet, 102.0f};
    const Support s = move::support(w, p, kBody, move::terrain_sample(w, p.x, p.z));
    EXPECT_EQ(s.height, 10.5f);
    EXPECT_EQ(s.owner, 0u);  // switch 11, the lower id
}

TEST(CollisionWorldGroundBelow, BlockedCells) {
    const CollisionWorld bare = world_of({}, true);
    // The blocked cell yields no terrain and there is no collider to stand on, so the height stays
    // at minus infinity and becomes nullopt.
    EXPECT_EQ(move::ground_below(bare, Position{102.0f, kFeet, 102.0f}, kBody), std::nullopt);
    EXPECT_EQ(move::ground_below(bare, Position{50.0f, kFeet, 50.0f}, kBody),
              (Ground{pg::kGroundHeight, 1.0f}));

    tile::Prism slab = box(1, 100.0f, 100.0f, 104.0f, 104.0f, 5.0f, 0.0f);
    // The constant is about 0.1, and 0.1 * 102 adds 10.2. The slab covers the blocked cell, so a
    // collider alone can provide the ground there.
    slab.top = TopPlane{0.0f, 0.1f, 10.3f - 10.2f};  // 10.3 at z = 102
    const CollisionWorld w = world_of({slab}, true);
    const auto g = move::ground_below(w, Position{102.0f, kFeet, 102.0f}, kBody);
    ASSERT_TRUE(g);
    // Repeats the order of operations in top_at, z term first, because the comparison is exact.
    EXPECT_EQ(g->height, (0.1f * 102.0f + 0.0f * 102.0f) + (10.3f - 10.2f));
    EXPECT_EQ(g->upness, 1.0f / std::sqrt((0.0f + 1.0f) + 0.1f * 0.1f));
    // Outside the world there is neither terrain nor a collider near enough, which gives the same
    // empty answer as a bare blocked cell.
    EXPECT_EQ(move::ground_below(w, Position{5000.0f, kFeet, 102.0f}, kBody), std::nullopt);
}

}  // namespace
}  // namespace qm
