// test-labels: character_draw verification
#include "qm_render/scene/continent_resources.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

namespace qm::gpu {
namespace {

TEST(CharacterBuildStart, TheThreadWorksOnItsOwnCopyOfEveryGearFamily) {
    scene::Scene scene;
    scene.bodies = std::vector<character::Body>{character::Body{}};
    scene::CharacterBuild worn{0, 1, {}};
    gear::GearFamily cloak;
    cloak.slot = 3;
    cloak.hidden_bones = {1, 4};
    cloak.levels[0].texture = {9, 8, 7, 6};
    cloak.levels[0].texture_side = 1;
    cloak.levels[2].indices = {0, 1, 2};
    worn.gear[5] = cloak;
    worn.gear[9].slot = 1;
    scene.builds = {worn, scene::CharacterBuild{0, 1, {}}};

    // std::function needs a copyable callable and a promise can only be moved, so the lambda
    // shares it through a pointer. The thread starts only because the scene has a body and a build
    // with gear; otherwise the wait below would never end, as this scope keeps the promise alive.
    const auto taken = std::make_shared<std::promise<std::vector<scene::CharacterBuild>>>();
    std::future<std::vector<scene::CharacterBuild>> ranges_of_thread = taken->get_future();
    character::BuildWorkerEnds ends =
        start_character_builds(scene, [taken](character::BuildWorkerState state) { taken->set_value(state.ranges); });
    // Blocks until the worker has handed over its ranges, so the comparisons run on a finished
    // copy.
    const std::vector<scene::CharacterBuild> ranges = ranges_of_thread.get();
    EXPECT_EQ(ranges, scene.builds);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_NE(ranges[0].gear.at(5).levels[0].texture.data(), scene.builds[0].gear.at(5).levels[0].texture.data())
        << "the loader's scene and the thread share no gear bytes";
}

}  // namespace
}  // namespace qm::gpu
