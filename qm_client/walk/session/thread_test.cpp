// test-labels: session
#include "qm_client/walk/session/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "qm_client/walk/session/senders.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"

namespace qm::session {
namespace {

using namespace std::chrono_literals;
using session_testing::FakeLoop;
using session_testing::SessionRig;
namespace cmd = world_client::command;
namespace net_ev = world_client::event;
namespace we = walk::world_event;

// A session that can move, at a tick rate.
SessionRig ready_rig(std::uint32_t tick_hz = 20) {
    // Sets only the fields that priming reads and skips hello, welcome and world. Tick 90 is where
    // the predicted tick has to restart.
    SessionRig rig = SessionRig::make();
    rig.session->tick_hz = tick_hz;
    rig.session->ready = true;
    rig.session->authoritative_tick = 90;
    rig.session->authoritative_state = MoveState{};
    return rig;
}

// The rates cover each bound of the formula: at 1 and 2 Hz the doubled rate decides, at 20 Hz the
// floor of 4, at 60 and 100 Hz a tenth of the rate, and at 200 Hz the cap of 16, since a tenth
// would be 20.
TEST(SessionLoopTest, LeadStepsFollowTheTickRate) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 2}, {2, 4}, {20, 4}, {60, 6}, {100, 10}, {200, 16}};
    for (const auto& [tick_hz, lead] : cases) EXPECT_EQ(internal::lead_steps(tick_hz), lead) << tick_hz;
}

TEST(SessionLoopTest, PrimingRunsTheLeadAndOwesTwoCatchUpSteps) {
    for (const auto& [tick_hz, lead, period] :
         {std::tuple{20u, 4u, Clock::duration(50ms)}, std::tuple{100u, 10u, Clock::duration(10ms)}}) {
        SCOPED_TRACE(tick_hz);
        SessionRig rig = ready_rig(tick_hz);
        Session& s = *rig.session;
        // Remains of an earlier schedule: an input and a state at tick 80, and a predicted tick
        // far ahead of the server's 90. Priming has to remove all three.
        s.input_history.push_back({80, {}});
        s.predicted_states.insert_or_assign(80, MoveState{});
        s.predicted_tick = 200;
        FakeLoop fake;
        internal::Pace pace{fake.now};
        // Noted before the pass, whose sleep moves the fake clock. The lead steps take no fake
        // time, so the first deadline lies exactly one period after this.
        const Clock::time_point start = fake.now;
        ASSERT_TRUE(internal::pass(s, pace, fake.loop()));
        EXPECT_EQ(fake.steps, lead);
        EXPECT_EQ(s.catch_up_steps, lead + 2);
        EXPECT_TRUE(s.primed);
        EXPECT_EQ(pace.period, period);
        EXPECT_EQ(pace.deadline, start + period);
        EXPECT_TRUE(s.input_history.empty());
        EXPECT_TRUE(s.predicted_states.empty());
        EXPECT_EQ(s.predicted_tick, 90u);
        EXPECT_TRUE(s.own_state.has_value());
        // It sleeps until the deadline, at most 4 ms at a time.
        ASSERT_EQ(fake.sleeps.size(), 1u);
        EXPECT_EQ(fake.sleeps[0], Clock::duration(4ms));
    }
}

// At 20 Hz, 150 ms late means the deadlines at 0, 50, 100 and 150 ms are all due, which makes 4
// steps. 250 ms is more than four periods, so the backlog is dropped and one step runs. At 0 ms
// the deadline has just been reached, and reaching it is enough for a step.
TEST(SessionLoopTest, LatePassesCatchUpOrDropTheBacklog) {
    for (const auto& [late, steps] : {std::pair{150ms, 4u}, std::pair{250ms, 1u}, std::pair{0ms, 1u}}) {
        SCOPED_TRACE(late.count());
        SessionRig rig = ready_rig();
        FakeLoop fake;
        internal::Pace pace{fake.now};
        ASSERT_TRUE(internal::pass(*rig.session, pace, fake.loop()));
        // The first pass already ran the lead steps, so they are subtracted from the count below.
        const std::uint32_t primed = fake.steps;
        fake.now = pace.deadline + late;
        // Kept from before the pass, whose sleep may move the clock on.
        const Clock::time_point at = fake.now;
        ASSERT_TRUE(internal::pass(*rig.session, pace, fake.loop()));
        EXPECT_EQ(fake.steps - primed, steps);
        // The schedule stays absolute: the next step is one period after the last one run.
        const Clock::time_point expected_deadline = late > 200ms ? at + 50ms : at - late + steps * 50ms;
        EXPECT_EQ(pace.deadline, expected_deadline);
    }
}

