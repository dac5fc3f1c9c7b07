// test-labels: plants gpu
// Plants in the world frame: trees near the camera drawn as instances, trees beyond the
// foliage distance as the merged far forest, and the frame's lists from frame to frame.
#include <gtest/gtest.h>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/scene/load.hpp"
#include "tools/packgen/sample_pack.hpp"
#include "qm_render/world/testing/continent_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::world {
namespace {

using namespace testing;

constexpr std::uint16_t kBlock = 12;

// A box from (-w, 0, -w) to (w, h, w), every face textured in yellow stone.
foliage::FoliageLevel box_level(float w, float h) {
    // The bits of i choose the corner: bit 0 picks x, bit 1 the height and bit 2 z, so vertex 5 is
    // (w, 0, w) and vertex 2 is (-w, h, -w).
    foliage::FoliageLevel level;
    for (int i = 0; i < 8; ++i) {
        foliage::FoliageVertex v;
        v.position = {(i & 1) ? w : -w, (i & 2) ? h : 0.0f, (i & 4) ? w : -w};
        v.normal = 0x007F00u;  // up
        v.uv = {0.5f, 0.5f};
        level.vertices.push_back(v);
    }
    // Six faces of two triangles each give 36 indices. The tests count on these 12 triangles and 8
    // vertices.
    level.indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                     2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    level.clump_ends = {};
    return level;
}

// Only entry 2 of the stages gets a mesh, with a single level, so no choice between levels can
// change the triangle counts.
foliage::FoliageSet block_species(float w, float h) {
    foliage::FoliageSet set;
    set.species = kBlock;
    set.textures = {formats::Texture{16, 16, 2, 0, std::vector<std::uint8_t>(256, kStone)}};
    set.variants = {{}};
    set.stage_canopy.fill(1.0f);
    set.stages[2] = foliage::StageMeshes{{box_level(w, h)}};
    return set;
}

// The eye is 2 m up on the row z = 256, the same row the block stands on, so the block is straight
// ahead; the direction is left at the view's default.
CameraView looking_east(double x) {
    CameraView view;
    view.eye = {x, 2.0, 256.0};
    return view;
}

// install() puts one block into an otherwise empty tile, so the plant counters of a frame can be
// checked exactly. A test has to call make_renderer first, since both helpers use the renderer.
class PlantFrame : public WorldTest {
protected:
    // One flat green tile with a block at tile-local (x, 256).
    void install(float x, float w, float h) {
        scene::Scene scene;
        scene.library = test_library(kGreen);
        scene.tiles = {flat_scene_tile({0, 0})};
        scene.species.emplace(kBlock, block_species(w, h));
        auto made = gpu::create_continent_resources(renderer().gpu_context(), std::move(scene), false, 0);
        ASSERT_TRUE(made.has_value()) << made.error();
        // Chunks are 32 m wide, 16 to a row, and z = 256 falls in row 8. For x = 276 the column is
        // 8 and the cell 8 + 128 = 136; for x = 480 it is 143.
        const std::uint32_t cell = static_cast<std::uint32_t>(x / 32.0f) + 16 * 8;
        made->tiles[0].chunk_lists[cell] = {{x, 0.0f, 256.0f, 0.0f, 1.0f, 77, kBlock, 0, 2}};
        renderer().install_continent(std::move(*made));
    }
    FrameReport record(const CameraView& camera, Pixels* pixels = nullptr) {
        const gpu::Texture target = make_target();
        auto report = renderer().record_frame(camera, clear_noon(), FrameTarget::of(target));
        // A failed frame is reported here and an empty report returned, so the counter checks that
        // follow still have something to read.
        EXPECT_TRUE(report.has_value()) << (report ? "" : report.error());
        if (pixels) *pixels = read(target);
        return report.value_or(FrameReport{});
    }
};

TEST_F(PlantFrame, ATreeNearTheCameraIsDrawnFromItsMesh) {
    make_renderer(64, 64);
    // The block stands 276 - 256 = 20 m ahead, near enough to be drawn from its own mesh and not
    // from the far forest.
    install(276.0f, 3.0f, 10.0f);
    Pixels pixels;
    const FrameReport report = record(looking_east(256.0), &pixels);
    EXPECT_EQ(report.counters.plants.plant_instances, 1u);
    EXPECT_EQ(report.counters.far_cell_draws, 0u);
    EXPECT_EQ(report.counters.plant_triangles, 12u);
    const auto centre = pixels.at(32, 32);
    EXPECT_GT(centre[0], centre[2] + 40) << "yellow stone, not sky or ground";
    EXPECT_GT(centre[1], centre[2] + 40);
}

TEST_F(PlantFrame, ATreeBeyondTheFoliageDistanceIsDrawnInTheFarForestOnceBuilt) {
    make_renderer(128, 128);
    // Seen from x = 10 the block is 470 m away, so it is made 30 m wide and 60 m tall to cover
    // enough pixels to sample.
    install(480.0f, 15.0f, 60.0f);
    const CameraView camera = looking_east(10.0);
    Pixels pixels;
    const FrameReport first = record(camera, &pixels);
    EXPECT_EQ(first.counters.plants.plant_instances, 0u);
    EXPECT_EQ(first.counters.far_cell_draws, 1u);
    EXPECT_EQ(first.counters.far_forest_draws, 1u);
    EXPECT_EQ(first.counters.far_forest_triangles, 12u);
    // 36 indices of 4 bytes and 8 far vertices of 20 bytes: 144 + 160 = 304 bytes for the merged
    // mesh.
    EXPECT_EQ(first.counters.far_forest_bytes, 36u * 4 + 8u * 20);
    // Six rows above the middle of the picture, where the tall block rises over the horizon.
    const auto tree = pixels.at(64, 58);
    EXPECT_GT(tree[0], tree[2] + 30) << "the stone's mean colour";

    // A still camera builds nothing further and gathers nothing again.
    const gpu::FarForestCache& cache = *renderer().continent()->tiles[0].far_forest;
    // Kept to compare with the buffer after the second frame: the same state means that the merged
    // mesh was not built again.
    const auto buffer = cache.draw_indices->state();
    EXPECT_FALSE(cache.stale);
    const FrameReport second = record(camera);
    EXPECT_EQ(second.counters.far_forest_draws, 1u);
    EXPECT_EQ(renderer().continent()->tiles[0].far_forest->draw_indices->state(), buffer);
    EXPECT_FALSE(renderer().continent()->tiles[0].far_forest->stale);
}

TEST_F(PlantFrame, TheSameFrameTwiceGivesTheSameInstanceBytes) {
    make_renderer(32, 32);
    install(276.0f, 3.0f, 10.0f);
    gpu::ContinentGpu& continent = *renderer().continent();
    const RenderOptions options = clear_noon();
    const RenderPreset preset = render_preset(options);
    const FrameView view = frame_view(looking_east(256.0), options, 32, 32);
    const float splits[] = {30.0f, 100.0f};
    // Each call fills a fresh output, so equal bytes cannot come from what an earlier call left
    // behind.
    const auto lists = [&] {
        DrawListsOut out;
        build_draw_lists(continent, device(), looking_east(256.0).eye, options, preset, view.frustum, splits, out);
        return out;
    };
    const DrawListsOut a = lists();
    const DrawListsOut b = lists();
    // Without this, two empty lists would also compare as equal.
    EXPECT_FALSE(a.instance_bytes.empty());
    EXPECT_EQ(a.instance_bytes, b.instance_bytes);
    EXPECT_EQ(a.main_draws, b.main_draws);
    ASSERT_EQ(a.cascade_draws.size(), 2u);
    EXPECT_EQ(a.cascade_draws[0].size(), 1u) << "20 m from the camera: in the first cascade";
    // All lists share one instance buffer of 40-byte records. The main list's record takes bytes 0
    // to 39, so the first cascade's begins at 40.
    EXPECT_EQ(a.cascade_draws[0][0].offset, 40u) << "after the main list's one record";
}

TEST_F(PlantFrame, TheSampleContinentDrawsTreesShrubsGrassAndFarForest) {
    make_renderer(320, 180);
    qm::testing::TempFolder folder;
    // The pack is written to a temporary folder and loaded back, so this test takes the whole way
    // from files to a drawn frame, unlike the hand-made tile above.
    ASSERT_TRUE(packgen::write_sample_pack(folder.path()).has_value());
    auto scene = scene::load_checked(folder.path(), {0, 0}, 1);
    ASSERT_TRUE(scene.has_value());
    auto continent = gpu::build_continent_gpu(renderer().gpu_context(), std::move(*scene), false, 0, 0);
    ASSERT_TRUE(continent.has_value()) << continent.error();
    renderer().install_continent(std::move(*continent));
    // By the camp's two saplings, looking north.
    CameraView camera;
    camera.eye = {230.0, 13.0, 275.0};
    camera.yaw = -1.5708;
    camera.pitch = -0.05;
    Pixels pixels;
    const FrameReport report = record(camera, &pixels);
    const auto& c = report.counters;
    // Lower bounds, not exact counts, so that small changes to the sample pack do not break the
    // test.
    EXPECT_GT(c.plants.plant_instances, 10u);
    EXPECT_GT(c.plants.grass_instances, 1000u);
    EXPECT_GT(c.far_cell_draws, 10u) << "the neighbour tiles' forest past the foliage distance";
    EXPECT_GT(c.far_forest_draws, 0u);
    EXPECT_GT(c.plant_triangles, 0u);
    EXPECT_EQ(c.plants.drawable_cells_without_draw, 0u);
    // The sapling's crown against the sky.
    const auto crown = pixels.at(165, 55);
    // A crown pixel has more green than blue, while the sky pixel checked below has more blue than
    // red.
    EXPECT_GT(crown[1], crown[2] + 20) << crown[0] << " " << crown[1] << " " << crown[2];
    const auto sky = pixels.at(100, 20);
    EXPECT_GT(sky[2], sky[0] + 40);
}

}  // namespace
}  // namespace qm::world
