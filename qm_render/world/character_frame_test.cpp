// test-labels: character_draw plants gpu verification
// Characters in the world frame: builds asked for and taken in while the frame goes on, the
// lit and outline draws, the look of a tinted body and its rim, the see-through window through
// walls and crowns, and the shadows the characters cast.
#include <gtest/gtest.h>

#include <cmath>

#include "qm_formats/foliage.hpp"
#include "qm_render/gpu/testing/command_reader.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/testing/character_fixture.hpp"
#include "qm_render/world/testing/continent_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::world {
namespace {

using gpu::testing::SubmissionRecorder;
using testing::box_body;

double linear(std::uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// A leafy slab across the line of sight, x in [-0.1, 0.1], y in [0, 4], z in [-5, 5], in stone;
// `flags` is each vertex's flags byte as the pack stores it, `clump` the clump all of it is in.
foliage::FoliageSet slab_species(std::uint16_t code, std::uint8_t flags,
                                 std::uint16_t clump = foliage::kWoodClump) {
    foliage::FoliageLevel level;
    // The bits of `i` pick the corner: bit 0 the side in x, bit 1 in y, bit 2 in z. Vertex 5 is
    // (0.1, 0, 5), and the 36 indices below count on this order.
    for (int i = 0; i < 8; ++i) {
        foliage::FoliageVertex v;
        v.position = {(i & 1) ? 0.1f : -0.1f, (i & 2) ? 4.0f : 0.0f, (i & 4) ? 5.0f : -5.0f};
        v.normal = 0x007F00u;
        v.uv = {0.5f, 0.5f};
        // The flags byte goes into the top eight bits: 0x80 becomes 0x80000000.
        v.packed = std::uint32_t{flags} << 24;
        v.clump = clump;
        level.vertices.push_back(v);
    }
    level.indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                     2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    // A slab of leaves is a single clump, which ends with the last of the 36 indices; a slab of
    // wood lists no clump ends.
    if (clump != foliage::kWoodClump) level.clump_ends = {static_cast<std::uint32_t>(level.indices.size())};
    foliage::FoliageSet set;
    set.species = code;
    set.textures = {formats::Texture{16, 16, 2, 0, std::vector<std::uint8_t>(256, testing::kStone)}};
    set.variants = {{}};
    set.stage_canopy.fill(1.0f);
    set.stages[2] = foliage::StageMeshes{{level}};
    return set;
}

class CharacterFrameTest : public testing::WorldTest {
protected:
    // Installs the scene with the scripted worker in the build worker's place. A failed ASSERT
    // leaves only this function, so the test would go on without the continent.
    void load(scene::Scene scene, std::uint32_t builds) {
        auto made = gpu::create_continent_resources(renderer().gpu_context(), std::move(scene), false, builds,
                                                    worker.body());
        ASSERT_TRUE(made.has_value()) << made.error();
        renderer().install_continent(std::move(*made));
    }

    // Records one frame into a target of its own. A failed frame marks the test as failed and
    // gives an empty report, so the checks that follow still run.
    FrameReport record() {
        gpu::Texture target = make_target();
        auto report = renderer().record_frame(camera, options, FrameTarget::of(target));
        EXPECT_TRUE(report.has_value()) << (report ? "" : report.error());
        return report ? *report : FrameReport{};
    }

    // With gear word 0 the character has no appearance and stays on its default body without
    // asking for a build.
    static character::CharacterDraw person(std::uint64_t id, double x, double z, std::uint32_t gear_word) {
        character::CharacterDraw draw;
        draw.entity_key = id;
        draw.position = {x, 0.0, z};
        draw.gear[0] = gear_word;
        return draw;
    }

    testing::ScriptedWorker worker;
    // The eye looks along +x, slightly down, so a character's distance ahead is its `x` less 100
    // and `z` moves it sideways.
    CameraView camera = [] {
        CameraView view;
        view.eye = {100.0, 1.5, 100.0};
        view.pitch = -0.2;
        return view;
    }();
    RenderOptions options = testing::clear_noon();
};

TEST_F(CharacterFrameTest, AFailedBuildLeavesTheFrameDrawnAndIsNeverAskedAgain) {
    make_renderer(64, 64);
    // Set before loading, because the worker starts with the continent. Jobs with first gear word
    // 9 fail, which is what character 2 wears.
    worker.shared->failing.insert(9);
    load(testing::character_scene({box_body({})}, 0, 1), 1);
    const character::CharacterDraw crowd[] = {person(1, 104.0, 100.0, 5), person(2, 104.0, 101.0, 9),
                                              person(3, 104.0, 99.0, 5)};
    renderer().set_characters(crowd);
    FrameReport report = record();
    EXPECT_EQ(report.counters.characters.listed, 3u);
    EXPECT_EQ(report.counters.characters.exact_builds, 0u);
    // The scripted worker answers on its own thread; once both answers are sent, the next
    // frame takes them.
    ASSERT_TRUE(worker.wait_answered(2));
    report = record();
    ASSERT_EQ(report.builds_taken, 2u);
    // The exact builds are counted one frame after the intake, so the check does not hang on
    // whether a frame chooses before or after it takes in.
    report = record();
    EXPECT_EQ(report.counters.characters.listed, 3u) << "the failed one stays on its default body";
    EXPECT_EQ(report.counters.characters.exact_builds, 2u) << "two characters dressed alike share one build";
    EXPECT_EQ(renderer().character_cache().entries.size(), 1u);
    EXPECT_GT(report.bytes.buffer_bytes_a, 0u);
    // These frames have to run within the 30 seconds after which a failed build is asked for
    // again.
    for (int frame = 0; frame < 3; ++frame) record();
    const auto jobs = worker.jobs();
    ASSERT_EQ(jobs.size(), 2u) << "one request per key and level, none again after a failure";
    EXPECT_EQ(jobs[0].gear[0], 5u);
    EXPECT_EQ(jobs[1].gear[0], 9u);
}

TEST_F(CharacterFrameTest, EachCharacterIsDrawnLitThenOutlinedWithItsBoneSlot) {
    make_renderer(64, 64);
    // A body takes one matrix more than it has bones. With 3 bones the first character fills
    // places 0 to 3 of the bone buffer, so the second starts at 4.
    load(testing::character_scene({box_body({.bones = 3}), box_body({.bones = 5})}), 2);
    character::CharacterDraw second = person(2, 105.0, 100.5, 0);
    second.body = 1;
    const character::CharacterDraw two[] = {person(1, 104.0, 100.0, 0), second};
    renderer().set_characters(two);
    {
        // The recorder has to be there before the frame is submitted; the block ends its life
        // before the next one is made.
        SubmissionRecorder recorder(device());
        const FrameReport report = record();
        const auto passes = recorder.passes();
        const auto scene_pass = std::find_if(passes.begin(), passes.end(), [](const auto& p) { return p.label == "scene"; });
        ASSERT_NE(scene_pass, passes.end());
        std::vector<std::string> draws;
        for (const std::string& d : scene_pass->draw_lines())
            if (d.rfind("character", 0) == 0) draws.push_back(d);
        EXPECT_EQ(draws, (std::vector<std::string>{"character 36 x1 @0", "character 36 x1 @4",
                                                   "character outline 36 x1 @0", "character outline 36 x1 @4"}));
        // A box is 36 indices, 12 triangles; two characters, each lit and outlined, make 4 x 12 =
        // 48.
        EXPECT_EQ(report.counters.character_triangles, 48u);
    }
    renderer().set_characters({});
    SubmissionRecorder recorder(device());
    record();
    // Without entries the recording returns before it binds anything, so not even a pipeline
    // change may show, in the scene pass or another.
    for (const auto& pass : recorder.passes()) {
        for (const std::string& p : pass.pipelines()) EXPECT_EQ(p.find("character"), std::string::npos) << p;
    }
}

TEST_F(CharacterFrameTest, ACharacterCastsIntoTheCascadesWhoseBandHoldsIt) {
    make_renderer(32, 32, true);
    options.high_quality = true;
    load(testing::character_scene({box_body({})}), 1);
    const character::CharacterDraw far = person(1, 158.0, 100.0, 0);  // 58 m away
    renderer().set_characters(std::span(&far, 1));
    record();  // the scene mesh build makes the ground
    SubmissionRecorder recorder(device());
    const FrameReport report = record();
    std::vector<std::vector<std::string>> per_cascade;
    for (const auto& pass : recorder.passes()) {
        if (pass.label != "shadow") continue;
        std::vector<std::string> draws;
        for (const std::string& d : pass.draw_lines())
            if (d.rfind("character", 0) == 0) draws.push_back(d);
        // An empty list is kept as well, so that the position in `per_cascade` is the cascade's
        // number.
        per_cascade.push_back(draws);
    }
    const std::vector<std::string> cast{"character shadow 36 x1 @0"};
    // At 58 m the character is beyond the first cascade's band and inside the other two, whose
    // bands overlap there.
    EXPECT_EQ(per_cascade, (std::vector<std::vector<std::string>>{{}, cast, cast}));
    EXPECT_EQ(report.counters.character_shadow_draws, 2u);
    // The shadow has no outline, so each of the two cascades adds one box: 2 x 12 = 24.
    EXPECT_EQ(report.counters.character_shadow_triangles, 24u);
}

TEST_F(CharacterFrameTest, ACrowdGrowsTheBonesBufferAndGetsANewBonesGroup) {
    make_renderer(32, 32);
    load(testing::character_scene({box_body({.bones = 40})}), 1);
    std::vector<character::CharacterDraw> crowd;
    for (int i = 0; i < 30; ++i) crowd.push_back(person(i + 1, 106.0 + 0.1 * i, 100.0, 0));
    renderer().set_characters(crowd);
    const gpu::Buffer before = renderer().buffers().character_bones;
    const FrameReport report = record();
    EXPECT_EQ(report.counters.characters.listed, 30u);
    // 30 slots of 41 matrices: 78,720 bytes, past the first 65,536.
    EXPECT_EQ(renderer().buffers().character_bones.size(), 131072u);
    EXPECT_NE(renderer().buffers().character_bones.state(), before.state());
    EXPECT_EQ(renderer().buffers().character_bones.label(), "character bones");
    // A bind group stays tied to the buffer it was made with, so a new buffer calls for a new
    // group.
    EXPECT_NE(renderer().buffers().character_bones_group.state(), nullptr);
    // The bones are the frame's only instance bytes here; the blocks and the light grid are
    // written whole, and no light is near.
    EXPECT_EQ(report.instance_bytes, 78720u);
    EXPECT_EQ(report.uniform_bytes, 15952u + 1552u + kGridWords * 4);
    const gpu::Buffer grown = renderer().buffers().character_bones;
    record();
    EXPECT_EQ(renderer().buffers().character_bones.state(), grown.state()) << "a buffer that fits is kept";
}

TEST_F(CharacterFrameTest, ATintedBodyIsFlatAndItsRimDarkensWhatLiesBehind) {
    // Twice 1080 rows, so that the rim (one 1080p pixel) covers whole pixels.
    make_renderer(160, 2160);
    // At 10 m the middle ray has dropped about 0.5 m from the eye's 1.5 m, to 1 m above y = 0,
    // where it meets the body.
    camera.pitch = -0.05;
    load(testing::character_scene({box_body({})}), 1);
    character::CharacterDraw tinted = person(1, 110.0, 100.0, 0);
    tinted.tint = {0.0f, 0.0f, 1.0f, 1.0f};
    renderer().set_characters(std::span(&tinted, 1));
    const testing::Pixels lit = frame(camera, options);
    const std::uint32_t row = 1080;
    const auto centre = lit.at(80, row);
    EXPECT_LE(centre[0], 3);
    EXPECT_LE(centre[1], 3);
    EXPECT_GE(centre[2], 250) << "tint alpha 1 paints the body flat";

    // Along the middle row: the ground, then the rim at 0.3 of it, then the body. The pixel
    // next to the body may share it; the one before lies wholly on the rim.
    const auto background = lit.at(2, row);
    int body = -1;
    for (int x = 2; x < 80; ++x) {
        // The first pixel from the left with much blue and little green is taken as the body's
        // edge.
        if (lit.at(x, row)[2] > 200 && lit.at(x, row)[1] < 40) {
            body = x;
            break;
        }
    }
    // Catches a body not found, -1, and leaves room for the column six to its left.
    ASSERT_GT(body, 6);
    // The post pass still fogs and resolves what the scene pass drew, hence the margin.
    EXPECT_NEAR(linear(lit.at(body - 2, row)[1]) / linear(background[1]), 0.3, 0.08);
    // Six pixels out lies past the two-pixel rim, so the ground there keeps its brightness; this
    // shows that the fall to 0.3 is the rim's and not a slope in the ground's light.
    EXPECT_NEAR(linear(lit.at(body - 6, row)[1]) / linear(background[1]), 1.0, 0.05);
}

TEST_F(CharacterFrameTest, TheWindowCutsNearerCoverAwayRoundTheCharacter) {
    make_renderer(96, 96);
    scene::Scene scene = testing::character_scene({box_body({})});
    testing::add_stone_texture(scene.tiles[0]);
    scene.tiles[0].client.parts = {testing::box_part({102.0f, 0.0f, 95.0f}, {102.2f, 4.0f, 105.0f})};
    load(std::move(scene), 1);
    camera::CameraState cut;
    // The wall is the tile's only part, hence the zeros. Being in the cut set opens nothing by
    // itself: the first frame below, with `window_opening` not yet raised, still shows the wall
    // whole.
    cut.cut_set.insert(camera::CutKey{camera::CutClass::part, 0, 0, 0});
    renderer().set_tile_overrides(cut);
    character::CharacterDraw tinted = person(1, 104.0, 100.0, 0);
    tinted.tint = {0.0f, 0.0f, 1.0f, 1.0f};

    renderer().set_characters(std::span(&tinted, 1));
    // The tint at alpha 1 paints the character pure blue, so the blue at the centre tells whether
    // it is seen.
    const auto hidden = frame(camera, options).at(48, 48);
    EXPECT_LT(hidden[2], 200) << "the wall hides the character";
    tinted.window_opening = 1.0f;
    renderer().set_characters(std::span(&tinted, 1));
    const testing::Pixels open = frame(camera, options);
    EXPECT_GE(open.at(48, 48)[2], 250);
    EXPECT_LE(open.at(48, 48)[0], 3);
    EXPECT_EQ(open.at(2, 48), frame(camera, options).at(2, 48)) << "far from the window the wall stays";
    EXPECT_LT(open.at(2, 48)[2], 200);
}


TEST_F(CharacterFrameTest, TheWindowCutsAWindowFlaggedLeafInsideItsCircleOnly) {
    struct Case {
        const char* name;
        std::uint8_t flags;
        std::uint16_t clump;
        bool cut;
    };
    // A leaf clump's flag is not in the pack: the upload sets it from the clump index.
    for (const Case& c : {Case{"flagged", 0x80, foliage::kWoodClump, true},
                          Case{"unflagged wood", 0x00, foliage::kWoodClump, false},
                          Case{"leaf clump", 0x00, 0, true}}) {
        SCOPED_TRACE(c.name);
        make_renderer(96, 96);
        constexpr std::uint16_t kSlab = 12;
        scene::Scene scene = testing::character_scene({box_body({})});
        scene.species.emplace(kSlab, slab_species(kSlab, c.flags, c.clump));
        // Made here and not through `load`, because the plant has to go into the tile's list
        // between making the resources and installing them.
        auto made = gpu::create_continent_resources(renderer().gpu_context(), std::move(scene), false, 1,
                                                    worker.body());
        ASSERT_TRUE(made.has_value()) << made.error();
        // Cell (3, 3) of the tile holds the slab 2 m in front of the character.
        made->tiles[0].chunk_lists[3 + 16 * 3] = {{102.0f, 0.0f, 100.0f, 0.0f, 1.0f, 77, kSlab, 0, 2}};
        renderer().install_continent(std::move(*made));
        character::CharacterDraw tinted = person(1, 104.0, 100.0, 0);
        tinted.tint = {0.0f, 0.0f, 1.0f, 1.0f};

        renderer().set_characters(std::span(&tinted, 1));
        const testing::Pixels closed = frame(camera, options);
        EXPECT_LT(closed.at(48, 48)[2], 200) << "the leaf hides the character";
        // The slab spans 10 m at 2 m from the eye and fills the view to its edge, so the edge
        // pixel is stone, redder than it is blue, and serves as the uncut sample.
        EXPECT_GT(closed.at(2, 48)[0], closed.at(2, 48)[2] + 30) << "stone at the edge";
        tinted.window_opening = 1.0f;
        renderer().set_characters(std::span(&tinted, 1));
        const testing::Pixels open = frame(camera, options);
        if (c.cut) {
            EXPECT_GE(open.at(48, 48)[2], 250) << "the character through the leaf";
            EXPECT_LE(open.at(48, 48)[0], 3);
        } else {
            // Compared with the closed frame's own pixel: the opening is full, yet wood without
            // the flag has to look the same.
            EXPECT_EQ(open.at(48, 48), closed.at(48, 48)) << "a leaf without the flag is never cut";
        }
        EXPECT_EQ(open.at(2, 48), closed.at(2, 48)) << "outside the circle the leaf stays";
    }
}

}  // namespace
}  // namespace qm::world
