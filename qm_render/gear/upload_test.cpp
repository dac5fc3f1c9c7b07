// test-labels: character_gpu gpu
#include "qm_render/gear/upload.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "qm_render/character/instance.hpp"
#include "qm_render/character/pose.hpp"
#include "qm_render/gear/testing/character_pipeline.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/gpu/testing/shader_tools.hpp"
#include "qm_render/scene/scene.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::gear {
namespace {

using gpu::testing::GpuTest;

// Copies through memcpy because a byte vector promises no alignment for a u32 at an arbitrary
// offset. The value is read in host byte order, and nothing checks that at + 4 stays within the
// vector.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The bytes of normal, hull, bones and weights all sit at known positions with mostly distinct
// values, so two swapped fields or a wrong offset show up as a mismatch. Two copies of one vertex
// are packed to test the stride too.
TEST(CharacterVertexBytes, MaterialMovesAheadOfTheUv) {
    character::MeshVertex v;
    v.position = {1.5f, -2.0f, 0.25f};
    v.normal = {1, 2, 3, 4};
    v.hull = {5, 6, 7, 8};
    v.bones = {9, 10, 11, 12};
    v.weights = {100, 155, 0, 0};
    v.material = 2;
    v.uv = {0x1234, 0xABCD};
    const auto bytes = character_vertex_bytes(std::vector{v, v});
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(u32_at(bytes, 0), std::bit_cast<std::uint32_t>(1.5f));
    EXPECT_EQ(u32_at(bytes, 4), std::bit_cast<std::uint32_t>(-2.0f));
    EXPECT_EQ(u32_at(bytes, 8), std::bit_cast<std::uint32_t>(0.25f));
    // Bytes 12 to 27 follow the three floats of the position: four groups of four bytes, copied
    // without conversion.
    const std::vector<std::uint8_t> packed(bytes.begin() + 12, bytes.begin() + 28);
    EXPECT_EQ(packed, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 100, 155, 0, 0}));
    EXPECT_EQ(u32_at(bytes, 28), 2u);
    // The uv is two 16-bit values in little-endian order, bytes 34 12 CD AB. Read as one u32, the
    // first coordinate lands in the low half.
    EXPECT_EQ(u32_at(bytes, 32), 0xABCD1234u);
    // The second record must start exactly at byte 36; padding between records would break this
    // comparison as well as the size above.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 36, bytes.begin() + 36));

    // The layout has to agree with the packed bytes: 12 for the position plus 4 x 4 puts the
    // material at 28, and its 4 bytes put the uv at 32. The material is written as a u32 but read
    // as four bytes, so 2 arrives as (2, 0, 0, 0).
    const auto layout = character_vertex_layout();
    EXPECT_EQ(layout.array_stride, 36u);
    ASSERT_EQ(layout.attributes.size(), 7u);
    EXPECT_EQ(layout.attributes[5].offset, 28u);
    EXPECT_EQ(layout.attributes[5].format, gpu::VertexFormat::uint8x4);
    EXPECT_EQ(layout.attributes[6].offset, 32u);
    EXPECT_EQ(layout.attributes[6].format, gpu::VertexFormat::unorm16x2);
}

// Built on the first call and shared by the tests from then on. It is handed out const, so a test
// that needs a variant copies the part it changes.
const packgen::Wearables& sample() {
    static const packgen::Wearables wearables = packgen::sample_wearables();
    return wearables;
}

// A null face pointer gives the mesh without blink and talk colours. Each call builds a new mesh,
// which lets the callers resize its indices or palette without touching the shared sample.
CharacterMesh sample_mesh(bool with_face) {
    const auto& s = sample();
    auto mesh = plain_character_mesh(s.characters.bodies.front().levels.front(),
                                     with_face ? &s.faces.levels.front() : nullptr);
    check(mesh.has_value(), "the sample body has a plain mesh");
    return std::move(*mesh);
}

// The sample's colours: rest (torso, head, legs in order of appearance), blink, talk.
constexpr Rgba kTorso{200, 40, 40, 255};
constexpr Rgba kHead{240, 200, 160, 255};
constexpr Rgba kLegs{90, 60, 30, 255};
// Equal to kHead, so a blink check on a head texel cannot tell the two pictures apart; the torso
// and leg texels can.
constexpr Rgba kBlink{240, 200, 160, 255};
constexpr Rgba kTalk{220, 150, 130, 255};

