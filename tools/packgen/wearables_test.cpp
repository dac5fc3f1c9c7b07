// test-labels: formats packgen verification
#include "tools/packgen/wearables.hpp"

#include <gtest/gtest.h>

#include <array>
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

// Compares the files the tool writes with the in-memory sample, then fits the gear to the body.
// Each result is asserted before it is dereferenced.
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
    const Wearables sample = solid_wearables();
    EXPECT_EQ(*characters, sample.characters);
    EXPECT_EQ(*faces, sample.faces);
    EXPECT_EQ(*gear_file, sample.gear);

    // The equality above would still hold if the sample itself changed, so its shape is pinned
    // here with plain counts.
    ASSERT_EQ(characters->bodies.size(), 1u);
    const character::Body& body = characters->bodies[0];
    EXPECT_EQ(body.skeleton.size(), 3u);
    ASSERT_EQ(body.clips.size(), 1u);
    EXPECT_EQ(body.clips[0].frames.size(), 2u);
    EXPECT_EQ(character::mark_frame(body.clips[0], "step"), 1);
    ASSERT_EQ(faces->levels.size(), 1u);
    EXPECT_EQ(faces->levels[0].side, body.levels[0].texture_side);
    ASSERT_EQ(gear_file->size(), 2u);

    // The codes are listed by gear slot: the hat in place 0, the boots in place 3. The zero codes
    // add no piece, so the body and two gear levels make three.
    const auto fitted = gear::fit_gear_to_body(*gear_file, body, body, {kHatCode, 0, 0, kBootsCode, 0, 0, 0}, 0);
    ASSERT_TRUE(fitted.has_value()) << fitted.error();
    ASSERT_EQ(fitted->pieces.size(), 3u);
    // The pieces are compared by address: the fit points into the body and the gear file, so both
    // must outlive it.
    EXPECT_EQ(fitted->pieces[0], &body.levels[0]);
    EXPECT_EQ(fitted->pieces[1], &gear_file->at(kHatCode).levels[0]);
    EXPECT_EQ(fitted->pieces[2], &gear_file->at(kBootsCode).levels[0]);
    // One list for each piece, from the piece's own bone slots to the body's bones: the body maps
    // onto itself, the hat's single slot goes to the head, 2, and the boots' to the root, 0.
    EXPECT_EQ(fitted->bone_remaps, (std::vector<std::vector<std::uint8_t>>{{0, 1, 2}, {2}, {0}}));
    // The hat hides the head: the body keeps its legs and torso, front and back.
    const character::MeshLevel& level = body.levels[0];
    std::size_t kept = 0;
    for (const auto& island : fitted->islands) {
        if (island.piece != 0) continue;
        // Here t numbers a triangle, so its corners start at index 3 * t. One corner is enough to
        // tell the bone, as the corners of a quad all lean on the same slot.
        for (const auto t : island.triangles) {
            ++kept;
            EXPECT_NE(level.vertices[level.indices[3 * t]].bones[0], 2) << "a head triangle was kept";
        }
    }
    // Two quads are left, each of two triangles on the painted side and two on the back: 2 * 2 * 2
    // = 8.
    EXPECT_EQ(kept, 8u);
}