TEST(SessionLoopTest, BufferHintsAdjustThePace) {
    struct Case {
        std::int8_t hint;
        std::uint32_t extra_steps;
        std::uint32_t countdown;
        Clock::duration deadline_moved;
    };
    // At 20 Hz a hint of 0 or less sets the countdown to 20 / 4 = 5. Hint 0 asks for 2 steps,
    // while -10 asks for 12 and gets the cap of 8. Hint 2 changes nothing, and from 4 up the
    // deadline moves by one period and the countdown is 20. The values 127 and -128 are the ends
    // of the hint's type and show that the arithmetic holds there.
    for (const Case& c : {Case{-10, 8, 5, 0ms}, Case{0, 2, 5, 0ms}, Case{2, 0, 0, 0ms}, Case{4, 0, 20, 50ms},
                          Case{127, 0, 20, 50ms}, Case{-128, 8, 5, 0ms}}) {
        SCOPED_TRACE(static_cast<int>(c.hint));
        SessionRig rig = ready_rig();
        Session& s = *rig.session;
        FakeLoop fake;
        internal::Pace pace{fake.now};
        // This pass primes the schedule and sleeps 4 ms, which leaves the next one 46 ms before
        // the deadline. No scheduled step falls due there, so the steps counted below come from
        // the hint alone.
        ASSERT_TRUE(internal::pass(s, pace, fake.loop()));
        const std::uint32_t before = fake.steps;
        const Clock::time_point deadline = pace.deadline;
        s.new_own_state = true;
        s.buffer_hint = c.hint;
        ASSERT_TRUE(internal::pass(s, pace, fake.loop()));
        EXPECT_EQ(fake.steps - before, c.extra_steps);
        EXPECT_EQ(s.adjust_countdown, c.countdown);
        EXPECT_EQ(pace.deadline - deadline, c.deadline_moved);
        EXPECT_FALSE(s.new_own_state);
    }
}

TEST(SessionLoopTest, AfterSlowingDownTwentyOwnStatesPassBeforeTheNextAdjustment) {
    SessionRig rig = ready_rig();
    Session& s = *rig.session;
    FakeLoop fake;
    internal::Pace pace{fake.now};
    ASSERT_TRUE(internal::pass(s, pace, fake.loop()));
    s.buffer_hint = 4;
    // State 0 adjusts and sets the countdown to 20, states 1 to 20 bring it down to 0, and state
    // 21 finds it at 0 and adjusts again. That is why the loop runs 22 times.
    for (int own_state = 0; own_state <= 21; ++own_state) {
        SCOPED_TRACE(own_state);
        // Keep the pass before its deadline, so that only the adjustment moves it.
        fake.now = pace.deadline - 40ms;
        // Read after the clock is set, because an adjustment in the previous round has moved it.
        const Clock::time_point deadline = pace.deadline;
        s.new_own_state = true;
        ASSERT_TRUE(internal::pass(s, pace, fake.loop()));
        const bool adjusted = own_state == 0 || own_state == 21;
        EXPECT_EQ(pace.deadline - deadline, adjusted ? Clock::duration(50ms) : Clock::duration(0ms));
    }
    // Without a new own state nothing changes.
    const std::uint32_t countdown = s.adjust_countdown;
    fake.now = pace.deadline - 40ms;
    ASSERT_TRUE(internal::pass(s, pace, fake.loop()));
    EXPECT_EQ(s.adjust_countdown, countdown);
}

TEST(SessionLoopTest, NotReadySleepsFourMillisecondsAndNeverSteps) {
    SessionRig rig = SessionRig::make();
    // With a valid tick rate, it is only the unset ready flag that holds the movement back.
    rig.session->tick_hz = 20;
    FakeLoop fake;
    internal::Pace pace{fake.now};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(internal::pass(*rig.session, pace, fake.loop()));
    EXPECT_EQ(fake.steps, 0u);
    EXPECT_FALSE(rig.session->primed);
    EXPECT_EQ(fake.sleeps, (std::vector<Clock::duration>(3, 4ms)));
}

