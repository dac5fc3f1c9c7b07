// test-labels: formats packgen
#include "tools/packgen/wearables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_formats/face_file.hpp"
#include "qm_formats/gear_file.hpp"
#include "qm_formats/gear_fitting.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/testing/run_packgen.hpp"

namespace qm::packgen {
namespace {

TEST(PackgenCharacters, WritesABodyFaceAndGearThatReadBackAndFit) {
    qm::testing::TempFolder folder;
    ASSERT_EQ(run_packgen({"characters", folder.path().string(), "2", "2"}), 0);

    const auto character_bytes = read_file(folder.path() / "characters-sedge-eros.bin");
    const auto face_bytes = read_file(folder.path() / "faces-sedge-eros.bin");
    const auto gear_bytes = read_file(folder.path() / "gear-sedge-eros.bin");
    ASSERT_TRUE(character_bytes && face_bytes && gear_bytes);

    const auto characters = character::read_character_file(*character_bytes);
    ASSERT_TRUE(characters.has_value()) << characters.error();
    const auto faces = character::read_face_file(*face_bytes);
    ASSERT_TRUE(faces.has_value()) << faces.error();
    const auto gear_file = gear::read_gear_file(*gear_bytes);
    ASSERT_TRUE(gear_file.has_value()) << gear_file.error();

    // What was written is what the sample holds.
    const Wearables sample = sample_wearables();
    EXPECT_EQ(*characters, sample.characters);
    EXPECT_EQ(*faces, sample.faces);
    EXPECT_EQ(*gear_file, sample.gear);

    ASSERT_EQ(characters->bodies.size(), 1u);
    const character::Body& body = characters->bodies[0];
    EXPECT_EQ(body.skeleton.size(), 3u);
    ASSERT_EQ(body.clips.size(), 1u);
    EXPECT_EQ(body.clips[0].frames.size(), 2u);
    EXPECT_EQ(character::mark_frame(body.clips[0], "step"), 1);
    ASSERT_EQ(faces->levels.size(), 1u);
    EXPECT_EQ(faces->levels[0].side, body.levels[0].texture_side);
    ASSERT_EQ(gear_file->size(), 2u);

    const auto fitted = gear::fit_gear_to_body(*gear_file, body, body, {kHatCode, 0, 0, kBootsCode, 0, 0, 0}, 0);
    ASSERT_TRUE(fitted.has_value()) << fitted.error();
    ASSERT_EQ(fitted->pieces.size(), 3u);
    EXPECT_EQ(fitted->pieces[0], &body.levels[0]);
    EXPECT_EQ(fitted->pieces[1], &gear_file->at(kHatCode).levels[0]);
    EXPECT_EQ(fitted->pieces[2], &gear_file->at(kBootsCode).levels[0]);
    EXPECT_EQ(fitted->bone_remaps, (std::vector<std::vector<std::uint8_t>>{{0, 1, 2}, {2}, {0}}));
    // The hat hides the head: the body keeps its legs and torso, each gear piece its one quad.
    ASSERT_EQ(fitted->islands.size(), 4u);
    for (const auto& island : fitted->islands) {
        if (island.piece == 0) {
            for (const auto t : island.triangles) EXPECT_LT(t, 4u) << "a head triangle was kept";
        }
    }
}

TEST(PackgenCharacters, RefusesAPeopleWithoutPackNames) {
    qm::testing::TempFolder folder;
    EXPECT_EQ(run_packgen({"characters", folder.path().string(), "7", "1"}), 1);
    EXPECT_EQ(run_packgen({"characters", folder.path().string(), "1"}), 2);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace qm::packgen
