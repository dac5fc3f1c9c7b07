// test-labels: characters
#include "qm_render/gear/palette.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qm_render/gear/mesh.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::gear {
namespace {

// Texel n gets a colour of its own for n below `distinct`, then the colours repeat.
std::vector<std::uint8_t> texture_of(std::size_t texels, std::size_t distinct) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t n = 0; n < texels; ++n) {
        const std::size_t c = n % distinct;
        // Red and green carry the low and the high byte of c, so colours stay distinct past 256: c
        // = 0 gives {0, 0, 7, 255} and c = 256 gives {0, 1, 7, 255}.
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), 7, 255});
    }
    return bytes;
}

Rgba grey(std::uint8_t v) { return {v, v, v, 255}; }

TEST(CharacterAtlas, GivesEntriesInOrderOfFirstAppearanceUpTo256) {
    struct Case {
        const char* what;
        std::size_t texels;
        std::size_t distinct;
        bool fits;
    } cases[] = {
        {"one colour", 5, 1, true},
        {"256 colours", 256, 256, true},
        {"256 colours repeated", 600, 256, true},
        {"257 colours", 257, 257, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> texture = texture_of(c.texels, c.distinct);
        const auto atlas = atlas_from_texture(texture, nullptr);
        if (!c.fits) {
            EXPECT_EQ(atlas, std::unexpected(kAtlasColourLimit));
            // A refused texture has no atlas to look into, so the checks below are skipped.
            continue;
        }
        ASSERT_TRUE(atlas.has_value());
        EXPECT_EQ(atlas->colours.size(), c.distinct);
        EXPECT_FALSE(atlas->expressions.has_value());
        ASSERT_EQ(atlas->texels.size(), c.texels);
        for (std::size_t n = 0; n < c.texels; ++n) {
            // texture_of brings in its colours as 0, 1, 2 and so on, which makes the order of
            // first appearance equal to the colour number. In the 600-texel case texel 300 repeats
            // colour 44 and must hold index 44.
            EXPECT_EQ(atlas->texels[n], n % c.distinct);
            EXPECT_EQ(atlas->colours[atlas->texels[n]], Rgba({texture[4 * n], texture[4 * n + 1], 7, 255}));
        }
    }
}

TEST(CharacterAtlas, AFullPaletteStillFindsItsTriplesAndRefusesANewOneUnchanged) {
    CharacterAtlas atlas = CharacterAtlas::create(0, true);
    ColourIndexMap map;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end. Each triple is new, so the entry returned equals the counter.
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        ASSERT_EQ(atlas.colour_index(map, grey(v), grey(v), {v, 0, 0, 255}), std::uint8_t(i));
    }
    // Whole copies, to be compared after the refused call below.
    const CharacterAtlas full = atlas;
    const ColourIndexMap full_map = map;

    // The key is already in the map, so the call returns before it reaches the size limit.
    EXPECT_EQ(atlas.colour_index(map, grey(17), grey(17), {17, 0, 0, 255}), std::uint8_t{17});
    // The rest colour is known, but not with this blink colour: a 257th triple.
    EXPECT_EQ(atlas.colour_index(map, grey(17), grey(18), {17, 0, 0, 255}), std::unexpected(kAtlasColourLimit));
    // The refusal comes before anything is pushed or put into the map. A rest colour pushed ahead
    // of the limit test would show up here as a 257th entry.
    EXPECT_EQ(atlas, full);
    EXPECT_EQ(map, full_map);
}

TEST(CharacterAtlas, ExpressionColoursMakeEntriesOfTheirOwnOnlyWithAFace) {
    const Rgba skin = {240, 200, 160, 255};
    const Rgba lid = {200, 160, 120, 255};
    const std::vector<std::uint8_t> texture = {240, 200, 160, 255, 240, 200, 160, 255, 9, 9, 9, 255};
    // The blink picture changes only texel 1, to the lid colour, and the talk picture is the
    // texture itself. The triples are therefore skin/skin/skin, skin/lid/skin and grey three times
    // over: three entries, with skin twice among the rest colours.
    character::FaceLevel face{1, {240, 200, 160, 255, 200, 160, 120, 255, 9, 9, 9, 255}, texture};

    const auto with_face = atlas_from_texture(texture, &face);
    ASSERT_TRUE(with_face.has_value());
    EXPECT_EQ(with_face->texels, (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(with_face->colours, (std::vector<Rgba>{skin, skin, grey(9)}));
    ASSERT_TRUE(with_face->expressions.has_value());
    EXPECT_EQ((*with_face->expressions)[0], (std::vector<Rgba>{skin, lid, grey(9)}));
    EXPECT_EQ((*with_face->expressions)[1], (std::vector<Rgba>{skin, skin, grey(9)}));

    struct Case {
        const char* what;
        character::FaceLevel face;
    } ignored[] = {
        {"blink picture of another size", {1, {1, 2, 3, 4}, texture}},
        {"talk picture of another size", {1, face.blinking, {}}},
    };
    // One picture of the wrong length is enough to drop the whole face. Texels 0 and 1 then share
    // entry 0 and the grey texel takes entry 1.
    for (const Case& c : ignored) {
        SCOPED_TRACE(c.what);
        const auto atlas = atlas_from_texture(texture, &c.face);
        ASSERT_TRUE(atlas.has_value());
        EXPECT_EQ(atlas->texels, (std::vector<std::uint8_t>{0, 0, 1}));
        EXPECT_FALSE(atlas->expressions.has_value());
    }

    // The face's pictures hold 12 bytes against none in the texture, so the face is ignored. No
    // texel is visited, and the result is an empty atlas rather than an error.
    const auto empty = atlas_from_texture({}, &face);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->texels.empty());
    EXPECT_TRUE(empty->colours.empty());
}

TEST(PlainCharacterMesh, KeepsTheLevelAsItStandsWithItsFace) {
    const packgen::Wearables pack = packgen::sample_wearables();
    const character::MeshLevel& level = pack.characters.bodies[0].levels[0];
    const auto mesh = plain_character_mesh(level, &pack.faces.levels[0]);
    ASSERT_TRUE(mesh.has_value());
    EXPECT_EQ(mesh->vertices, level.vertices);
    EXPECT_EQ(mesh->indices, level.indices);
    EXPECT_EQ(mesh->shape_index_count, level.indices.size());
    EXPECT_EQ(mesh->texture_side, level.texture_side);
    // The expected atlas is converted straight from the level's own texture and face, so the mesh
    // must neither reorder nor drop palette entries.
    EXPECT_EQ(mesh->atlas, *atlas_from_texture(level.texture, &pack.faces.levels[0]));
    EXPECT_TRUE(mesh->atlas.expressions.has_value());

    character::MeshLevel gaudy = level;
    // 300 texels with 257 different colours go one past the limit, and the atlas error must come
    // through the mesh builder unchanged.
    gaudy.texture = texture_of(300, 257);
    EXPECT_EQ(plain_character_mesh(gaudy, nullptr), std::unexpected(kAtlasColourLimit));
}

}  // namespace
}  // namespace qm::gear
