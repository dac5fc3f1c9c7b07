// test-labels: walk_frame gpu entities verification
// The world road on the validated software device: a walk whose renderer holds a flat tile
// and no window plays its own character back, places the camera and submits the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "qm_client/walk/frame/continent.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/continent_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

// Drives the walk's frame and its receive step on a real renderer without a window. A test makes
// the fixture's renderer, moves it into a walk, feeds world events through a channel and runs
// `frame` or `apply_world_events`. It then checks the renderer's draw list, the walk's kept state
// and the lines written to temporary files. Once the renderer has moved, the fixture holds none,
// so later checks go through `walk.world_renderer`.
class WalkFrameGpu : public world::testing::WorldTest {
protected:
    // Builds the renderer in the fixture, gives it a continent of one flat green tile at (0, 0),
    // and hands it over boxed. The continent goes in before the move, while `renderer()` still
    // refers to it.
    WorldRendererBox renderer_with_ground() {
        make_renderer(64, 64);
        scene::Scene scene;
        scene.library = world::testing::test_library(world::testing::kGreen);
        scene.tiles = {world::testing::flat_scene_tile({0, 0})};
        auto continent = gpu::create_continent_resources(renderer().gpu_context(), std::move(scene), false, 0);
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(continent.has_value());
        renderer().install_continent(std::move(*continent));
        // The renderer's contents move into a heap object owned by the box, and the emptied shell
        // is dropped. After this call `renderer()` must not be used until `make_renderer` has run
        // again.
        WorldRendererBox box(new world::WorldRenderer(std::move(*renderer_)));
        renderer_.reset();
        return box;
    }

    // A walk on a folder without packs (the frame's reads of it fail quietly or with their own
    // line) whose frames draw on the ground renderer, with `tx` feeding its receive step.
    Walk walk_on_ground(const std::filesystem::path& packs, channel::Sender<WorldEvent>& tx) {
        WalkEntry entry;
        entry.packs_folder = packs;
        // Takes whatever creating the walk prints, so that it cannot mix with the lines a test
        // compares. It is closed as soon as `create` returns.
        std::FILE* quiet = std::tmpfile();
        Walk walk = Walk::create(std::move(entry), quiet);
        std::fclose(quiet);
        // A failure left here ends the walk's next frame with its text, and these walks may sit on
        // a folder without packs. Clearing it lets the frame go on to the world road.
        walk.loading_failure.reset();
        walk.world_renderer = renderer_with_ground();
        auto [sender, receiver] = channel::unbounded<WorldEvent>();
        walk.events_rx.emplace(std::move(receiver));
        // Hands the sending end to the caller. The callers declare `tx` before the walk, so the
        // walk with its receiver is destroyed first.
        tx = std::move(sender);
        return walk;
    }
};

