// test-labels: view_maths render
#include "qm_render/camera/scene_view.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "qm_render/camera/camera.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::camera {
namespace {

// The second tile starts at x = 512, so its anchor at local x = 40 stands at world x = 552. The
// anchor's species 40, stage 2 and variant 0 match the foliage set filled in here, and its turn of
// 16384 is a quarter of 65536, which the tests expect back as pi / 2 radians.
scene::Scene two_tile_scene() {
    scene::Scene s;
    for (const TileKey key : {TileKey{0, 0}, TileKey{1, 0}}) {
        s.tiles.push_back({packgen::flat_tile(key, 2.0f), packgen::empty_client_tile(key),
                           std::nullopt, key});
    }
    foliage::FoliageSet oak;
    oak.species = 40;
    oak.variants.resize(1);
    oak.stages[2] = foliage::StageMeshes(1);
    s.species[40] = oak;
    // A tree 4 m behind a character at (556, 2, 8) of the second tile looking east.
    s.tiles[1].client.anchors = {{40, 2, 0, {40.0f, 2.0f, 8.0f}, 16384, 1.5f}};
    return s;
}

// The anchor at local (40, 8) falls in bucket 1: 40 / 32 gives column 1, 8 / 32 gives row 0, and 1
// + 16 * 0 = 1.
TEST(SceneView, TilesAndTheirPackForestByBucket) {
    const scene::Scene s = two_tile_scene();
    const SceneView view = scene_view(s, {{40, SpeciesShape{}}});
    ASSERT_EQ(view.tiles.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(view.tiles[i].tile, &s.tiles[i]);
        EXPECT_EQ(view.tiles[i].key(), s.tiles[i].key);
    }
    // The seed is read from tile_plants itself, so the comparison below checks that it is carried
    // over as the plant's id without fixing its value here.
    const auto planted = scene::tile_plants(s.tiles[1], 1, s.species);
    ASSERT_EQ(planted.size(), 1u);
    for (std::size_t b = 0; b < kPlantBuckets; ++b) {
        EXPECT_EQ(view.tiles[0].plants[b].size(), 0u);
        EXPECT_EQ(view.tiles[1].plants[b].size(), b == 1 ? 1u : 0u) << b;
    }
    EXPECT_EQ(view.tiles[1].plants[1][0],
              (Plant{40.0f, 2.0f, 8.0f, std::numbers::pi_v<float> / 2, 1.5f, planted[0].seed, 40, 0,
                     2}));
    EXPECT_EQ(view.species.count(40), 1u);
}

// With the stage scales all 1, the plant's scale of 1.5 alone sizes the trunk: its centre rises 1
// * 1.5 above the plant's foot at y = 2, its radius becomes 0.3 * 1.5 = 0.45, and its vertical
// radius is 5 * 0.45 = 2.25.
TEST(SceneView, TheCameraSeesTheScenesTreesAndGround) {
    const scene::Scene s = two_tile_scene();
    SpeciesShape oak;
    oak.stage_scales.fill(1.0f);
    oak.variants = {{Trunk{0.0f, 1.0f, 0.0f, 0.3f, 5.0f}}};
    oak.style = 6;
    const SceneView view = scene_view(s, {{40, oak}});
    CameraState state;
    const CameraView eye = update_camera(state, view, {556.0, 2.0, 8.0}, {}, 0.0, 0.0, 8.0, 0.1);
    ASSERT_EQ(state.colliders.size(), 1u);
    EXPECT_EQ(state.colliders[0].klass, ColliderClass::plant);
    EXPECT_EQ(state.colliders[0].tile, (TileKey{1, 0}));
    EXPECT_EQ(state.colliders[0].style, 6);
    const auto& trunk = std::get<Ellipsoid>(state.colliders[0].shape.form);
    EXPECT_EQ(trunk.centre, (DVec3{552.0, 2.0 + 1.5, 8.0}));
    const DVec3 radii{0.45, 5.0 * 0.45, 0.45};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(trunk.radii[i], radii[i], 1e-6);
    // The trunk stops the view straight behind, on ground 2 m up.
    EXPECT_GT(eye.eye[0], 552.0);
    EXPECT_LT(eye.eye[0], 556.0);
}

// Stage 2 has a canopy value of 1, so the shape taken from the foliage set must lead to the same
// trunk numbers as the hand-made shape in the test above.
TEST(SceneView, SpeciesShapesComeFromTheFoliageSets) {
    scene::Scene s = two_tile_scene();
    foliage::FoliageSet& oak = s.species[40];
    oak.species_word = 0x0607;  // style 6, species group 7
    oak.stage_canopy = {0.0f, 0.0f, 1.0f, 2.0f, 2.5f, 0.0f, 3.0f, 0.0f};
    // Two variants of different length show that trunks stay grouped by variant and keep their
    // order.
    oak.variants = {{{{0.0f, 1.0f, 0.0f}, 0.3f, 5.0f}},
                    {{{1.0f, 2.0f, 3.0f}, 0.5f, 1.5f}, {{-1.0f, 0.5f, 0.0f}, 0.2f, 2.0f}}};
    const SpeciesShape shape = species_shape(oak);
    EXPECT_EQ(shape.stage_scales, oak.stage_canopy);
    EXPECT_EQ(shape.style, 6);
    ASSERT_EQ(shape.variants.size(), 2u);
    EXPECT_EQ(shape.variants[1], (std::vector<Trunk>{{1.0f, 2.0f, 3.0f, 0.5f, 1.5f},
                                                     {-1.0f, 0.5f, 0.0f, 0.2f, 2.0f}}));

    // The whole scene's view gives the camera the same blocker as a shape handed in.
    const SceneView view = scene_view(s);
    ASSERT_EQ(view.species.size(), 1u);
    EXPECT_EQ(view.species.at(40), shape);
    CameraState state;
    update_camera(state, view, {556.0, 2.0, 8.0}, {}, 0.0, 0.0, 8.0, 0.1);
    // The plant is of variant 0, which has one trunk; the two trunks of variant 1 must not turn
    // into colliders.
    ASSERT_EQ(state.colliders.size(), 1u);
    EXPECT_EQ(state.colliders[0].style, 6);
    const auto& trunk = std::get<Ellipsoid>(state.colliders[0].shape.form);
    EXPECT_EQ(trunk.centre, (DVec3{552.0, 2.0 + 1.5, 8.0}));
    const DVec3 radii{0.45, 5.0 * 0.45, 0.45};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(trunk.radii[i], radii[i], 1e-6);
}

}  // namespace
}  // namespace qm::camera
