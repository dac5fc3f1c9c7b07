// test-labels: continent gpu
// The loaded continent in the world frame: its resources on the device, the frame's passes as
// they are submitted, and what a tile of ground looks like.
#include <gtest/gtest.h>

#include <chrono>
#include <numbers>
#include <thread>

#include "qm_render/gpu/internal.hpp"
#include "qm_render/gpu/testing/command_reader.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/main_pass.hpp"
#include "qm_render/world/testing/continent_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::world {
namespace {

using gpu::testing::RecordedPass;
using gpu::testing::SubmissionRecorder;
using namespace testing;

// The view is tilted 0.01 radians off the vertical. From a height of 30 the middle of the picture
// lands about 0.3 away from the point below the eye (30 × tan 0.01), so a centre pixel shows the
// ground at practically (x, z).
CameraView looking_down(double x, double y, double z) {
    CameraView view;
    view.eye = {x, y, z};
    view.pitch = -std::numbers::pi / 2.0 + 0.01;
    return view;
}

// Tests call make_renderer first, since the helpers here use the renderer and its device. A
// continent goes through build, then install_continent, and then one or more frames whose pixels,
// recorded passes or tile records are checked.
class ContinentFrame : public WorldTest {
protected:
    // Makes the device resources without installing them, so that a test can inspect the result or
    // hand it to the renderer itself. The scene is moved in; a test that needs its tile afterwards
    // keeps its own copy.
    gpu::ContinentGpu build(scene::Scene scene) {
        auto made = gpu::create_continent_resources(renderer().gpu_context(), std::move(scene), false, 0);
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
        return std::move(*made);
    }

    // One tile of flat ground in the layer's colour; the scene mesh build of the first frame
    // makes its terrain.
    void install_ground(std::uint8_t ground_index) {
        scene::Scene scene;
        scene.library = test_library(ground_index);
        scene.tiles = {flat_scene_tile({0, 0})};
        gpu::ContinentGpu continent = build(std::move(scene));
        renderer().install_continent(std::move(continent));
    }