// Every piece of the written pack, body, hat and boots, is a solid card: each painted
// triangle facing -z has a twin behind it facing +z, the body is centred on the vertical axis,
// and every corner carries an outline direction.
TEST(PackgenCharacters, TheBodyAndItsGearAreSolidCardsCentredOnTheAxis) {
    qm::testing::TempFolder folder;
    ASSERT_EQ(run_packgen({"characters", folder.path().string(), "1", "1"}), 0);
    const auto names = character::people_pack_names(1, 1);
    ASSERT_TRUE(names.has_value());
    const auto character_bytes = read_file(folder.path() / names->first);
    const auto gear_bytes = read_file(folder.path() / names->second);
    ASSERT_TRUE(character_bytes && gear_bytes);
    const auto characters = character::read_character_file(*character_bytes);
    ASSERT_TRUE(characters.has_value()) << characters.error();
    const auto gear_file = gear::read_gear_file(*gear_bytes);
    ASSERT_TRUE(gear_file.has_value()) << gear_file.error();
    const character::MeshLevel& body = characters->bodies.at(0).levels.at(0);
    const CardSpan span = card_span(body);
    // A centred span has lo = -hi, so the sum is zero; with the width of 0.6 the card runs from
    // -0.3 to 0.3.
    EXPECT_NEAR(span.lo + span.hi, 0.0f, 1e-5f) << "the body stands off its axis";
    EXPECT_NEAR(span.hi - span.lo, 0.6f, 1e-5f);

    struct Piece {
        const char* name;
        const character::MeshLevel* level;
    };
    const Piece pieces[] = {{"body", &body},
                            {"hat", &gear_file->at(kHatCode).levels[0]},
                            {"boots", &gear_file->at(kBootsCode).levels[0]}};
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.name);
        const character::MeshLevel& l = *piece.level;
        // Whole multiples of six let the half split on a triangle boundary: with 24 indices, half
        // is 12 and the loop takes four painted triangles.
        ASSERT_EQ(l.indices.size() % 6, 0u);
        // The painted side fills the first half of both lists and the back the second, so a twin
        // lies at a fixed distance: half in the indices, front in the vertices.
        const std::size_t half = l.indices.size() / 2;
        const std::size_t front = l.vertices.size() / 2;
        float front_z = 0.0f, back_z = 0.0f;
        for (std::size_t i = 0; i < half; i += 3) {
            // The twin is wound the other way over the same corners one card behind.
            const std::array<std::uint16_t, 3> painted{l.indices[i], l.indices[i + 1], l.indices[i + 2]};
            // Reading the last two indices swapped undoes the reversed winding. With four front
            // vertices, painted 0, 1, 2 has its twin stored as 4, 6, 5, read here as 4, 5, 6.
            const std::array<std::uint16_t, 3> twin{l.indices[half + i], l.indices[half + i + 2], l.indices[half + i + 1]};
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(twin[k], painted[k] + front);
                const character::MeshVertex& a = l.vertices[painted[k]];
                const character::MeshVertex& b = l.vertices[twin[k]];
                EXPECT_EQ(static_cast<std::int8_t>(a.normal[2]), -127);
                EXPECT_EQ(static_cast<std::int8_t>(b.normal[2]), 127);
                EXPECT_NE(a.hull[0], 0) << "a corner without an outline direction";
                EXPECT_NE(a.hull[1], 0) << "a corner without an outline direction";
                EXPECT_EQ(a.position.x, b.position.x);
                EXPECT_GE(a.position.x, span.lo - 1e-5f);
                EXPECT_LE(a.position.x, span.hi + 1e-5f);
                front_z = a.position.z;
                back_z = b.position.z;
            }
        }
        EXPECT_GT(back_z, front_z) << "the back does not stand behind the painted side";
        // The body's first vertex lies on its painted side and its last on its back. The painted
        // side faces -z, so standing out means a smaller z in front and a greater one behind.
        if (piece.level != &body) {
            // Worn pieces stand out of the body's card on both sides.
            EXPECT_LT(front_z, body.vertices.front().position.z);
            EXPECT_GT(back_z, body.vertices.back().position.z);
        }
    }
}

// People 7 has no pack names and ends with exit code 1, while a missing variant ends with code 2.
// The folder is checked after both runs, so neither may leave a file.
TEST(PackgenCharacters, RefusesAPeopleWithoutPackNames) {
    qm::testing::TempFolder folder;
    EXPECT_EQ(run_packgen({"characters", folder.path().string(), "7", "1"}), 1);
    EXPECT_EQ(run_packgen({"characters", folder.path().string(), "1"}), 2);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace qm::packgen
