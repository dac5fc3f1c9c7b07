// test-labels: walk_frame gpu
// The world road on the validated software device: a walk whose renderer holds a flat tile
// and no window plays its own character back, places the camera and submits the frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qm_client/walk/frame.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/continent_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

std::string read_all(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string out;
    char buf[512];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) out.append(buf, n);
    return out;
}

class WalkFrameGpu : public world::testing::WorldTest {
protected:
    WorldRendererBox renderer_with_ground() {
        make_renderer(64, 64);
        scene::Scene scene;
        scene.library = world::testing::test_library(world::testing::kGreen);
        scene.tiles = {world::testing::flat_scene_tile({0, 0})};
        auto continent = gpu::create_continent_resources(renderer().gpu_context(), std::move(scene), false, 0);
        EXPECT_TRUE(continent.has_value());
        renderer().install_continent(std::move(*continent));
        WorldRendererBox box(new world::WorldRenderer(std::move(*renderer_)));
        renderer_.reset();
        return box;
    }
};

TEST_F(WalkFrameGpu, TheWorldRoadPlacesTheCameraSubmitsAndWritesItsDiagnostics) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::string title;
    {
        // A folder without packs: the frame's reads of it fail quietly or with their own line.
        const testing::TempFolder packs;
        WalkEntry entry;
        entry.packs_folder = packs.path();
        std::FILE* quiet = std::tmpfile();
        Walk walk = Walk::create(std::move(entry), quiet);
        std::fclose(quiet);
        walk.loading_failure.reset();
        walk.world_renderer = renderer_with_ground();
        auto [tx, rx] = channel::unbounded<WorldEvent>();
        walk.events_rx.emplace(std::move(rx));

        world_event::OwnMovement own;
        own.predicted_tick = 40;
        own.authoritative_tick = 38;
        own.shown = Position{256.0f, 0.0f, 256.0f};
        own.state.position = own.shown;
        own.state.grounded = true;
        own.at = FrameClock::now();
        ASSERT_TRUE(tx.send(WorldEvent{own}));

        FrameIo io;
        io.out = out;
        io.err = err;
        io.set_title = [&](const std::string& t) { title = t; };
        io.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };

        // The 2 s diagnostics count from the walk's creation; making the renderer can take longer.
        walk.frame.diagnostic_mark = FrameClock::now();
        ASSERT_TRUE(walk::frame(walk, true, io));
        EXPECT_EQ(walk.frame.world_frames_drawn, 1u);
        // Not presented: there is no surface, so nothing is counted as shown.
        EXPECT_EQ(walk.frame.presented_frames, 0u);
        EXPECT_EQ(read_all(out), "");
        EXPECT_EQ(walk.frame.sound_folder, walk.entry.packs_folder);
        ASSERT_TRUE(walk.frame.services);
        EXPECT_TRUE(walk.frame.services->points.empty());

        walk.frame.diagnostic_mark = FrameClock::now() - 3s;
        ASSERT_TRUE(walk::frame(walk, true, io));
        EXPECT_EQ(walk.frame.world_frames_drawn, 2u);
        ASSERT_TRUE(walk::frame(walk, true, io));  // at most once per 2 s
        const std::string lines = read_all(out);
        EXPECT_EQ(lines.rfind("walk tick=40 acknowledged=38 position=(256.000,0.000,256.000) mode=Walk platform=None", 0), 0u)
            << lines;
        EXPECT_EQ(lines.find("walk tick=", 1), std::string::npos);
        EXPECT_EQ(title.rfind("Calunde — tick 40 · 256.0, 0.0, 256.0 · Walk", 0), 0u) << title;
        // A loading frame draws nothing.
        ASSERT_TRUE(walk::frame(walk, false, io));
        EXPECT_EQ(walk.frame.world_frames_drawn, 3u);
    }
    const std::string errors = read_all(err);
    EXPECT_EQ(errors.rfind("quillmoor services: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("\nquillmoor sound: silent\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("quillmoor services: ", 1), std::string::npos) << errors;
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace qm::walk