// Runs three live frames and one loading frame on a clock moved by hand, and checks what each
// leaves behind. The error file is read after the walk's block has ended, so lines written while
// the walk is torn down count too.
TEST_F(WalkFrameGpu, TheWorldRoadPlacesTheCameraSubmitsAndWritesItsDiagnostics) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::string title;
    {
        const testing::TempFolder packs;
        channel::Sender<WorldEvent> tx;
        Walk walk = walk_on_ground(packs.path(), tx);
        // The frames' clock steps as the test says: how long a frame takes decides no line.
        FrameClock::time_point clock = FrameClock::now();
        walk.frame.clock = [&clock] { return clock; };

        world_event::OwnMovement own = walk_testing::own_report(Position{256.0f, 0.0f, 256.0f}, 40, true);
        // Set apart from the report's tick of 40 so that the diagnostic line shows which number it
        // took from where: `tick=40 acknowledged=38`.
        own.authoritative_tick = 38;
        ASSERT_TRUE(tx.send(WorldEvent{own}));

        FrameIo io = walk_testing::quiet_io(out, err);
        io.set_title = [&](const std::string& t) { title = t; };

        // The 2 s diagnostics count from the walk's creation; making the renderer can take longer.
        walk.frame.diagnostic_mark = clock;
        // One frame has to bring the latch from 1 to 0, which is checked after the first frame.
        walk.input_block_latch = 1;
        // Only 16 ms after the mark, well under the 2 s between diagnostics, so this frame draws
        // but writes nothing to `out`.
        clock += 16ms;
        ASSERT_TRUE(walk::frame(walk, true, io));
        EXPECT_EQ(walk.frame.world_frames_drawn, 1u);
        EXPECT_EQ(walk.input_block_latch, 0);
        // The own character alone, as model 0 at its shown place: it has no mount.
        const auto& drawn = walk.world_renderer->characters();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].body, 0u);
        EXPECT_EQ(drawn[0].position, (std::array<double, 3>{256.0, 0.0, 256.0}));
        // Not presented: there is no surface, so nothing is counted as shown.
        EXPECT_EQ(walk.frame.presented_frames, 0u);
        EXPECT_EQ(walk_testing::read_back(out), "");
        // The folder is noted even though its sound ends in the "silent" line checked below.
        // `hand_off_sound` starts the sound for a folder that is new to the walk, so the later
        // frames do not start it again.
        EXPECT_EQ(walk.frame.sound_folder, walk.entry.packs_folder);
        // A read of the services that failed still leaves a list, only an empty one. Its presence
        // goes with the single "quillmoor services: " line expected from several frames.
        ASSERT_TRUE(walk.frame.services);
        EXPECT_TRUE(walk.frame.services->points.empty());

        // With the mark 3 s back and the clock 16 ms on, 3.016 s have passed and this frame writes
        // its diagnostics. The next comes 1.9 s later, short of 2 s, and must add no second tick
        // line.
        walk.frame.diagnostic_mark = clock - 3s;
        clock += 16ms;
        ASSERT_TRUE(walk::frame(walk, true, io));
        EXPECT_EQ(walk.frame.world_frames_drawn, 2u);
        clock += 1900ms;
        ASSERT_TRUE(walk::frame(walk, true, io));  // at most once per 2 s
        const std::string lines = walk_testing::read_back(out);
        // `rfind` with position 0 matches at the very start or not at all, so this is a "starts
        // with" check that leaves the rest of the line open.
        EXPECT_EQ(lines.rfind("walk tick=40 acknowledged=38 position=(256.000,0.000,256.000) mode=Walk platform=None", 0), 0u)
            << lines;
        // The first tick line begins at 0, so a search from 1 finds a second one if there is any.
        EXPECT_EQ(lines.find("walk tick=", 1), std::string::npos);
        EXPECT_EQ(title.rfind("Calunde — tick 40 · 256.0, 0.0, 256.0 · Walk", 0), 0u) << title;
        // A loading frame draws nothing.
        ASSERT_TRUE(walk::frame(walk, false, io));
        // Three live frames were drawn, the one without diagnostics among them; the loading frame
        // leaves the count as it was.
        EXPECT_EQ(walk.frame.world_frames_drawn, 3u);
    }
    const std::string errors = walk_testing::read_back(err);
    EXPECT_EQ(errors.rfind("quillmoor services: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("\nquillmoor sound: silent\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("quillmoor services: ", 1), std::string::npos) << errors;
    std::fclose(out);
    std::fclose(err);
}

