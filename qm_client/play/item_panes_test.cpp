// test-labels: play_state panels
#include "qm_client/play/item_panes.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qm_client/play/play.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::play {
namespace {

using items::PaneGroup;
using items::PaneRequest;

constexpr std::uint32_t kSmallBag = 50;  // 8 slots
constexpr std::uint32_t kLargeBag = 51;  // 16 slots
constexpr std::uint32_t kStone = 60;

formats::ItemTable table() {
    formats::ItemTable t;
    formats::ItemDef small;
    small.code = kSmallBag;
    small.item_class = 4;
    small.bag_slots = 8;
    formats::ItemDef large = small;
    large.code = kLargeBag;
    large.bag_slots = 16;
    formats::ItemDef stone;
    stone.code = kStone;
    stone.stack_limit = 20;
    t.items = {small, large, stone};
    return t;
}

Item item(std::int64_t id, std::uint32_t code, std::int16_t container, std::int16_t slot) {
    return Item{id, code, 1, 1, Place{container, slot}};
}

// Being on the Items panel rather than Characters keeps items_scale on its fixed 36-pixel side
// margins on a desktop.
Play play_with(std::vector<Item> items) {
    Play play = Play::create(table(), {});
    play.snapshot.items = std::move(items);
    play.panel = panel_kind::Items{};
    return play;
}

TEST(ItemPanes, ContainersCountTheirSlotsFromTheBagsTheyHold) {
    // A small bag in the first bag slot, a large one in the bank's third, and a bag the table
    // does not know in the second bag slot.
    const Play play = play_with({item(1, kSmallBag, 5, 0), item(2, 999, 5, 1), item(3, kLargeBag, 12, 2)});
    struct Case {
        std::uint16_t container;
        std::uint64_t slots;
    };
    // Containers 2 and 4 both have 0 slots for different reasons: 2 stands for a bag the table
    // lacks, and 4 for an empty bag slot. Container 10 reads slot 10 - 8 = 2 of container 12 and
    // finds the large bag's 16.
    for (const Case c : {Case{0, 6}, Case{1, 8}, Case{2, 0}, Case{3, 0}, Case{4, 0}, Case{5, 4}, Case{6, 6},
                         Case{7, 28}, Case{8, 0}, Case{10, 16}, Case{11, 0}, Case{12, 4}}) {
        SCOPED_TRACE(c.container);
        EXPECT_EQ(play.container_capacity(c.container), c.slots);
    }
    const Play empty = play_with({});
    EXPECT_EQ(empty.container_capacity(5), 0u);
    EXPECT_EQ(empty.container_capacity(12), 0u);
}

// Three stones lie in the backpack and the second is held, so the label counts 2 used of 6,
// although the held stone is still in the snapshot.
TEST(ItemPanes, TheHeldItemIsNotCountedInItsContainersLabel) {
    Play play = play_with({item(1, kStone, 0, 0), item(2, kStone, 0, 1), item(3, kStone, 0, 4)});
    play.holding = 1;
    play.held_item = 2;
    const std::string want = strings::text_with(
        "grid_tab", {{"name", strings::text("items_backpack")}, {"used", "2"}, {"slots", "6"}});
    EXPECT_EQ(items::container_label(play, 0), want);

    struct Case {
        std::uint16_t container;
        std::string name;
    };
    // The slot count is taken from container_capacity itself, so this loop checks only the names
    // and the zero used count. Container 9 is bank bag number 9 - 7 = 2.
    for (const Case& c : {Case{3, strings::text_with("items_bag", {{"number", "3"}})},
                          Case{5, strings::text("items_bag_slots")}, Case{6, strings::text("items_equipped")},
                          Case{7, strings::game_text(61005)},
                          Case{9, strings::text_with("items_bank_bag", {{"number", "2"}})},
                          Case{12, strings::text("items_bank_bag_slots")}}) {
        SCOPED_TRACE(c.container);
        const std::string slots = std::to_string(play.container_capacity(c.container));
        EXPECT_EQ(items::container_label(play, c.container),
                  strings::text_with("grid_tab", {{"name", c.name}, {"used", "0"}, {"slots", slots}}));
    }
}

TEST(ItemPanes, TheDesktopSlotSizeIsTheSmallestOfItsThreeLimits) {
    Play play = play_with({});
    struct Case {
        float cw, ch, w, h, scale;
        float slot;
    };
    // 1280 x 720: 588 pixels of height and 1208 of width are free for content.
    for (const Case c : {Case{14, 5, 1280, 720, 1, 58}, Case{14, 12, 1280, 720, 1, 49},
                         Case{40, 5, 1280, 720, 1, 30.2f}, Case{14, 5, 1280, 720, 2, 1208.0f / 14},
                         Case{600, 5, 1280, 720, 1, 8},
                         // Twice as tall: twice the largest slot.
                         Case{10, 10, 2560, 1440, 1, 116}}) {
        SCOPED_TRACE(c.cw);
        EXPECT_NEAR(play.items_scale(c.cw, c.ch, c.w, c.h, c.scale), c.slot, 1e-3f);
    }
    // A trade line takes another 30 pixels of height.
    play.snapshot.trade = Trade{};
    EXPECT_NEAR(play.items_scale(14, 12, 1280, 720, 1), 558.0f / 12, 1e-3f);
    // Nothing to show leaves no limit but the largest slot.
    EXPECT_NEAR(play.items_scale(0, 0, 1280, 720, 1), 58.0f, 1e-3f);
}

// Three panes of 4 columns need 4 + 0.6 + 4 + 0.6 + 4 = 13.2, the widest candidate. With
// smallest_slot left at 0 it is accepted at once, whatever slot size it gives.
TEST(ItemPanes, OnTheDesktopEveryPaneStandsOnOneLine) {
    Play play = play_with({item(1, kSmallBag, 5, 0), item(2, kSmallBag, 5, 1), item(3, kSmallBag, 5, 2),
                           item(4, kSmallBag, 5, 3)});
    PaneRequest r;
    r.row_height = 0.7f;
    r.row_width = 3.0f;
    r.action_rows = 3;
    r.width = 1280;
    r.height = 720;
    r.groups = {PaneGroup{{6}, 4}, PaneGroup{{0, 5}, 4}, PaneGroup{{1, 2, 3, 4}, 4}};
    const items::PaneLayout layout = items::layout_panes(play, r);
    ASSERT_EQ(layout.placements.size(), 3u);
    const std::array<float, 3> xs{0.0f, 4.6f, 9.2f};
    // Equipment: 3 lines; backpack 2 and bag slots 1; bags 2 lines each.
    const std::array<float, 3> heights{3.72f, 4.44f, 10.88f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(layout.placements[i].x, xs[i], 1e-4f) << i;
        EXPECT_FLOAT_EQ(layout.placements[i].y, 0.0f) << i;
        EXPECT_NEAR(layout.placements[i].height, heights[i], 1e-4f) << i;
    }
    EXPECT_NEAR(layout.content_width, 13.2f, 1e-4f);
    EXPECT_NEAR(layout.panel_width, 13.2f, 1e-4f);
    EXPECT_NEAR(layout.content_bottom, 10.88f, 1e-4f);
    // Four rows of 3 with three gaps of 0.2 take 12.6 of the 13.2, while a fifth would need 15.8.
    EXPECT_EQ(layout.action_columns, 4u);  // floor(13.4 / 3.2)
    // Five action lines' worth of rows at the least, in two lines of four columns.
    EXPECT_FLOAT_EQ(layout.slot_size, play.items_scale(13.2f, 10.88f + 0.85f * 2, 1280, 720, 1));

    // The tab rows push the panes down; a selling panel is at least 7.6 wide.
    r.tabs = true;
    r.selling = true;
    // The lone backpack pane leaves content_width at 2; only panel_width is raised to 7.6, which
    // gives the action rows floor(7.8 / 3.2) = 2 columns instead of 1.
    r.groups = {PaneGroup{{0}, 2}};
    const items::PaneLayout tabbed = items::layout_panes(play, r);
    EXPECT_NEAR(tabbed.placements[0].y, 0.85f, 1e-5f);
    EXPECT_NEAR(tabbed.panes_top, 0.85f, 1e-5f);
    EXPECT_NEAR(tabbed.content_width, 2.0f, 1e-5f);
    EXPECT_NEAR(tabbed.panel_width, 7.6f, 1e-5f);
}

// The first group asks for zero columns, which is allowed because none of its containers has
// slots. The second pane keeps both containers in its list, but the empty bag slots add no height:
// 2 + 0.72 = 2.72.
TEST(ItemPanes, PanesWithoutSlotsTakeNoRoom) {
    Play play = play_with({});
    PaneRequest r;
    r.width = 1280;
    r.height = 720;
    r.row_width = 3;
    r.groups = {PaneGroup{{1, 2, 3, 4}, 0}, PaneGroup{{0, 5}, 4}};
    const items::PaneLayout layout = items::layout_panes(play, r);
    ASSERT_EQ(layout.placements.size(), 1u);
    EXPECT_EQ(layout.placements[0].containers, (std::vector<std::uint16_t>{0, 5}));
    EXPECT_NEAR(layout.placements[0].height, 2.72f, 1e-5f);
}

// Grouped, the containers make one pane 4 wide and 2.72 + 4.72 + 4.72 = 12.16 high; on their own
// they stand side by side in 13.2 x 4.72, which suits a screen wider than it is tall.
TEST(ItemPanes, ASmallTouchScreenFallsBackToSinglePanesAndThenTheLargestSlots) {
    Play play = play_with({item(1, kLargeBag, 5, 0), item(2, kLargeBag, 5, 1)});
    play.hud_metrics.device_class = hud_layout::kSystemSafeArea;
    PaneRequest r;
    r.row_height = 0.7f;
    r.row_width = 3.0f;
    r.width = 800;
    r.height = 600;
    r.groups = {PaneGroup{{0, 1, 2}, 4}};
    // Within reach of the single panes only: three side by side beat one tall pane.
    const items::PaneLayout whole = [&] {
        PaneRequest any = r;
        any.smallest_slot = 0;
        return items::layout_panes(play, any);
    }();
    ASSERT_EQ(whole.placements.size(), 1u);

    // One pixel more than the grouped pane reaches makes the first pass fail and forces the
    // second.
    r.smallest_slot = whole.slot_size + 1.0f;
    const items::PaneLayout single = items::layout_panes(play, r);
    ASSERT_EQ(single.placements.size(), 3u);
    EXPECT_GE(single.slot_size, r.smallest_slot);
    for (const auto& p : single.placements) EXPECT_EQ(p.containers.size(), 1u);

    // Out of reach: the best of everything tried.
    r.smallest_slot = 1000.0f;
    // Nothing is accepted here, so the result is the largest slot of both passes and cannot be
    // below the earlier one.
    const items::PaneLayout best = items::layout_panes(play, r);
    EXPECT_LT(best.slot_size, 1000.0f);
    EXPECT_GE(best.slot_size, single.slot_size);
}

// Containers 1, 2 and 5 all report 0 slots without bags, so the check fires before any width is
// tried. EXPECT_DEATH runs the call in a child process and matches the message on its standard
// error.
TEST(ItemPanesDeathTest, PanesWithNoSlotsAnywhereStopTheProgram) {
    const Play play = play_with({});
    PaneRequest r;
    r.width = 1280;
    r.height = 720;
    r.groups = {PaneGroup{{1, 2}, 4}, PaneGroup{{5}, 4}};
    EXPECT_DEATH(items::layout_panes(play, r), "the item panes always hold the backpack");
}

}  // namespace
}  // namespace qm::play
