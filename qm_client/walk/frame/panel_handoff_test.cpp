// test-labels: market walk_frame verification
#include "qm_client/walk/frame/panel_handoff.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "qm_client/play/market/market.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using R = ServiceRequest;

// Two hand-offs, one with plants 7 and 9 in reach and one with none, take the id comparison in
// hand_off_panels both ways. Rows are rebuilt there only when the ids differ from play.plants and
// panel_open is not 0, so the test has to open the items panel first.
TEST(PanelHandoff, PlantsInReachBecomeTheItemsPanelsPickRows) {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_TRUE(walk.play.has_value());
    play::Play& play = *walk.play;
    play.snapshot.character = Character{};
    play.panel_open = 1;
    play.panel = play::panel_kind::Items{};
    play.item_mode = 0;
    // The first rows are built by hand, since no hand-off has run yet and one with an unchanged
    // plant list would not rebuild them.
    play.rebuild_rows();
    // Reads play.rows afresh at each call and keeps their order, so the comparisons below check
    // the order of the picks as well as their ids. Rows with any other action are passed over.
    const auto picks = [&] {
        std::vector<std::uint64_t> out;
        for (const play::PanelRow& row : play.rows) {
            const auto* intent = std::get_if<PlayIntent>(&row.action);
            const auto* harvest = intent ? std::get_if<play_intent::Harvest>(intent) : nullptr;
            if (harvest) {
                EXPECT_EQ(row.label, "Pick");
                out.push_back(harvest->herb);
            }
        }
        return out;
    };
    EXPECT_TRUE(picks().empty());
    // Only the ids of these entries reach the play state; the hand-off copies 7 and 9 in this
    // order.
    walk.acting.reach.plants = {pick::PlantEntry{7, {2, 0, 0}, 4, 1}, pick::PlantEntry{9, {0, 0, 2}, 4, 1}};
    ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
    EXPECT_EQ(play.plants, (std::vector<std::uint64_t>{7, 9}));
    EXPECT_EQ(picks(), (std::vector<std::uint64_t>{7, 9})) << "the open panel's rows follow at once";
    // Going from {7, 9} to an empty list counts as a change too, so plants that went out of reach
    // do not stay on offer.
    walk.acting.reach.plants.clear();
    ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
    EXPECT_TRUE(play.plants.empty());
    EXPECT_TRUE(picks().empty());
}

// The test plays the world's part: it answers a command through the reply sender inside it while
// the command still waits in the play state. One hand-off then both applies that answer and moves
// the command into the host link.
TEST(PanelHandoff, MarketAnswersApplyBeforeTheFramesRequestsLeave) {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_TRUE(walk.play.has_value());
    play::Play& play = *walk.play;
    ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
    // Whatever a new walk had queued has been moved by the hand-off above and is dropped here, so
    // the count of 3 at the end covers this test's commands alone.
    walk.host_link->lock()->commands.clear();

    // A learned skill plays its gesture once.
    market::send_request(play, R{R::ShrineLearn{3}});
    // This reference points into outgoing_commands, which the next hand-off moves from and clears,
    // so the reply has to be sent before that and the reference not used after it.
    auto& learn = std::get<world_client::command::Service>(play.outgoing_commands.back());
    MarketReply learned;
    learned.shrine = ShrineFolio{.level = 5, .learned = 3};
    ASSERT_TRUE(std::move(learn.reply).send(learned));
    ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
    EXPECT_EQ(walk.frame.own_gait.requests, std::vector<std::string>{"shrine_pray_learn"});
    EXPECT_TRUE(std::holds_alternative<market::pending::None>(play.market.pending));
    // The learn cue is taken by the hand-off that reads it, so a second one with no new answer
    // must add no further gesture.
    ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
    EXPECT_EQ(walk.frame.own_gait.requests.size(), 1u);

    // A take answered: the letter's new Read leaves with the same hand-off.
    play.market.mail = MailView{};
    play.market.mail->header.id = 8;
    market::issue(play, market::MarketAction{market::MarketAction::MailTakeAll, {}, 0, 0, 0});
    auto& take = std::get<world_client::command::Service>(play.outgoing_commands.back());
    ASSERT_TRUE(std::move(take.reply).send(MarketReply{}));
    ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
    const auto link = walk.host_link->lock();
    // The three are the learn, the take and the Read that the take's answer brought about. Were
    // replies polled after the outgoing commands had moved, the Read would still wait in the play
    // state and the count would be 2.
    ASSERT_EQ(link->commands.size(), 3u);
    const auto* read = std::get_if<world_client::command::Service>(&link->commands.back());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(std::holds_alternative<R::Read>(read->request.action.value));
    EXPECT_TRUE(play.outgoing_commands.empty());
}

// What each command in `commands` is: a talk request by its press, the others by their number.
std::vector<std::string> command_names(const std::deque<world_client::WorldCommand>& commands) {
    std::vector<std::string> out;
    for (const world_client::WorldCommand& command : commands) {
        // Talk requests share one variant number, so their press tells them apart; for the other
        // commands the number of their alternative is enough.
        if (const auto* talk = std::get_if<world_client::command::TownsfolkRequest>(&command)) {
            out.push_back("talk " + std::to_string(talk->entry.press));
        } else {
            out.push_back("command " + std::to_string(world_client::variant_number(command)));
        }
    }
    return out;
}