    // The recorder has to exist before the frame is rendered, because it collects the passes while
    // they are submitted. Passes come back in submission order, which the tests rely on when they
    // index them.
    std::vector<RecordedPass> passes_of(const CameraView& camera, const RenderOptions& options) {
        SubmissionRecorder recorder(device());
        frame(camera, options);
        return recorder.passes();
    }
};

// The same renderer gets a green and then a red continent, so the second half also shows that
// installing replaces the ground already drawn. The margins of 40 leave room for lighting while
// still telling which channel dominates.
TEST_F(ContinentFrame, ATestGridTileShowsItsGroundLayerLit) {
    make_renderer(64, 64);
    // A tile is 512 on a side, so (256, 256) is the middle of tile (0, 0) and the centre pixel is
    // far from any tile edge.
    const CameraView camera = looking_down(256.0, 30.0, 256.0);
    install_ground(kGreen);
    const auto green = frame(camera, clear_noon()).at(32, 32);
    EXPECT_GT(green[1], green[0] + 40);
    EXPECT_GT(green[1], green[2] + 40);
    install_ground(kRed);
    const auto red = frame(camera, clear_noon()).at(32, 32);
    EXPECT_GT(red[0], red[1] + 40);
    EXPECT_GT(red[0], red[2] + 40);
    // Only the hour differs from the red frame before, so the drop in the red channel comes from
    // the light and not from the ground's colour.
    RenderOptions night = clear_noon();
    night.hour = 0.0f;
    const auto dark = frame(camera, night).at(32, 32);
    EXPECT_GT(red[0], dark[0] + 40) << "the noon sun lights the ground";
}

// One tile holds both cases, so the wet and dry pixels share ground, light and camera height and
// differ by the water alone.
TEST_F(ContinentFrame, WaterIsBlendedOverTheGround) {
    make_renderer(64, 64);
    scene::Scene scene;
    scene.library = test_library(kRed);
    scene::SceneTile tile = flat_scene_tile({0, 0});
    // Water over the west half of the tile (cells 0 to 63), none over the east half.
    add_water(tile, 0, 64, 0, 128);
    scene.tiles = {tile};
    gpu::ContinentGpu continent = build(std::move(scene));
    renderer().install_continent(std::move(continent));
    // The water covers x from 0 to 256 and the dry half runs from 256 to 512. Looking down at 128
    // and 384 samples the middle of each half, away from the shore.
    const auto wet = frame(looking_down(128.0, 30.0, 256.0), clear_noon()).at(32, 32);
    const auto dry = frame(looking_down(384.0, 30.0, 256.0), clear_noon()).at(32, 32);
    EXPECT_GT(dry[0], dry[2] + 60) << "red ground";
    EXPECT_GT(wet[2], wet[0]) << "blue water over it";
    // Water of transparency 0 still lets 8 % of the ground through: far redder than the deep
    // water's own colour (10, 40, 120) alone, far less red than the bare ground.
    EXPECT_GT(int{wet[0]}, 40);
    EXPECT_LT(int{wet[0]}, int{dry[0]} / 2);
}

// An update stores the whole kick list and the walkers' ticks, but carries only the own walker's
// kicks into the litter state, with their strength faded to a tick chosen per case. The last part
// checks what an update with rate 0 leaves alone.
TEST_F(ContinentFrame, AKickUpdateStartsThePeriodAndFadesTheOwnWalkersKicksToItsTick) {
    make_renderer(16, 16);
    // Without a continent the update has nowhere to go.
    renderer().update_kicks(4000, 20, {}, {}, 7, std::nullopt);
    EXPECT_EQ(renderer().continent(), nullptr);

    // Each kick was made at tick 1000 with strength 200; the 3 must come through the update
    // unchanged.
    const auto kick = [](std::uint64_t walker, std::uint16_t cell) {
        kicks::WalkKick k;
        k.walker = walker;
        k.after = {1000, 200, 3};
        k.cell = cell;
        return k;
    };
    // Walker 7 is the own walker in the calls below. Walker 8's kick in cell 11 must stay in the
    // list but be missing from the own kicks.
    const std::vector<kicks::WalkKick> list{kick(7, 10), kick(8, 11), kick(7, 12)};
    struct Case {
        const char* what;
        std::map<std::uint64_t, std::uint32_t> walkers;
        // The fade is linear. At the walker's tick 7000, 6,000 of 12,000 ticks have passed and
        // half of 200 is left, 100. At the kick tick 4000 only 3,000 have passed, which leaves
        // three quarters, 150.
        std::uint8_t strength;  // of the own kicks: 200 over a 12,000-tick period
    } cases[] = {
        {"the own walker's own tick", {{7, 7000}, {8, 1000}}, 100},
        {"the kick tick when the own walker has none", {{8, 1000}}, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene::Scene scene;
        scene.library = test_library(kGreen);
        scene.tiles = {flat_scene_tile({0, 0})};
        // A fresh continent for each case keeps the kicks of the case before out of the result.
        renderer().install_continent(build(std::move(scene)));
        const gpu::LitterClock clock{1700000000, 0.5f};
        renderer().update_kicks(4000, 20, c.walkers, list, 7, clock);
        const gpu::ContinentGpu& continent = *renderer().continent();
        ASSERT_TRUE(continent.kick_clock.has_value());
        EXPECT_EQ(continent.kick_clock->tick, 4000u);
        EXPECT_EQ(continent.kick_clock->rate, 20u);
        EXPECT_EQ(continent.litter_kicks.tick, 4000u);
        // 12,000 ticks at 20 a second are 600 seconds, so the period's length follows from the
        // rate passed in.
        EXPECT_EQ(continent.litter_kicks.period, 12000u);
        // The stored tick is the update's 4000 and not the kick's 1000: the strength is already
        // faded, so it counts from the new period's start.
        const kicks::KickValue own{4000, c.strength, 3};
        EXPECT_EQ(continent.litter_kicks.own, (kicks::KickMap{{{0, 10}, own}, {{0, 12}, own}}))
            << "only the own walker's kicks";
        EXPECT_EQ(continent.kick_list, list);
        EXPECT_EQ(continent.walker_ticks, c.walkers);
        ASSERT_TRUE(continent.litter_clock.has_value());
        EXPECT_EQ(continent.litter_clock->epoch, clock.epoch);
    }
    // A rate of 0 starts no new period: the last one stands.
    renderer().update_kicks(5000, 0, {}, list, 7, std::nullopt);
    EXPECT_EQ(renderer().continent()->litter_kicks.tick, 4000u);
    EXPECT_EQ(renderer().continent()->litter_kicks.period, 12000u);
    // The clock itself does take the 0. draw_clock raises it to 1 before dividing by it.
    EXPECT_EQ(renderer().continent()->kick_clock->rate, 0u);
}

// Three frames check the three states in turn: an unchanged cover keeps the mesh, a marked change
// replaces it once, and the frame after that keeps the replacement.
TEST_F(ContinentFrame, AFarTilesOverviewIsRebuiltOnlyWhenItsCoverChanged) {
    make_renderer(32, 32);
    scene::Scene scene;
    scene.library = test_library(kGreen);
    // The overview path needs a tile beyond the preset's far distance that also has an overview
    // mesh, hence the tile five places along x.
    scene::SceneTile far = flat_scene_tile({5, 0});
    far.overview = flat_overview({5, 0}, {10, 200, 10});
    scene.tiles = {far};
    renderer().install_continent(build(std::move(scene)));
    gpu::TileGpu& record = renderer().continent()->tiles[0];
    ASSERT_TRUE(record.overview.has_value());
    // The state's identity tells whether the buffer was replaced. Holding on to it also keeps the
    // old state alive, so a new buffer cannot turn up at the same address and pass for the old
    // one.
    const auto first = record.overview->vertex_buffer.state();
    const CameraView camera = level_camera();
    frame(camera, clear_noon());
    EXPECT_EQ(record.overview->vertex_buffer.state(), first) << "a still cover keeps the mesh";
    record.cover = std::array<std::uint8_t, 256>{};
    // The rebuild goes by this flag and does not compare covers, so whoever writes a new cover has
    // to set it too.
    record.cover_changed = true;
    frame(camera, clear_noon());
    // build_draw_lists clears the flag as it rebuilds; were it left set, every later frame would
    // upload the mesh again.
    EXPECT_FALSE(record.cover_changed);
    ASSERT_TRUE(record.overview.has_value());
    const auto rebuilt = record.overview->vertex_buffer.state();
    EXPECT_NE(rebuilt, first);
    frame(camera, clear_noon());
    EXPECT_EQ(record.overview->vertex_buffer.state(), rebuilt);
}

// Each step changes the tile's record by hand and then records one main pass, to see which index
// list the terrain draw picks.
TEST_F(ContinentFrame, TerrainDrawsItsLevelsCoarseListOrTheFullOne) {
    make_renderer(16, 16);
    install_ground(kGreen);
    frame(level_camera(), clear_noon());  // the scene mesh build makes the ground
    gpu::TileGpu& tile = renderer().continent()->tiles[0];
    ASSERT_TRUE(tile.terrain.has_value());
    // One coarse list for each level from 0 to 3, the range tile_level returns.
    ASSERT_EQ(tile.coarse_ground.size(), 4u);
    // Records the main pass directly instead of rendering a frame, because build_draw_lists would
    // overwrite the coarse_choice set by the test. It returns the first draw line, or "none" when
    // the pass draws nothing.
    const auto draw_count = [&] {
        // Tile 0 in its near form: the false asks for the ground and not the overview.
        const std::vector<TileDraw> visible = {{0, false}};
        MainPassInputs in{.continent = renderer().continent(), .pipelines = &renderer().scene_pipelines(),
                          .visible = visible};
        SubmissionRecorder recorder(device());
        auto encoder = device().create_command_encoder({"levels"});
        FrameCounters counters;
        record_main_pass(encoder, renderer().targets(), {0, 0, 0}, std::nullopt, in, counters);
        queue().submit(encoder.finish());
        const auto lines = recorder.passes().at(0).draw_lines();
        // substr(8) drops "terrain " and stoul stops at the next space, so "terrain 98304 x1 @0"
        // gives 98304, which must be three times the 32,768 triangles counted.
        EXPECT_EQ(counters.terrain_triangles * 3, lines.empty() ? 0u : std::stoul(lines.at(0).substr(8)));
        return lines.empty() ? std::string("none") : lines.at(0);
    };
    tile.coarse_choice = {true, 1};
    EXPECT_EQ(draw_count(), "terrain " + std::to_string(tile.coarse_ground[1].index_count) + " x1 @0");
    tile.coarse_choice = {false, 1};
    // The level is still 1, but the false in front means that no coarse level was chosen. The full
    // list has 128 x 128 cells of 6 indices, 98,304 in all.
    EXPECT_EQ(draw_count(), "terrain 98304 x1 @0");
    tile.coarse_ground[2].index_count = 0;
    tile.coarse_choice = {true, 2};
    EXPECT_EQ(draw_count(), "terrain 98304 x1 @0") << "a level without indices draws the full list";
    tile.coarse_choice = {true, 7};
    EXPECT_EQ(draw_count(), "terrain 98304 x1 @0") << "a level past the lists draws the full list";
    tile.terrain.reset();
    EXPECT_EQ(draw_count(), "none") << "no terrain, no draw";
}

TEST_F(ContinentFrame, WithoutAContinentTheScenePassOnlyClearsAndNoShadowPassIsRecorded) {
    make_renderer(32, 32);
    const auto passes = passes_of(level_camera(), clear_noon());
    std::vector<std::string> labels;
    for (const RecordedPass& p : passes) labels.push_back(p.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"scene", "post"}));
    EXPECT_TRUE(passes[0].ops.empty()) << "no bind group or pipeline is set";
}