// One frame takes in all five queued events in the order sent, then draws the own character first
// and the other after it.
TEST_F(WalkFrameGpu, OtherCharactersReachTheDrawListFromTheirSamples) {
    std::FILE* out = std::tmpfile();
    {
        const testing::TempFolder packs;
        channel::Sender<WorldEvent> tx;
        Walk walk = walk_on_ground(packs.path(), tx);

        namespace we = world_event;
        ASSERT_TRUE(tx.send(WorldEvent{we::Welcome{20, 0, 8, 0}}));
        world_event::OwnMovement own = walk_testing::own_report(Position{256.0f, 0.0f, 256.0f}, 1200, false);
        ASSERT_TRUE(tx.send(WorldEvent{own}));
        // Server tick 1000 was seen 10 s ago: the samples are long due, so each stands at its
        // newest one.
        ASSERT_TRUE(tx.send(WorldEvent{we::SnapshotTick{FrameClock::now() - 10s, 1000}}));
        // A changed slot carries its place as whole 1/64 m: x = 260 is sent as 16640 and has to
        // come back as 260.0 in the draw list. Fields not set here keep their defaults.
        const auto slot = [](std::uint64_t id, std::uint32_t tick, float x, float z) {
            wire::ChangedSlot s;
            s.entity_id = id;
            s.tick = tick;
            s.record.x = static_cast<std::int32_t>(x * 64);
            s.record.z = static_cast<std::int32_t>(z * 64);
            return s;
        };
        // Entity 7 has two samples in one batch, at ticks 1100 and 1103. It must be drawn at the
        // later one, (260, 258), and not at (250, 250).
        ASSERT_TRUE(tx.send(WorldEvent{we::Movements{{slot(7, 1100, 250, 250), slot(9, 1100, 240, 240),
                                                      slot(7, 1103, 260, 258)}}}));
        // Sent after the movement that introduced entity 9, so 9 is known and then let go before
        // the draw. That leaves two characters drawn, the own one and 7, and an entity count of 1,
        // which leaves the own one out.
        ASSERT_TRUE(tx.send(WorldEvent{we::Released{{9}}}));
        FrameIo io = walk_testing::quiet_io(out, out);
        ASSERT_TRUE(walk::frame(walk, true, io));

        const auto& drawn = walk.world_renderer->characters();
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[0].position, (std::array<double, 3>{256.0, 0.0, 256.0}));
        EXPECT_EQ(drawn[1].entity_key, 7u);
        EXPECT_EQ(drawn[1].position, (std::array<double, 3>{260.0, 0.0, 258.0}));
        EXPECT_EQ(walk.frame.entity_count, 1u);
        EXPECT_EQ(walk.frame.entity_peak, 1u);
        ASSERT_EQ(walk.frame.walkers.count(7), 1u);
        // The tick kept for this walker has gone past its newest sample, 1103, while its drawn
        // place stays at that sample.
        EXPECT_GT(walk.frame.walkers.at(7), 1103u);
    }
    std::fclose(out);
}

// The own character's face talks while the bubble of what it said lasts, and stops after.
TEST_F(WalkFrameGpu, TheOwnCharacterTalksWhileItsSpeechBubbleLasts) {
    std::FILE* out = std::tmpfile();
    {
        const testing::TempFolder packs;
        channel::Sender<WorldEvent> tx;
        Walk walk = walk_on_ground(packs.path(), tx);
        world_event::OwnMovement own = walk_testing::own_report(Position{256.0f, 0.0f, 256.0f}, 40, false);
        ASSERT_TRUE(tx.send(WorldEvent{own}));
        wire::ChatEvent said;
        said.press = 4;  // the answer to the own request
        said.channel = ChatKind::Say;
        said.text = "a line long enough to last a while";
        ASSERT_TRUE(tx.send(WorldEvent{world_event::Chat{said}}));
        FrameIo io = walk_testing::quiet_io(out, out);
        // The same frame takes in the chat event and draws the face already talking.
        ASSERT_TRUE(walk::frame(walk, true, io));
        ASSERT_EQ(walk.world_renderer->characters().size(), 1u);
        EXPECT_TRUE(walk.world_renderer->characters()[0].talking);

        // Puts the bubble's end in the past instead of waiting for it to run out. The case after
        // it has no end set at all, and both must leave the face still.
        walk.received.own_bubble_end = FrameClock::now() - 1ms;
        ASSERT_TRUE(walk::frame(walk, true, io));
        EXPECT_FALSE(walk.world_renderer->characters()[0].talking);
        walk.received.own_bubble_end.reset();
        ASSERT_TRUE(walk::frame(walk, true, io));
        EXPECT_FALSE(walk.world_renderer->characters()[0].talking);
    }
    std::fclose(out);
}

