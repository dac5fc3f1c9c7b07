// test-labels: walk_frame kicks gpu
// Kicks on a world renderer of the validated software device: a new continent takes the
// kicked cells the walk kept, and a frame hands the walk's kick effects on.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/continent_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::walk {
namespace {

namespace we = world_event;

// The base fixture makes the renderer with make_renderer, and walk_with_renderer then moves it
// into the walk. Each test therefore has to call make_renderer first, and afterwards reaches the
// renderer only through walk.world_renderer.
class KicksGpu : public world::testing::WorldTest {
protected:
    // Flat tiles (0, 0) and (1, 0) as a continent's GPU data.
    static session::ContinentGpu two_tiles(const world::WorldRenderer& renderer) {
        // The scene is moved into the continent's resources, so nothing may read it after the
        // create call. The result goes on behind a shared pointer, the form in which a
        // ContinentLoaded event carries it.
        scene::Scene scene;
        scene.library = world::testing::test_library(world::testing::kGreen);
        scene.tiles = {world::testing::flat_scene_tile({0, 0}), world::testing::flat_scene_tile({1, 0})};
        auto continent = gpu::create_continent_resources(renderer.gpu_context(), std::move(scene), false, 0);
        EXPECT_TRUE(continent.has_value());
        return session::ContinentGpu{std::make_shared<gpu::ContinentGpu>(std::move(*continent))};
    }
    // The packs folder is a fresh temporary one, so any loading failure that creation recorded is
    // cleared before the walk is used.
    Walk walk_with_renderer(const testing::TempFolder& packs) {
        std::FILE* quiet = std::tmpfile();
        WalkEntry entry;
        entry.packs_folder = packs.path();
        Walk walk = Walk::create(std::move(entry), quiet);
        std::fclose(quiet);
        walk.loading_failure.reset();
        // The renderer changes owner here. Resetting renderer_ keeps the fixture from holding on
        // to a moved-from renderer.
        walk.world_renderer = WorldRendererBox(new world::WorldRenderer(std::move(*renderer_)));
        renderer_.reset();
        return walk;
    }
};

// The server map is keyed by the tile's slot in scene.tiles and the cell, not by tile coordinates,
// so the slot has to be found first. A tile that isn't loaded and a cell without a kick both give
// nullopt.
std::optional<Kick> server_kick(const gpu::ContinentGpu& continent, const KickKey& key) {
    for (std::uint64_t slot = 0; slot < continent.scene.tiles.size(); ++slot) {
        if (continent.scene.tiles[slot].key != TileKey{key.tile_x, key.tile_z}) continue;
        const auto found = continent.litter_kicks.server.find({slot, std::uint64_t{key.cell}});
        if (found == continent.litter_kicks.server.end()) return std::nullopt;
        return found->second;
    }
    return std::nullopt;
}

// The kicks are in the walk before the continent arrives, so whatever its litter state holds
// afterwards was taken over on installation.
TEST_F(KicksGpu, ANewContinentTakesTheKickedCellsTheWalkKept) {
    make_renderer(32, 32);
    const testing::TempFolder packs;
    Walk walk = walk_with_renderer(packs);
    auto [tx, rx] = channel::unbounded<WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    const KickKey here{0, 0, 300};
    const KickKey east{1, 0, 40000};
    // Tile (9, 9) is not among the two loaded tiles and so has no slot. Its kick can't reach the
    // continent, which is why the server map ends with two entries while the walk still holds
    // three.
    const KickKey unloaded{9, 9, 1};
    // At tick 5000 the kicks are 10 and 1000 ticks old. With a period of 12000 even the one of
    // weight 60 is far from faded, and both arrive with their stored values, not reduced by age.
    walk.frame.snapshot_tick = 5000;
    walk.frame.kick_cells = {{here, kick_value(4990, 120, 3)},
                             {east, kick_value(4000, 60, 7)},
                             {unloaded, kick_value(4990, 120, 3)}};

    // The continent goes in as an event, so the test covers the whole receive step and not just
    // restart_kicks.
    we::ContinentLoaded loaded;
    loaded.gpu = two_tiles(*walk.world_renderer);
    loaded.tile = TileKey{0, 0};
    ASSERT_TRUE(tx.send(WorldEvent{std::move(loaded)}));
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(receive::apply_world_events(walk, out));
    std::fclose(out);

    const gpu::ContinentGpu* continent = walk.world_renderer->continent();
    ASSERT_NE(continent, nullptr);
    // The tick is the walk's snapshot tick; the period is 600 times the tick rate of 20.
    EXPECT_EQ(continent->litter_kicks.tick, 5000u);
    EXPECT_EQ(continent->litter_kicks.period, 12000u);
    EXPECT_EQ(continent->litter_kicks.server.size(), 2u);
    EXPECT_EQ(server_kick(*continent, here), (Kick{4990, 120, 3}));
    EXPECT_EQ(server_kick(*continent, east), (Kick{4000, 60, 7}));
    // The walk keeps them all for the next continent.
    EXPECT_EQ(walk.frame.kick_cells.size(), 3u);
}

// One confirmed and one predicted kick go in as events, then a single frame runs. The checks cover
// what the continent got from both steps: clocks, ordered kick list, server map and own kicks.
TEST_F(KicksGpu, AFrameHandsTheWalksKicksToTheRenderer) {
    make_renderer(32, 32);
    const testing::TempFolder packs;
    Walk walk = walk_with_renderer(packs);
    // Installed directly and before any kick is known, so the kicks found later can only come from
    // the events below.
    walk.world_renderer->install_continent(std::move(*std::static_pointer_cast<gpu::ContinentGpu>(two_tiles(*walk.world_renderer).data)));
    auto [tx, rx] = channel::unbounded<WorldEvent>();
    walk.events_rx.emplace(std::move(rx));

    constexpr std::uint64_t kOwn = 31;
    we::OwnMovement own;
    own.own_character = kOwn;
    own.predicted_tick = 40;
    own.authoritative_tick = 38;
    // A tile is 512 m wide, so this is the middle of tile (0, 0), the tile in which both kicks
    // fall.
    own.shown = Position{256.0f, 0.0f, 256.0f};
    own.state.position = own.shown;
    own.state.grounded = true;
    own.at = FrameClock::now();
    ASSERT_TRUE(tx.send(WorldEvent{own}));
    // This tick becomes the kick clock's tick. The own kick below, at tick 41, lies one tick ahead
    // of it, as a prediction does.
    ASSERT_TRUE(tx.send(we::SnapshotTick{FrameClock::now(), 40}));
    auto environment = std::make_shared<qm::Environment>();
    environment->litter_epoch_unix = 1774017960;
    environment->wind_strength = 0.5f;
    ASSERT_TRUE(tx.send(we::Environment{environment}));
    // Speed 400 gives weight 100, and the effect starts two ticks after its kick, at 43.
    ASSERT_TRUE(tx.send(we::GroundCell{kOwn, 41, 0, 0, 300, 400, 2}));
    // A kick of another walker, confirmed.
    wire::LitterMover mover;
    // Cell 301 is the one beside the own kick's cell 300, so the two kicks don't replace each
    // other. The tile offsets stay unset, which places the kick in tile (0, 0).
    mover.mover_id = 5;
    mover.word16 = 301;
    mover.first_amount = 80;
    mover.first_code = 1;
    mover.first_tick = 39;
    mover.end_tick = 41;
    ASSERT_TRUE(tx.send(we::Litter{mover}));

    FrameIo io;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    io.out = out;
    io.err = err;
    // An audio output that can't be started must not fail the frame; the error also keeps the test
    // off real sound devices.
    io.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };
    walk.frame.diagnostic_mark = FrameClock::now();
    ASSERT_TRUE(walk::frame(walk, true, io));
    std::fclose(out);
    std::fclose(err);

