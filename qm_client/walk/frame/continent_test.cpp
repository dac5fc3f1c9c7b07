// test-labels: continent walk_frame
#include "qm_client/walk/frame/continent.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "qm_render/scene/scene.hpp"

namespace qm::walk {
namespace {

// Only the number of clips matters to the check, so the clips themselves stay default-made.
character::Body body(std::size_t clips) {
    character::Body b;
    b.clips.resize(clips);
    return b;
}

// The first body alone decides. In the third case the second body has three clips and the scene is
// still refused; in the last the second has none and the scene passes.
TEST(ContinentRenderStep, TheWorldNeedsAFirstBodyThatMoves) {
    struct Case {
        const char* what;
        std::optional<std::vector<character::Body>> bodies;
        bool animated;
    } cases[] = {
        {"no character set", std::nullopt, false},
        {"a set without bodies", std::vector<character::Body>{}, false},
        {"a first body without clips", std::vector{body(0), body(3)}, false},
        {"a first body with a clip", std::vector{body(1), body(0)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene::Scene scene;
        scene.bodies = c.bodies;
        const auto checked = check_animated_asset(scene);
        EXPECT_EQ(checked.has_value(), c.animated);
        if (!checked) {
            EXPECT_EQ(checked.error().text, kNoAnimatedCharacterAsset);
        }
    }
}

// The count is the largest index plus one over both lists together: mounts at 7 and creatures at
// 12 and 11 give 13.
TEST(ContinentRenderStep, DefaultBodiesReachOnePastTheLargestIndexMountsAndCreaturesName) {
    struct Case {
        const char* what;
        std::map<std::uint16_t, std::uint64_t> mounts;
        std::map<std::uint16_t, std::uint64_t> creatures;
        std::uint32_t count;
    } cases[] = {
        {"neither", {}, {}, 1},
        {"a mount at body 0", {{3, 0}}, {}, 1},
        {"mounts only", {{3, 7}, {4, 2}}, {}, 8},
        {"creatures past the mounts", {{3, 7}}, {{9, 12}, {10, 11}}, 13},
        {"a mount past the creatures", {{3, 20}}, {{9, 12}}, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene::Scene scene;
        // Forty bodies in each case, more than any expected count, so a result taken from the size
        // of this list would fail.
        scene.bodies = std::vector<character::Body>(40);
        for (const auto& [code, index] : c.mounts) scene.mounts[code] = scene::MountBody{index, {}};
        scene.creatures = c.creatures;
        EXPECT_EQ(default_body_count(scene), c.count);
    }
}

TEST(ContinentRenderStep, EachSceneTileHandsOnItsTreeSitesAndSecondSitesByItsKey) {
    scene::Scene scene;
    foliage::FoliageSet logs;
    logs.stages[6].emplace();
    scene.species[5] = logs;
    scene.species[6] = foliage::FoliageSet{};  // no stage 6 model
    scene::SceneTile tile;
    tile.key = {-2, 3};
    // The four checked slots cover each outcome: 5 has the model, 6 is a species without it, 7 is
    // no species of the scene, and the fourth is left empty.
    tile.client.slot_tables[0] = {5, 6, 7};
    tile.client.plant_sites[0].sites = {{11, {1.0f, 2.0f, 3.0f}, 0x60}};
    // The two site lists differ, so handing on the wrong one would show.
    tile.client.plant_sites[1].sites = {{12, {4.0f, 5.0f, 6.0f}, 0x20}};
    formats::PlantAnchor anchor;
    anchor.species = 0x1234;
    anchor.stage = 5;
    anchor.variant = 2;
    anchor.position = {1.5f, -2.0f, 9.0f};
    tile.client.anchors = {anchor};
    scene.tiles = {tile};

    // The negative x checks that the key is made from 32-bit halves: -2 becomes 0xFFFFFFFE in the
    // high half and 3 stays alone in the low half.
    const std::uint64_t key = 0xFFFFFFFE'00000003ull;
    const auto plants = scene_plant_tiles(scene);
    ASSERT_EQ(plants.size(), 1u);
    const session::PlantTile& p = plants.at(key);
    EXPECT_EQ(p.sites, tile.client.plant_sites[0]);
    EXPECT_EQ(p.slot_codes[0], 5);
    EXPECT_EQ(p.slot_codes[2], 7);
    EXPECT_TRUE(p.has_stage6_model[0]);
    EXPECT_FALSE(p.has_stage6_model[1]) << "no stage 6 model";
    EXPECT_FALSE(p.has_stage6_model[2]) << "not in the foliage";
    EXPECT_FALSE(p.has_stage6_model[3]) << "an empty slot";

    const auto sites = scene_site_tiles(scene);
    ASSERT_EQ(sites.size(), 1u);
    const session::SiteTile& s = sites.at(key);
    EXPECT_EQ(s.sites, tile.client.plant_sites[1]);
    ASSERT_EQ(s.entries.size(), 1u);
    // The negative y checks that the position travels as raw float bits and not as a converted
    // number. The anchor's z of 9 has no part in the entry.
    EXPECT_EQ(s.entries[0].first, 0x1234u | 5u << 16 | 2u << 24 | std::uint64_t{std::bit_cast<std::uint32_t>(1.5f)} << 32);
    EXPECT_EQ(s.entries[0].second, std::bit_cast<std::uint32_t>(-2.0f));
}

}  // namespace
}  // namespace qm::walk