// One scene holds something for nearly every kind of draw, so the recorded lines pin down the
// order, the index counts and the tile slots together. Changing the pass order means changing
// these lists.
TEST_F(ContinentFrame, TheMainPassDrawsInItsOrder) {
    make_renderer(64, 36);
    scene::Scene scene;
    scene.library = test_library(kGreen);
    scene::SceneTile near = flat_scene_tile({0, 0});
    add_stone_texture(near);
    // The three parts are a plain static one, a static one that is switched by distance (the
    // trailing mask) and a moving one (the 7 and 9). The static two share one draw, the moving one
    // gets its own.
    near.client.parts = {box_part({300, 0, 250}, {310, 6, 260}), box_part({320, 0, 250}, {330, 6, 260}, 0, 0, 0b001),
                         box_part({340, 0, 250}, {345, 3, 255}, 7, 9)};
    add_water(near, 80, 100, 60, 70);
    scene::SceneTile far = flat_scene_tile({4, 0});
    far.overview = flat_overview({4, 0}, {200, 100, 50});
    scene::SceneTile behind = flat_scene_tile({-3, 0});
    // This tile has an overview as well, so its absence from the draws can only come from culling.
    behind.overview = flat_overview({-3, 0}, {200, 100, 50});
    scene.tiles = {near, far, behind};
    gpu::ContinentGpu continent = build(std::move(scene));
    renderer().install_continent(std::move(continent));
    renderer().set_ground_arcs(std::vector<GroundArc>{GroundArc{.position = {250.0, 0.0, 256.0}, .radius = 1.0f,
                                                                 .width = 0.2f, .sweep = 1.0f}});
    // Two triangles give the 6 vertices of the "solids" draw.
    renderer().set_world_triangles(std::vector<WorldTriangle>(2));

    // Near enough to the switched part (60 m) to show it.
    CameraView camera;
    // The switched part begins 40 further along x and its top lies 14 below the eye, about 42 away
    // in all and so well inside its 60.
    camera.eye = {280.0, 20.0, 256.0};
    camera.pitch = -0.1;
    const auto passes = passes_of(camera, clear_noon());
    std::vector<std::string> labels;
    for (const RecordedPass& p : passes) labels.push_back(p.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"shadow", "shadow", "scene", "post"}));
    // The noon sun casts: each cascade draws the near tile's ground and parts from its side.
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(passes[c].pipelines(), (std::vector<std::string>{"terrain shadow", "parts shadow", "foliage shadow"}));
        EXPECT_TRUE(passes[c].draw_lines().at(0).starts_with("terrain shadow ")) << c;
    }
    const RecordedPass& scene_pass = passes[2];
    EXPECT_EQ(scene_pass.ops.at(0).label, "frame");
    EXPECT_EQ(scene_pass.ops.at(1).label, "main pass");
    // The far tile (1,768 m off) draws its overview; the tile behind the camera is culled;
    // the near tile its terrain, both static parts (36 indices each), the moving part in its
    // own slot, the arc (6 vertices a segment), two solids, then its water (200 cells).
    EXPECT_EQ(scene_pass.draw_lines(),
              (std::vector<std::string>{"terrain 98304 x1 @0", "overview 6144 x1 @1", "parts 72 x1 @0",
                                        "parts 36 x1 @0", "ground arc 60 x1 @0", "solids 6 x1 @0",
                                        "water 1200 x1 @0"}));
    EXPECT_EQ(scene_pass.pipelines(), (std::vector<std::string>{"terrain", "overview", "parts", "parts", "ground arc",
                                                                "solids", "water"}));
    // The planet zoom adds the globe after the overview ground.
    RenderOptions zoomed = clear_noon();
    zoomed.planet_zoom = true;
    // The two shadow passes are still there, so the scene pass stays at index 2. The globe follows
    // terrain and overview, which makes it the third pipeline and the third draw.
    const auto with_globe = passes_of(camera, zoomed);
    EXPECT_EQ(with_globe.at(2).pipelines().at(2), "globe");
    EXPECT_EQ(with_globe.at(2).draw_lines().at(2), "globe 12288 x1 @0") << "the placeholder planet's 64 x 32 cells";
    // Hiding objects leaves out the static and moving parts.
    RenderOptions hidden = clear_noon();
    hidden.hide_objects = true;
    const auto bare = passes_of(camera, hidden).at(2);
    for (const std::string& line : bare.draw_lines()) EXPECT_FALSE(line.starts_with("parts")) << line;
}