    const gpu::ContinentGpu* continent = walk.world_renderer->continent();
    ASSERT_NE(continent, nullptr);
    ASSERT_TRUE(continent->kick_clock);
    EXPECT_EQ(continent->kick_clock->tick, 40u);
    EXPECT_EQ(continent->kick_clock->rate, 20u);
    // The confirmed kick (tick 39) before the own prediction (tick 41).
    ASSERT_EQ(continent->kick_list.size(), 2u);
    EXPECT_EQ(continent->kick_list[0].walker, 5u);
    EXPECT_EQ(continent->kick_list[0].after, (Kick{39, 80, 1}));
    EXPECT_EQ(continent->kick_list[1].walker, kOwn);
    EXPECT_EQ(continent->kick_list[1].after, (Kick{41, 100, 2}));
    EXPECT_EQ(continent->kick_list[1].start, 43u);
    ASSERT_TRUE(continent->walker_ticks.contains(kOwn));
    // The expected tick is derived from the walk's own playback time after the frame, since that
    // time depends on the clock and can't be written down as a constant.
    EXPECT_EQ(continent->walker_ticks.at(kOwn), walker_tick(walk.frame.playback.playback_time));
    ASSERT_TRUE(continent->litter_clock);
    EXPECT_EQ(continent->litter_clock->epoch, 1774017960);
    EXPECT_EQ(continent->litter_clock->wind_strength, 0.5f);
    // The own kick shows at once; the confirmed one is in the server map.
    EXPECT_EQ(continent->litter_kicks.own.size(), 1u);
    // Only the confirmed kick is looked up here: its value keeps the kick's own tick 39, not the
    // tick 41 at which its effect ends up starting.
    EXPECT_EQ(server_kick(*continent, {0, 0, 301}), (Kick{39, 80, 1}));
}

}  // namespace
}  // namespace qm::walk