TEST_F(WalkFrameGpu, AFlaggedPlayerNearbyGetsAPlateAndTheMarkersLineCountsIt) {
    std::FILE* out = std::tmpfile();
    {
        channel::Sender<WorldEvent> tx;
        // The sample's item tables give the walk its play state, which the HUD view needs.
        Walk walk = walk_on_ground(session_testing::shared_sample_pack(), tx);
        // The lines below write through the play state, so the test stops here if the item tables
        // did not give the walk one.
        ASSERT_TRUE(walk.play);
        // A covering panel would be drawn by the interface renderer without the world, and the
        // plate checked here belongs to the world road.
        walk.play->panel_open = 0;
        Character me;
        me.name = "Wren";
        me.hp = 80;
        walk.play->snapshot.character = me;

        namespace we = world_event;
        ASSERT_TRUE(tx.send(WorldEvent{we::Welcome{20, 0, 8, 0}}));
        world_event::OwnMovement own = walk_testing::own_report(Position{256.0f, 0.0f, 256.0f}, 1200, false);
        own.own_character = 1;
        ASSERT_TRUE(tx.send(WorldEvent{own}));
        ASSERT_TRUE(tx.send(WorldEvent{we::SnapshotTick{FrameClock::now() - 10s, 1000}}));
        wire::ChangedSlot slot;
        slot.entity_id = 7;
        slot.tick = 1100;
        // The own character stands at x = 256, or 16384 in 1/64 m; this is 16768, and the 384
        // between them are the 6 m.
        slot.record.x = 262 * 64;  // 6 m off
        slot.record.z = 256 * 64;
        ASSERT_TRUE(tx.send(WorldEvent{we::Movements{{slot}}}));
        FrameIo io = walk_testing::quiet_io(out, out);
        walk.frame.diagnostic_mark = FrameClock::now();
        ASSERT_TRUE(walk::frame(walk, true, io));
        // The first frame has to create the entity from its movement before it gets a name and a
        // highlight. Indexing the map with a missing key would quietly add a blank entity instead.
        ASSERT_EQ(walk.entities.count(7), 1u);
        walk.entities[7].name = "Mira";
        walk.entities[7].highlight = 1;
        // Seen from behind the own character, the player stands in view.
        walk.input.camera_yaw = 0.0;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(walk::frame(walk, true, io));
        EXPECT_TRUE(walk.frame.plates.plates.contains(7)) << walk_testing::read_back(out);
        // Moves the mark back past the 2 s interval so that the next frame writes its diagnostics,
        // the markers line among them.
        walk.frame.diagnostic_mark = FrameClock::now() - 3s;
        ASSERT_TRUE(walk::frame(walk, true, io));
        const std::string lines = walk_testing::read_back(out);
        const std::size_t at = lines.find("walk_markers plates=");
        ASSERT_NE(at, std::string::npos) << lines;
        // The 22 characters take in the blank after the digit, so only a count of exactly 0 is
        // refused. A count of 10 gives "walk_markers plates=10", which differs and passes.
        EXPECT_NE(lines.substr(at, 22), "walk_markers plates=0 ") << lines;
    }
    std::fclose(out);
}

