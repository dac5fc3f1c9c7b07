// test-labels: walk_input
#include "qm_client/walk/input/action_events.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

// The reference leads into the walk's optional play state, so walk must be declared first, and
// play must not be used after walk.play is reset.
struct ActionEvents : testing::Test {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    play::Play& play = walk.play.emplace(play::Play::create({}, {}));

    void SetUp() override { play.pending_actions.clear(); }

    // Keeps only the intents, so tests can compare what was asked without knowing press numbers.
    std::vector<PlayIntent> sent() const {
        std::vector<PlayIntent> out;
        for (const auto& a : play.pending_actions) out.push_back(a.action);
        return out;
    }

    void press(std::uint64_t slot) { play.hud.pending_use.emplace_back(4, slot); }
};

TEST_F(ActionEvents, AMacroSlotQueuesItsMacroWithTheHeldModifiers) {
    play.hud.slot_macros[2] = 7;
    press(2);
    // Pressed twice to show that equal presses are not merged.
    press(2);
    drain_action_events(walk, WalkClock::now());
    EXPECT_EQ(walk.input.macro_queue,
              (std::deque<QueuedMacro>{{7, walk.input.modifier_state()}, {7, walk.input.modifier_state()}}));
    EXPECT_TRUE(play.hud.pending_use.empty());
    EXPECT_TRUE(play.pending_actions.empty());
}

TEST_F(ActionEvents, TheFixedLayoutAttacksAndUsesAbilities) {
    Combat combat;
    combat.abilities.resize(5);
    // The sheet goes into the HUD because press_slot reads it only from there.
    play.hud.combat = world_hud::TimedCombat{combat, world_hud::HudClock::now()};
    // Slot 0 attacks, slot 1 is ability 0, slot 9 ability 4; slot 5 holds nothing, slot 10
    // an ability past the list, slot 24 lies past the bar.
    for (const std::uint64_t slot : {0, 1, 9, 5, 10, 24}) press(slot);
    drain_action_events(walk, WalkClock::now());
    EXPECT_EQ(sent(), (std::vector<PlayIntent>{play_intent::Attack{true}, play_intent::Ability{0},
                                               play_intent::Ability{4}}));
    EXPECT_TRUE(play.hud.pending_use.empty());
}

TEST_F(ActionEvents, ASheetWithAResourceKeepsToItsSixKeyedSlots) {
    Combat combat;
    combat.resource = CombatResource{1, 10, 10, 0};
    combat.abilities.resize(8);
    // Slot 2 must find ability 6 by its key and not by its place in the list. With a resource on
    // the sheet, slot 0 no longer attacks and slot 6 gives nothing, so one intent remains of three
    // presses.
    combat.abilities[6].key = 2;
    play.hud.combat = world_hud::TimedCombat{combat, world_hud::HudClock::now()};
    for (const std::uint64_t slot : {2, 0, 6}) press(slot);
    drain_action_events(walk, WalkClock::now());
    EXPECT_EQ(sent(), (std::vector<PlayIntent>{play_intent::Ability{6}}));
}

TEST_F(ActionEvents, TheMountSlotTakesBackAMountRequestAndUnknownKindsAreDropped) {
    walk.input.mount_request = true;
    // The unknown kind is queued first, so the mount press behind it is reached only if the loop
    // carries on after dropping it.
    play.hud.pending_use.emplace_back(9, 1);
    press(14);
    drain_action_events(walk, WalkClock::now());
    EXPECT_FALSE(walk.input.mount_request);
    EXPECT_TRUE(play.hud.pending_use.empty());
    // Without a play state nothing is drained, and nothing breaks.
    walk.play.reset();
    drain_action_events(walk, WalkClock::now());
}

}  // namespace
}  // namespace qm::walk