TEST(CharacterColourBytes, IndexedRowsHoldThePaletteDirectBlocksTheWholePicture) {
    const CharacterMesh faced = sample_mesh(true);
    ASSERT_EQ(faced.atlas.colours, (std::vector<Rgba>{kTorso, kHead, kLegs}));
    // Flattens colours to RGBA bytes in the order given, the form character_colour_bytes returns.
    auto rows = [](std::initializer_list<Rgba> colours) {
        std::vector<std::uint8_t> out;
        for (const Rgba& c : colours) out.insert(out.end(), c.begin(), c.end());
        return out;
    };
    // Each row is as wide as the palette, and a column keeps its palette index through all three
    // rows: index 2 is kLegs at rest, kBlink in row 1 and kTalk in row 2.
    EXPECT_EQ(character_colour_bytes(faced, false),
              rows({kTorso, kHead, kLegs, kBlink, kBlink, kBlink, kTalk, kTalk, kTalk}));
    EXPECT_EQ(character_colour_bytes(sample_mesh(false), false), rows({kTorso, kHead, kLegs}));

    const auto direct = character_colour_bytes(faced, true);
    // A 16 x 16 picture for each of rest, blink and talk, at four bytes a texel: 3072 bytes.
    ASSERT_EQ(direct.size(), 16u * 16u * 3u * 4u);
    const auto texel = [&](std::size_t block, std::size_t x, std::size_t y) {
        // The pictures are stacked vertically, so a block adds 16 rows. Texel (12, 3) of block 2
        // is on row 35: (35 x 16 + 12) x 4 = byte 2288.
        const std::size_t at = ((block * 16 + y) * 16 + x) * 4;
        return Rgba{direct[at], direct[at + 1], direct[at + 2], direct[at + 3]};
    };
    EXPECT_EQ(texel(0, 3, 3), kTorso);
    EXPECT_EQ(texel(0, 12, 3), kHead);
    EXPECT_EQ(texel(0, 5, 12), kLegs);
    // A leg texel is used for the blink picture because kBlink differs from kLegs there.
    EXPECT_EQ(texel(1, 5, 12), kBlink);
    EXPECT_EQ(texel(2, 12, 3), kTalk);
}

using CharacterUpload = GpuTest;

