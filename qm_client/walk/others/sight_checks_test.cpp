// test-labels: entities walk_frame
#include "qm_client/walk/others/sight_checks.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qm::walk {
namespace {

// Body 0 is 1.75 m tall, the creature body 1.0 m and the mount body 2.5 m.
scene::Scene three_bodies() {
    scene::Scene s;
    std::vector<character::Body> bodies(3);
    bodies[0].height = 1.75f;
    bodies[1].height = 1.0f;
    bodies[2].height = 2.5f;
    s.bodies = std::move(bodies);
    s.creatures = {{11, 1}};
    s.mounts = {{21, scene::MountBody{2, {}}}};
    return s;
}

WalkEntity standing_at(double x, double z) {
    WalkEntity e;
    wire::MoveRecord m;
    m.x = static_cast<std::int32_t>(x * 64);
    m.z = static_cast<std::int32_t>(z * 64);
    e.track.push_back({100, m});
    return e;
}

std::vector<std::uint64_t> ids_of(const std::vector<host::SegmentCheck>& checks) {
    std::vector<std::uint64_t> ids;
    for (const host::SegmentCheck& c : checks) ids.push_back(c.id);
    return ids;
}

TEST(SightChecksTest, SixAFrameRoundRobinFromTheCounter) {
    const scene::Scene scene = three_bodies();
    EntityTable entities;
    for (std::uint64_t id = 10; id < 20; ++id) entities[id] = standing_at(static_cast<double>(id), 0.0);
    std::uint64_t counter = 0;
    const DPoint player{0, 0, 0};
    const DPoint eye{0, 3, -4};
    auto checks = sight_checks(entities, counter, scene, {}, player, eye);
    EXPECT_EQ(ids_of(checks), (std::vector<std::uint64_t>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(counter, 16u);
    checks = sight_checks(entities, counter, scene, {}, player, eye);
    EXPECT_EQ(ids_of(checks), (std::vector<std::uint64_t>{16, 17, 18, 19, 10, 11}));
    EXPECT_EQ(counter, 12u);
    // From the eye to the head, just above the body.
    EXPECT_EQ(checks[0].from, (Position{0, 3, -4}));
    EXPECT_EQ(checks[0].to, (Position{16, 1.75f + 0.25f, 0}));
}

TEST(SightChecksTest, OnlyNearCharactersWithSamplesAndKnownBodies) {
    const scene::Scene scene = three_bodies();
    EntityTable entities;
    entities[1] = standing_at(39.9, 0);  // near
    entities[2] = standing_at(40.0, 0);  // at the edge: out
    entities[3] = WalkEntity{};          // no sample
    entities[4] = standing_at(1, 1);
    entities[4].secondary_code = 11;  // a creature
    entities[5] = standing_at(1, 1);
    entities[5].secondary_code = 12;  // a creature the scene lacks
    entities[6] = standing_at(2, 2);
    entities[6].track.back().movement.mount_code = 21;  // riding
    entities[7] = standing_at(2, 2);
    entities[7].track.back().movement.mount_code = 22;  // on a mount the scene lacks
    std::uint64_t counter = 3;
    const auto checks = sight_checks(entities, counter, scene, {}, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(ids_of(checks), (std::vector<std::uint64_t>{4, 6, 1}));
    EXPECT_EQ(counter, 2u);
    EXPECT_FLOAT_EQ(checks[0].to.y, 1.25f);
    EXPECT_FLOAT_EQ(checks[1].to.y, 2.75f);

    // None eligible: the counter stays.
    std::uint64_t stays = 5;
    EXPECT_TRUE(sight_checks(entities, stays, scene, {}, {500, 0, 0}, {0, 0, 0}).empty());
    EXPECT_EQ(stays, 5u);
    // A scene without bodies knows none.
    EXPECT_TRUE(sight_checks(entities, stays, scene::Scene{}, {}, {0, 0, 0}, {0, 0, 0}).empty());
}

}  // namespace
}  // namespace qm::walk
