// test-labels: plants
// worldshot's scripted trees: how a fell and a regrow are written and what the world tells of
// them, site states and crown histories, over a small tile.
#include "tools/worldshot/plant_script.hpp"

#include <gtest/gtest.h>

#include "qm_formats/plant.hpp"
#include "tools/worldshot/worldshot.hpp"

namespace qm::worldshot {
namespace {

namespace cp = wire::chunk_plant;
using Kind = PlantStep::Kind;

// Checks the parser, its inverse step_text, and the same options met on a full command line.
TEST(PlantScript, StepsAreReadAsTileSiteAndTickAndRefusedOtherwise) {
    auto regrow = parse_plant_step("--regrow", "-2,3,7@500");
    ASSERT_TRUE(regrow.has_value()) << regrow.error();
    EXPECT_EQ(*regrow, (PlantStep{Kind::regrow, -2, 3, 7, 500}));
    EXPECT_EQ(step_text(*regrow), "--regrow -2,3,7@500");
    EXPECT_EQ(parse_plant_step("--fell", "0,-1,4095@0"), (PlantStep{Kind::fell, 0, -1, 4095, 0}));

    // The cases miss a part, put a minus on the unsigned site or tick, carry an extra comma or @,
    // start with a space, leave a tile empty or hold a letter. 4294967296 is 2^32, one past the
    // largest 32-bit unsigned value, and so too large for tile and tick alike.
    for (const char* bad : {"0,-1", "0,-1,5", "0,-1,5@", "@5", "0,-1,x@5", "0,-1,5@-1", "0,-1,-5@1", "0,-1,5,6@7",
                            "0,-1,5@7@8", " 0,-1,5@7", "0,,5@7", "4294967296,0,5@7", "0,-1,5@4294967296"}) {
        SCOPED_TRACE(bad);
        const auto refused = parse_plant_step("--fell", bad);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "--fell wants TILE_X,TILE_Z,SITE@TICK, not \"" + std::string(bad) + "\"");
    }