// Runs each mesh through make_character_textures alone and then through upload_character_buffers,
// so that the sizes in the finished record can be held against the textures themselves.
TEST_F(CharacterUpload, TexturesFollowTheModeAndTheFace) {
    struct Case {
        const char* name;
        CharacterMesh mesh;
        bool direct;
        std::uint32_t index_side, colours_width, colours_height;
    };
    // 256 distinct colours fill the palette exactly.
    CharacterMesh full = sample_mesh(false);
    full.atlas.colours.resize(256);
    // The atlas is 16 x 16, so t runs from 0 to 255 and each index value is used once, the largest
    // included.
    for (std::size_t t = 0; t < full.atlas.texels.size(); ++t) full.atlas.texels[t] = static_cast<std::uint8_t>(t);
    // Indexed colours are one texel wide per palette entry and one row high per expression; direct
    // colours are 16 wide and 16 high per picture. With a face that is 3 x 3 x 4 + 256 = 292 bytes
    // indexed, and 16 x 48 x 4 + 1 = 3073 direct.
    const Case cases[] = {
        {"indexed, no face", sample_mesh(false), false, 16, 3, 1},
        {"indexed, a face", sample_mesh(true), false, 16, 3, 3},
        {"direct, no face", sample_mesh(false), true, 1, 16, 16},
        {"direct, a face", sample_mesh(true), true, 1, 16, 48},
        {"a full palette", full, false, 16, 256, 1},
    };
    const auto layout = device().create_bind_group_layout(character_texture_layout_descriptor());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto textures = make_character_textures(device(), queue(), c.mesh, c.direct);
        ASSERT_TRUE(textures.has_value()) << textures.error();
        EXPECT_EQ(textures->indices.label(), "character indices");
        EXPECT_EQ(textures->indices.format(), gpu::TextureFormat::r8uint);
        EXPECT_EQ(textures->indices.size(), (gpu::Extent3d{c.index_side, c.index_side, 1}));
        EXPECT_EQ(textures->colours.label(), "character colours");
        EXPECT_EQ(textures->colours.format(), gpu::TextureFormat::rgba8unorm_srgb);
        EXPECT_EQ(textures->colours.size(), (gpu::Extent3d{c.colours_width, c.colours_height, 1}));
        const std::uint64_t colour_bytes = std::uint64_t{c.colours_width} * c.colours_height * 4;
        // The r8uint index texture costs one byte a texel, the colours four.
        EXPECT_EQ(textures->bytes, colour_bytes + std::uint64_t{c.index_side} * c.index_side);

        auto record = upload_character_buffers(device(), queue(), layout, c.mesh, c.direct);
        ASSERT_TRUE(record.has_value()) << record.error();
        EXPECT_EQ(record->texel_count, 256u);  // side x side in either mode
        EXPECT_EQ(record->texture_bytes, textures->bytes);
        EXPECT_EQ(record->index_count, c.mesh.indices.size());
        // 18 two-byte indices take 36 bytes, already a multiple of four, so no padding enters this
        // sum.
        EXPECT_EQ(record->buffer_bytes, c.mesh.vertices.size() * 36 + c.mesh.indices.size() * 2);  // 18 indices
        EXPECT_EQ(record->vertices.label(), "character vertices");
        EXPECT_EQ(record->vertices.size(), c.mesh.vertices.size() * 36);
        EXPECT_TRUE(gpu::has(record->vertices.usage(), gpu::BufferUsage::vertex));
        EXPECT_EQ(record->indices.label(), "character indices");
        EXPECT_TRUE(gpu::has(record->indices.usage(), gpu::BufferUsage::index));
        EXPECT_EQ(record->texture.label(), "character texture");
        EXPECT_EQ(record->shape, character::character_shape(c.mesh.vertices, c.mesh.indices, c.mesh.indices.size()));
    }
}

// Three indices are 6 bytes, which the upload pads to 8. The buffer size and buffer_bytes include
// the padding, while index_count stays 3 so that a draw does not read the extra index.
TEST_F(CharacterUpload, AnOddIndexCountIsPaddedButDrawnAsItIs) {
    CharacterMesh mesh = sample_mesh(false);
    mesh.indices.resize(3);
    // Has to shrink along with the list, or it would count indices that the resize has just
    // removed.
    mesh.shape_index_count = 3;
    const auto layout = device().create_bind_group_layout(character_texture_layout_descriptor());
    auto record = upload_character_buffers(device(), queue(), layout, mesh, false);
    ASSERT_TRUE(record.has_value()) << record.error();
    EXPECT_EQ(record->indices.size(), 8u);
    EXPECT_EQ(record->index_count, 3u);
    EXPECT_EQ(record->buffer_bytes, mesh.vertices.size() * 36 + 8);
}

TEST(CharacterTestShader, PassesTheReferenceTools) {
    const auto checked = gpu::testing::validate_with_tools(testing::character_test_shader());
    EXPECT_TRUE(checked.has_value()) << checked.error();
}

// The sample body in its walk clip, drawn from the record as the character pipelines read it.
class CharacterDrawing : public GpuTest {
protected:
    // The target is square; pixel_of uses the same side to turn clip coordinates into pixels and
    // to index the rows.
    static constexpr std::uint32_t kSide = 128;
    // Body space to clip space: x 0..1 and y 0..1 well inside the target.
    static constexpr Mat4 kModel = {1.6f, 0, 0, 0, 0, 1.6f, 0, 0, 0, 0, 0.25f, 0, -0.8f, -0.9f, 0.5f, 1};

