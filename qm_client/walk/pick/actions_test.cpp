// test-labels: pick
#include "qm_client/walk/pick/actions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <numbers>

#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::pick {
namespace {

using namespace pointer_action;

walk::WalkEntity entity_at(double x, double y, double z, std::uint16_t resident = 0) {
    walk::WalkEntity e;
    walk::TrackSample s;
    s.movement.x = static_cast<std::int32_t>(x * 64);
    s.movement.y = static_cast<std::int32_t>(y * 64);
    s.movement.z = static_cast<std::int32_t>(z * 64);
    e.track.push_back(s);
    e.primary_code = resident;
    e.shown_position = walk::DPoint{x, y, z};
    return e;
}

// The spot lies at height 0 with 1.0 as its fourth field. With that value a spot one metre from
// the player still holds them, while one nine metres away does not.
InteractionSpot spot(float x, float z, SpotKind kind) { return {x, 0.0f, z, 1.0f, static_cast<std::uint8_t>(kind)}; }

struct ActionsTest : ::testing::Test {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    walk::WalkClock::time_point now = walk::WalkClock::now();

    void SetUp() override {
        walk.play = play::Play::create({}, {});
        walk.phase = walk::phase::InWorld{};
        // A default report puts the player at the origin, so in these tests an entity's
        // coordinates are also its offset from the player. Without a report no spot holds the
        // player.
        walk.frame.own = walk::OwnReport{};
    }

    // Reads the request through the locked link and copies it out before the lock is released.
    // Reading does not clear it, so a test that checks several requests has to reset it between
    // them.
    std::uint8_t interact_request() {
        auto link = walk.host_link->lock();
        return link->toggle;
    }