// Calls the render step directly, then passes its result to a walk as the event a loader would
// send. The continent comes in twice, followed by a session reset.
TEST_F(WalkFrameGpu, ALoadedContinentGoesFromTheRenderStepIntoTheRenderer) {
    make_renderer(64, 64);
    const session::RenderStep step = continent_render_step(renderer());
    session::ContinentLoadJob job;
    job.folder = session_testing::shared_sample_pack();
    job.radius = 0;
    auto rendered = step(job);
    ASSERT_TRUE(rendered) << rendered.error().full_text();
    EXPECT_EQ(rendered->scene_tiles, 1u);
    EXPECT_EQ(rendered->plant_tiles.size(), 1u);
    EXPECT_EQ(rendered->site_tiles.size(), 1u);
    {
        // The step's result holds its data behind an untyped pointer, so the cast has to name the
        // type the step stored.
        const auto* made = static_cast<const gpu::ContinentGpu*>(rendered->gpu.data.get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->default_bodies.slots.size(), default_body_count(made->scene));
    }
    const testing::TempFolder empty;
    job.folder = empty.path();
    // A folder without a pack comes back as an error value from the same step that just succeeded.
    EXPECT_FALSE(step(job));

    std::FILE* out = std::tmpfile();
    {
        Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
        // The continent above was made on this renderer's graphics context, so the walk must get
        // this same renderer and not a new one.
        walk.world_renderer = WorldRendererBox(new world::WorldRenderer(std::move(*renderer_)));
        renderer_.reset();
        int globes = 0;
        // Stands in for building the globe and counts its calls, so that a second read of the
        // planet would show as 2.
        walk.frame.planet_globe = [&](const overview::Planet&, const overview::ContinentOverview&) {
            ++globes;
            return std::expected<void, std::string>();
        };
        auto [tx, rx] = channel::unbounded<WorldEvent>();
        walk.events_rx.emplace(std::move(rx));
        world_event::ContinentLoaded loaded;
        loaded.gpu = std::move(rendered->gpu);
        loaded.tile = TileKey{0, 0};
        loaded.scene_tiles = rendered->scene_tiles;
        loaded.load_ms = 12.5;
        ASSERT_TRUE(tx.send(WorldEvent{std::move(loaded)}));
        ASSERT_TRUE(receive::apply_world_events(walk, out));
        const gpu::ContinentGpu* installed = walk.world_renderer->continent();
        ASSERT_NE(installed, nullptr);
        EXPECT_EQ(installed->scene.tiles.size(), 1u);
        EXPECT_EQ(walk.frame.continent_tile, (TileKey{0, 0}));
        EXPECT_EQ(globes, 1);
        EXPECT_TRUE(walk.frame.planet_loaded);

        // The planet is read once a walk; a world reset keeps the continent and drops its
        // forest's world reports.
        job.folder = session_testing::shared_sample_pack();
        // The fixture's renderer has moved into the walk, so the second continent needs a step
        // made from the renderer where it now lives.
        auto again = continent_render_step(*walk.world_renderer)(job);
        ASSERT_TRUE(again);
        // Clears the tile count and load time of the first event, which is why the second line
        // reads `resident_tiles=0 background_ms=0.000`.
        loaded = {};
        loaded.gpu = std::move(again->gpu);
        loaded.tile = TileKey{0, 0};
        ASSERT_TRUE(tx.send(WorldEvent{std::move(loaded)}));
        ASSERT_TRUE(receive::apply_world_events(walk, out));
        EXPECT_EQ(globes, 1);
        // Compares addresses only, to show that the second continent took the first one's place.
        // `installed` is not read through after this.
        ASSERT_NE(walk.world_renderer->continent(), installed);
        // Puts in an entry by hand, so that the reset has something to drop and the empty map
        // afterwards proves it did.
        walk.world_renderer->continent()->crown_histories[{0, 0}] = {};
        ASSERT_TRUE(tx.send(WorldEvent{world_event::SessionReset{}}));
        ASSERT_TRUE(receive::apply_world_events(walk, out));
        ASSERT_NE(walk.world_renderer->continent(), nullptr);
        EXPECT_TRUE(walk.world_renderer->continent()->crown_histories.empty());
    }
    const std::string lines = walk_testing::read_back(out);
    // Ends at `activation_ms=` because the times from there on are measured and differ from run to
    // run. The parts after it are checked by name alone.
    const std::string first = "m3b_stream_upload tile=TileKey { x: 0, z: 0 } resident_tiles=1 background_ms=12.500 activation_ms=";
    ASSERT_EQ(lines.rfind(first, 0), 0u) << lines;
    const std::string first_line = lines.substr(0, lines.find('\n'));
    for (const char* part : {" tiles_ms=", " meshes_ms=", " upload_ms=", " pipelines_ms=", " shader_ms=", " driver_ms="})
        EXPECT_NE(first_line.find(part), std::string::npos) << first_line;
    const std::size_t second = lines.find('\n') + 1;
    EXPECT_EQ(lines.substr(second).rfind("m3b_stream_upload tile=TileKey { x: 0, z: 0 } resident_tiles=0 background_ms=0.000 activation_ms=", 0), 0u) << lines;
    // One line for each of the two continents; the session reset writes none.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    std::fclose(out);
}

