// test-labels: walk_frame world_hud walk_input verification
// The action-bar slots' states over the walk's frames: each frame starts them afresh, so a slot
// comes back once its cooldown has run, its refusal is 3 s old or its harvest is answered.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/input/world_actions.hpp"
#include "qm_client/walk/pick/actions.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using settings::Control;
using world_hud::kSlotLoading;
using world_hud::kSlotNormal;
using world_hud::kSlotRefused;
using world_hud::kSlotUnavailable;
namespace we = world_event;

constexpr std::uint32_t kRefusal = 61001;
// Without a resource slot 2 holds the second ability; its hotbar key is 3.
constexpr std::size_t kSlot = 2;
constexpr std::uint8_t kKey = code(Control::keyboard_digit3);

struct SlotStates : ::testing::Test {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    WorldEventSender tx;
    std::FILE* sink = std::tmpfile();
    FrameIo io;

    void SetUp() override {
        tx = walk_testing::feed_events(walk);
        io = walk_testing::quiet_io(sink, sink);
        walk.phase = phase::InWorld{};
        walk.frame.own = OwnReport{};
        start_play();
    }
    void TearDown() override { std::fclose(sink); }

    // A character in play, its panels closed.
    void start_play() {
        walk.play = play::Play::create({}, {});
        walk.play->panel_open = 0;
        walk.play->snapshot.character = character();
    }

    static Character character() {
        Character c;
        c.id = 7;
        c.name = "Wrenna";
        c.hp = 50;
        return c;
    }
    // Two abilities that need no facing; the second cools for a minute from now.
    static Combat combat() {
        Combat c;
        c.abilities.resize(2);
        c.abilities[1].name = "Brace";
        c.abilities[1].cooldown = {60000, 60000};
        return c;
    }

    void frame() {
        const FrameResult done = walk::frame(walk, false, io);
        ASSERT_TRUE(done) << done.error().detail;
    }
    std::uint8_t state(std::size_t slot) const { return walk.play->hud.slots[slot].state; }
    // A press of the slot's key through the world's key road, and the frame that acts on it:
    // whether the slot's ability was asked of the world.
    bool press() {
        const std::optional<std::uint32_t> before = walk.play->hud.slot_presses[kSlot];
        EXPECT_TRUE(world_action_control(walk, kKey, true));
        frame();
        return walk.play->hud.slot_presses[kSlot] != before;
    }
    std::uint32_t last_press() const { return walk.play->hud.slot_presses[kSlot].value_or(0); }
    void answer(we::RequestFinished done) { ASSERT_TRUE(tx.send(WorldEvent{std::in_place_index<1>, done})); }
};

TEST_F(SlotStates, ACoolingAbilityTakesNoPressUntilItIsReady) {
    walk.play->hud.combat = world_hud::TimedCombat{combat(), WalkClock::now()};
    frame();
    EXPECT_EQ(state(kSlot), kSlotUnavailable);
    EXPECT_FALSE(press()) << "a press while cooling";
    EXPECT_EQ(state(kSlot), kSlotUnavailable);

    // The combat state's clock steps past the cooldown.
    walk.play->hud.combat->at -= 61s;
    frame();
    EXPECT_EQ(state(kSlot), kSlotNormal);
    EXPECT_TRUE(press()) << "a press once ready";
}

TEST_F(SlotStates, ARefusedSlotShowsSoForThreeSecondsAndTakesPressesMeanwhile) {
    walk.play->hud.combat = world_hud::TimedCombat{combat(), WalkClock::now() - 61s};
    frame();
    ASSERT_TRUE(press());
    answer({last_press(), kRefusal, false});
    frame();
    EXPECT_EQ(state(kSlot), kSlotRefused);
    ASSERT_TRUE(walk.play->hud.slot_refused_at);
    EXPECT_EQ(state(kSlot + 1), kSlotNormal) << "only the refused slot";

    // A second on, the slot still shows the refusal and still takes a press.
    *walk.play->hud.slot_refused_at -= 1s;
    frame();
    EXPECT_EQ(state(kSlot), kSlotRefused);
    EXPECT_TRUE(press());
    EXPECT_EQ(state(kSlot), kSlotRefused);

    // Three seconds after the refusal the slot is back.
    *walk.play->hud.slot_refused_at -= 2s;
    frame();
    EXPECT_EQ(state(kSlot), kSlotNormal);
}

