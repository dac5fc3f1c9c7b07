// test-labels: lighting gpu
// Shadows in the recorded frame: one "shadow" pass per cascade drawing the tiles and parts
// its volume meets, nothing drawn without a casting light, no pass without a continent.
#include <gtest/gtest.h>

#include <numbers>

#include "qm_render/gpu/testing/command_reader.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/shadow_pass.hpp"
#include "qm_render/world/testing/continent_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::world {
namespace {

using gpu::testing::RecordedPass;
using gpu::testing::SubmissionRecorder;
using namespace testing;

// Standing west of a 6 m box on flat ground, looking at it.
CameraView facing_the_box() {
    // The eye stands 20 m short of the box's west face (x 280 against 300) and at the middle of
    // its depth, since z 256 lies halfway between 250 and 262.
    CameraView view;
    view.eye = {280.0, 4.0, 256.0};
    view.pitch = -0.1;
    return view;
}

class ShadowFrame : public WorldTest {
  protected:
    // Needs make_renderer first, because it uses the renderer's GPU context. The scene is one flat
    // tile at the origin with a single box part, so the tests can state exact tile lists and draw
    // counts.
    void install() {
        scene::Scene scene;
        scene.library = test_library(kGreen);
        scene::SceneTile tile = flat_scene_tile({0, 0});
        add_stone_texture(tile);
        tile.client.parts = {box_part({300, 0, 250}, {306, 6, 262})};
        scene.tiles = {tile};
        auto made =
            gpu::create_continent_resources(renderer().gpu_context(), std::move(scene), false, 0);
        // A fatal assertion returns from install only. The calling test would carry on without a
        // continent and fail again at its own checks.
        ASSERT_TRUE(made.has_value()) << made.error();
        renderer().install_continent(std::move(*made));
    }

