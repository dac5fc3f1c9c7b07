// test-labels: walk_input
#include "qm_client/walk/input/world_actions.hpp"

#include <gtest/gtest.h>

#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using settings::Control;

struct WorldActionsTest : ::testing::Test {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");

    // world_action_control returns false without a play session, with panel_open other than 0 or
    // without a current character, so each is set up here. A test then changes one condition at a
    // time.
    void SetUp() override {
        walk.play = play::Play::create({}, {});
        walk.play->snapshot.character = Character{};
        walk.play->panel_open = 0;
        walk.phase = phase::InWorld{};
    }
};

TEST_F(WorldActionsTest, TheWorldKeysAct) {
    using Use = std::pair<std::uint64_t, std::uint64_t>;
    auto& uses = walk.play->hud.pending_use;
    EXPECT_TRUE(world_action_control(walk, code(Control::keyboard_g), true));
    // With no centre pill the interact key queues the pair itself, kind 3 with a zero argument.
    EXPECT_EQ(uses.back(), (Use{3, 0}));
    EXPECT_TRUE(world_action_control(walk, code(Control::keyboard_digit1), true));
    EXPECT_EQ(uses.back(), (Use{4, 0}));
    EXPECT_TRUE(world_action_control(walk, code(Control::keyboard_e), true));
    // The second number is the slot's place counted from zero across tiers. E stands five after
    // digit 1, and with no modifier held in tier 0 that gives 5 + kSlotsPerTier * 0 = 5.
    EXPECT_EQ(uses.back(), (Use{4, 5}));
    EXPECT_TRUE(world_action_control(walk, code(Control::keyboard_tab), true));
    EXPECT_EQ(walk.acting.cycle, TargetCycle::next);
    // This press enters through the HUD input's handler instead, so it also shows that the handler
    // passes a target key on to the world.
    EXPECT_TRUE(hud_input::handle_control(walk, code(Control::keyboard_shift_tab), true));
    EXPECT_EQ(walk.acting.cycle, TargetCycle::previous);
    // A prompt on the centre pill is what the interact key uses.
    walk.play->hud.centre_pill = true;
    walk.play->hud.pill_action = 0;
    EXPECT_TRUE(world_action_control(walk, code(Control::keyboard_g), true));
    EXPECT_EQ(uses.back(), (Use{3, 0}));
    // Two interact presses, digit 1 and E make four. The two target keys set only
    // walk.acting.cycle and queue nothing.
    EXPECT_EQ(uses.size(), 4u);
}

TEST_F(WorldActionsTest, ReleasesOtherKeysAnOpenPanelAndATalkPass) {
    struct Case {
        const char* name;
        std::uint8_t control;
        bool pressed;
        bool panel;
        bool talk;
    };
    // Each row breaks one condition of a working press: G, Tab and digit 2 would act but for the
    // release, the panel and the talk.
    const Case cases[] = {
        {"a release", code(Control::keyboard_g), false, false, false},
        {"a movement key", code(Control::keyboard_w), true, false, false},
        {"a gamepad button", code(Control::gamepad_mount), true, false, false},
        {"an open panel", code(Control::keyboard_tab), true, true, false},
        {"a talk", code(Control::keyboard_digit2), true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Panel and talk are set afresh for each row, because all rows share one walk and a talk
        // left open would make later rows pass for the wrong reason.
        walk.play->panel_open = c.panel ? 1 : 0;
        walk.play->townsfolk_requests.talk.reset();
        if (c.talk) townsfolk::begin_talk(walk.play->townsfolk_requests, 1, 1, 0);
        EXPECT_FALSE(world_action_control(walk, c.control, c.pressed));
    }
    // Checked after the loop, so a row that returned false but still queued a use or moved the
    // target cycle is caught too.
    EXPECT_TRUE(walk.play->hud.pending_use.empty());
    EXPECT_EQ(walk.acting.cycle, TargetCycle::none);
}

}  // namespace
}  // namespace qm::walk
