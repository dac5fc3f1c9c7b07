// test-labels: blows walk_frame
#include "qm_client/walk/blows/walk_blows.hpp"

#include <gtest/gtest.h>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/combat_lines.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::blows {
namespace {

namespace we = walk::world_event;

TEST(WalkBlows, AReceivedBlowBecomesAScheduledImpactAndAReactionCue) {
    walk::Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_TRUE(walk.play.has_value());
    auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    walk::FrameIo io;
    std::FILE* sink = std::tmpfile();
    io.out = sink;
    io.err = sink;
    walk.entities[6].shown_position = walk::DPoint{1.0, 2.0, 3.0};

    we::CombatItem hit;
    hit.kind = session::kCombatItemKinds[1];
    hit.source = 5;
    hit.target = 6;
    hit.line.kind = 1;
    hit.line.detail = wire::combat_detail::Kind1{17, 120, true, false, false};
    ASSERT_TRUE(tx.send(walk::WorldEvent{std::in_place_index<33>, we::CombatItems{40, {hit}}}));

    ASSERT_TRUE(walk::frame(walk, false, io));
    const CombatState& combat = walk.frame.combat;
    EXPECT_TRUE(walk.frame.combat_lines.empty());
    ASSERT_EQ(combat.impacts.scheduled.size(), 1u);
    EXPECT_EQ(combat.impacts.scheduled[0].attacker, (Actor{kOtherTag, 5}));
    EXPECT_EQ(combat.impacts.scheduled[0].target, (Actor{kOtherTag, 6}));
    EXPECT_EQ(combat.impacts.scheduled[0].kind, impact_kind::kLight);
    ASSERT_EQ(combat.cues.size(), 1u);
    EXPECT_EQ(combat.cues[0].clip, "hit");
    ASSERT_EQ(combat.floaters.size(), 1u);
    EXPECT_EQ(combat.floaters[0].text, "17");

    // The next frame lands it: the target reacts and freezes for its hit-stop.
    ASSERT_TRUE(walk::frame(walk, false, io));
    EXPECT_TRUE(combat.impacts.scheduled.empty());
    EXPECT_EQ(combat.impacts.this_frame.size(), 1u);
    EXPECT_TRUE(combat.cues.empty());
    EXPECT_EQ(walk.entities[6].gait.requests, std::vector<std::string>{"hit"});
    EXPECT_EQ(walk.entities[6].gait.hit_stop, 0.035);

    // A world restart forgets what is still on its way.
    ASSERT_TRUE(tx.send(walk::WorldEvent{std::in_place_index<33>, we::CombatItems{41, {hit}}}));
    ASSERT_TRUE(walk::frame(walk, false, io));
    ASSERT_EQ(combat.impacts.scheduled.size(), 1u);
    ASSERT_TRUE(tx.send(walk::WorldEvent{std::in_place_index<43>, we::SessionReset{}}));
    ASSERT_TRUE(walk::frame(walk, false, io));
    EXPECT_TRUE(combat.impacts.scheduled.empty());
    EXPECT_TRUE(combat.cues.empty());
    std::fclose(sink);
}

}  // namespace
}  // namespace qm::blows