TEST(SessionLoopTest, AStepFailureEndsTheLoop) {
    SessionRig rig = ready_rig();
    FakeLoop fake;
    Loop loop = fake.loop();
    // Fails at the first lead step, so the error travels from priming through pass to run_loop.
    // The fake loop has no other end here: neither the stop flag nor the session's end is set.
    loop.step = [](Session&) -> Outcome<void> { return fail("movement before collision load"); };
    const auto result = internal::run_loop(*rig.session, loop);
    ASSERT_FALSE(result);
    EXPECT_EQ(long_form(result.error()), "movement before collision load");
}

// Segments on the collision block: x 200..210, z 300..301 is a wall from 9 to 14 m, and a
// post of radius 0.4 stands at (240, 280) from 9.5 to 13 m, on flat ground at 10 m.
TEST(SegmentCheckTest, TestsPointsAtMostHalfAMetreApartBetweenTheEnds) {
    struct Case {
        const char* name;
        Position from;
        Position to;
        bool clear;
    };
    // The number of points follows from the length. 0.5 m is one part with no point between the
    // ends, so even a segment inside the wall is clear. 0.6 m makes two parts, whose middle (240,
    // 11, 280) is in the post. 1.2 m makes three: from z 298.9 the points are at 299.3 and 299.7,
    // before the wall, but from 299.5 they are at 299.9 and 300.3, and the second is in it.
    const Case cases[] = {
        {"0.5 m inside the wall", {205, 11, 300.2f}, {205, 11, 300.7f}, true},
        {"0.5 m through the post", {239.75f, 11, 280}, {240.25f, 11, 280}, true},
        {"0.6 m through the post", {239.7f, 11, 280}, {240.3f, 11, 280}, false},
        {"1.2 m ending in the wall", {205, 11, 298.9f}, {205, 11, 300.1f}, true},
        {"1.2 m into the wall", {205, 11, 299.5f}, {205, 11, 300.7f}, false},
        // Only the points at a third and two thirds are tested; the middle would touch.
        {"1.2 m past the post's edge", {239.4f, 11, 280.42f}, {240.6f, 11, 280.42f}, true},
        {"1 m under the ground", {100, 9, 100}, {101, 9, 100}, false},
        {"1 m over the ground", {100, 10.5f, 100}, {101, 10.5f, 100}, true},
        {"outside the world", {-5000, -50, 0}, {-4990, -50, 0}, true},
        {"zero length", {205, 11, 300.5f}, {205, 11, 300.5f}, true},
    };
    const CollisionWorld& world = session_testing::block_world();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(internal::segment_clear(&world, {1, c.from, c.to}), c.clear);
        // Without a world the answer is clear for every case, those with a wall in the way
        // included.
        EXPECT_TRUE(internal::segment_clear(nullptr, {1, c.from, c.to}));
    }
}

TEST(SegmentCheckTest, APassAnswersEveryCheckInOrder) {
    SessionRig rig = SessionRig::make();
    rig.session->world = session_testing::block_world();
    FakeLoop fake;
    internal::Pace pace{fake.now};
    {
        auto link = rig.host_link->lock();
        // The ids 7 and 3 are not in rising order, so the result shows that answers keep the order
        // of the queue. The first segment meets the wall, the second runs a metre above flat
        // ground.
        link->segment_checks = {{7, {205, 11, 299.5f}, {205, 11, 300.7f}}, {3, {100, 11, 100}, {104, 11, 100}}};
    }
    ASSERT_TRUE(internal::pass(*rig.session, pace, fake.loop()));
    auto events = rig.take_events();
    ASSERT_EQ(events.size(), 1u);
    // The position of SightResults in the WorldEvent variant is pinned here, so a reordering of
    // the alternatives shows up.
    EXPECT_EQ(events[0].index(), 42u);
    EXPECT_EQ(std::get<we::SightResults>(events[0]).results,
              (std::vector<we::SightResult>{{7, false}, {3, true}}));
    // The pass swapped the queue for an empty one, so no check is answered a second time.
    EXPECT_TRUE(rig.host_link->lock()->segment_checks.empty());
    // No checks, no event.
    ASSERT_TRUE(internal::pass(*rig.session, pace, fake.loop()));
    EXPECT_TRUE(rig.take_events().empty());
}

