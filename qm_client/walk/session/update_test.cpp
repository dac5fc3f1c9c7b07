// test-labels: session
#include "qm_client/walk/session/update.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "qm_client/walk/session/senders.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_core/tiles.hpp"

namespace qm::session {
namespace {

using session_testing::SessionRig;
namespace ev = world_client::event;
namespace we = walk::world_event;

// Leaves the fields other than press and error at their defaults. Press 0 stands for an event that
// answers no press, and error 0 for success, as the finished requests below show.
wire::PlayEvent play_event(std::uint32_t press, std::uint32_t error = 0) {
    wire::PlayEvent e;
    e.press = press;
    e.error = error;
    return e;
}

// The fixed text lets a test see that a line keeps its content while its press is renumbered.
wire::ChatEvent chat_event(std::uint32_t press, std::uint32_t error = 0) {
    wire::ChatEvent e;
    e.press = press;
    e.error = error;
    e.text = "hello";
    return e;
}

// The tuple holds the hold's tick, the speed percentage and whether rolling is allowed, in that
// order: {10, 50, false} becomes the entry 50 without roll at tick 10. With nullopt the combat
// record is there but has no hold, which is a different case from a play event without combat.
Combat combat_with_hold(std::optional<std::tuple<std::uint32_t, std::uint8_t, bool>> hold) {
    Combat c;
    c.hold = hold;
    return c;
}

// The link statistics are taken from the inbox without an event or a command coming of them. The
// second call then runs on an inbox with nothing in it and must succeed as well.
TEST(UpdateTest, EmptyInboxChangesNothing) {
    SessionRig rig = SessionRig::make();
    rig.send(ev::LinkStats{});
    ASSERT_TRUE(update(*rig.session));
    EXPECT_TRUE(rig.take_events().empty());
    EXPECT_TRUE(rig.take_commands().empty());
    ASSERT_TRUE(update(*rig.session));
    EXPECT_TRUE(rig.take_events().empty());
}

// Press numbers are the session's own; the walk sees its own numbers back, or 0.
TEST(UpdateTest, ChatPressesMapToTheWalksNumbers) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    // The session's press 10 stands for the walk's request 3. There is one such slot, and the
    // first answer empties it.
    s.awaited_request = AwaitedRequest{10, 3};
    // The key is the session's press and the value the walk's request number, so an answer to 11
    // finishes request 4.
    s.numbered_presses[11] = 4;
    rig.send(ev::Chat{chat_event(9), 9});        // nobody waits for it
    rig.send(ev::Chat{chat_event(11, 7), 11});   // a numbered request, refused
    rig.send(ev::Chat{chat_event(10), 10});      // the awaited request
    rig.send(ev::Chat{chat_event(10), 10});      // already answered
    ASSERT_TRUE(update(s));
    const auto events = rig.take_events();
    // Four chat messages make five events, because the answer to a numbered request gives a
    // RequestFinished ahead of its own chat line.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(std::get<we::Chat>(events[0]).event.press, 0u);
    const auto& finished = std::get<we::RequestFinished>(events[1]);
    EXPECT_EQ(finished.request, 4u);
    EXPECT_EQ(finished.code, 7u);
    EXPECT_FALSE(finished.ok);
    // The chat line of the numbered request carries 0: its number 4 has already gone out in the
    // RequestFinished just before, together with error 7.
    EXPECT_EQ(std::get<we::Chat>(events[2]).event.press, 0u);
    EXPECT_EQ(std::get<we::Chat>(events[3]).event.press, 3u);
    EXPECT_EQ(std::get<we::Chat>(events[3]).event.text, "hello");
    // The first answer to press 10 gets the walk's number 3 and clears the awaited request, so the
    // repeated one falls back to 0.
    EXPECT_EQ(std::get<we::Chat>(events[4]).event.press, 0u);
    EXPECT_FALSE(s.awaited_request.has_value());
    EXPECT_TRUE(s.numbered_presses.empty());
}

// Two tables are at work here. A press in play_presses is replaced by the play state's number
// inside the event itself, while one in numbered_presses adds a RequestFinished and leaves 0 in
// the play event.
TEST(UpdateTest, PlayPressesMapToThePlayStatesNumbersAndFinishRequests) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    // The top bit is set, so a conversion that loses it on the way to the walk would show.
    s.play_presses[20] = 0x80000001u;
    s.numbered_presses[21] = 5;
    rig.send(ev::Play{play_event(20)});
    rig.send(ev::Play{play_event(21)});
    rig.send(ev::Play{play_event(20)});
    ASSERT_TRUE(update(s));
    const auto events = rig.take_events();
    // Three messages make four events; the extra one is the RequestFinished for press 21.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(std::get<we::Play>(events[0]).event.press, 0x80000001u);
    const auto& finished = std::get<we::RequestFinished>(events[1]);
    EXPECT_EQ(finished.request, 5u);
    EXPECT_TRUE(finished.ok);
    EXPECT_EQ(std::get<we::Play>(events[2]).event.press, 0u);
    // Press 20 was erased by its first answer, so the second one no longer finds 0x80000001.
    EXPECT_EQ(std::get<we::Play>(events[3]).event.press, 0u);
    EXPECT_TRUE(s.play_presses.empty());
}

