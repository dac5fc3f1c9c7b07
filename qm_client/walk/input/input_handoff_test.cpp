// test-labels: walk_input
#include "qm_client/walk/input/input_handoff.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/input/control_routing.hpp"
#include "qm_client/walk/input/input_block.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

using settings::Control;
using walk_testing::kAlt;
using walk_testing::kR;
using walk_testing::kShift;
using walk_testing::kSpace;
using walk_testing::kW;
using namespace std::chrono_literals;
namespace we = world_event;

// Drives the per-frame input hand-off and the block and release rules around it. Controls go in
// through route_control or straight into walk.input, hand_off_input or host::release_input runs,
// and the results are read back from walk.input, the host link and the pending actions. Where
// timing matters the tests pass their own time point, so limits such as 8 s or 400 ms are hit
// exactly without sleeping. One test instead starts the real session thread offline and polls its
// events and commands. The link is read through a scoped lock that must be gone before the next
// hand-off needs the link.
constexpr std::uint8_t kV = code(Control::keyboard_v);  // fly


// The sample's walk with its characters panel closed, as once its character is in play: an
// open panel would hold every press.
Walk sample_walk() {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    if (walk.play) walk.play->panel_open = 0;
    return walk;
}

// Goes down and up with no hand-off between, so no control stays held; what the tests then find in
// the link comes from the one-shot requests a press leaves behind.
void press(Walk& walk, std::uint8_t control) {
    route_control(walk, control, true);
    route_control(walk, control, false);
}

TEST(InputHandoffTest, CapsLockIsTheToggledBitOfTheModifierState) {
    // Other modifier bits must not matter: Shift beside Caps Lock still reads as on, and Num Lock,
    // though also a lock key, reads as off.
    EXPECT_EQ(caps_lock_state_of(KMOD_CAPS | KMOD_LSHIFT), kCapsLockOn);
    EXPECT_EQ(caps_lock_state_of(KMOD_LSHIFT | KMOD_NUM), kCapsLockOff);
    Walk walk = sample_walk();
    // SDL keeps one modifier state for the whole process, so it is saved here and put back at the
    // end; otherwise later tests would inherit the change.
    const SDL_Keymod before = SDL_GetModState();
    SDL_SetModState(KMOD_CAPS);
    store_caps_lock(walk);
    EXPECT_EQ(walk.input.caps_lock_state, kCapsLockOn);
    SDL_SetModState(KMOD_NONE);
    store_caps_lock(walk);
    EXPECT_EQ(walk.input.caps_lock_state, kCapsLockOff);
    SDL_SetModState(before);
}

TEST(InputHandoffTest, AStalledFrameAdvancesTheInputByAQuarterSecondAtMost) {
    Walk walk = sample_walk();
    const WalkClock::time_point now = walk.input_clock + 10s;
    walk.input.facing = std::numbers::pi;  // move_heading is 0
    // The clock lies 2 s behind, but only 0.25 s of it counts, which turns the facing from pi to a
    // quarter of pi instead of advancing it by the full 2 s.
    walk.input_clock = now - 2s;
    hand_off_input(walk, now);
    ASSERT_TRUE(walk.input.facing.has_value());
    EXPECT_NEAR(*walk.input.facing, 0.25 * std::numbers::pi, 1e-9);
    // The clock still jumps all the way to now: the 1.75 s beyond the cap are dropped, not carried
    // into the next frame.
    EXPECT_EQ(walk.input_clock, now);

    // A clock that went backwards advances nothing.
    walk.input_clock = now + 1s;
    hand_off_input(walk, now);
    // The elapsed time is -1 s here and counts as zero, so the facing is not turned back.
    EXPECT_NEAR(*walk.input.facing, 0.25 * std::numbers::pi, 1e-9);
}

TEST(InputHandoffTest, TheFramesCommandAndPressesAddUpInTheLink) {
    Walk walk = sample_walk();
    // W stays down across both hand-offs, while the three presses below are over before the first
    // one runs.
    route_control(walk, kW, true);
    press(walk, kSpace);
    press(walk, kAlt);
    press(walk, kV);
    hand_off_input(walk);
    {
        auto link = walk.host_link->lock();
        // A fully held W becomes the largest forward value, 127.
        EXPECT_EQ(link->input.forward, 127);
        EXPECT_TRUE(link->input.jump);
        EXPECT_EQ(link->sticky_flags, 1);
        EXPECT_EQ(link->press_count, 1u);
        EXPECT_EQ(link->flight_switch, 1);
        EXPECT_EQ(link->one_shot, 0);
    }
    // The hand-off takes the request out of the walk input; left set, it would flip flight_switch
    // again on the next frame.
    EXPECT_FALSE(walk.input.fly_request);

    // A second fly request before the session's tick takes the first back.
    press(walk, kAlt);
    press(walk, kV);
    route_control(walk, kShift, true);
    route_control(walk, kR, true);
    // Shift must be down before R for the press to count as the mount. This is checked before the
    // hand-off because the hand-off consumes the request.
    EXPECT_TRUE(walk.input.mount_request);
    hand_off_input(walk);
    {
        auto link = walk.host_link->lock();
        // The movement command is replaced each frame, so the jump is gone without a new Space.
        // The sticky flag below outlives it because nothing has taken it from the link yet.
        EXPECT_FALSE(link->input.jump);
        EXPECT_EQ(link->sticky_flags, 1);
        // One press from the first frame and one from the second: counts add up rather than
        // overwrite.
        EXPECT_EQ(link->press_count, 2u);
        EXPECT_EQ(link->flight_switch, 0);
        EXPECT_EQ(link->one_shot, 1);
    }
    EXPECT_FALSE(walk.input.mount_request);
}