MacroAction::Command say(std::string words) { return MacroAction::Say{std::move(words)}; }

// The number given here is the walk's own; the session replaces it with a press number when it
// sends the request.
PlayRequest request(std::uint32_t own, PlayIntent intent) {
    PlayRequest r;
    r.press = own;
    r.action = std::move(intent);
    return r;
}

// Queued commands go first, unchanged; then macro steps and play requests, numbered in turn.
TEST(NumberingTest, MacroStepsAndPlayRequestsShareOneCounter) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    // Starting at 100 keeps the session's numbers, from 101 on, apart from the walk's 3 and 9 and
    // the macro's 7.
    s.press_counter = 100;
    s.predicted_tick = 555;
    {
        // The guard ends with this block, because pass takes the same lock on this thread.
        auto link = rig.host_link->lock();
        link->commands.push_back(cmd::Input{9, {}, false});
        // The last value marks the macro as continuing, so it waits for this step and its press
        // has to be remembered.
        link->macro_steps.push_back({MacroAction::Use{}, 7, true});
        link->play_requests.push_back(request(3, play_intent::Say{"hi"}));
        link->play_requests.push_back(request(9, play_intent::Harvest{44}));
    }
    FakeLoop fake;
    internal::Pace pace{fake.now};
    ASSERT_TRUE(internal::pass(s, pace, fake.loop()));
    const auto commands = rig.take_commands();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(std::get<cmd::Input>(commands[0]).tick, 9u);
    const auto& press = std::get<cmd::Press>(commands[1]).press;
    EXPECT_EQ(world_client::variant_number(commands[1]), 22u);
    EXPECT_EQ(press.action, 33u);
    EXPECT_EQ(press.press, 101u);
    // The macro's number 7 is sent as the target of the press.
    EXPECT_EQ(std::get<wire::press_target::Id>(press.target).target, 7u);
    EXPECT_EQ(press.tick, 555u);
    const auto& said = std::get<cmd::Play>(commands[2]);
    EXPECT_EQ(world_client::variant_number(commands[2]), 23u);
    EXPECT_EQ(said.number, 102u);
    EXPECT_EQ(said.request.press, 102u);
    EXPECT_EQ(std::get<play_intent::Say>(said.request.action).text, "hi");
    const auto& harvest = std::get<cmd::Play>(commands[3]);
    EXPECT_EQ(harvest.request.press, 103u);
    EXPECT_EQ(s.press_counter, 103u);
    // Harvest is in both maps under 103. The Say with press 102 is in neither, as it is held in
    // awaited_request, and the macro's press 101 is in macro_presses alone.
    EXPECT_EQ(s.play_presses, (std::map<std::uint32_t, std::uint32_t>{{103, 9}}));
    EXPECT_EQ(s.numbered_presses, (std::map<std::uint32_t, std::uint32_t>{{103, 9}}));
    EXPECT_EQ(s.macro_presses, (std::map<std::uint32_t, std::uint32_t>{{101, 7}}));
    ASSERT_TRUE(s.awaited_request.has_value());
    EXPECT_EQ(s.awaited_request->press, 102u);
    EXPECT_EQ(s.awaited_request->walk_number, 3u);

    // The answers find the walk's numbers again; a macro's step is answered by none, and by
    // its macro.
    wire::ChatEvent chat;
    chat.press = 102;
    rig.send(net_ev::Chat{chat, 102});
    wire::PlayEvent harvested;
    harvested.press = 103;
    rig.send(net_ev::Play{harvested});
    wire::PlayEvent used;
    used.press = 101;
    rig.send(net_ev::Play{used});
    ASSERT_TRUE(internal::pass(s, pace, fake.loop()));
    const auto events = rig.take_events();
    // Three answers make four events: the Harvest's press is a numbered one, so its answer yields
    // RequestFinished and then the Play event.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(std::get<we::Chat>(events[0]).event.press, 3u);
    EXPECT_EQ(std::get<we::RequestFinished>(events[1]).request, 9u);
    EXPECT_EQ(std::get<we::Play>(events[2]).event.press, 9u);
    EXPECT_EQ(std::get<we::Play>(events[2]).macro, std::nullopt);
    // The walk never gave this press a number, so the event carries 0 and names macro 7 instead.
    EXPECT_EQ(std::get<we::Play>(events[3]).event.press, 0u);
    EXPECT_EQ(std::get<we::Play>(events[3]).macro, std::optional<std::uint32_t>(7));
    EXPECT_EQ(std::get<we::Chat>(events[0]).macro, std::nullopt);
    EXPECT_TRUE(s.macro_presses.empty());
}