// A sequence step's answer names its macro beside the play state's number, whether it comes as
// a play event or as the chat line of a Say; every other answer names none.
TEST(UpdateTest, AnswersToMacroStepsNameTheirMacro) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    // Keys are session presses and values the numbers of the macros. Press 32 is left to
    // play_presses, to show that an ordinary answer keeps its number and names no macro.
    s.macro_presses = {{30, 12}, {31, 0x80000002u}};
    s.play_presses[32] = 6;
    rig.send(ev::Play{play_event(30, 61001)});
    rig.send(ev::Chat{chat_event(31), 31});
    rig.send(ev::Play{play_event(32)});
    rig.send(ev::Play{play_event(30)});  // answered already
    ASSERT_TRUE(update(s));
    const auto events = rig.take_events();
    ASSERT_EQ(events.size(), 4u);
    const auto& refused = std::get<we::Play>(events[0]);
    EXPECT_EQ(refused.macro, std::optional<std::uint32_t>(12));
    // Press 30 is in macro_presses but not in play_presses, so the macro is named while the press
    // becomes 0. The error must come through unchanged.
    EXPECT_EQ(refused.event.press, 0u);
    EXPECT_EQ(refused.event.error, 61001u);
    EXPECT_EQ(std::get<we::Chat>(events[1]).macro, std::optional<std::uint32_t>(0x80000002u));
    EXPECT_EQ(std::get<we::Chat>(events[1]).event.press, 0u);
    EXPECT_EQ(std::get<we::Play>(events[2]).macro, std::nullopt);
    EXPECT_EQ(std::get<we::Play>(events[2]).event.press, 6u);
    EXPECT_EQ(std::get<we::Play>(events[3]).macro, std::nullopt);
    EXPECT_TRUE(s.macro_presses.empty());
}

// The wire's id is signed and the session's is unsigned, so the largest signed value must pass,
// while zero and negative values must be refused and not turned into huge ids.
TEST(UpdateTest, PlayCharacterNamesTheOwnCharacter) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    auto with_id = [](std::int64_t id) {
        wire::PlayEvent e = play_event(0);
        e.character = Character{};
        e.character->id = id;
        return e;
    };
    rig.send(ev::Play{with_id(77)});
    ASSERT_TRUE(update(s));
    EXPECT_EQ(s.own_character, 77u);
    rig.send(ev::Play{with_id(std::numeric_limits<std::int64_t>::max())});
    ASSERT_TRUE(update(s));
    EXPECT_EQ(s.own_character, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    rig.send(ev::Play{with_id(77)});
    ASSERT_TRUE(update(s));

    for (const std::int64_t bad : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(bad);
        rig.send(ev::Play{with_id(bad)});
        // Queued behind the refused event, to show that a failure stops the call without losing
        // what follows.
        rig.send(ev::Play{with_id(78)});
        const auto result = update(s);
        ASSERT_FALSE(result);
        EXPECT_EQ(long_form(result.error()), error_text(EntityIdError::InvalidPayload));
        // The bad id must not overwrite the last good one.
        EXPECT_EQ(s.own_character, 77u);
        // The refused message has left the inbox and the one with id 78 is still queued. If the
        // refused one stayed, the next update would fail on it again.
        EXPECT_EQ(s.inbox.queued(), 1u);
        ASSERT_TRUE(update(s));  // the event after the refused one is still handled
        EXPECT_EQ(s.own_character, 78u);
        // Puts the id back to 77, so that the next bad value is checked from the same start.
        rig.send(ev::Play{with_id(77)});
        ASSERT_TRUE(update(s));
    }
}