    // An EXPECT is used because ASSERT cannot return from a function with a result. A failed frame
    // yields a default report, so the caller goes on to compare counters that no frame filled.
    FrameReport record(const CameraView& camera, const RenderOptions& options) {
        const gpu::Texture target = make_target();
        auto report = renderer().record_frame(camera, options, FrameTarget::of(target));
        EXPECT_TRUE(report.has_value()) << (report ? "" : report.error());
        return report ? *report : FrameReport{};
    }
};

std::vector<std::string> labels_of(const std::vector<RecordedPass>& passes) {
    std::vector<std::string> labels;
    for (const RecordedPass& p : passes) labels.push_back(p.label);
    return labels;
}

TEST_F(ShadowFrame, EachCascadeDrawsItsGroundAndPartsFromTheLightsSide) {
    for (const bool high : {false, true}) {
        SCOPED_TRACE(high ? "high" : "standard");
        make_renderer(32, 32, high);
        install();
        RenderOptions options = clear_noon();
        options.high_quality = high;
        record(facing_the_box(), options);  // the scene mesh build makes the ground
        // Created after the first frame, so the passes it returns belong to the second frame alone
        // and passes[0] is the first cascade.
        SubmissionRecorder recorder(device());
        const FrameReport report = record(facing_the_box(), options);
        const auto passes = recorder.passes();
        // These are the layer counts cascade_shape gives for the two qualities. With standard
        // quality the expected labels are shadow, shadow, scene, post.
        const std::size_t cascades = high ? 3 : 2;
        std::vector<std::string> expected(cascades, "shadow");
        expected.insert(expected.end(), {"scene", "post"});
        // Fatal, because the loop below indexes passes by cascade and would read past the end of a
        // shorter list.
        ASSERT_EQ(labels_of(passes), expected);
        std::uint32_t draws = 0;
        std::uint64_t triangles = 0;
        for (std::size_t c = 0; c < cascades; ++c) {
            const RecordedPass& pass = passes[c];
            EXPECT_FALSE(pass.ops.empty());
            // The order mirrors record_shadow_passes, which binds group 0 and then group 1 before
            // draw_cascade sets a pipeline.
            EXPECT_EQ(pass.ops.at(0).label, "frame");
            EXPECT_EQ(pass.ops.at(1).label, "shadow cascade");
            const auto lines = pass.draw_lines();
            // The one tile's ground and its box (36 indices), each with the tile's slot.
            ASSERT_EQ(lines.size(), 2u) << c;
            EXPECT_TRUE(lines[0].starts_with("terrain shadow ")) << lines[0];
            // Reads as 36 indices, one instance, first instance 0. The first instance is the
            // tile's index, which draw_cascade passes as the last draw argument.
            EXPECT_EQ(lines[1], "parts shadow 36 x1 @0");
            draws += 2;
            // The ground's index count is taken from the recorded line rather than fixed here: the
            // digits between the prefix and the next space. A count of 600 would add 200
            // triangles, plus 12 for the box's 36 indices.
            const std::string count = lines[0].substr(std::string("terrain shadow ").size());
            triangles += std::stoul(count.substr(0, count.find(' '))) / 3 + 12;
        }
        // The general counters include the parts, so each cascade adds two draws here, while the
        // parts counters below see only the box: 24 triangles with two cascades, 36 with three.
        EXPECT_EQ(report.counters.shadow_draws, draws);
        EXPECT_EQ(report.counters.shadow_triangles, triangles);
        EXPECT_EQ(report.counters.parts_shadow_draws, cascades);
        EXPECT_EQ(report.counters.parts_shadow_triangles, 12u * cascades);
        EXPECT_EQ(report.counters.character_shadow_draws, 0u);
    }
}

TEST_F(ShadowFrame, WithoutACastingLightEveryLayerIsOnlyCleared) {
    make_renderer(32, 32);
    install();
    const CameraView camera = facing_the_box();
    // Draws one whole frame first, as in the test above, so the ground exists before the shadow
    // passes are recorded by hand.
    record(camera, clear_noon());
    const RenderPreset preset = render_preset(clear_noon());
    DrawListsOut lists;
    const FrameView view = frame_view(camera, clear_noon(), 32, 32);
    const CascadeSplits splits = cascade_splits(preset);
    // Fills lists.tiles and lists.visible, which cascade_tile_lists reads below. The view size of
    // 32 by 32 matches the renderer made above.
    build_draw_lists(*renderer().continent(), device(), camera.eye, clear_noon(), preset,
                     view.frustum, std::span(splits.far.data(), splits.count), lists);
    std::vector<Mat4> matrices;
    for (const CascadeFit& fit : fit_cascades(camera, view.aspect, view.light.direction, preset))
        matrices.push_back(fit.matrix);
    const auto tiles =
        cascade_tile_lists(*renderer().continent(), lists.tiles, matrices, lists.visible, false);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0], (std::vector<std::uint32_t>{0}));

    // Zero and a negative value must both count as no casting light. The positive value is the
    // control: it shows that the same inputs do draw once the strength is above zero.
    for (const float strength : {0.0f, -1.0f, 0.5f}) {
        SCOPED_TRACE(strength);
        // Foliage, moving parts, characters and the instance buffer keep their empty defaults, so
        // only terrain and parts can draw.
        ShadowPassInputs in{.continent = renderer().continent(),
                            .pipelines = &renderer().scene_pipelines(),
                            .cascade_layout = &renderer().layouts().shadow_cascade,
                            .cascade_index = &renderer().buffers().cascade_index,
                            .tiles = tiles,
                            .splits = splits,
                            .shadow_strength = strength};
        SubmissionRecorder recorder(device());
        auto encoder = device().create_command_encoder({"shadows"});
        FrameCounters counters;
        record_shadow_passes(
            device(), encoder, renderer().targets(), [] { return std::nullopt; }, in, counters);
        queue().submit(encoder.finish());
        const auto passes = recorder.passes();
        ASSERT_EQ(labels_of(passes), (std::vector<std::string>{"shadow", "shadow"}));
        for (const RecordedPass& pass : passes) {
            EXPECT_TRUE(pass.depth);
            // Comparing two conditions checks both directions: no operation at all without a
            // light, at least one with it.
            EXPECT_EQ(pass.ops.empty(), strength <= 0.0f);
        }
        EXPECT_EQ(counters.shadow_draws == 0, strength <= 0.0f);
    }
}

// install is not called. Given a null continent, record_shadow_passes would still open one cleared
// pass per layer, so this checks that the frame does not reach it at all.
TEST_F(ShadowFrame, WithoutAContinentNoShadowPassIsRecorded) {
    make_renderer(16, 16);
    SubmissionRecorder recorder(device());
    record(level_camera(), clear_noon());
    EXPECT_EQ(labels_of(recorder.passes()), (std::vector<std::string>{"scene", "post"}));
}

}  // namespace
}  // namespace qm::world