TEST_F(WalkFrameGpu, AGlobeThatDoesNotBuildIsTheWalksErrorAndEndsItsNextFrame) {
    make_renderer(64, 64);
    session::ContinentLoadJob job;
    job.folder = session_testing::shared_sample_pack();
    job.radius = 0;
    auto rendered = continent_render_step(renderer())(job);
    ASSERT_TRUE(rendered) << rendered.error().full_text();
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    walk.world_renderer = WorldRendererBox(new world::WorldRenderer(std::move(*renderer_)));
    renderer_.reset();
    walk.frame.planet_globe = [](const overview::Planet&, const overview::ContinentOverview&) {
        return std::expected<void, std::string>(std::unexpected(std::string("globe texture refused")));
    };
    auto [tx, rx] = channel::unbounded<WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    world_event::ContinentLoaded loaded;
    loaded.gpu = std::move(rendered->gpu);
    loaded.tile = TileKey{0, 0};
    ASSERT_TRUE(tx.send(WorldEvent{std::move(loaded)}));
    std::FILE* out = std::tmpfile();
    // The receive step itself succeeds: the globe's error is parked in `loading_failure`, and the
    // frame after it is the one that ends.
    ASSERT_TRUE(receive::apply_world_events(walk, out));
    EXPECT_NE(walk.world_renderer->continent(), nullptr) << "the continent is in all the same";
    EXPECT_EQ(walk.loading_failure, std::optional<std::string>("globe texture refused"));
    // Even a loading frame, which draws nothing, reports the parked failure, with its text
    // unchanged as the detail.
    const FrameResult next = walk::frame(walk, false, walk_testing::quiet_io(out, out));
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().detail, "globe texture refused");
    std::fclose(out);
}