TEST(UpdateTest, CombatHoldReplacesTheSpeedsFromTheOldestUnansweredInput) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    // Entries lie on both sides of tick 8, the oldest unanswered input, so the boundary can be
    // read from which of them survive.
    for (const std::uint32_t tick : {5u, 8u, 12u}) s.speed_by_tick.insert_or_assign(tick, SpeedEntry{90, true});
    s.input_history.push_back({8, {}});

    wire::PlayEvent held = play_event(0);
    held.combat = combat_with_hold(std::tuple{10u, std::uint8_t{50}, false});
    rig.send(ev::Play{held});
    ASSERT_TRUE(update(s));
    // The boundary is tick 8 and not the hold's own tick 10: the entries at 8 and 12 go, the one
    // at 5 stays, and the hold adds its entry at 10, which makes two.
    ASSERT_EQ(s.speed_by_tick.size(), 2u);
    EXPECT_NE(s.speed_by_tick.find(5), nullptr);
    const SpeedEntry* entry = s.speed_by_tick.find(10);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->percentage, 50);
    EXPECT_FALSE(entry->roll_allowed);

    // Without unanswered inputs the hold's own tick is the boundary.
    s.input_history.clear();
    held.combat = combat_with_hold(std::tuple{4u, std::uint8_t{70}, true});
    rig.send(ev::Play{held});
    ASSERT_TRUE(update(s));
    // The boundary is now 4, so the entries at 5 and 10 both fall and the new one at 4 is left
    // alone.
    ASSERT_EQ(s.speed_by_tick.size(), 1u);
    EXPECT_EQ(s.speed_by_tick.find(4)->percentage, 70);

    // A combat record without a hold changes nothing; a combat-only event neither.
    held.combat = combat_with_hold(std::nullopt);
    rig.send(ev::Play{held});
    wire::PlayEvent combat_only = play_event(0);
    // This flag is what separates the event from a whole play state without combat, which forgets
    // the speeds at the end of this test.
    combat_only.combat_only = true;
    rig.send(ev::Play{combat_only});
    ASSERT_TRUE(update(s));
    EXPECT_EQ(s.speed_by_tick.size(), 1u);

    // A whole play state without combat forgets the speeds, the server roll and the glide.
    s.server_roll.recorded = true;
    s.display_correction.offset = {0.3f, 0.0f, 0.0f};
    rig.send(ev::Play{play_event(0)});
    ASSERT_TRUE(update(s));
    EXPECT_TRUE(s.speed_by_tick.empty());
    EXPECT_FALSE(s.server_roll.recorded);
    EXPECT_EQ(s.display_correction.offset.x, 0.0f);
}

TEST(UpdateTest, SpeedBoundaryFollowsTimeAcrossTheWrap) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    // Starts the connection 16 ticks before the 32-bit tick counter wraps, so the ticks below lie
    // on both sides of zero.
    reset_for_fresh_connection(s, 0xFFFFFFF0u);
    s.speed_by_tick.insert_or_assign(0xFFFFFFF5u, SpeedEntry{90, true});
    s.speed_by_tick.insert_or_assign(3, SpeedEntry{80, true});
    wire::PlayEvent held = play_event(0);
    // Counted through the wrap, tick 3 is nine ticks after 0xFFFFFFFA and must go, while
    // 0xFFFFFFF5 is five ticks before it and must stay. A plain comparison of the values would
    // keep the first.
    held.combat = combat_with_hold(std::tuple{0xFFFFFFFAu, std::uint8_t{50}, true});
    rig.send(ev::Play{held});
    ASSERT_TRUE(update(s));
    // Tick 3 comes after the hold's tick, though its value is smaller.
    EXPECT_EQ(s.speed_by_tick.find(3), nullptr);
    EXPECT_NE(s.speed_by_tick.find(0xFFFFFFF5u), nullptr);
    // Tick 2 is eight ticks after the hold, so looking backwards from it has to cross the wrap to
    // find the 50 percent entry.
    EXPECT_EQ(s.speed_by_tick.at_or_before(2)->percentage, 50);
}

TEST(UpdateTest, ForwardsTownsfolkMailAndServicePanels) {
    SessionRig rig = SessionRig::make();
    wire::TownsfolkEvent townsfolk;
    townsfolk.resident = 12;
    rig.send(ev::Townsfolk{townsfolk});
    rig.send(ev::NewMail{0x0102030405060708u});
    ServicePanel panel;
    panel.kind = 1;
    rig.send(ev::ServicePanel{panel});
    ASSERT_TRUE(update(*rig.session));
    const auto events = rig.take_events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(std::get<we::Townsfolk>(events[0]).event.resident, 12u);
    // The mail event is recognised by its place in the variant, so an alternative put in ahead of
    // it changes this number.
    EXPECT_EQ(events[1].index(), 12u);
    EXPECT_EQ(std::get<we::ServicePanel>(events[2]).panel.kind, 1);
}