TEST(NumberingTest, EachMacroStepKindBecomesItsCommand) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    // Becomes the tick that the play requests below carry in after.
    s.predicted_tick = 12;
    {
        auto link = rig.host_link->lock();
        link->macro_steps.push_back({MacroAction::Action{5}, 1, false});  // the walk's own
        link->macro_steps.push_back({MacroAction::Mount{}, 2, false});
        link->macro_steps.push_back({say("go"), 3, false});
        link->macro_steps.push_back({MacroAction::Flight{8}, 4, true});
        link->macro_steps.push_back({MacroAction::Ability{0}, 5, false});  // the walk's own
    }
    FakeLoop fake;
    internal::Pace pace{fake.now};
    ASSERT_TRUE(internal::pass(s, pace, fake.loop()));
    // Five steps make three commands. Action and Ability are skipped before a number is drawn, so
    // Mount gets press 1, Say 2 and Flight 3.
    const auto commands = rig.take_commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(std::get<cmd::Press>(commands[0]).press.action, 54u);
    EXPECT_EQ(std::get<cmd::Press>(commands[0]).press.press, 1u);
    for (const std::size_t i : {1u, 2u}) {
        const PlayRequest& r = std::get<cmd::Play>(commands[i]).request;
        // Command 1 is the Say with press 2 from macro 3, command 2 the Flight with press 3 from
        // macro 4; hence i + 1 here and i + 2 for the macro.
        EXPECT_EQ(r.press, i + 1);
        EXPECT_EQ(r.after, 12u);
        EXPECT_EQ(r.source, 3);
        EXPECT_EQ(r.macro_id, std::optional<std::uint32_t>(static_cast<std::uint32_t>(i + 2)));
    }
    EXPECT_EQ(std::get<play_intent::Say>(std::get<cmd::Play>(commands[1]).request.action).text, "go");
    EXPECT_EQ(std::get<play_intent::TakeFlight>(std::get<cmd::Play>(commands[2]).request.action).destination, 8);
    // A macro's Say is not a request of the walk's, so unlike one from play_requests it leaves
    // awaited_request empty.
    EXPECT_TRUE(s.play_presses.empty());
    EXPECT_FALSE(s.awaited_request.has_value());
    // Only the step of a macro that waits for it is kept: a single action's answer names none.
    EXPECT_EQ(s.macro_presses, (std::map<std::uint32_t, std::uint32_t>{{3, 4}}));
}

TEST(NumberingTest, PressNumberNeverWraps) {
    SessionRig rig = SessionRig::make();
    // One below the largest 32-bit number: the first request still gets 4,294,967,295, and for the
    // second next_press fails instead of starting again at 0.
    rig.session->press_counter = 4'294'967'294u;
    {
        auto link = rig.host_link->lock();
        link->play_requests.push_back(request(1, play_intent::Wake{}));
        link->play_requests.push_back(request(2, play_intent::Wake{}));
    }
    FakeLoop fake;
    ::testing::internal::CaptureStdout();
    auto result = internal::run_loop(*rig.session, fake.loop());
    ASSERT_FALSE(result);
    EXPECT_EQ(long_form(result.error()), kPressNumberExhausted);
    internal::finish(*rig.session, std::move(result));
    // A loop that ends with an error writes no watch line; the walk gets the stop message in its
    // place.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    const auto commands = rig.take_commands();
    // The request numbered before the failure has already been sent, and Leave follows it although
    // the loop failed.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(std::get<cmd::Play>(commands[0]).number, 4'294'967'295u);
    EXPECT_TRUE(std::holds_alternative<cmd::Leave>(commands[1]));
    const auto events = rig.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<walk::Stopped>(events[0]), (walk::Stopped{"press number exhausted", "world_failed"}));
}