TEST_F(WalkFrameGpu, AnOfflineWalkWithARendererGetsItsContinentThroughTheLoader) {
    make_renderer(64, 64);
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_FALSE(walk.loading_failure) << *walk.loading_failure;
    OfflineStart offline;
    offline.start_a = packgen::kSampleSpawnHeight;
    // `start_a` takes the spawn's height and `start_b` its z.
    offline.start_b = packgen::kSampleSpawnZ;
    walk.entry.offline = offline;
    start(walk, WorldRendererBox(new world::WorldRenderer(std::move(*renderer_))));
    renderer_.reset();
    ASSERT_TRUE(walk.session_thread.joinable());
    // The character pack loader runs for the walk's renderer.
    EXPECT_TRUE(walk.world_renderer->people_packs().receiver);

    std::FILE* out = std::tmpfile();
    FrameIo io = walk_testing::quiet_io(out, out);
    // Loading frames until the continent is in; a minute without it is a failure.
    const auto give_up = FrameClock::now() + 60s;
    while (walk.world_renderer->continent() == nullptr && FrameClock::now() < give_up) {
        ASSERT_TRUE(walk::frame(walk, false, io));
        // The session runs on its own thread, so the pause gives it time to work between frames.
        std::this_thread::sleep_for(5ms);
    }
    // The loop also ends when the time is up, so this tells an arrival from a timeout.
    ASSERT_NE(walk.world_renderer->continent(), nullptr);
    EXPECT_EQ(walk.frame.continent_tile, (TileKey{0, 0}));
    const std::string lines = walk_testing::read_back(out);
    EXPECT_NE(lines.find("m3b_stream_upload tile=TileKey { x: 0, z: 0 } resident_tiles="), std::string::npos) << lines;

    // Live frames draw the standing character with its body's clips, and the sample's resident
    // where the start announced it, ahead of the spawn.
    while (walk.frame.world_frames_drawn == 0 && FrameClock::now() < give_up) {
        ASSERT_TRUE(walk::frame(walk, true, io));
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(walk.world_renderer->characters().size(), 2u);
    const character::CharacterDraw& resident = walk.world_renderer->characters()[1];
    EXPECT_EQ(resident.entity_key, packgen::kSampleResident);
    EXPECT_NEAR(resident.position[0], packgen::kSampleResidentAhead, 0.01);
    EXPECT_NEAR(resident.position[2], packgen::kSampleSpawnZ, 0.01);
    const character::CharacterDraw& own = walk.world_renderer->characters()[0];
    const auto& bodies = walk.world_renderer->continent()->scene.bodies;
    ASSERT_TRUE(bodies && !bodies->empty());
    // Checked before the clip index is used to read the body's list below.
    ASSERT_LT(own.base_clip, (*bodies)[own.body].clips.size());
    // The sample's body has one clip, which stands in for the missing idle.
    EXPECT_EQ((*bodies)[own.body].clips[own.base_clip].name, "walk");
    EXPECT_GT(own.base_time, 0.0f);
    EXPECT_NEAR(own.position[2], packgen::kSampleSpawnZ, 0.01);
    std::fclose(out);
}

TEST_F(WalkFrameGpu, AForestRefusalEndsTheReceiveStepAndDropsTheRestOfTheTakenEvents) {
    make_renderer(64, 64);
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    walk.world_renderer = WorldRendererBox(new world::WorldRenderer(std::move(*renderer_)));
    renderer_.reset();
    // Plants stamped up to this tick are due. Of 60, 40, 41 and 42, the first is put off again and
    // the other three are taken: 40 is applied, 41 is refused for its class 7, and 42 is lost with
    // the refusal.
    walk.frame.snapshot_tick = 50;
    const auto sites = [](std::uint8_t plant_class, std::uint32_t due) {
        return wire::event::ChunkPlants{0, 0, 1, due, wire::chunk_plant::States{plant_class, {1}}};
    };
    walk.frame.deferred_plants = {sites(0, 60), sites(0, 40), sites(7, 41), sites(0, 42)};
    std::FILE* out = std::tmpfile();
    auto result = receive::apply_world_events(walk, out);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (Stopped{"unknown plant class", kWorldFailedKey}));
    ASSERT_EQ(walk.frame.deferred_plants.size(), 1u);  // the one not due stays
    EXPECT_EQ(walk.frame.deferred_plants.front().stamp, 60u);
    ASSERT_EQ(walk.frame.plant_map.size(), 1u);  // only the event before the refused one
    // The sites at 40 and 42 share one place and class, and so one key. The map's size alone could
    // not tell them apart; the stamp of 40 shows that 42 was not applied.
    EXPECT_EQ(walk.frame.plant_map.begin()->second.stamp, 40u);

    // The replay of a new continent meets the same refusal.
    walk.frame.plant_map.insert_or_assign(PlantKey{0, 0, 1, 7}, sites(7, 41));
    auto [tx, rx] = channel::unbounded<WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    ASSERT_TRUE(tx.send(WorldEvent{world_event::ContinentLoaded{}}));
    result = receive::apply_world_events(walk, out);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().detail, "unknown plant class");
    // Neither refusal gets as far as an upload line.
    EXPECT_EQ(walk_testing::read_back(out), "");
    std::fclose(out);
}

}  // namespace
}  // namespace qm::walk