// The static parts lie one after the other in a single index list. A cut part splits that list
// into runs, and its own run is drawn with the window's pipeline while the rest keeps the plain
// one.
TEST_F(ContinentFrame, ThePartsWindowSplitDrawsCutPartsThroughTheWindow) {
    make_renderer(32, 32);
    scene::Scene scene;
    scene.library = test_library(kGreen);
    scene::SceneTile tile = flat_scene_tile({0, 0});
    add_stone_texture(tile);
    tile.client.parts = {box_part({0, 0, 0}, {1, 1, 1}), box_part({2, 0, 0}, {3, 1, 1}, 5, 0),
                         box_part({4, 0, 0}, {5, 1, 1}), box_part({6, 0, 0}, {7, 1, 1})};
    scene.tiles = {tile};
    renderer().install_continent(build(std::move(scene)));
    // Sets the cut set and records one main pass over tile 0 without rendering a frame, so cut set
    // and window state are exactly the arguments given.
    const auto record = [&](bool window, std::set<camera::CutKey> cut) {
        gpu::ContinentGpu& continent = *renderer().continent();
        continent.cut_set = std::move(cut);
        const std::vector<TileDraw> visible = {{0, false}};
        MainPassInputs in{.continent = &continent,
                          .pipelines = &renderer().scene_pipelines(),
                          .visible = visible,
                          .window_open = window};
        SubmissionRecorder recorder(device());
        auto encoder = device().create_command_encoder({"split"});
        FrameCounters counters;
        record_main_pass(encoder, renderer().targets(), {0, 0, 0}, std::nullopt, in, counters);
        queue().submit(encoder.finish());
        return recorder.passes().at(0);
    };
    using camera::CutClass;
    using camera::CutKey;
    // Parts 0, 2 and 3 are static (part 1 moves): 36 indices each.
    EXPECT_EQ(record(false, {CutKey{CutClass::part, 0, 0, 2}}).draw_lines(),
              (std::vector<std::string>{"parts 108 x1 @0"}))
        << "a closed window draws the parts whole";
    // Neither key may match: the first names part 0 of tile (0, 1), the second is a plant of tile
    // (0, 0).
    EXPECT_EQ(record(true, {CutKey{CutClass::part, 0, 1, 0}, CutKey{CutClass::plant, 0, 0, 0}}).draw_lines(),
              (std::vector<std::string>{"parts 108 x1 @0"}))
        << "no part of this tile is cut";
    const RecordedPass first = record(true, {CutKey{CutClass::part, 0, 0, 0}});
    EXPECT_EQ(first.draw_lines(),
              (std::vector<std::string>{"cover through the window 36 x1 @0", "parts 72 x1 @0"}))
        << "no empty plain draw before the first part's window draw";
    // Pipelines are set even where nothing is drawn: no frame has built the terrain here, and
    // terrain, overview and water leave no draw line. After the window's run the plain parts
    // pipeline has to be set again.
    EXPECT_EQ(first.pipelines(), (std::vector<std::string>{"terrain", "overview", "parts", "cover through the window",
                                                           "parts", "parts", "water"}));
    // Part 2 is the second static part, so its 36 indices sit in the middle and leave a plain run
    // on each side.
    const RecordedPass middle = record(true, {CutKey{CutClass::part, 0, 0, 2}});
    EXPECT_EQ(middle.draw_lines(), (std::vector<std::string>{"parts 36 x1 @0", "cover through the window 36 x1 @0",
                                                             "parts 36 x1 @0"}));
    // The cut part is the moving one: nothing static is cut.
    EXPECT_EQ(record(true, {CutKey{CutClass::part, 0, 0, 1}}).draw_lines(),
              (std::vector<std::string>{"parts 108 x1 @0"}));
    // A run is its first index, its index count and whether it goes through the window. Part 3 is
    // the third static part because part 1 moves, so it starts at 72.
    const auto runs = window_runs(tile.client, nullptr, {0, 0}, {CutKey{CutClass::part, 0, 0, 3}});
    EXPECT_EQ(runs, (std::vector<PartsRun>{{0, 72, false}, {72, 36, true}}));
    // With switching, hidden parts are not in the list: the runs count shown parts only.
    gpu::PartSwitching switching;
    // One entry for each static part, in list order: part 0 is hidden, parts 2 and 3 are shown.
    // Part 3 therefore moves up from index 72 to 36.
    switching.shown = {0, 1, 1};
    EXPECT_EQ(window_runs(tile.client, &switching, {0, 0}, {CutKey{CutClass::part, 0, 0, 3}}),
              (std::vector<PartsRun>{{0, 36, false}, {36, 36, true}}));
    switching.shown = {0, 0, 0};
    EXPECT_TRUE(window_runs(tile.client, &switching, {0, 0}, {CutKey{CutClass::part, 0, 0, 3}}).empty())
        << "a split of nothing shown draws nothing";
}

