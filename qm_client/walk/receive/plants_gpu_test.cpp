// test-labels: plants walk_frame gpu
// The plant history on the world road: a fell and a regrow of one tree reach the forest through
// the receive step, and the leaves the draw lists gather follow them.
#include <gtest/gtest.h>

#include <cstdio>

#include "qm_client/walk/frame/continent.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_render/world/loose_litter.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::receive {
namespace {

namespace cp = wire::chunk_plant;
namespace we = walk::world_event;

class PlantHistoryGpu : public world::testing::WorldTest {};

TEST_F(PlantHistoryGpu, AFelledAndARegrownTreeShedOnlyWhileTheyStood) {
    make_renderer(16, 16);
    session::ContinentLoadJob job;
    job.folder = session_testing::shared_sample_pack();
    auto rendered = walk::continent_render_step(renderer())(job);
    ASSERT_TRUE(rendered) << rendered.error().full_text();

    walk::Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    walk.world_renderer = walk::WorldRendererBox(new world::WorldRenderer(std::move(*renderer_)));
    renderer_.reset();
    auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    std::FILE* out = std::tmpfile();
    we::ContinentLoaded loaded;
    loaded.gpu = std::move(rendered->gpu);
    loaded.tile = TileKey{0, 0};
    ASSERT_TRUE(tx.send(walk::WorldEvent{std::move(loaded)}));
    ASSERT_TRUE(apply_world_events(walk, out));
    gpu::ContinentGpu* continent = walk.world_renderer->continent();
    ASSERT_NE(continent, nullptr);

    // The first chunk of the first tile with tree sites, and its species in slot 0.
    const scene::SceneTile& tile = continent->scene.tiles[0];
    const auto& trees = tile.client.plant_sites[0];
    std::uint8_t chunk = 0;
    std::size_t count = 0;
    for (std::uint32_t c = 0; c < 256 && count == 0; ++c) {
        count = plant::chunk_sites(trees, c).size();
        chunk = static_cast<std::uint8_t>(c);
    }
    ASSERT_GT(count, 0u) << "the sample has trees";
    const std::uint32_t x = static_cast<std::uint32_t>(tile.key.x), z = static_cast<std::uint32_t>(tile.key.z);
    constexpr std::uint32_t kFelled = 3000, kRegrown = 9000;
    const auto send = [&](std::uint32_t due, wire::ChunkPlantContent content) {
        ASSERT_TRUE(tx.send(we::PlantStates{wire::event::ChunkPlants{x, z, chunk, due, std::move(content)}}));
    };
    const auto drops = [&] {
        world::LitterFrame frame{&continent->scene.species, 12000, 20, 1.0f, 0.0f, 53.0f, {}};
        std::vector<world::LeafDrop> out;
        world::leaf_drops(frame, continent->tiles[0], 0, continent->crown_histories, out);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
        for (const world::LeafDrop& d : out)
            if (d.plant.x == plant::chunk_sites(trees, chunk)[0].position.x &&
                d.plant.z == plant::chunk_sites(trees, chunk)[0].position.z)
                spans.emplace_back(d.start, d.end);
        return spans;
    };

    // Felled at 3000: the site stands empty and the history holds the tree it was.
    walk.frame.snapshot_tick = kFelled;
    std::vector<std::uint8_t> states(count, 0xF0);
    send(kFelled, cp::States{0, states});
    send(kFelled, cp::CrownHistory{{{kFelled, 0, 0x30}}});
    ASSERT_TRUE(apply_world_events(walk, out));
    ASSERT_EQ(continent->crown_histories.size(), 1u);
    EXPECT_EQ(drops(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, kFelled}}));

    // Grown again at 9000: it sheds from then on, and the felled one's leaves still lie.
    walk.frame.snapshot_tick = kRegrown;
    states[0] = 0x30;
    send(kRegrown, cp::States{0, states});
    send(kRegrown, cp::CrownHistory{{{kFelled, 0, 0x30}, {kRegrown, 0, 0xF0}}});
    ASSERT_TRUE(apply_world_events(walk, out));
    EXPECT_EQ(drops(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{kRegrown, 0xFFFFFFFFu}, {0, kFelled}}));
    std::fclose(out);
}

}  // namespace
}  // namespace qm::receive