TEST(PanelHandoff, PanelCommandsLeaveBeforeTalkAndTalkOnlyInsideTheWorld) {
    const std::uint32_t leave = world_client::variant_number(world_client::command::Leave{});
    const std::uint32_t resync = world_client::variant_number(world_client::command::Resync{});
    // The waiting command and the second new one are both a Resync and read the same in the lists;
    // the Leave between them shows that old commands stay ahead of new ones.
    const std::string waiting = "command " + std::to_string(resync);
    const std::string first = "command " + std::to_string(leave);
    const std::string second = "command " + std::to_string(resync);
    struct Case {
        const char* name;
        SessionPhase phase;
        std::vector<std::string> want;
    };
    // In the world the queue starts as resync, talk 4; the panel commands add leave, resync, and
    // the talk requests 5 and 6 come last. In the other phases talk 4 is erased from the link's
    // queue and 5 and 6 never enter it, while the plain commands keep their order.
    const Case cases[] = {
        {"in the world", phase::InWorld{}, {waiting, "talk 4", first, second, "talk 5", "talk 6"}},
        {"entering", phase::Entering{}, {waiting, first, second}},
        {"queued", phase::Queued{2}, {waiting, first, second}},
        {"reconnecting", phase::Reconnecting{}, {waiting, first, second}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
        ASSERT_TRUE(walk.play.has_value());
        play::Play& play = *walk.play;
        walk.phase = c.phase;
        {
            // Left from an earlier frame: a command and a talk request.
            auto link = walk.host_link->lock();
            // The guard lives only within this block, because hand_off_panels locks the same link
            // below.
            link->commands.clear();
            link->commands.emplace_back(world_client::command::Resync{});
            wire::TownsfolkRequestEntry old;
            old.press = 4;
            link->commands.emplace_back(world_client::command::TownsfolkRequest{old});
        }
        play.outgoing_commands.emplace_back(world_client::command::Leave{});
        play.outgoing_commands.emplace_back(world_client::command::Resync{});
        for (const std::uint32_t press : {5u, 6u}) {
            wire::TownsfolkRequestEntry entry;
            entry.press = press;
            play.townsfolk.requests.push_back(entry);
        }
        ASSERT_TRUE(hand_off_panels(walk, WalkClock::now()));
        EXPECT_EQ(command_names(walk.host_link->lock()->commands), c.want);
        EXPECT_TRUE(play.outgoing_commands.empty());
        // The requests are taken out of the play state in each phase, so those dropped outside the
        // world cannot leave in a later frame.
        EXPECT_TRUE(play.townsfolk.requests.empty());
    }
}

// A click on the ground 10 m ahead, then loading frames with what has the input: a panel or a
// HUD focus ends the walk there, short of the click, the chat line alone does not.
TEST(PanelHandoff, APanelOrAHudFocusEndsAGroundWalkButTheChatLineDoesNot) {
    struct Case {
        const char* what;
        bool items;
        bool chat;
        bool focus;
        bool walks;
    };
    const Case cases[] = {
        {"nothing has the input", false, false, false, true},
        {"the items panel", true, false, false, false},
        {"the chat line", false, true, false, true},
        {"a HUD focus", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
        ASSERT_TRUE(walk.play.has_value());
        play::Play& play = *walk.play;
        // Each case starts with no panel open, whatever make_walk left, so only the flags of the
        // case decide what has the input.
        play.panel_open = 0;
        auto [tx, rx] = channel::unbounded<WorldEvent>();
        walk.events_rx.emplace(std::move(rx));
        std::FILE* quiet = std::tmpfile();
        const FrameIo io = walk_testing::quiet_io(quiet, quiet);
        ASSERT_TRUE(tx.send(WorldEvent{walk_testing::own_report(Position{0.0f, 0.0f, 0.0f}, 40, true)}));
        ASSERT_TRUE(frame(walk, false, io));
        walk.ground_target = GroundTarget{10.0, 0.0, 1e9, std::nullopt};
        ASSERT_TRUE(frame(walk, false, io));
        ASSERT_TRUE(walk.input.auto_walk_heading.has_value()) << "the walk heads for the click";
        // From the origin to x 10, z 0 the heading is 0 radians, which points along x.
        EXPECT_NEAR(*walk.input.auto_walk_heading, 0.0, 1e-9);

        if (c.items) {
            play.panel_open = 1;
            play.panel = play::panel_kind::Items{};
        }
        if (c.chat) {
            // The chat line counts as an open panel as well; it is spared for its kind, and only
            // while neither the townsfolk panel nor a form field is open.
            play.panel_open = 1;
            play.panel = play::panel_kind::Chat{};
        }
        // Kind 0 is a focus like any other: the hand-off compares only with kNoHudKind.
        if (c.focus) play.hud_focus = {0, 0};
        // The second frame lets the heading and the marker follow once the hand-off has dropped
        // the target.
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(frame(walk, false, io));
        EXPECT_EQ(walk.ground_target.has_value(), c.walks);
        EXPECT_EQ(walk.input.auto_walk_heading.has_value(), c.walks);
        EXPECT_EQ(walk.acting.marker.phase, c.walks ? MarkerPhase::fresh : MarkerPhase::shown);
        // Cut short 10 m from the click, with no movement key held: the marker says so.
        EXPECT_EQ(walk.acting.marker.far, c.walks ? 0 : 1);
        std::fclose(quiet);
    }
}

}  // namespace
}  // namespace qm::walk