    // The actions registered after the character list that the play state asks for first.
    std::vector<play::PlayAction> registered() const {
        std::vector<play::PlayAction> out;
        for (const play::PendingAction& a : walk.play->pending_actions) {
            // The list request is dropped so that counts and indexes in the tests cover only what
            // the test itself caused; the order of registration is kept.
            if (!std::holds_alternative<play_intent::List>(a.action)) out.push_back(a.action);
        }
        return out;
    }
};

TEST_F(ActionsTest, EngageTargetsThenAttacksWithTheWalksStamp) {
    // A stamp other than zero shows that the actions carry the walk's own stamp and not a default.
    walk.action_stamp = 77;
    // The walk is already heading for the creature about to be engaged, and no entity 5 exists, so
    // the engage has nothing to walk to and must leave no walk behind.
    walk.walk_to = WalkingTo{walk_target::Creature{5}, 1.0, 2.0};
    walk.ground_target = walk::GroundTarget{1.0, 2.0, 3.0, now};
    perform(walk, Engage{5}, now);
    const std::vector<play::PlayAction> actions = registered();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(std::get<play_intent::Target>(actions[0]).entity, 5u);
    EXPECT_TRUE(std::get<play_intent::Attack>(actions[1]).on);
    // The pending entries are read directly here because registered() returns only the actions and
    // loses the stamp.
    for (const play::PendingAction& a : walk.play->pending_actions) {
        if (!std::holds_alternative<play_intent::List>(a.action)) {
            EXPECT_EQ(a.after, 77u);
        }
    }
    // The walk towards the creature it replaced is dropped.
    EXPECT_FALSE(walk.walk_to.has_value());
    EXPECT_FALSE(walk.ground_target.has_value());
}

TEST_F(ActionsTest, ADoorOrAnUnclaimedInteractSendsTheInteractRequest) {
    perform(walk, UseDoor{}, now);
    EXPECT_EQ(interact_request(), 1);
    EXPECT_TRUE(registered().empty());
}

TEST_F(ActionsTest, TheInteractKeyLeavesChoicesToTheChooserAndSendsTheRest) {
    struct Case {
        const char* name;
        std::vector<InteractionSpot> spots;
        bool resident;
        bool door_near;
        // The request expected on the link: 0 when the client deals with the key itself, through
        // the chooser or the shrine's service, and 1 when the key is passed on to the world.
        std::uint8_t request;
    };
    const Case cases[] = {
        {"bank and mailbox", {spot(0, 0, SpotKind::bank), spot(1, 0, SpotKind::mailbox)}, false, false, 0},
        {"a resident and a spot", {spot(0, 0, SpotKind::flight)}, true, false, 0},
        {"a lone shrine", {spot(0, 0, SpotKind::shrine)}, false, false, 0},
        {"a lone bank", {spot(0, 0, SpotKind::bank)}, false, false, 1},
        {"a near door", {}, false, true, 1},
        {"nothing at hand", {}, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one walk. Without this reset the door case and the empty case would pass
        // on the 1 left by the lone bank.
        walk.host_link->lock()->toggle = 0;
        walk.spots = c.spots;
        walk.entities.clear();
        // Two metres is inside the 4 m limit for residents, so one resident plus one spot already
        // makes a choice.
        if (c.resident) walk.entities.emplace(9, entity_at(2.0, 0.0, 0.0, 3));
        walk.doors = {DoorState{1, {30.0, 0.0, 0.0}, 0, static_cast<std::uint8_t>(c.door_near ? 1 : 0)}};
        interact(walk, now);
        EXPECT_EQ(interact_request(), c.request);
    }
    EXPECT_TRUE(registered().empty());
}

TEST_F(ActionsTest, SpotsUnderThePlayerComeInChooserOrder) {
    // The kinds are given out of order, with the bank twice and the auctioneer out of range, so
    // the result has to be sorted, free of duplicates and limited to spots that hold the player.
    walk.spots = {spot(0, 0, SpotKind::shrine), spot(0, 0, SpotKind::flight), spot(0, 0, SpotKind::mailbox),
                  spot(0, 0, SpotKind::bank), spot(0, 0, SpotKind::bank), spot(9, 0, SpotKind::auctioneer)};
    EXPECT_EQ(spots_under_player(walk),
              (std::vector{SpotKind::bank, SpotKind::mailbox, SpotKind::flight, SpotKind::shrine}));
    walk.frame.own.reset();
    EXPECT_TRUE(spots_under_player(walk).empty());
}

TEST_F(ActionsTest, NearestResidentWithinFourMetresAndTheSmallerIdOnTies) {
    // Entities 30 and 20 are both 3 m away, along different axes, so the smaller id decides.
    // Entity 10 is closer but has code 0, and entity 40 is past 4 m.
    walk.entities.emplace(30, entity_at(3.0, 0.0, 0.0, 1));
    walk.entities.emplace(20, entity_at(0.0, 0.0, 3.0, 2));
    walk.entities.emplace(10, entity_at(1.0, 0.0, 0.0, 0));  // a player, not a resident
    walk.entities.emplace(40, entity_at(4.5, 0.0, 0.0, 4));
    const std::optional<NearestResident> r = nearest_resident(walk);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->id, 20u);
    EXPECT_EQ(r->code, 2);
    EXPECT_DOUBLE_EQ(r->squared_distance, 9.0);
}

TEST_F(ActionsTest, HoverTargetIsTheNearestWithTheEarlierOnTies) {
    // The resident's squared distance is 4.0 against the plant's 8.41, so it wins although
    // residents are considered last.
    walk.entities.emplace(9, entity_at(2.0, 0.0, 0.0, 3));
    const PlantEntry plant{7, {2.9, 0.0, 0.0}, 8.41f, 1};
    const std::optional<HoverTarget> talk = hover_target(walk, {plant}, {});
    ASSERT_TRUE(talk.has_value());
    EXPECT_TRUE(std::holds_alternative<hover::Resident>(*talk));

    walk.entities.clear();
    // The tree carries the same 8.41f as the plant, which makes the tie exact; the plant wins
    // because it is considered earlier.
    const TreeEntry tree{TreeTag::site, 8, {0.0, 0.0, 2.9}, 8.41f, 1};
    const std::optional<HoverTarget> tie = hover_target(walk, {plant}, {tree});
    ASSERT_TRUE(tie.has_value());
    EXPECT_EQ(std::get<hover::Plant>(*tie).plant, plant);
    EXPECT_FALSE(hover_target(walk, {}, {}).has_value());
}

TEST_F(ActionsTest, ClickActionsFollowReachAndSpots) {
    const DoorState near_door{3, {1.0, 0.0, 0.0}, 0, 1};
    struct Case {
        const char* name;
        PickTarget target;
        bool in_spot;
        PointerAction action;
    };
    const TreeEntry tree{TreeTag::site, 8, {0.0, 0.0, 5.0}, 25.0f, 1};
    // Targets out of reach become walks that keep only what is needed to find the target again: an
    // id, a tree entry or a spot's index. A creature target has no reach flag, as reach is judged
    // when the engage is performed. A near door picked from within a spot yields no action.
    const Case cases[] = {
        {"near door", target::Door{near_door}, false, UseDoor{}},
        {"near door from a spot", target::Door{near_door}, true, Nothing{}},
        {"far door", target::Door{{3, {9.0, 0.0, 0.0}, 0, 0}}, false, WalkTo{walk_target::Door{3}}},
        {"plant in reach", target::Plant{7, true}, false, UsePlant{7}},
        {"plant out of reach", target::Plant{7, false}, false, WalkTo{walk_target::Plant{7}}},
        {"tree out of reach", target::Tree{tree, false}, false, WalkTo{walk_target::Tree{tree}}},
        {"resident in reach", target::Resident{4, 2, true}, false, Talk{4, 2}},
        {"creature", target::Creature{6}, false, Engage{6}},
        {"spot out of reach", target::Spot{1, 0, false}, false, WalkTo{walk_target::Spot{1}}},
        {"spot in reach", target::Spot{1, 0, true}, true, Interact{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // action_for sees only the target and the flag, so nothing in the fixture's walk affects
        // these results.
        EXPECT_EQ(action_for(c.target, c.in_spot), c.action);
    }
}

TEST_F(ActionsTest, WalkingToADoorSetsTheGroundTargetAndArrivesWhenItIsNear) {
    // The offsets 3 and 4 give a ground distance of exactly 5, and the walk keeps the door's x and
    // z as its goal.
    walk.doors = {DoorState{3, {3.0, 0.0, 4.0}, 0, 0}};
    perform(walk, WalkTo{walk_target::Door{3}}, now);
    ASSERT_TRUE(walk.ground_target.has_value());
    EXPECT_DOUBLE_EQ(walk.ground_target->distance, 5.0);
    EXPECT_EQ(walk.ground_target->at, now);
    EXPECT_EQ(walk.walk_to, (pick::WalkingTo{walk_target::Door{3}, 3.0, 4.0}));

    EXPECT_TRUE(std::holds_alternative<arrival::NotYet>(target_in_reach(walk, walk_target::Door{3}).answer));
    // The door has not moved and is still 5 m away. Arrival at a door follows the near byte,
    // looked up again in walk.doors on each call, and not the distance.
    walk.doors.front().near = 1;
    const Arrival there = target_in_reach(walk, walk_target::Door{3});
    EXPECT_EQ(std::get<PointerAction>(there.answer), (PointerAction{UseDoor{}}));
    // A door the world no longer lists ends the walk.
    walk.doors.clear();
    EXPECT_TRUE(std::holds_alternative<arrival::Gone>(target_in_reach(walk, walk_target::Door{3}).answer));
}

TEST_F(ActionsTest, ArrivalAtResidentsAndSpots) {
    // 3.5 squared is 12.25, exactly kResidentArrival2, so the limit itself counts as arrived. 3.6
    // m is beyond it, even after rounding down to 3.59375.
    walk.entities.emplace(4, entity_at(3.5, 0.0, 0.0, 2));
    walk.entities.emplace(5, entity_at(3.6, 0.0, 0.0, 2));
    walk.spots = {InteractionSpot{3.5f, 0.0f, 0.0f, 1.0f, 0}, InteractionSpot{3.6f, 0.0f, 0.0f, 1.0f, 0}};
    struct Case {
        const char* name;
        WalkTarget target;
        bool arrived;
    };
    const Case cases[] = {
        {"resident at 3.5 m", walk_target::Resident{4, 2}, true},
        {"resident at 3.6 m", walk_target::Resident{5, 2}, false},
        {"spot at 3.5 m", walk_target::Spot{0}, true},
        {"spot at 3.6 m", walk_target::Spot{1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Arrival a = target_in_reach(walk, c.target);
        EXPECT_EQ(std::holds_alternative<PointerAction>(a.answer), c.arrived);
        // Being too far must not read as gone, because a gone target ends the walk while one not
        // yet reached lets it go on.
        EXPECT_FALSE(std::holds_alternative<arrival::Gone>(a.answer));
    }
    // A spot target is an index into walk.spots, so 2 is past the end of the two spots. Resident 6
    // is likewise not among the entities.
    EXPECT_TRUE(std::holds_alternative<arrival::Gone>(target_in_reach(walk, walk_target::Spot{2}).answer));
    EXPECT_TRUE(std::holds_alternative<arrival::Gone>(target_in_reach(walk, walk_target::Resident{6, 2}).answer));
}

TEST_F(ActionsTest, TalkLetsGoOfActionControlsAndTheGroundTarget) {
    walk.ground_target = walk::GroundTarget{1.0, 2.0, 3.0, now};
    perform(walk, Talk{4, 2}, now);
    EXPECT_FALSE(walk.ground_target.has_value());
    // The talk is asked of the townsfolk panel, which takes it at the next reach step.
    ASSERT_TRUE(walk.play->townsfolk_requests.talk.has_value());
    EXPECT_EQ(walk.play->townsfolk_requests.talk->entity, 4u);
}

}  // namespace
}  // namespace qm::pick

namespace qm::pick {
namespace {

using namespace std::chrono_literals;

// The engage byte goes into the latest track sample. The primary code stays 0, so the creature is
// never taken for a resident.
walk::WalkEntity creature(double x, double z, std::uint8_t engage) {
    walk::WalkEntity e = entity_at(x, 0.0, z);
    e.track.back().movement.aux_a = engage;
    e.secondary_code = 5;
    return e;
}

TEST_F(ActionsTest, TheInteractKeyWhileDownedOnlyWakesAndOnlyInTheWorld) {
    walk.play->snapshot.character = Character{};
    walk.play->snapshot.character->hp = 0;
    // A near door is at hand, yet the request must stay 0: waking takes precedence over everything
    // around a downed player.
    walk.doors = {DoorState{1, {1.0, 0.0, 0.0}, 0, 1}};
    walk.phase = walk::phase::Reconnecting{};
    interact(walk, now);
    EXPECT_TRUE(registered().empty());
    walk.phase = walk::phase::InWorld{};
    interact(walk, now);
    ASSERT_EQ(registered().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<play_intent::Wake>(registered()[0]));
    EXPECT_EQ(interact_request(), 0);
}

TEST_F(ActionsTest, TheChooserTheShrineAndTheResidentGoToTheTownsfolk) {
    // A reference into the play state, so each check below sees the effect of the latest key
    // press.
    const townsfolk::TownsfolkState& t = walk.play->townsfolk_requests;
    walk.spots = {spot(1, 0, SpotKind::mailbox), spot(0, 0, SpotKind::bank)};
    interact(walk, now);
    ASSERT_TRUE(t.chooser.has_value());
    // The mailbox was listed first, but the kinds arrive as raw bytes in chooser order, with the
    // bank ahead.
    EXPECT_EQ(t.chooser->kinds, (std::vector<std::uint8_t>{0, 2}));
    EXPECT_FALSE(t.chooser->resident_found);

    walk.spots = {spot(0, 0, SpotKind::flight)};
    walk.entities.emplace(9, entity_at(2.0, 0.0, 0.0, 3));
    interact(walk, now);
    ASSERT_TRUE(t.chooser.has_value());
    EXPECT_TRUE(t.chooser->resident_found);
    EXPECT_EQ(t.chooser->entity, 9u);

    walk.entities.clear();
    walk.spots = {spot(0, 0, SpotKind::shrine)};
    interact(walk, now);
    EXPECT_TRUE(std::holds_alternative<townsfolk::request::Service>(t.requests.back()));

    // With no spot list at all, the resident is the only thing at hand, and the key starts the
    // talk directly without a chooser.
    walk.spots.reset();
    walk.entities.emplace(9, entity_at(2.0, 0.0, 0.0, 3));
    interact(walk, now);
    ASSERT_TRUE(t.talk.has_value());
    EXPECT_EQ(t.talk->entity, 9u);
    EXPECT_EQ(t.talk->code, 3);
    EXPECT_EQ(interact_request(), 0);
}

TEST_F(ActionsTest, ALandmarkTreeIsProtectedAndSaysSo) {
    work_tree(walk, TreeChoice::landmark, 0, now);
    EXPECT_TRUE(registered().empty());
    ASSERT_TRUE(walk.play->tree_refusal.has_value());
    // The refusal is kept in the play state and also shown as the HUD notice, both with the same
    // text.
    EXPECT_EQ(walk.play->tree_refusal->text, strings::game_text(61057));
    EXPECT_EQ(walk.play->hud.notice, strings::game_text(61057));
}

TEST_F(ActionsTest, TheUseCueIsQueuedWhileFewerThanEightWaitButTheWorkIsRegisteredAnyway) {
    auto& requests = walk.frame.own_gait.requests;
    requests.assign(4, "idle_look");
    work_tree(walk, TreeChoice::site, 0x8000'0001'0002'0003ull, now);
    EXPECT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests.back(), "use");
    // A second work waits for the first.
    work_tree(walk, TreeChoice::site, 0x8000'0001'0002'0004ull, now);
    EXPECT_EQ(registered().size(), 1u);
    // Clearing the pending work lets the next one register; while it was set, the second tree was
    // ignored.
    walk.play->tree_work_pending.reset();
    // With eight cues waiting the queue stays as it is, but the work is still registered, so a
    // missing cue must not be read as a refused action.
    requests.assign(8, "idle_look");
    work_tree(walk, TreeChoice::site, 0x8000'0001'0002'0004ull, now);
    EXPECT_EQ(requests.size(), 8u);
    EXPECT_EQ(registered().size(), 2u);
}

TEST_F(ActionsTest, AttackReachByTheSheetsReachAndTheEngageByte) {
    Combat combat;
    // The sheet says 3.0 m, yet 2.5 m is in reach and 2.6 m is not, so the sheet's figure is not
    // applied as it stands.
    combat.attack_range_m = 3.0f;
    walk.play->hud.combat = world_hud::TimedCombat{combat, now};
    walk.entities.emplace(1, creature(2.5, 0.0, 1));
    walk.entities.emplace(2, creature(0.0, 2.6, 1));
    // At 1 m this creature is well within range, but its engage byte is 0, so the answer is
    // unknown. An entity that does not exist, such as 5 below, gives the same answer.
    walk.entities.emplace(3, creature(1.0, 0.0, 0));
    walk.entities.emplace(4, creature(9.0, 0.0, 1));
    EXPECT_EQ(attack_in_reach(walk, 1), AttackReach::in_reach);
    EXPECT_EQ(attack_in_reach(walk, 2), AttackReach::out_of_reach);
    EXPECT_EQ(attack_in_reach(walk, 3), AttackReach::unknown);
    EXPECT_EQ(attack_in_reach(walk, 4), AttackReach::out_of_reach);
    EXPECT_EQ(attack_in_reach(walk, 5), AttackReach::unknown);
    // Engaging one out of reach walks to it; on arrival the camera turns to face it.
    perform(walk, Engage{2}, now);
    ASSERT_TRUE(walk.walk_to.has_value());
    EXPECT_EQ(walk.walk_to->target, (WalkTarget{walk_target::Creature{2}}));
    ASSERT_TRUE(walk.acting.camera_turn.has_value());
    // Creature 2 lies straight along +z from the player, which is a quarter turn. Its x offset is
    // exactly 0, so the cut to 64ths cannot disturb the angle.
    EXPECT_NEAR(walk.acting.camera_turn->to, std::numbers::pi / 2, 1e-9);
}

TEST_F(ActionsTest, AMarkerClickTalksExceptJustAfterTheSheetClosed) {
    walk.acting.marker_buttons = {MarkerButton{ui::Rect{10, 10, 20, 20}, 6, 4}};
    walk.ground_target = walk::GroundTarget{1.0, 1.0, 1.0, now};
    EXPECT_FALSE(click_marker(walk, 5.0f, 5.0f, now));
    // The last two numbers of the rectangle are its size, so the button spans 10 to 30; its left
    // edge counts as a hit and 29.9 is still inside.
    EXPECT_TRUE(click_marker(walk, 10.0f, 29.9f, now));
    ASSERT_TRUE(walk.play->townsfolk_requests.talk.has_value());
    EXPECT_EQ(walk.play->townsfolk_requests.talk->entity, 6u);
    EXPECT_FALSE(walk.ground_target.has_value());
    // The talk is open, then just closed: both refuse; 80 ms later the click is taken.
    EXPECT_FALSE(click_marker(walk, 15.0f, 15.0f, now));
    // The wait is counted from the time given here, and its end is inclusive: 79 ms is refused and
    // 80 ms is accepted.
    townsfolk::end_talk(walk.play->townsfolk_requests, 0, now);
    EXPECT_FALSE(click_marker(walk, 15.0f, 15.0f, now + 79ms));
    EXPECT_FALSE(pick_gate_open(walk, now + 79ms));
    EXPECT_TRUE(pick_gate_open(walk, now + 80ms));
    // With reduced motion on, the gate does not hold for the 80 ms and is open after 1 ms. It is
    // switched off again so that the next click depends on the full wait.
    walk.reduced_motion = 1;
    EXPECT_TRUE(pick_gate_open(walk, now + 1ms));
    walk.reduced_motion = 0;
    EXPECT_TRUE(click_marker(walk, 15.0f, 15.0f, now + 80ms));
    walk.phase = walk::phase::Reconnecting{};
    EXPECT_FALSE(click_marker(walk, 15.0f, 15.0f, now + 1s));
}

}  // namespace
}  // namespace qm::pick