    // The base set-up comes first because the pipeline is made on its device. A fatal failure here
    // makes GoogleTest skip the test body, so the tests can use pipeline_ without checking it.
    void SetUp() override {
        GpuTest::SetUp();
        auto pipeline = testing::make_character_test_pipeline(device());
        ASSERT_TRUE(pipeline.has_value()) << pipeline.error();
        pipeline_ = std::make_unique<testing::CharacterTestPipeline>(std::move(*pipeline));
        const character::Body& body = sample().characters.bodies.front();
        character::CharacterDraw draw;
        draw.base_clip = 0;
        draw.base_time = 0.1f;  // the second frame: lifted, the head turned
        // Both draw and pixel_of read these matrices, which is what lets pixel_of predict where a
        // texel of the posed body lands.
        bones_ = character::bone_matrices(body, character::sample_pose(body, draw));
    }

    // Uploads the mesh afresh, writes a single instance and returns the RGBA pixels. A failed
    // upload records a failure and returns an empty vector, since ASSERT cannot be used in a
    // function that returns a value. Without `bones` the pose from SetUp is used.
    std::vector<std::uint8_t> draw(const CharacterMesh& mesh, bool direct, std::int8_t expression,
                                   std::optional<std::vector<Mat4>> bones = std::nullopt) {
        auto record = upload_character_buffers(device(), queue(), pipeline_->texture_layout, mesh, direct);
        EXPECT_TRUE(record.has_value()) << record.error();
        if (!record) return {};
        std::vector<std::uint8_t> instance;
        character::write_instance(instance, {0, 0, 0, 0}, expression, kModel, bones ? *bones : bones_,
                                  sample().characters.bodies.front().levels.front().bones);
        return testing::draw_character(device(), *pipeline_, *record, instance, kSide);
    }

    // The pixel that texel (x, y) of the body's texture lands on, carried by bone slot `slot`.
    Rgba pixel_of(const std::vector<std::uint8_t>& pixels, double x, double y, std::uint8_t slot) const {
        // The vertices name bone slots; the level's bone list turns a slot into an index into
        // bones_.
        const auto& level = sample().characters.bodies.front().levels.front();
        // Takes the centre of the texel and flips y, as texture rows run down while body space
        // runs up: texel (4, 4) becomes (0.28125, 0.71875).
        const Vec4 p{static_cast<float>((x + 0.5) / 16), static_cast<float>(1 - (y + 0.5) / 16), 0, 1};
        const Vec4 clip = mat4::transform(mat4::mul(kModel, bones_[level.bones[slot]]), p);
        // Clip -1..1 is stretched over 0..128, with y flipped again for rows that run down.
        // Leaving the bone aside, texel column 4 gives 0.28125 x 1.6 - 0.8 = -0.35, then 0.65 / 2
        // x 128 = 41.6, so pixel column 41. There is no division by w because kModel keeps it at
        // 1.
        const auto px = static_cast<std::size_t>(std::floor((clip[0] + 1) / 2 * kSide));
        const auto py = static_cast<std::size_t>(std::floor((1 - clip[1]) / 2 * kSide));
        // Indexes without a bounds check, so `pixels` must be a full kSide x kSide image.
        const std::size_t at = (py * kSide + px) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }

    std::unique_ptr<testing::CharacterTestPipeline> pipeline_;
    std::vector<Mat4> bones_;
};

