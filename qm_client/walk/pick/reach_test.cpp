// test-labels: walk_input verification
#include "qm_client/walk/pick/reach.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::pick {
namespace {

using namespace std::chrono_literals;

// Positions in a track are whole numbers of 1/64 m, so x and z are rounded: 4.0 becomes 256, and
// 4.01 becomes 257, which is 4.015625 m. A resident code of 0 makes another player, any other code
// a resident.
walk::WalkEntity someone_at(double x, double z, std::uint16_t resident = 0) {
    walk::WalkEntity e;
    walk::TrackSample s;
    s.movement.x = static_cast<std::int32_t>(std::lround(x * 64));
    s.movement.z = static_cast<std::int32_t>(std::lround(z * 64));
    e.track.push_back(s);
    e.primary_code = resident;
    return e;
}

// The radius is 1 m and the spot lies on the east axis, so one at 0 and one at 1 both hold a
// player at the origin.
InteractionSpot spot(float x, SpotKind kind) { return {x, 0.0f, 0.0f, 1.0f, static_cast<std::uint8_t>(kind)}; }

// A living character in the world, standing at the origin, with nothing around. Each test adds
// only what it needs.
struct ReachTest : ::testing::Test {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    // Read once; later frames are given as offsets from it, so no test has to wait for real time.
    walk::WalkClock::time_point t0 = walk::WalkClock::now();

    void SetUp() override {
        walk.play = play::Play::create({}, {});
        walk.play->snapshot.character = Character{};
        walk.play->snapshot.character->hp = 50;
        walk.phase = walk::phase::InWorld{};
        // Without an own report there is no position to measure from, and the downed prompt would
        // be the only one possible.
        walk.frame.own = walk::OwnReport{};
    }

