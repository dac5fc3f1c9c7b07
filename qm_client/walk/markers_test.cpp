// test-labels: walk_frame
#include "qm_client/walk/markers.hpp"

#include <gtest/gtest.h>

#include "qm_client/walk/frame_utils.hpp"

namespace qm::markers {
namespace {

// Twelve people builds of four bodies each, build n starting at body 4n.
scene::Scene twelve_builds() {
    scene::Scene s;
    for (std::uint64_t n = 0; n < 12; ++n) {
        s.builds.push_back(scene::CharacterBuild{4 * n, 4 * n + 4, {}});
        s.people_builds.push_back(n);
    }
    return s;
}

TEST(MarkersTest, ALookCodeNamesItsPeopleBodyAndVariant) {
    const scene::Scene scene = twelve_builds();
    struct Case {
        std::uint16_t code;
        std::uint64_t model;
    } cases[] = {
        {0, 0},
        {255, 0},                   // no people byte
        {256 + 1, 0},               // people 1, body 1, variant 1: the first build's first body
        {256 + 2, 1},
        {walk::appearance_code(3, 0, 5), 2 * 4 + 0},  // variant 5 of four wraps to the first
        {walk::appearance_code(3, 1, 2), 2 * 4 + 1},
        {walk::appearance_code(6, 2, 4), 11 * 4 + 3},  // the last people of the second body
        {3327, 11 * 4 + (255 - 1) % 4},
        {3328, 0},                  // past body 2
        {walk::appearance_code(0, 44, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(model_for_look(scene, c.code), c.model);
    }
}

TEST(MarkersTest, ASceneWithoutBuildsGivesModelZero) {
    EXPECT_EQ(model_for_look(scene::Scene{}, walk::appearance_code(3, 1, 5)), 0u);
}

}  // namespace
}  // namespace qm::markers