TEST_F(CharacterDrawing, IndexedAndDirectModesDrawTheSamePixels) {
    const CharacterMesh mesh = sample_mesh(true);
    struct Case {
        const char* name;
        std::int8_t expression;
        Rgba torso, head, legs;
    };
    // The sample's blink and talk pictures are one colour throughout, so torso, head and legs all
    // change to it.
    const Case cases[] = {
        {"at rest", 0, kTorso, kHead, kLegs},
        {"blinking", 1, kBlink, kBlink, kBlink},
        {"talking", 2, kTalk, kTalk, kTalk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto indexed = draw(mesh, false, c.expression);
        const auto direct = draw(mesh, true, c.expression);
        // A failed upload leaves the indexed image empty; the test ends here before pixel_of
        // indexes into it.
        ASSERT_EQ(indexed.size(), std::size_t{kSide} * kSide * 4);
        // Covers all 65536 bytes, edges and background included, where the checks below look at a
        // few texels.
        EXPECT_TRUE(indexed == direct) << "the two modes differ";
        for (const auto* pixels : {&indexed, &direct}) {
            // The last argument is the bone slot that carries the part: 1 for the torso, 2 for the
            // head, 0 for the legs. With the wrong slot the predicted pixel would follow another
            // bone's motion.
            EXPECT_EQ(pixel_of(*pixels, 4, 4, 1), c.torso);
            EXPECT_EQ(pixel_of(*pixels, 12, 4, 2), c.head);
            EXPECT_EQ(pixel_of(*pixels, 12, 2, 2), c.head);
            EXPECT_EQ(pixel_of(*pixels, 3, 12, 0), c.legs);
            EXPECT_EQ(pixel_of(*pixels, 13, 14, 0), c.legs);
            EXPECT_EQ(std::vector<std::uint8_t>(pixels->begin(), pixels->begin() + 4),
                      (std::vector<std::uint8_t>{0, 0, 255, 255}));  // the clear colour round it
        }
    }
}

// The lowest drawn row of the target (rows run top to bottom).
std::size_t lowest_row(const std::vector<std::uint8_t>& pixels, std::uint32_t side) {
    // The test-then-decrement form visits side - 1 down to 0 without the unsigned counter
    // wrapping.
    for (std::size_t y = side; y-- > 0;) {
        for (std::size_t x = 0; x < side; ++x) {
            // A pixel counts as drawn when its blue is not 255, the blue of the clear colour. This
            // works while no drawn colour has full blue; the sample's stay at 160 or below. An
            // empty image gives 0, the same as one drawn only in the top row.
            if (pixels[(y * side + x) * 4 + 2] != 255) return y;
        }
    }
    return 0;
}

// The clip's second frame lifts the root by 0.05: 0.05 x 1.6 / 2 x 128 = 5.12 pixels.
TEST_F(CharacterDrawing, TheClipLiftsTheBody) {
    const CharacterMesh mesh = sample_mesh(false);
    const auto posed = draw(mesh, false, 0);
    const auto& body = sample().characters.bodies.front();
    // The rest pose is passed explicitly and replaces the lifted pose for this draw alone.
    const auto rest = draw(mesh, false, 0, character::bone_matrices(body, character::rest_pose(body)));
    // Rows grow downwards, so the lifted body has the smaller row. Were it the larger, the
    // unsigned difference would wrap to a huge number and fail the upper bound.
    const std::size_t lifted = lowest_row(rest, kSide) - lowest_row(posed, kSide);
    // A shift of 5.12 pixels shows as 5 or 6 whole rows; the lower bound leaves one row to spare.
    EXPECT_GE(lifted, 4u);
    EXPECT_LE(lifted, 6u);
}

// Leaves the faces empty; a test that wants one adds it under the index of its build.
scene::Scene scene_of(std::vector<character::Body> bodies) {
    scene::Scene scene;
    scene.bodies = std::move(bodies);
    return scene;
}

// A body whose three levels are the sample's level.
character::Body sample_body_in_three_levels() {
    character::Body body = sample().characters.bodies.front();
    // The braced list copies the level three times before the assignment replaces the vector being
    // read.
    body.levels = {body.levels[0], body.levels[0], body.levels[0]};
    return body;
}

TEST_F(CharacterUpload, PlainCharactersRepeatBuildsAcrossSlots) {
    const auto layout = device().create_bind_group_layout(character_texture_layout_descriptor());
    // The builds have three levels and one, so the number of records in a slot tells which build
    // it shows.
    scene::Scene scene = scene_of({sample_body_in_three_levels(), sample().characters.bodies.front()});
    // A face of one level for the three-level build: only its first level has expressions.
    scene.faces[0] = std::make_shared<const character::FaceFile>(sample().faces);
    auto out = gpu::upload_character_texture(device(), queue(), layout, scene, 5);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(out->slot_builds, (std::vector<std::uint64_t>{0, 1, 0, 1, 0}));
    ASSERT_EQ(out->slots.size(), 5u);
    std::uint64_t buffers = 0;
    std::uint64_t textures = 0;
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(out->slots[k].size(), k % 2 == 0 ? 3u : 1u);
        for (const CharacterGpu& record : out->slots[k]) {
            buffers += record.buffer_bytes;
            textures += record.texture_bytes;
        }
        // Three palette entries; three rows with the face, one without.
        EXPECT_EQ(out->slots[k][0].texture_bytes, (k % 2 == 0 ? 3u : 1u) * 3 * 4 + 256);
        // The face has no second or third level, so these records keep only the rest row: 12 + 256
        // = 268 bytes, against 292 for the first level.
        if (k % 2 == 0) {
            EXPECT_EQ(out->slots[k][1].texture_bytes, 3u * 4 + 256);
            EXPECT_EQ(out->slots[k][2].texture_bytes, 3u * 4 + 256);
        }
    }
    // The totals run over slots, not builds, so a repeated build counts each time. For textures
    // that is 3 x (292 + 268 + 268) + 2 x 268 = 3020 bytes.
    EXPECT_EQ(out->buffer_bytes, buffers);
    EXPECT_EQ(out->texture_bytes, textures);

    // No builds is a success with nothing in it, even though five slots were asked for.
    auto none = gpu::upload_character_texture(device(), queue(), layout, scene::Scene{}, 5);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->slots.empty());
    EXPECT_TRUE(none->slot_builds.empty());
    EXPECT_EQ(none->buffer_bytes + none->texture_bytes, 0u);
}