TEST(InputHandoffTest, InputIsBlockedDuringTheEntryAndWhileTheLatchIsSet) {
    struct Case {
        const char* name;
        bool entry;
        bool waiting;
        bool skipped;
        std::uint8_t reduced_motion;
        std::uint8_t latch;
        WalkClock::duration since_start;
        bool blocked;
    };
    // The latch blocks whatever the entry says, and waiting for the ground blocks even after 60 s
    // with the entry skipped. The zoom blocks at 7.9 s and is over at exactly 8 s; with reduced
    // motion it ends between 0.3 s and 0.5 s. A start that lies in the future counts as still
    // blocked.
    const Case cases[] = {
        {"no entry", false, false, false, 0, 0, 0s, false},
        {"no entry, latch", false, false, false, 0, 1, 0s, true},
        {"waiting for the ground", true, true, true, 1, 0, 60s, true},
        {"zooming", true, false, false, 0, 0, 7900ms, true},
        {"zoom over", true, false, false, 0, 0, 8s, false},
        {"reduced motion, 0.3 s", true, false, false, 1, 0, 300ms, true},
        {"reduced motion, 0.5 s", true, false, false, 1, 0, 500ms, false},
        {"skipped", true, false, true, 0, 0, 1s, false},
        {"skipped, latch", true, false, true, 0, 1, 1s, true},
        {"start ahead of the clock", true, false, false, 1, 0, -5s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk = sample_walk();
        // Built from created_at rather than read from the clock, so that each case's age is exact.
        const WalkClock::time_point now = walk.created_at + 100s;
        // The age is subtracted, so -5 s puts the start five seconds after now.
        if (c.entry) walk.entry_state = EntryState{now - c.since_start, c.waiting, c.skipped};
        walk.reduced_motion = c.reduced_motion;
        walk.input_block_latch = c.latch;
        EXPECT_EQ(input_blocked(walk, now), c.blocked);
    }
}

TEST(InputHandoffTest, ReleasingInputKeepsCountedPressesOnlyOnceInputIsFree) {
    // With reduced motion the entry still blocks input at 300 ms and no longer does at 500 ms, so
    // the two ages fall on either side of that limit.
    for (const auto& [since, kept] : {std::pair{300ms, false}, std::pair{500ms, true}}) {
        SCOPED_TRACE(since.count());
        Walk walk = sample_walk();
        const WalkClock::time_point now = walk.created_at + 100s;
        walk.reduced_motion = 1;
        walk.entry_state = EntryState{now - since, false, false};
        // Held straight in the walk input: routed presses would meet the intro's gate on the
        // real clock, where this entry has not begun.
        walk.input.set_control(kW, 1.0f);
        walk.input.set_control(kShift, 1.0f);
        {
            auto link = walk.host_link->lock();
            link->input.forward = 127;
            link->sticky_flags = 1;
            link->flight_switch = 1;
            link->toggle = 1;
            link->press_count = 3;
            link->one_shot = 1;
        }
        // The release gets the same now that the entry's age was built from; with the real clock
        // the entry would lie in the future and both cases would count as blocked.
        host::release_input(walk, now);
        EXPECT_TRUE(walk.input.pressed.empty());
        auto link = walk.host_link->lock();
        // The movement command, sticky flags, flight switch and toggle are cleared in both cases.
        // Only the press count and the one-shot depend on whether input is free.
        EXPECT_EQ(link->input, InputCommand{});
        EXPECT_EQ(link->sticky_flags, 0);
        EXPECT_EQ(link->flight_switch, 0);
        EXPECT_EQ(link->toggle, 0);
        EXPECT_EQ(link->press_count, kept ? 3u : 0u);
        EXPECT_EQ(link->one_shot, kept ? 1 : 0);
    }
}

TEST(InputHandoffTest, AReleaseWithNoPlayStateStillClearsTheInputAndTheLink) {
    Walk walk = sample_walk();
    route_control(walk, kW, true);
    walk.input.auto_run = true;
    hand_off_input(walk);
    // Shows that the forward movement had reached the link, so that finding it cleared after the
    // release means something.
    ASSERT_EQ(walk.host_link->lock()->input.forward, 127);
    host::release_input(walk);
    EXPECT_TRUE(walk.input.pressed.empty());
    EXPECT_TRUE(walk.input.auto_run);  // a toggle, not something held
    EXPECT_EQ(walk.host_link->lock()->input, InputCommand{});
}

TEST(InputHandoffTest, HeldInputIsLetGoEveryFrameOfTheEntryZoom) {
    Walk walk = sample_walk();
    // The entry starts at the real time because the hand-off below is called without a time and
    // reads the clock itself, which puts it at the very start of the zoom.
    walk.entry_state = EntryState{WalkClock::now(), false, false};
    route_control(walk, kW, true);
    press(walk, kAlt);
    hand_off_input(walk);
    EXPECT_TRUE(walk.input.pressed.empty());
    auto link = walk.host_link->lock();
    EXPECT_EQ(link->input.forward, 0);
    // The Alt press made during the zoom is not saved up for later.
    EXPECT_EQ(link->press_count, 0u);
}

// Runs the walk's input hand-off about once a frame and collects its events until `done`
// says so; a minute without is a failure.
template <typename Done>
bool run_until(Walk& walk, std::vector<WorldEvent>& seen, Done done) {
    // A steady clock keeps the deadline right even if the system time is changed.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < give_up) {
        hand_off_input(walk);
        // Empties the queue on each pass, but stops at the event that satisfies `done`; events
        // behind it stay queued for the next call.
        while (auto event = walk.events_rx->try_receive()) {
            seen.push_back(std::move(*event));
            if (done(seen.back())) return true;
        }
        std::this_thread::sleep_for(16ms);
    }
    return false;
}