TEST(UpdateTest, QueueAndReconnectPhases) {
    SessionRig rig = SessionRig::make();
    // The tick appears in the log lines checked below.
    rig.session->authoritative_tick = 321;
    rig.send(ev::Queued{4});
    rig.send(ev::Reconnecting{false});
    rig.send(ev::Reconnecting{true});
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(update(*rig.session));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "walk reconnecting tick=321 stopping=false\nwalk reconnecting tick=321 stopping=true\n");
    const auto events = rig.take_events();
    // Three messages make four events: a reconnect that is stopping sends Stopping first and then
    // the same phase as an ordinary one.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(std::get<we::Phase>(events[0]).phase, walk::SessionPhase{walk::phase::Queued{4}});
    EXPECT_EQ(std::get<we::Phase>(events[1]).phase, walk::SessionPhase{walk::phase::Reconnecting{}});
    EXPECT_TRUE(std::holds_alternative<we::Stopping>(events[2]));
    EXPECT_EQ(std::get<we::Phase>(events[3]).phase, walk::SessionPhase{walk::phase::Reconnecting{}});
    EXPECT_EQ(walk::to_string(walk::phase::Queued{4}), "Queued(4)");
}

TEST(UpdateTest, AGoneWalkEndsTheUpdate) {
    SessionRig rig = SessionRig::make();
    // Dropping the receiver closes the walk's end of the channel, so the first event sent to it
    // fails.
    rig.events.reset();
    rig.send(ev::Queued{1});
    rig.send(ev::Queued{2});
    const auto result = update(*rig.session);
    ASSERT_FALSE(result);
    EXPECT_EQ(long_form(result.error()), kClientWindowClosed);
    // The first message was taken before its event failed to go out; the second is left in the
    // inbox.
    EXPECT_EQ(rig.session->inbox.queued(), 1u);
}

// An offline session answers its own input as a server would: a full own state at the tick.
TEST(SendersTest, OfflineAcknowledgementIsASnapshotOfTheState) {
    auto [tx, rx] = channel::unbounded<NetworkEvent>();
    MoveState state;
    state.position = {1.0f, 2.0f, 3.0f};
    // Without a sender the call does nothing. The check at the end that the channel is empty shows
    // that one sample in all was sent.
    acknowledge_offline(std::nullopt, 5, state);
    acknowledge_offline(tx, 0x12345u, state);
    auto got = rx.try_receive();
    ASSERT_TRUE(got);
    const auto& sample = std::get<ev::ReplicaSample>(*got).sample;
    const auto& own = std::get<wire::own_state::Full>(sample.own_state);
    EXPECT_EQ(own.state, state);
    EXPECT_EQ(own.mount_code, 0);
    EXPECT_TRUE(sample.changed.empty());
    EXPECT_EQ(sample.tick, 0x12345u);
    // The sequence is the low 16 bits of the tick: 0x12345 gives 0x2345.
    EXPECT_EQ(sample.sequence, 0x2345u);
    EXPECT_EQ(snapshot_time_scale(sample), 4096);
    EXPECT_FALSE(snapshot_stand_in(sample));
    EXPECT_FALSE(snapshot_skip(sample));
    EXPECT_EQ(sample.part_count, 1);
    EXPECT_EQ(snapshot_buffer_hint(sample), 2);
    EXPECT_FALSE(rx.try_receive());
}

TEST(SendersTest, ClosedChannels) {
    auto [events_tx, events_rx] = channel::unbounded<walk::WorldEvent>();
    auto [commands_tx, commands_rx] = channel::unbounded<world_client::WorldCommand>();
    EXPECT_TRUE(send_event(events_tx, we::NewMail{}));
    events_rx.reset();
    commands_rx.reset();
    // A closed event channel is a failure the caller sees, unlike a closed command channel, where
    // the command is just dropped.
    const auto sent = send_event(events_tx, we::NewMail{});
    ASSERT_FALSE(sent);
    EXPECT_EQ(long_form(sent.error()), kClientWindowClosed);
    send_command(commands_tx, world_client::command::Leave{});  // dropped without a failure
}

}  // namespace
}  // namespace qm::session
