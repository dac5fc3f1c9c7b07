// test-labels: shell entities
#include "qm_client/walk/others/plates.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::plates {
namespace {

// The three heights differ, so an anchor's top tells which body was chosen. Code 7 is both a mount
// (body 1) and a creature (body 2), which shows whether the two lookups are kept apart.
scene::Scene scene_with_bodies() {
    scene::Scene scene;
    scene.bodies.emplace();
    for (const float height : {1.8f, 2.5f, 0.9f}) {
        character::Body body;
        body.height = height;
        scene.bodies->push_back(body);
    }
    scene.mounts[7].body = 1;
    scene.mounts[8].body = 9;  // past the body list
    scene.creatures = {{7, 2}};
    return scene;
}

// With no samples and no creature code, such an entity stands on body 0.
walk::WalkEntity at(double x, double y, double z) {
    walk::WalkEntity entity;
    entity.shown_position = walk::DPoint{x, y, z};
    return entity;
}

TEST(PlateAnchor, StandsAboveTheBodyTheEntityIsDrawnWith) {
    const scene::Scene scene = scene_with_bodies();
    struct Case {
        const char* what;
        std::uint16_t mount;  // of the newest sample
        std::uint16_t creature;
        std::optional<float> top;  // none: no anchor
    };
    const Case cases[] = {
        {"a player uses the first body", 0, 0, 10.0f + 1.8f + 0.25f},
        {"a mount comes before the creature", 7, 7, 10.0f + 2.5f + 0.25f},
        {"a creature", 0, 7, 10.0f + 0.9f + 0.25f},
        {"an unknown mount", 5, 7, std::nullopt},
        {"an unknown creature code", 0, 5, std::nullopt},
        {"a body index past the list", 8, 0, std::nullopt},
    };
    // The entity is 5 m from the viewer and level with it, so range plays no part. The unknown
    // mount is paired with a known creature to show that there is no fallback to it.
    for (const Case& c : cases) {
        walk::WalkEntity entity = at(3.0, 10.0, -4.0);
        if (c.mount != 0) {
            walk::TrackSample sample;
            sample.movement.mount_code = c.mount;
            entity.track.push_back(sample);
        }
        entity.secondary_code = c.creature;
        const auto anchor = plates::anchor(42, entity, std::string("label"), scene, {0.0, 10.0, 0.0});
        ASSERT_EQ(anchor.has_value(), c.top.has_value()) << c.what;
        // The assertion above has already settled that none was expected here.
        if (!anchor) continue;
        EXPECT_FLOAT_EQ(anchor->position[1], *c.top) << c.what;
        EXPECT_FLOAT_EQ(anchor->position[0], 3.0f) << c.what;
        EXPECT_FLOAT_EQ(anchor->position[2], -4.0f) << c.what;
        EXPECT_EQ(anchor->entity, 42u) << c.what;
        EXPECT_EQ(anchor->label, "label") << c.what;
    }
}

TEST(PlateAnchor, NeedsADrawnPositionCloserThanFortyMetres) {
    const scene::Scene scene = scene_with_bodies();
    // A default entity has no drawn position.
    EXPECT_FALSE(plates::anchor(1, walk::WalkEntity{}, 0, scene, {0.0, 0.0, 0.0}));
    // The limit itself is out: 40 squared is 1600, which is not less than 1600.
    EXPECT_FALSE(plates::anchor(1, at(40.0, 0.0, 0.0), 0, scene, {0.0, 0.0, 0.0}));
    EXPECT_FALSE(plates::anchor(1, at(0.0, 0.0, 0.0), 0, scene, {0.0, 40.0, 0.0}));  // height counts
    EXPECT_TRUE(plates::anchor(1, at(39.99, 0.0, 0.0), 0, scene, {0.0, 0.0, 0.0}));
    // Body 0 is still chosen here, but there is no list to take its height from.
    EXPECT_FALSE(plates::anchor(1, at(0.0, 0.0, 0.0), 0, scene::Scene{}, {0.0, 0.0, 0.0}));  // no bodies
}

}  // namespace
}  // namespace qm::plates