TEST_F(SlotStates, APressAwaitedOutsideTheWorldDisablesItsSlotUntilItIsAnswered) {
    walk.play->hud.combat = world_hud::TimedCombat{combat(), WalkClock::now() - 61s};
    frame();
    ASSERT_TRUE(press());
    const std::uint32_t awaited = last_press();
    walk.phase = phase::Reconnecting{};
    frame();
    EXPECT_EQ(state(kSlot), kSlotUnavailable);
    answer({awaited, 0, true});
    frame();
    EXPECT_EQ(state(kSlot), kSlotNormal);
    walk.phase = phase::InWorld{};
    frame();
    EXPECT_EQ(state(kSlot), kSlotNormal);
}

// The harvest shows on the gather slot while the world has not answered it; afterwards the slot
// holds what it held before: the ability on it, or nothing to press with nothing to gather.
TEST_F(SlotStates, TheGatherSlotLoadsWhileAHarvestIsUnderWayAndComesBackAfter) {
    struct Case {
        const char* what;
        bool combat;
        std::uint32_t error;
        std::uint8_t after;
    };
    const Case cases[] = {
        {"an ability on it", true, 0, kSlotNormal},
        {"nothing on it", false, 0, kSlotUnavailable},
        {"a refused harvest", true, kRefusal, kSlotRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_play();
        if (c.combat) walk.play->hud.combat = world_hud::TimedCombat{combat(), WalkClock::now() - 61s};
        // The harvest as the press on a plant leaves it.
        walk.play->harvest_pending = ++walk.play->press_counter;
        walk.play->hud.slots[pick::kGatherSlot].state = kSlotLoading;
        for (int i = 0; i < 2; ++i) {
            frame();
            EXPECT_EQ(state(pick::kGatherSlot), kSlotLoading);
        }

        wire::PlayEvent played;
        played.press = *walk.play->harvest_pending;
        played.error = c.error;
        played.character = character();
        if (c.combat) played.combat = combat();
        ASSERT_TRUE(tx.send(WorldEvent{std::in_place_index<9>, we::Play{played}}));
        frame();
        ASSERT_FALSE(walk.play->harvest_pending);
        EXPECT_EQ(state(pick::kGatherSlot), c.after);
        if (c.error != 0) {
            // The refusal's notice is 3 s old: the slot is back.
            walk.play->harvest_refusal->at -= 3s;
            frame();
            EXPECT_EQ(state(pick::kGatherSlot), kSlotNormal);
        }
    }
}

}  // namespace
}  // namespace qm::walk

namespace qm::walk {
namespace {

// The refusal of a harvest is stamped on the frame's clock, whichever road it comes by (the
// world's answer or the session's word that the request never left), so its 3 s on the gather
// slot run on that clock, however far it lies from the machine's.
TEST_F(SlotStates, AHarvestsRefusalLastsThreeSecondsOnTheFramesClock) {
    struct Case {
        const char* what;
        std::chrono::hours from_machine;
        bool unsent;
    };
    const Case cases[] = {
        {"answered, an hour behind", -1h, false},
        {"answered, an hour ahead", 1h, false},
        {"never sent, an hour behind", -1h, true},
        {"never sent, an hour ahead", 1h, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkClock::time_point t = WalkClock::now() + c.from_machine;
        walk.frame.clock = [&t] { return t; };
        walk.frame.frame_clock = t;
        walk.frame.world_map_tick = t;
        start_play();
        walk.play->hud.combat = world_hud::TimedCombat{combat(), t - 61s};
        walk.play->harvest_pending = ++walk.play->press_counter;
        const std::uint32_t press = *walk.play->harvest_pending;
        if (c.unsent) {
            ASSERT_TRUE(tx.send(WorldEvent{std::in_place_index<45>, we::NotSent{press, we::NotSent::PlayRequest, "full"}}));
        } else {
            wire::PlayEvent played;
            played.press = press;
            played.error = kRefusal;
            played.character = character();
            played.combat = combat();
            ASSERT_TRUE(tx.send(WorldEvent{std::in_place_index<9>, we::Play{played}}));
        }
        frame();
        ASSERT_FALSE(walk.play->harvest_pending);
        EXPECT_EQ(state(pick::kGatherSlot), kSlotRefused);
        t += 2900ms;
        frame();
        EXPECT_EQ(state(pick::kGatherSlot), kSlotRefused) << "under 3 s on the frame's clock";
        t += 200ms;
        frame();
        EXPECT_EQ(state(pick::kGatherSlot), kSlotNormal) << "3 s on the frame's clock";
    }
}

}  // namespace
}  // namespace qm::walk