// There are no tiles, terrain layers or textures here, yet the bind groups need something in every
// slot, so the texture arrays fall back to a single layer.
TEST_F(ContinentFrame, AnEmptyContinentStillBindsEveryArrayAndDrawsCleanly) {
    make_renderer(16, 16);
    scene::Scene scene;
    scene.library = test_library(kGreen);
    scene.library.terrain_layers.clear();
    scene.library.textures.clear();
    gpu::ContinentGpu continent = build(std::move(scene));
    ASSERT_TRUE(continent.resources.has_value());
    const gpu::ContinentTextureSizes& sizes = continent.resources->sizes;
    EXPECT_EQ(sizes, (gpu::ContinentTextureSizes{256, 24, 1, 1, 1, 1, 1, 1, 0, 0}));
    ASSERT_TRUE(continent.resources->globe.has_value());
    EXPECT_EQ(continent.resources->globe->index_count, 64u * 32 * 6) << "the placeholder globe";
    // The two-dimensional table takes 256 x 24 texels of 4 bytes, 24,576, and three one-byte
    // placeholders bring the sum to 24,579.
    EXPECT_EQ(continent.resources->texture_bytes, 256u * 24 * 4 + 1 + 1 + 1);
    renderer().install_continent(std::move(continent));
    frame(level_camera(), clear_noon());
}