    // The regrow comes first though its tick is later: parse_arguments keeps the steps as given,
    // and plant_messages does the sorting.
    const std::vector<std::string_view> arguments = {"--out", "a.png", "--tick", "500", "--regrow", "0,-1,5@500",
                                                     "--fell", "0,-1,5@100"};
    auto options = parse_arguments(arguments);
    ASSERT_TRUE(options.has_value()) << options.error();
    EXPECT_EQ(options->tick, 500u);
    EXPECT_EQ(options->plant_steps,
              (std::vector<PlantStep>{{Kind::regrow, 0, -1, 5, 500}, {Kind::fell, 0, -1, 5, 100}}));
}

// Tile (2, -3): two trees in chunk 0 (grid 10 at stage 3, grid 11 at stage 4), an empty tree
// site in chunk 1 and a shrub in chunk 0.
std::vector<scene::SceneTile> small_tile() {
    scene::SceneTile tile;
    tile.key = {2, -3};
    tile.client.slot_tables[0][0] = 7;
    tile.client.slot_tables[1][0] = 8;
    for (auto& list : tile.client.plant_sites) list = plant::bucket_sites({});
    // The sites are given as 20, 11, 10, yet the expected states list grid 10 before 11 and site
    // 20 in chunk 1, so the tests rest on bucket_sites to group and order them.
    tile.client.plant_sites[0] = plant::bucket_sites({{20, {40.0f, 0.0f, 4.0f}, 0xF0},
                                                      {11, {12.0f, 0.0f, 4.0f}, 0x40},
                                                      {10, {4.0f, 0.0f, 4.0f}, 0x30}});
    tile.client.plant_sites[1] = plant::bucket_sites({{5, {6.0f, 0.0f, 6.0f}, 0x20}});
    std::vector<scene::SceneTile> tiles;
    tiles.push_back(std::move(tile));
    return tiles;
}

// Builds an expected message for tile (2, -3), with z wrapped to unsigned as the messages carry
// it.
wire::event::ChunkPlants told(std::uint8_t chunk, std::uint32_t tick, wire::ChunkPlantContent content) {
    return {2, static_cast<std::uint32_t>(-3), chunk, tick, std::move(content)};
}

TEST(PlantScript, TheWorldTellsThePacksForestThenEachStepsChunkAndItsHistoryInTickOrder) {
    const std::vector<scene::SceneTile> tiles = small_tile();
    // The order is chunk by chunk, then class by class: chunk 0 tells its trees and its shrub
    // before chunk 1 comes. An empty site is still told, as 0xF0.
    const std::vector<wire::event::ChunkPlants> start = {
        told(0, 0, cp::States{0, {0x30, 0x40}}),
        told(0, 0, cp::States{1, {0x20}}),
        told(1, 0, cp::States{0, {0xF0}}),
    };
    auto none = plant_messages(tiles, {});
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_EQ(*none, start);

    // Given out of order: taken by tick, the two fells of tick 300 in the order given. The
    // stage 4 tree is felled, then grows again as the pack has it.
    const std::vector<PlantStep> steps = {
        {Kind::regrow, 2, -3, 11, 900}, {Kind::fell, 2, -3, 11, 300}, {Kind::fell, 2, -3, 10, 300}};
    auto told_steps = plant_messages(tiles, steps);
    ASSERT_TRUE(told_steps.has_value()) << told_steps.error();
    std::vector<wire::event::ChunkPlants> expected = start;
    // Place 1 is grid 11 and place 0 is grid 10. Each step adds two messages, the chunk's states
    // after it and the history up to it. The regrow's entry holds 0xF0, the state the site had
    // before, while the states show 0x40 again.
    const std::vector<wire::event::ChunkPlants> changes = {
        told(0, 300, cp::States{0, {0x30, 0xF0}}),
        told(0, 300, cp::CrownHistory{{{300, 1, 0x40}}}),
        told(0, 300, cp::States{0, {0xF0, 0xF0}}),
        told(0, 300, cp::CrownHistory{{{300, 1, 0x40}, {300, 0, 0x30}}}),
        told(0, 900, cp::States{0, {0xF0, 0x40}}),
        told(0, 900, cp::CrownHistory{{{300, 1, 0x40}, {300, 0, 0x30}, {900, 1, 0xF0}}}),
    };
    expected.insert(expected.end(), changes.begin(), changes.end());
    EXPECT_EQ(*told_steps, expected);
}

TEST(PlantScript, StepsThatNameNoTreeOrDoNotFitItsStateAreRefused) {
    const std::vector<scene::SceneTile> tiles = small_tile();
    // The exact text is compared, so each case pins which check refuses as well as that one does.
    struct Bad {
        std::vector<PlantStep> steps;
        const char* text;
    };
    // Site 20 is empty in the pack: a fell finds no tree, while a regrow gets past the
    // standing-tree check and is refused because the pack has none. In the first case the fell at
    // tick 5 succeeds, and only the one at tick 6 finds the site emptied.
    const Bad bad[] = {
        {{{Kind::fell, 2, -3, 10, 5}, {Kind::fell, 2, -3, 10, 6}}, "--fell 2,-3,10@6: no tree stands there at tick 6"},
        {{{Kind::regrow, 2, -3, 10, 5}}, "--regrow 2,-3,10@5: a tree already stands there at tick 5"},
        {{{Kind::fell, 2, -3, 20, 5}}, "--fell 2,-3,20@5: no tree stands there at tick 5"},
        {{{Kind::regrow, 2, -3, 20, 5}}, "--regrow 2,-3,20@5: the pack has no tree there to grow again"},
        {{{Kind::fell, 2, -3, 99, 5}}, "--fell 2,-3,99@5: tile (2, -3) has no tree site 99"},
        // The shrub's grid index names no tree.
        {{{Kind::fell, 2, -3, 5, 5}}, "--fell 2,-3,5@5: tile (2, -3) has no tree site 5"},
        {{{Kind::fell, 7, 7, 10, 5}}, "--fell 7,7,10@5: tile (7, 7) is not loaded"},
        // The later fell is refused even when given first.
        {{{Kind::fell, 2, -3, 11, 9}, {Kind::fell, 2, -3, 11, 2}}, "--fell 2,-3,11@9: no tree stands there at tick 9"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        const auto refused = plant_messages(tiles, b.steps);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), b.text);
    }
}

}  // namespace
}  // namespace qm::worldshot