    // Also returns a prompt that is fading out, since it doesn't look at the present flag.
    std::optional<std::string> prompt_text() const {
        if (!walk.acting.reach.prompt) return std::nullopt;
        return walk.acting.reach.prompt->text;
    }
};

TEST_F(ReachTest, PromptRulesInOrder) {
    // The plant stands 2 m east, so it beats a resident at 3 m and loses to one at 1.5 m.
    const PlantEntry plant{7, {2.0, 0.0, 0.0}, 4.0f, 1};
    const TreeEntry standing{TreeTag::site, 8, {0.0, 0.0, 1.0}, 1.0f, 1};
    const TreeEntry log{TreeTag::site, 8, {0.0, 0.0, 1.0}, 1.0f, 0};
    struct Case {
        const char* name;
        std::vector<InteractionSpot> spots;
        std::optional<double> neighbour;  // another player this far east
        std::optional<double> resident;   // a resident this far north
        bool door;
        std::vector<PlantEntry> plants;
        std::vector<TreeEntry> trees;
        std::optional<std::string> text;
    };
    // Several rows set up two rivals at once, so swapping two rules in prompt_for makes one of
    // them fail. The 3 m and 4.5 m rows lie on either side of the 4 m neighbour limit, and the
    // last row shows that another player alone gives no prompt.
    const Case cases[] = {
        {"a lone bank", {spot(0, SpotKind::bank)}, {}, {}, false, {}, {}, "service_use_bank"},
        {"a lone shrine", {spot(0, SpotKind::shrine)}, {}, {}, false, {}, {}, "service_use_shrine"},
        {"two overlapping spots", {spot(0, SpotKind::bank), spot(1, SpotKind::mailbox)}, {}, {}, false, {}, {},
         "townsfolk_services"},
        {"a spot with a player 3 m away", {spot(0, SpotKind::flight)}, 3.0, {}, false, {}, {}, "townsfolk_services"},
        {"a spot with a resident 3 m away", {spot(0, SpotKind::mailbox)}, {}, 3.0, false, {}, {}, "townsfolk_services"},
        {"a spot with a resident 4.5 m away", {spot(0, SpotKind::mailbox)}, {}, 4.5, false, {}, {}, "service_use_mailbox"},
        {"a spot before a door", {spot(0, SpotKind::flight)}, {}, {}, true, {}, {}, "service_use_flight"},
        {"a closed door", {}, {}, {}, true, {plant}, {}, "door_use_open"},
        {"a plant nearer than a resident", {}, {}, 3.0, false, {plant}, {}, "game_61022"},
        {"a resident nearer than a plant", {}, {}, 1.5, false, {plant}, {}, "townsfolk_greet"},
        {"a standing tree", {}, {}, {}, false, {}, {standing}, "hud_fell_tree"},
        {"a log", {}, {}, {}, false, {}, {log}, "hud_cut_log"},
        {"nothing", {}, 2.0, {}, false, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk.spots = c.spots;
        // The walk is shared by all the rows, so entities and doors are emptied before each one.
        walk.entities.clear();
        if (c.neighbour) walk.entities.emplace(1, someone_at(*c.neighbour, 0.0));
        if (c.resident) walk.entities.emplace(2, someone_at(0.0, *c.resident, 4));
        walk.doors.clear();
        if (c.door) walk.doors.push_back(DoorState{3, {1.0, 0.0, 0.0}, 0, 1});
        // The neighbour is worked out by the real function, so the rows cover its distance limit
        // as well as the prompt rules.
        const auto prompt = prompt_for(walk, c.plants, c.trees, nearest_character(walk));
        EXPECT_EQ(prompt ? std::optional(prompt->text) : std::nullopt, c.text);
    }
    // The same near door, now open, must offer to close.
    walk.doors = {DoorState{3, {1.0, 0.0, 0.0}, 1, 1}};
    EXPECT_EQ(prompt_for(walk, {}, {}, {})->text, "door_use_close");
    // The door is still near, so this also shows that being downed comes before it.
    walk.play->snapshot.character->hp = 0;
    const auto downed = prompt_for(walk, {}, {}, {});
    EXPECT_EQ(downed->text, "hud_downed");
    EXPECT_EQ(downed->sub_line, "hud_wake_sanctuary");
    walk.play->snapshot.character->hp = 5;
    // Alive again but with no position, even the near door gives nothing.
    walk.frame.own.reset();
    EXPECT_FALSE(prompt_for(walk, {}, {}, {}).has_value());
}

TEST_F(ReachTest, ATalkStaysInRangeAtExactlyFourMetres) {
    townsfolk::TownsfolkState& t = walk.play->townsfolk_requests;
    // One resident sits exactly on the limit, 16 squared metres away, and the other just past it
    // at about 16.13.
    walk.entities.emplace(2, someone_at(4.0, 0.0, 4));
    walk.entities.emplace(3, someone_at(0.0, 4.01, 4));
    townsfolk::begin_talk(t, 2, 4, 0);
    things_in_reach(walk, t0);
    EXPECT_TRUE(t.talk->in_range);
    townsfolk::begin_talk(t, 3, 4, 0);
    things_in_reach(walk, t0);
    EXPECT_FALSE(t.talk->in_range);
    // No entity has this id, so a resident who has vanished must count as out of range without
    // ending the talk.
    townsfolk::begin_talk(t, 99, 4, 0);
    things_in_reach(walk, t0);
    EXPECT_FALSE(t.talk->in_range);
    // Leaving the world does end it, and an end request must be queued as well.
    walk.phase = walk::phase::Reconnecting{};
    things_in_reach(walk, t0);
    EXPECT_FALSE(t.talk.has_value());
    EXPECT_TRUE(std::holds_alternative<townsfolk::request::EndTalk>(t.requests.back()));
}

TEST_F(ReachTest, APromptThatGoesAwayFadesForEightyMillisecondsUnlessMotionIsReduced) {
    walk.doors = {DoorState{3, {1.0, 0.0, 0.0}, 0, 1}};
    things_in_reach(walk, t0);
    EXPECT_EQ(prompt_text(), "door_use_open");
    EXPECT_EQ(walk.play->hud.prompt->action_label, strings::text("door_use_open"));
    EXPECT_TRUE(walk.play->hud.centre_pill);
    // No view is set, so refresh_doors leaves the list alone and edits made by hand last into the
    // next frame.
    walk.doors.front().near = 0;
    // The prompt vanishes in this frame, so the fade counts from 10 ms, not from when the prompt
    // first appeared.
    things_in_reach(walk, t0 + 10ms);
    ASSERT_TRUE(walk.acting.reach.prompt.has_value());
    EXPECT_FALSE(walk.acting.reach.prompt->present);
    EXPECT_FALSE(walk.play->hud.centre_pill);
    // 79 ms into the fade the prompt is still kept; at 90 ms the full 80 ms have passed and both
    // the reach and the HUD must have dropped it.
    things_in_reach(walk, t0 + 89ms);
    EXPECT_TRUE(walk.acting.reach.prompt.has_value());
    things_in_reach(walk, t0 + 90ms);
    EXPECT_FALSE(walk.acting.reach.prompt.has_value());
    EXPECT_FALSE(walk.play->hud.prompt.has_value());
    // A new prompt replaces the old at once.
    walk.doors.front().near = 1;
    things_in_reach(walk, t0 + 100ms);
    // The prompt goes straight from open to close with no gap, so no fade may hold the old text
    // back.
    walk.doors.front().open = 1;
    things_in_reach(walk, t0 + 101ms);
    EXPECT_EQ(prompt_text(), "door_use_close");
    // With reduced motion nothing lingers.
    walk.reduced_motion = 1;
    walk.doors.front().near = 0;
    things_in_reach(walk, t0 + 110ms);
    EXPECT_FALSE(walk.acting.reach.prompt.has_value());
}

TEST_F(ReachTest, TreeWorkIsDroppedFiveSecondsAfterItsEnd) {
    // 3000 ms left plus 5000 ms of linger puts the limit at 8000 ms, and the two frames below fall
    // 100 ms on either side.
    walk.play->tree_work = TreeWork{8, true, 3000, 3000};
    walk.play->tree_work_at = t0;
    // Set alongside the work to check that the request is dropped together with it.
    walk.play->tree_work_pending = 4;
    things_in_reach(walk, t0 + 7900ms);
    EXPECT_TRUE(walk.play->tree_work.has_value());
    things_in_reach(walk, t0 + 8100ms);
    EXPECT_FALSE(walk.play->tree_work.has_value());
    EXPECT_FALSE(walk.play->tree_work_pending.has_value());
    // An unanswered request waits five seconds.
    walk.play->tree_work_pending = 5;
    // The wait runs from here, so 13100 ms is exactly 5 s and still kept, while one millisecond
    // more gives it up.
    walk.play->tree_work_since = t0 + 8100ms;
    things_in_reach(walk, t0 + 13100ms);
    EXPECT_TRUE(walk.play->tree_work_pending.has_value());
    things_in_reach(walk, t0 + 13101ms);
    EXPECT_FALSE(walk.play->tree_work_pending.has_value());
}

TEST_F(ReachTest, OutsideTheWorldThePromptIsInModeOne) {
    walk.doors = {DoorState{3, {1.0, 0.0, 0.0}, 0, 1}};
    // The near door still gives a prompt while reconnecting; only its mode tells the HUD that it
    // can't be used as usual.
    walk.phase = walk::phase::Reconnecting{};
    things_in_reach(walk, t0);
    ASSERT_TRUE(walk.acting.reach.prompt.has_value());
    EXPECT_EQ(walk.acting.reach.prompt->mode, 1);
}

TEST_F(ReachTest, DoorsAreTheShownSwitchMembersOpenWhileOffNearWithinThreeMetres) {
    // An id that the view below doesn't contain, so the last check also proves that the old list
    // is replaced rather than added to.
    walk.doors = {DoorState{9, {}, 0, 1}};
    things_in_reach(walk, t0);
    EXPECT_EQ(walk.doors.size(), 1u);  // no view yet: the list stays
    walk::world_event::DynamicView view;
    // The first member is off and exactly 3 m away, so it is open and near. The second is not off
    // and lies 3.01 m away, so it is closed and out of reach.
    view.members = {{1, 3.0, 0.0, 0.0, true, false}, {2, 0.0, 0.0, 3.01, false, false}};
    walk.frame.dynamic_view = view;
    things_in_reach(walk, t0);
    EXPECT_EQ(walk.doors, (std::vector{DoorState{1, {3.0, 0.0, 0.0}, 1, 1}, DoorState{2, {0.0, 0.0, 3.01}, 0, 0}}));
    EXPECT_EQ(prompt_text(), "door_use_close");
}

// Every expected value follows from the report and the time since it. Under water 150 tenths less
// 4 s leave 11 s; on land 10 s plus 2.5 s at 2 s a second make 15 s.
TEST_F(ReachTest, TheBreathRunsFromItsReportAndIsNotShownWhileDowned) {
    struct Case {
        const char* name;
        Breath breath;
        int hp;
        std::chrono::milliseconds after;
        float value;
        bool running;
    };
    // Tenths of a second: 20 s in all, refilled in 10 s (2 s a second) on land.
    const Case cases[] = {
        {"under water it drains a second a second", {150, 200, 100, true}, 50, 4000ms, 11.0f, true},
        {"it drains to empty, never below", {30, 200, 100, true}, 50, 5000ms, 0.0f, true},
        {"on land it refills at full over refill", {100, 200, 100, false}, 50, 2500ms, 15.0f, true},
        {"a full breath is not running", {100, 200, 100, false}, 50, 6000ms, 20.0f, false},
        {"a left above full starts from full", {500, 200, 100, true}, 50, 1000ms, 19.0f, true},
        {"a refill of 0 counts as a tenth", {0, 200, 0, false}, 50, 100ms, 20.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk.play->snapshot.character->hp = c.hp;
        walk.play->snapshot.breath = c.breath;
        walk.play->breath_at = t0;
        // A reading no frame could produce, so a meter left untouched can't pass for one that was
        // updated or removed.
        walk.play->hud.breath = world_hud::Breath{-1.0f, -1.0f};
        things_in_reach(walk, t0 + c.after);
        // The HUD draws the meter while it runs.
        ASSERT_EQ(walk.play->hud.breath.has_value(), c.running);
        // A full breath has no meter left to read, so its value is not compared.
        if (!c.running) continue;
        EXPECT_NEAR(walk.play->hud.breath->left, c.value, 1e-4);
        EXPECT_FLOAT_EQ(walk.play->hud.breath->full, 20.0f);
    }

    // Downed, no meter; up again, it runs on from its report. A clock that went back counts as
    // no time.
    walk.play->snapshot.breath = Breath{150, 200, 100, true};
    walk.play->breath_at = t0;
    things_in_reach(walk, t0 + 1000ms);
    ASSERT_TRUE(walk.play->hud.breath.has_value());
    // Below zero must count as downed just as zero does.
    for (const std::int32_t hp : {0, -3}) {
        walk.play->snapshot.character->hp = hp;
        things_in_reach(walk, t0 + 2000ms);
        EXPECT_FALSE(walk.play->hud.breath.has_value()) << hp;
    }
    walk.play->snapshot.character->hp = 50;
    // The report is 3 s old by now, so 15 s have become 12 s: the time spent downed still counts.
    things_in_reach(walk, t0 + 3000ms);
    ASSERT_TRUE(walk.play->hud.breath.has_value());
    EXPECT_NEAR(walk.play->hud.breath->left, 12.0f, 1e-4);
    // One second before the report, the reading must be the reported 15 s, neither more nor
    // wrapped round to empty.
    things_in_reach(walk, t0 - 1000ms);
    EXPECT_NEAR(walk.play->hud.breath->left, 15.0f, 1e-4);

    // No breath reported: no meter at all.
    walk.play->snapshot.breath.reset();
    things_in_reach(walk, t0);
    EXPECT_FALSE(walk.play->hud.breath.has_value());
}

}  // namespace
}  // namespace qm::pick