// A body of one 32 x 32 level whose texels cycle through `colours` colours, and a face for it
// whose blink picture gives every texel its own colour.
character::Body coloured_body(std::size_t colours) {
    character::Body body = sample().characters.bodies.front();
    auto& level = body.levels[0];
    // The new level keeps the old one's bone list, so it still fits the body's skeleton.
    level = packgen::quad_level(level.bones, 32, {{0, 0, 0, 32, 32, {1, 2, 3, 255}}});
    for (std::size_t t = 0; t < 32 * 32; ++t) {
        // The colour number is split over red and green, since one byte holds only 256 values:
        // number 256 becomes red 0, green 1, distinct from number 0.
        level.texture[4 * t] = static_cast<std::uint8_t>(t % colours);
        level.texture[4 * t + 1] = static_cast<std::uint8_t>((t % colours) >> 8);
    }
    return body;
}

std::shared_ptr<const character::FaceFile> distinct_face() {
    character::FaceLevel level{32, std::vector<std::uint8_t>(32 * 32 * 4, 9), std::vector<std::uint8_t>(32 * 32 * 4, 9)};
    for (std::size_t t = 0; t < 32 * 32; ++t) {
        // The same split gives all 1024 texels their own blink colour: t = 300 is stored as 44 and
        // 1.
        level.blinking[4 * t] = static_cast<std::uint8_t>(t);
        level.blinking[4 * t + 1] = static_cast<std::uint8_t>(t >> 8);
    }
    return std::make_shared<const character::FaceFile>(character::FaceFile{{level}});
}

// The pack's checks do not count colours: a level of more than 256 fails the set-up with a text;
// a face that overflows the palette is left off.
TEST_F(CharacterUpload, PlainCharactersOverThePaletteAreRefused) {
    const auto layout = device().create_bind_group_layout(character_texture_layout_descriptor());
    {
        // The body alone fills the palette exactly, and 1024 different blink colours cannot fit
        // beside it. The upload still succeeds, with 256 x 4 + 1024 = 2048 bytes.
        scene::Scene scene = scene_of({coloured_body(256)});
        scene.faces[0] = distinct_face();
        auto out = gpu::upload_character_texture(device(), queue(), layout, scene, 1);
        ASSERT_TRUE(out.has_value()) << out.error();
        EXPECT_EQ(out->slots[0][0].texture_bytes, 256u * 4 + 32 * 32);  // one row: no face
    }
    {
        // The body with one colour too many comes second, behind one that fits, which shows that a
        // single bad level fails the whole call and not just its own slot.
        scene::Scene scene = scene_of({sample().characters.bodies.front(), coloured_body(257)});
        auto out = gpu::upload_character_texture(device(), queue(), layout, scene, 2);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error(), gpu::kCharacterTextureColours);
    }
}

}  // namespace
}  // namespace qm::gear