// Exactly the limit must succeed and one more must come back as an error message, before a device
// call could fail on it.
TEST_F(ContinentFrame, TheDevicesArrayLayersBoundTheObjectTextures) {
    make_renderer(16, 16);
    const std::uint32_t limit = device().limits().max_texture_array_layers;
    scene::Scene scene;
    scene.library = test_library(kGreen);
    scene.library.textures.assign(limit, formats::Texture{1, 1, 2, 0, {kStone}});
    // The scene is passed as a copy here, unlike in build, because the same scene is extended and
    // used again below.
    auto fits = gpu::create_continent_resources(renderer().gpu_context(), scene, false, 0);
    ASSERT_TRUE(fits.has_value()) << fits.error();
    EXPECT_EQ(fits->resources->sizes.object_layers, limit);
    scene.library.textures.push_back(formats::Texture{1, 1, 2, 0, {kStone}});
    auto refused = gpu::create_continent_resources(renderer().gpu_context(), scene, false, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), std::to_string(limit + 1) + " object textures exceed this device's " +
                                   std::to_string(limit) + " array layers");
}

TEST_F(ContinentFrame, InstallingTheNextContinentReleasesTheOldOneWhileFramesRun) {
    make_renderer(32, 32);
    install_ground(kGreen);
    frame(level_camera(), clear_noon());
    // A weak pointer watches the buffer without keeping it alive; a shared one would stop the
    // release this test waits for.
    const std::weak_ptr<gpu::internal::BufferState> old_sizes = renderer().continent()->resources->object_sizes.state();
    install_ground(kBlue);
    // Frames go on while the old continent goes on its own thread.
    for (int i = 0; i < 3; ++i) frame(level_camera(), clear_noon());
    // Submitted work can hold on to the buffers it uses, so the device finishes the frames first.
    device().poll(gpu::PollType::wait_all(std::chrono::seconds(10)));
    // The release happens on another thread, so no particular frame marks its end. The loop looks
    // every 5 ms, stops as soon as the buffer is gone and gives up after 30 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!old_sizes.expired() && std::chrono::steady_clock::now() < deadline) {
        device().poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(old_sizes.expired()) << "the old continent's buffers are gone";
}