TEST(SessionExitTest, NormalExitWritesOneWatchLineThenEnds) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    s.authoritative_tick = 400;
    // Two tracks make others=2 in the line; only their number is written.
    s.observed[1] = Track{};
    s.observed[2] = Track{};
    s.states = 9;
    // Written with three decimals, so 0.12345 appears as 0.123.
    s.widest_step_m_per_tick = 0.12345;
    s.frame_changes = 2;
    s.widest_step_at_frame_change_m_per_tick = 1.5;
    s.late_changes = 3;
    s.late_change_corrections_over_5cm = 1;
    // Waits in the inbox so that the test can tell whether the stopping pass still applies events.
    rig.send(net_ev::Queued{2});
    rig.stop_flag->store(true);
    FakeLoop fake;
    ::testing::internal::CaptureStdout();
    auto result = internal::run_loop(s, fake.loop());
    ASSERT_TRUE(result);
    internal::finish(s, std::move(result));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "m4_watch tick=400 others=2 states=9 widest_step_m_per_tick=0.123 frame_changes=2 "
              "widest_step_at_frame_change_m_per_tick=1.500 late_changes=3 late_change_corrections_over_5cm=1\n");
    // The stop flag is read before the inbox.
    EXPECT_TRUE(rig.take_events().empty());
    const auto commands = rig.take_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(world_client::variant_number(commands[0]), 28u);
}

// The world's end reaches the walk as the Stopped it already is, not as "world_failed".
TEST(SessionExitTest, TheWorldsEndReachesTheWalkUnchanged) {
    SessionRig rig = SessionRig::make();
    rig.send(net_ev::Ended{world_client::end_reason::Replaced{}, {}});
    FakeLoop fake;
    ::testing::internal::CaptureStdout();
    auto result = internal::run_loop(*rig.session, fake.loop());
    // The end comes back from the loop as a failure, so finish takes the branch that reports it
    // and not the one with the watch line.
    ASSERT_FALSE(result);
    internal::finish(*rig.session, std::move(result));
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("m4_watch"), std::string::npos);
    const auto events = rig.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<walk::Stopped>(events[0]).label, "world_replaced");
    const auto commands = rig.take_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<cmd::Leave>(commands[0]));
}

TEST(SessionExitTest, ADroppedWalkEndsTheSessionWithClientWindowClosed) {
    SessionRig rig = SessionRig::make();
    // Dropping the receiver closes the channel, and the session's next event cannot be delivered.
    rig.events.reset();
    // A check is queued because the closed channel is noticed only when something is sent; a pass
    // without an event would go on.
    rig.host_link->lock()->segment_checks.push_back({1, {0, 0, 0}, {1, 0, 0}});
    FakeLoop fake;
    ::testing::internal::CaptureStdout();
    auto result = internal::run_loop(*rig.session, fake.loop());
    ASSERT_FALSE(result);
    EXPECT_EQ(long_form(result.error()), kClientWindowClosed);
    internal::finish(*rig.session, std::move(result));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    const auto commands = rig.take_commands();
    // Leave goes out even though the stop message had no receiver, so the network thread still
    // learns of the end.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<cmd::Leave>(commands[0]));
}