TEST(InputHandoffTest, KeysOnTheOfflineSampleMoveTheCharacterAndReachTheWorld) {
    Walk walk = sample_walk();
    ASSERT_FALSE(walk.loading_failure.has_value()) << *walk.loading_failure;
    // The receiver gets the commands the session sends toward the world, which the second half of
    // the test reads.
    auto commands_rx = walk_testing::start_offline_at_spawn(walk);
    ASSERT_TRUE(walk.session_thread.joinable());

    const Position spawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};
    std::vector<WorldEvent> seen;
    ASSERT_TRUE(run_until(walk, seen, [&](const WorldEvent& e) {
        const auto* own = std::get_if<we::OwnMovement>(&e);
        return own != nullptr && own->state.position == spawn;
    })) << "the character never stood at the spawn";

    // Turn the camera, then hold W: the character goes along the camera's yaw.
    route_right_stick(walk, -0.5f, 0.0f);
    // A stick value of -0.5 turns the yaw by +0.5, so the sign is reversed.
    ASSERT_NEAR(walk.input.camera_yaw, 0.5, 1e-6);
    route_control(walk, kW, true);
    std::vector<we::OwnMovement> moves;
    seen.clear();
    ASSERT_TRUE(run_until(walk, seen, [&](const WorldEvent& e) {
        const auto* own = std::get_if<we::OwnMovement>(&e);
        // Reports from before the first step still show the spawn and are skipped, so the ten
        // collected ones all come from after the character left it.
        if (own == nullptr || own->state.position == spawn) return false;
        moves.push_back(*own);
        return moves.size() >= 10;
    }));
    const float dx = moves.back().state.position.x - spawn.x;
    const float dz = moves.back().state.position.z - spawn.z;
    // The distance is checked first because the angle of a very short move would say little.
    EXPECT_GT(std::hypot(dx, dz), 1.0f);
    // The heading is measured from +x toward +z, the same convention as the yaw.
    EXPECT_NEAR(std::atan2(dz, dx), 0.5, 1e-3);
    route_control(walk, kW, false);

    // Shift+R is the mount: the session's next step sends it as a press of action 54.
    hand_off_input(walk);
    // Empties what was queued while walking and checks that it was all plain input, so the first
    // other command after this must come from the mount.
    while (auto command = commands_rx.try_receive()) {
        EXPECT_TRUE(std::holds_alternative<world_client::command::Input>(*command));
    }
    route_control(walk, kShift, true);
    route_control(walk, kR, true);
    // One hand-off is enough: the mount waits in the link until the session's next step, and the
    // loop below only listens.
    hand_off_input(walk);
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    std::optional<world_client::WorldCommand> sent;
    while (!sent && std::chrono::steady_clock::now() < give_up) {
        while (auto command = commands_rx.try_receive()) {
            // Plain input keeps arriving while the loop waits, so it is skipped.
            if (!std::holds_alternative<world_client::command::Input>(*command)) {
                sent = std::move(*command);
                break;
            }
        }
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(world_client::variant_number(*sent), 22u);
    EXPECT_EQ(std::get<world_client::command::Press>(*sent).press.action, 54u);
    // The session clears the one-shot when it takes it, so one press sends one mount.
    EXPECT_EQ(walk.host_link->lock()->one_shot, 0);
}