// The green continent is drawn while the blue one is built on the same device from another thread,
// and the finished build is then installed on the test's thread.
TEST_F(ContinentFrame, AContinentBuildsOnALoaderThreadWhileFramesRun) {
    make_renderer(32, 32);
    install_ground(kGreen);
    scene::Scene scene;
    scene.library = test_library(kBlue);
    scene.tiles = {flat_scene_tile({0, 0}), flat_scene_tile({1, 0})};
    std::optional<std::expected<gpu::ContinentGpu, std::string>> built;
    // The context and the scene belong to the lambda, and it is mutable so that the scene can be
    // moved on. Only the result is shared; it is written by the loader and read after the join, so
    // it needs no lock.
    std::thread loader([&, context = renderer().gpu_context(), scene = std::move(scene)]() mutable {
        built = gpu::build_continent_gpu(context, std::move(scene), false, 0, 0);
    });
    for (int i = 0; i < 4; ++i) frame(level_camera(), clear_noon());
    loader.join();
    ASSERT_TRUE(built && built->has_value());
    gpu::ContinentGpu& continent = **built;
    // Unlike the resources made by build, these have their terrain before any frame has drawn
    // them.
    EXPECT_TRUE(continent.tiles[0].terrain.has_value() && continent.tiles[1].terrain.has_value())
        << "the loader's build makes every tile's ground";
    renderer().install_continent(std::move(continent));
    const auto blue = frame(looking_down(256.0, 30.0, 256.0), clear_noon()).at(16, 16);
    EXPECT_GT(blue[2], blue[0] + 40);
}

// Overrides set before a continent exists are dropped, not kept for the next one: the cut set is
// still unset after the install.
TEST_F(ContinentFrame, TileOverridesNeedAContinent) {
    make_renderer(16, 16);
    camera::CameraState state;
    state.cut_set = {camera::CutKey{camera::CutClass::part, 1, 2, 3}};
    renderer().set_tile_overrides(state);
    EXPECT_EQ(renderer().continent(), nullptr);
    install_ground(kGreen);
    EXPECT_FALSE(renderer().continent()->cut_set.has_value());
    renderer().set_tile_overrides(camera::CameraState{});
    // A state without cuts gives a set that is present but empty, which is not the same as no set
    // at all: build_draw_lists passes on a pointer in the first case and null in the second.
    ASSERT_TRUE(renderer().continent()->cut_set.has_value());
    EXPECT_TRUE(renderer().continent()->cut_set->empty());
    renderer().set_tile_overrides(state);
    EXPECT_EQ(*renderer().continent()->cut_set, state.cut_set);
}

}  // namespace
}  // namespace qm::world
