// test-labels: hud_review townsfolk
#include "qm_client/play/townsfolk/review_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qm_client/hud/review/cases.hpp"
#include "qm_client/play/townsfolk/state.hpp"

namespace qm::review {
namespace {

namespace tab = townsfolk::tab;

// Every text the frame shows, free texts and control labels alike.
bool shows(const front::FrontFrame& frame, std::string_view text) {
    // Compares whole strings, not parts: a quest title drawn with a leading mark is found only
    // when the mark is included.
    return std::ranges::any_of(frame.texts, [&](const front::FrontText& t) { return t.text == text; }) ||
           std::ranges::any_of(frame.controls, [&](const front::FrontControl& c) { return c.label == text; });
}

// The metrics are computed on the first call and kept, so the returned reference stays valid for
// the tests that use it.
const hud_layout::HudMetrics& desktop_case() {
    static const hud_layout::HudMetrics m = case_metrics(0);
    return m;
}

TEST(ReviewTownsfolkScene, EachViewOpensItsTabAndShopMode) {
    struct Case {
        std::uint8_t view;
        townsfolk::TownsfolkTab tab;
        std::uint8_t shop_mode;
        bool bags_shown;
    };
    // Both shop variations expect the Shop tab and differ from the plain shop in one field each:
    // buyback in the mode, selling in the bags.
    const Case cases[] = {
        {townsfolk_view::Overview, tab::Overview, 0, false}, {townsfolk_view::Quests, tab::Quests, 0, false},
        {townsfolk_view::Shop, tab::Shop, 0, false},         {townsfolk_view::Talk, tab::Talk, 0, false},
        {townsfolk_view::ShopBuyback, tab::Shop, 1, false},  {townsfolk_view::ShopSelling, tab::Shop, 0, true},
    };
    for (const Case& c : cases) {
        // The cast makes the trace print a number; a `std::uint8_t` would be printed as a
        // character.
        SCOPED_TRACE(static_cast<int>(c.view));
        const play::Play p = townsfolk_play(desktop_case(), true, c.view, true);
        EXPECT_TRUE(p.townsfolk.panel_open);
        EXPECT_EQ(p.townsfolk.tab, c.tab);
        EXPECT_EQ(p.townsfolk.shop_mode, c.shop_mode);
        EXPECT_EQ(p.townsfolk.bags_shown, c.bags_shown);
        EXPECT_EQ(p.picked, c.view == townsfolk_view::ShopSelling);
        // Stops the test here if there is no talk, since the next line dereferences it.
        ASSERT_TRUE(p.townsfolk.talk.has_value());
        EXPECT_TRUE(p.townsfolk.talk->in_reach);
        EXPECT_TRUE(p.outgoing_commands.empty()) << "a review scene never asks the world for anything";
    }
}

TEST(ReviewTownsfolkScene, QuestsShowReadyAvailableAndInProgress) {
    const play::Play p = townsfolk_play(desktop_case(), true, townsfolk_view::Quests, true);
    const auto& quests = p.townsfolk.quests;
    // The size is asserted first because the indexing below does not check bounds.
    ASSERT_EQ(quests.size(), 3u);
    EXPECT_EQ(quests[0].status, 0);
    EXPECT_EQ(quests[1].status, 1);
    EXPECT_EQ(quests[2].status, 2);
    const front::FrontFrame frame = townsfolk_scene(desktop_case(), true, townsfolk_view::Quests, true, 1.0f);
    // The list marks a quest to hand in with "?" and a new one with "!"; the first is open in detail.
    EXPECT_TRUE(shows(frame, "? Mend the Pavilion Piers"));
    EXPECT_TRUE(shows(frame, "! Lanterns for Lanternford"));
    EXPECT_TRUE(shows(frame, "Survey the West Spit"));
    // The two counters come from the objectives of the first quest, and the satchel below from its
    // reward choices, so these checks cover the detail view as well as the list.
    EXPECT_TRUE(shows(frame, "8 / 8"));
    EXPECT_TRUE(shows(frame, "1 / 1"));
    EXPECT_TRUE(shows(frame, "Woven Satchel"));
}

TEST(ReviewTownsfolkScene, SellingPicksTheWholeFirewoodStack) {
    const play::Play p = townsfolk_play(desktop_case(), false, townsfolk_view::ShopSelling, true);
    ASSERT_TRUE(p.picked);
    // Looks the stack up by id instead of taking the first item, so the test proves that the
    // picked id belongs to a stack in the bags. The cast matches the signed item id to the
    // unsigned picked one.
    const auto picked = std::ranges::find_if(p.snapshot.items, [&](const Item& i) {
        return static_cast<std::uint64_t>(i.id) == p.picked_item;
    });
    ASSERT_NE(picked, p.snapshot.items.end());
    EXPECT_EQ(picked->kind, 1u) << "the Seasoned firewood, not the Woven Satchel";
    // The sample firewood stack holds 7, so the pick covers all of it.
    EXPECT_EQ(p.picked_count, 7u);
}

TEST(ReviewTownsfolkScene, TalkShowsTheResidentsLineAndPicks) {
    const play::Play p = townsfolk_play(desktop_case(), true, townsfolk_view::Talk, true);
    ASSERT_TRUE(p.townsfolk.talk.has_value());
    const townsfolk::TownsfolkTalk& talk = *p.townsfolk.talk;
    // An event that did not match would leave the transcript empty, and `front()` on an empty
    // vector is undefined, so this has to stop the test.
    ASSERT_FALSE(talk.transcript.empty()) << "the event must match the talk's conversation and resident";
    EXPECT_EQ(talk.transcript.front().text,
              "Fresh Creamspire moves fast whenever travelers head south toward Lanternford.");
    EXPECT_EQ(talk.quick_picks, (std::vector<std::string>{"What goods are travelers talking about today?",
                                                          "Any fresh news off the skiffs from Lanternford?"}));
    // The limit starts at 0 in a new talk, so 120 can only have come from the event.
    EXPECT_EQ(talk.input_max_characters, 120u);
    // The scene sets the flag before applying the event, so false here shows that the reply was
    // taken as the awaited one.
    EXPECT_FALSE(talk.awaiting);
    const front::FrontFrame frame = townsfolk_scene(desktop_case(), true, townsfolk_view::Talk, true, 1.0f);
    EXPECT_TRUE(shows(frame, "What goods are travelers talking about today?"));
}

TEST(ReviewTownsfolkScene, OutOfReachTheOverviewAsksToComeCloser) {
    const play::Play p = townsfolk_play(desktop_case(), true, townsfolk_view::Overview, false);
    ASSERT_TRUE(p.townsfolk.talk.has_value());
    EXPECT_FALSE(p.townsfolk.talk->in_reach);
    const front::FrontFrame far = townsfolk_scene(desktop_case(), true, townsfolk_view::Overview, false, 1.0f);
    EXPECT_TRUE(shows(far, "Move closer to Broker Tala to continue."));
    // Drawing the same view in reach shows that the notice depends on the distance and is not a
    // fixed text of the Overview.
    const front::FrontFrame near = townsfolk_scene(desktop_case(), true, townsfolk_view::Overview, true, 1.0f);
    EXPECT_FALSE(shows(near, "Move closer to Broker Tala to continue."));
}

TEST(ReviewShrineScene, RowStatesFollowTheFaithAndTheLevel) {
    struct Case {
        std::uint8_t variant;
        std::uint16_t level;
        std::uint8_t faith;
        // One entry for each skill in folio order; the vectors are compared whole, so a missing,
        // extra or moved row fails too.
        std::vector<std::uint8_t> states;  // Smite .. Hearth Bloom
    };
    // The own shrine at level 6 gives two learned rows, two open to learn and two above the level.
    // At the other shrine, level 10 is high enough for every row, so the one not yet learned gets
    // 3 instead of 2.
    const Case cases[] = {
        {0, 6, 1, {0, 0, 1, 1, 2, 2}},
        {1, 10, 2, {0, 0, 0, 0, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.variant));
        const play::Play p = shrine_play(desktop_case(), true, c.variant);
        ASSERT_TRUE(p.market.shrine.has_value());
        EXPECT_EQ(p.market.shrine->level, c.level);
        EXPECT_EQ(p.market.shrine->faith, c.faith);
        std::vector<std::uint8_t> states;
        for (const ShrineSkill& s : p.market.shrine->skills) states.push_back(s.state);
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(p.townsfolk.tab, tab::Shrine);
        EXPECT_EQ(p.snapshot.error, 0u);
        // The last row is the one looked for, and it is expected in both variants although its
        // state differs: 2 in the first, 3 in the second.
        EXPECT_TRUE(shows(shrine_scene(desktop_case(), true, c.variant, 1.0f), "Hearth Bloom"));
    }
}

TEST(ReviewShrineScene, TooFarShowsTheNoticeAndNoFolio) {
    const play::Play p = shrine_play(desktop_case(), false, 2);
    EXPECT_FALSE(p.market.shrine.has_value());
    const front::FrontFrame frame = shrine_scene(desktop_case(), false, 2, 1.0f);
    EXPECT_TRUE(shows(frame, "Move closer to the shrine."));
    // The first skill's name must be absent, so the notice stands in place of the list and not
    // above it.
    EXPECT_FALSE(shows(frame, "Smite"));
}

}  // namespace
}  // namespace qm::review
