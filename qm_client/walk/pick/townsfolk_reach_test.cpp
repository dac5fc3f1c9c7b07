// test-labels: townsfolk walk_input
// The townsfolk panel inside the walk: what the walk asked of it taken once a frame, the
// talk's reach, and the requests handed to the session thread only inside the world.
#include <gtest/gtest.h>

#include <cmath>

#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/townsfolk/testing/fixture.hpp"
#include "qm_client/walk/frame/panel_handoff.hpp"
#include "qm_client/walk/pick/reach.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::pick {
namespace {

// Track positions are whole 64ths of a unit, so 3.0 is stored as 192. One sample is enough to give
// the resident a place; the code goes into the primary code, the one that marks residents.
walk::WalkEntity resident_at(double x, double z, std::uint16_t code) {
    walk::WalkEntity e;
    walk::TrackSample s;
    s.movement.x = static_cast<std::int32_t>(std::lround(x * 64));
    s.movement.z = static_cast<std::int32_t>(std::lround(z * 64));
    e.track.push_back(s);
    e.primary_code = code;
    return e;
}

// The tests start inside the world with a character at 50 hp, a default own report, and resident 5
// with code 1 three units off along z. Tests then move or remove that entity, or change the phase,
// to alter what is in reach.
struct TownsfolkReachTest : ::testing::Test {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    walk::WalkClock::time_point t0 = walk::WalkClock::now();

    void SetUp() override {
        walk.play = townsfolk::testing::talk_play();
        walk.play->snapshot.character = Character{};
        walk.play->snapshot.character->hp = 50;
        walk.phase = walk::phase::InWorld{};
        walk.frame.own = walk::OwnReport{};
        walk.entities.emplace(5, resident_at(0.0, 3.0, 1));
    }

    // Counts the townsfolk commands waiting in the host link without taking them out, so a command
    // from an earlier hand-off still counts until something removes it.
    std::size_t talk_commands() {
        std::size_t n = 0;
        for (const auto& c : walk.host_link->lock()->commands) {
            n += std::holds_alternative<world_client::command::TownsfolkRequest>(c) ? 1 : 0;
        }
        return n;
    }
};

TEST_F(TownsfolkReachTest, AWalkTalkOpensThePanelAndItsClosingClosesTheSheet) {
    // This only puts the request. The talk and its panel are expected after things_in_reach has
    // taken the request up, which is why that call comes before the checks.
    townsfolk::begin_talk(walk.play->townsfolk_requests, 5, 1, 0);
    things_in_reach(walk, t0);
    play::Play& p = *walk.play;
    ASSERT_TRUE(p.townsfolk.talk.has_value());
    EXPECT_TRUE(p.townsfolk.panel_open);
    EXPECT_TRUE(p.townsfolk.talk->in_reach);
    EXPECT_EQ(p.townsfolk.nearest_resident, (townsfolk::NearestResident{5, 1}));
    townsfolk::apply_command(p, townsfolk::TownsfolkCommand::of(townsfolk::command_kind::Goodbye), 0, 1);
    // The Goodbye acts on the play state; this second step carries the closing back to the
    // requests. The closing time checked below is the instant passed here, which apply_command is
    // not given.
    things_in_reach(walk, t0);
    EXPECT_FALSE(p.townsfolk_requests.sheet_open()) << "the walk may pick again";
    EXPECT_EQ(p.townsfolk_requests.closed_at, t0);
}

TEST_F(TownsfolkReachTest, TheTalkFollowsTheResidentsDistance) {
    play::Play& p = *walk.play;
    townsfolk::begin_talk(p, 5, 1, 0);
    townsfolk::select_tab(p, townsfolk::tab::Talk, 0);
    things_in_reach(walk, t0);
    EXPECT_TRUE(p.townsfolk.talk->in_reach);
    // 4.01 is stored as 257/64, about 4.016, so the rounding does not pull the resident back to 4
    // and into reach.
    walk.entities[5] = resident_at(0.0, 4.01, 1);
    things_in_reach(walk, t0);
    EXPECT_FALSE(p.townsfolk.talk->in_reach);
    EXPECT_FALSE(p.townsfolk.talk->can_talk_again);
    walk.entities.erase(5);
    things_in_reach(walk, t0);
    EXPECT_FALSE(p.townsfolk.talk->in_reach) << "a resident no longer shown is out of reach";
    // Distance, or a missing entity, only marks the talk as out of reach and leaves it open;
    // leaving the world removes it altogether.
    walk.phase = walk::phase::Reconnecting{};
    things_in_reach(walk, t0);
    EXPECT_FALSE(p.townsfolk.talk.has_value()) << "outside the world the talk ends";
    EXPECT_FALSE(p.townsfolk.panel_open);
}

TEST_F(TownsfolkReachTest, QueuedEventsReachTheTalkAndRequestsLeaveOnlyInTheWorld) {
    play::Play& p = *walk.play;
    townsfolk::begin_talk(p, 5, 1, 0);
    townsfolk::select_tab(p, townsfolk::tab::Talk, 0);
    // The reply waits in the event queue until things_in_reach drains it into the transcript, so
    // the talk must already exist by then.
    p.townsfolk_events.push_back(townsfolk::testing::reply(p, 1, townsfolk::testing::said("Hello"), {}));
    things_in_reach(walk, t0);
    EXPECT_TRUE(p.townsfolk_events.empty());
    ASSERT_EQ(p.townsfolk.talk->transcript.size(), 1u);
    ASSERT_TRUE(walk::hand_off_panels(walk, t0).has_value());
    EXPECT_EQ(talk_commands(), 1u);
    EXPECT_TRUE(p.townsfolk.requests.empty());

    walk.phase = walk::phase::Reconnecting{};
    // No things_in_reach runs between the phase change and this call, so the talk is still there
    // to end and its closing request is queued.
    townsfolk::end_talk(p, 0);
    ASSERT_EQ(p.townsfolk.requests.size(), 1u);
    // The hand-off still succeeds outside the world, but it empties both sides: the new request is
    // not sent, and the command left in the link by the first hand-off goes too, taking the count
    // from 1 to 0.
    ASSERT_TRUE(walk::hand_off_panels(walk, t0).has_value());
    EXPECT_EQ(talk_commands(), 0u) << "outside the world the Close is dropped, and so is the talk still waiting";
    EXPECT_TRUE(p.townsfolk.requests.empty());
}

}  // namespace
}  // namespace qm::pick