// A creature at a bearing from the own character at the origin, with an ability waiting for the
// character to face it.
struct FacingTest : ::testing::Test {
    // The path does not exist, so no pack is loaded and SetUp builds the play state by hand.
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    WalkClock::time_point t0 = WalkClock::now();

    void SetUp() override {
        walk.play = play::Play::create({}, {});
        walk.play->snapshot.character = Character{};
        // Above zero, so the character counts as alive; the downed test sets it to 0.
        walk.play->snapshot.character->hp = 10;
        walk.phase = phase::InWorld{};
        walk.frame.own = OwnReport{};
        // Starts level with t0, so a hand-off at t0 advances the input by nothing.
        walk.input_clock = t0;
        Combat combat;
        combat.abilities.resize(1);
        // Must match the key under which target_at stores the entity.
        combat.target = CombatTarget{8};
        walk.play->hud.combat = world_hud::TimedCombat{combat, t0};
    }

    // Places the target on a circle of 640 movement units, its bearing measured from +x toward +z.
    // 29 degrees gives (560, 310), which is 28.97 degrees after rounding, and 31 gives (549, 330),
    // or 31.01, so rounding never moves a case across the limit being tested.
    void target_at(double degrees) {
        WalkEntity e;
        TrackSample s;
        s.movement.x = static_cast<std::int32_t>(std::lround(std::cos(degrees * std::numbers::pi / 180.0) * 640.0));
        s.movement.z = static_cast<std::int32_t>(std::lround(std::sin(degrees * std::numbers::pi / 180.0) * 640.0));
        s.movement.aux_a = 1;
        e.track.push_back(s);
        walk.entities[8] = e;
    }

    std::size_t abilities_sent() const {
        return static_cast<std::size_t>(std::ranges::count_if(walk.play->pending_actions, [](const auto& a) {
            return std::holds_alternative<play_intent::Ability>(a.action);
        }));
    }
};

TEST_F(FacingTest, APendingAbilityFiresOnceFacedOrAfterFourTenthsOfASecond) {
    struct Case {
        const char* name;
        std::optional<double> bearing;  // none: no target entity
        std::chrono::milliseconds at;
        bool fires;
    };
    // 29 and 31 degrees lie on either side of the facing limit, and 399 and 400 ms on either side
    // of kFacingWait, which fires at exactly 400. Without a target entity there is nothing to turn
    // to, so the ability fires at once.
    const Case cases[] = {
        {"29 degrees off", 29.0, 0ms, true},
        {"31 degrees off at once", 31.0, 0ms, false},
        {"31 degrees off at 399 ms", 31.0, 399ms, false},
        {"31 degrees off at 400 ms", 31.0, 400ms, true},
        {"no target", std::nullopt, 0ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk.entities.clear();
        if (c.bearing) target_at(*c.bearing);
        walk.play->pending_actions.clear();
        // Moves along with the time passed in, so the input advances by zero and no turning can
        // change the angle under test.
        walk.input_clock = t0 + c.at;
        walk.acting.facing = PendingFacing{0, t0};
        hand_off_input(walk, t0 + c.at);
        EXPECT_EQ(abilities_sent(), c.fires ? 1u : 0u);
        // The wait is dropped exactly when the ability fires; otherwise it is kept for the next
        // frame.
        EXPECT_EQ(walk.acting.facing.has_value(), !c.fires);
    }
}

TEST_F(FacingTest, ADownedCharacterNeitherMovesNorJumpsAndItsPressesAreForgotten) {
    walk.play->snapshot.character->hp = 0;
    walk.ground_target = GroundTarget{5.0, 0.0, 5.0, t0};
    // Presses counted in earlier frames are wiped too, not just those made in this one.
    walk.host_link->lock()->press_count = 3;
    walk.input.set_control(kW, 1.0f);
    walk.input.jump_request = true;
    walk.input.fly_request = true;
    hand_off_input(walk, t0);
    auto link = walk.host_link->lock();
    EXPECT_EQ(link->input.forward, 0);
    EXPECT_FALSE(link->input.jump);
    EXPECT_EQ(link->press_count, 0u);
    EXPECT_EQ(link->sticky_flags, 0);
    EXPECT_EQ(link->flight_switch, 0);
    // The walk-to ends as well, so a character that is revived does not set off again by itself.
    EXPECT_FALSE(walk.ground_target.has_value());
}


}  // namespace
}  // namespace qm::walk