// On its own thread the session sees the stop flag within a pass, tells the network thread
// to leave and waits for it.
TEST(SessionExitTest, TheThreadEndsAfterTheNetworkThread) {
    SessionRig rig = SessionRig::make();
    std::atomic<bool> left = false;
    // Taken out of the rig because the network thread below owns the receiving end, as it alone
    // reads the commands in this test.
    auto commands = std::move(rig.commands);
    rig.session->network_thread.emplace([&left, commands = std::move(commands)]() mutable {
        while (true) {
            auto command = commands.try_receive();
            if (command && std::holds_alternative<cmd::Leave>(*command)) break;
            // A channel closed without a Leave ends the thread with left still false, so the test
            // fails below instead of waiting for ever.
            if (!command && command.error() == channel::ReceiveError::closed) return;
            std::this_thread::sleep_for(1ms);
        }
        // The delay keeps left false for a while after Leave has been read. If finish did not join
        // this thread, the session's thread could end first and the check of left would fail.
        std::this_thread::sleep_for(20ms);
        left = true;
    });
    std::atomic<std::uint32_t> passes = 0;
    Loop loop = real_loop([](Session&) -> Outcome<void> { return {}; });
    loop.sleep = [&passes](Clock::duration d) {
        // The session is not ready, so each pass that goes on sleeps exactly once, and counting
        // sleeps counts passes.
        ++passes;
        std::this_thread::sleep_for(d);
    };
    ::testing::internal::CaptureStdout();
    std::thread thread([session = std::move(rig.session), loop = std::move(loop)]() mutable {
        thread_main(std::move(session), std::move(loop));
    });
    while (passes < 3) std::this_thread::sleep_for(1ms);
    // Three sleeps have been seen by now, so the flag is raised while the loop is running and not
    // before its first pass.
    rig.stop_flag->store(true);
    thread.join();
    EXPECT_TRUE(left);
    // rfind with position 0 matches only at the start, so this compares the beginning of the line
    // and leaves the other fields open.
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("m4_watch tick=0 ", 0), 0u);
    // The record went with the thread: the walk's channel has no sender left.
    EXPECT_EQ(rig.events.try_receive().error(), channel::ReceiveError::closed);
}


// The play state matches answers by its own numbers: every request but Say and Whisper gets
// its number back, a refused List included; the session keeps at most 4,096 of them.
TEST(NumberingTest, PlayAnswersCarryThePlayStatesOwnNumbers) {
    SessionRig rig = SessionRig::make();
    Session& s = *rig.session;
    {
        auto link = rig.host_link->lock();
        link->play_requests.push_back(request(1, play_intent::List{}));
        link->play_requests.push_back(request(2, play_intent::Create{"Quill", 1, 1, 1, 1, 1}));
        link->play_requests.push_back(request(3, play_intent::Say{"hi"}));
        link->play_requests.push_back(request(4, play_intent::List{}));
    }
    FakeLoop fake;
    internal::Pace pace{fake.now};
    ASSERT_TRUE(internal::pass(s, pace, fake.loop()));
    std::vector<std::uint32_t> sent;
    // Commands come out in the order the requests went in, so sent[0] to sent[3] belong to the
    // walk's numbers 1 to 4.
    for (const auto& c : rig.take_commands()) {
        if (const auto* play = std::get_if<cmd::Play>(&c)) sent.push_back(play->number);
    }
    ASSERT_EQ(sent.size(), 4u);
    // Answered out of order, the second List refused, one press never sent.
    for (const auto& [press, error] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {sent[3], 61030}, {sent[1], 0}, {sent[0], 0}, {sent[2], 0}, {sent[0], 0}, {9999, 0}}) {
        wire::PlayEvent answer;
        answer.press = press;
        answer.error = error;
        rig.send(net_ev::Play{answer});
    }
    ASSERT_TRUE(internal::pass(s, pace, fake.loop()));
    std::vector<std::uint32_t> seen;
    for (const auto& e : rig.take_events()) {
        if (const auto* played = std::get_if<we::Play>(&e)) seen.push_back(played->event.press);
    }
    // The first three answers find 4, 2 and 1, the refused List among them. The Say's press was
    // not put in play_presses, the second answer to sent[0] finds its entry already used up, and
    // 9999 was never given out, so these three carry 0.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{4, 2, 1, 0, 0, 0}));
    EXPECT_TRUE(s.play_presses.empty());

    // A long stream of unanswered requests keeps only the newest numbers.
    {
        auto link = rig.host_link->lock();
        // The requests are numbered from 100 and there are ten more than the map holds. The ten
        // oldest, 100 to 109, are pushed out, so the first one left is 110.
        for (std::uint32_t n = 0; n < kMostPlayPresses + 10; ++n) {
            link->play_requests.push_back(request(100 + n, play_intent::Inventory{}));
        }
    }
    ASSERT_TRUE(internal::pass(s, pace, fake.loop()));
    EXPECT_EQ(s.play_presses.size(), kMostPlayPresses);
    EXPECT_EQ(s.play_presses.begin()->second, 110u);
}

}  // namespace
}  // namespace qm::session
