// test-labels: hud_input walk_input verification
#include "qm_client/walk/hud_input/hud_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "qm_client/controls/controls_page.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/hud_input/focus.hpp"
#include "qm_client/walk/input/control_routing.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::hud_input {
namespace {

using namespace std::chrono_literals;
using settings::Control;

// Checks who gets a control press or release before the walk input does: first the entry gate
// alone, then the chain behind handle_control and route_control, and last the focus commands
// applied straight to the play state. The gate tests pass times as offsets from a stored start, so
// nothing waits for the clock. What one press leaves behind (swallowed controls, the input latch,
// held keys, the HUD's record of keys that are down) decides where the next one goes. Tests that
// press repeatedly therefore depend on their order, and the table loops reset that state or
// release the key between cases.
struct SkipGateTest : ::testing::Test {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    walk::WalkClock::time_point start = walk::WalkClock::now();

    // Starts the intro at `start`, so a gate time of start + 399ms is 399 ms into it. Assigning a
    // whole new state also clears the `skipped` mark an earlier case may have left.
    void enter(bool reduced_motion) {
        walk.reduced_motion = reduced_motion ? 1 : 0;
        walk.entry_state = walk::EntryState{start, false, false};
    }
};

// The threshold is 400 ms with reduced motion and 8 s without, and the end itself is outside: 399
// ms is taken and 400 ms passes, 7999 ms is taken and 8000 ms passes.
TEST_F(SkipGateTest, APressDuringTheIntroSkipsItUntilThePassingOfItsThreshold) {
    struct Case {
        const char* name;
        bool reduced_motion;
        std::chrono::milliseconds since;
        bool taken;
    };
    const Case cases[] = {
        {"reduced motion, early", true, 399ms, true},
        {"reduced motion, at 0.4 s", true, 400ms, false},
        {"full motion, at 0.4 s", false, 400ms, true},
        {"full motion, just before 8 s", false, 7999ms, true},
        {"full motion, at 8 s", false, 8000ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A taken case leaves its control listed and the latch set, and either one would swallow
        // the next press. Without this reset the second case, at 400 ms, would be taken because of
        // the first.
        walk.skip_controls.clear();
        walk.input_block_latch = 0;
        enter(c.reduced_motion);
        const GateAnswer answer = skip_gate(walk, code(Control::gamepad_confirm), true, start + c.since);
        EXPECT_EQ(answer.taken, c.taken);
        // The answer names the control whether or not it was taken.
        EXPECT_EQ(answer.control, code(Control::gamepad_confirm));
        // A taken press marks the intro as skipped and lists its control; a press that passes does
        // neither.
        EXPECT_EQ(walk.entry_state->skipped, c.taken);
        EXPECT_EQ(walk.skip_controls.size(), c.taken ? 1u : 0u);
    }
}

TEST_F(SkipGateTest, RemoteControlsPassTheIntroUntouched) {
    enter(false);
    for (const Control c : {Control::remote_confirm, Control::remote_back, Control::remote_up,
                            Control::remote_play_pause, Control::remote_double_click, Control::remote_long_press}) {
        // At `start` itself a gamepad press would be taken, so the remote controls pass because of
        // their kind and not because of the time.
        EXPECT_FALSE(skip_gate(walk, code(c), true, start).taken);
    }
    EXPECT_FALSE(walk.entry_state->skipped);
    EXPECT_TRUE(walk.skip_controls.empty());
}

TEST_F(SkipGateTest, ASkippingControlIsSwallowedUntilReleased) {
    enter(false);
    const std::uint8_t confirm = code(Control::gamepad_confirm);
    ASSERT_TRUE(skip_gate(walk, confirm, true, start).taken);
    // The intro is over and the frame's latch cleared: the listed control still goes nowhere.
    walk.input_block_latch = 0;
    // With the latch cleared and the intro gone, the entry in `skip_controls` is the one thing
    // left that can swallow the control.
    walk.entry_state.reset();
    // A second press while listed is swallowed but does not unlist the control. The release does
    // that and is itself swallowed, so the press at 21 s is the first to pass.
    EXPECT_TRUE(skip_gate(walk, confirm, true, start + 20s).taken);
    EXPECT_TRUE(skip_gate(walk, confirm, false, start + 20s).taken);
    EXPECT_TRUE(walk.skip_controls.empty());
    EXPECT_FALSE(skip_gate(walk, confirm, true, start + 21s).taken);
}

TEST_F(SkipGateTest, AReleaseDuringTheIntroIsSwallowedWithoutSkipping) {
    enter(false);
    // No press came before this release, so nothing is listed: the control has no later release to
    // wait for, and its next press must not be held back by the list.
    EXPECT_TRUE(skip_gate(walk, code(Control::gamepad_back), false, start).taken);
    EXPECT_FALSE(walk.entry_state->skipped);
    EXPECT_TRUE(walk.skip_controls.empty());
}

// The latch is enough to take a press without this test starting an intro. Two different controls
// are listed separately, so each waits for its own release.
TEST_F(SkipGateTest, WhileInputIsSuppressedEveryPressSkipsAgain) {
    walk.input_block_latch = 1;
    EXPECT_TRUE(skip_gate(walk, code(Control::gamepad_confirm), true, start).taken);
    EXPECT_TRUE(skip_gate(walk, code(Control::gamepad_back), true, start).taken);
    EXPECT_EQ(walk.skip_controls.size(), 2u);
}

TEST_F(SkipGateTest, RoutedControlsPassTheGateBeforeTheWalkInput) {
    enter(false);
    const std::uint8_t w = code(Control::keyboard_w);
    walk::route_control(walk, w, true);
    EXPECT_TRUE(walk.entry_state->skipped);
    // The count shows that the swallowed press left no entry at all, not even one at zero.
    EXPECT_EQ(walk.input.pressed.count(w), 0u);
    // Stands for the end of the frame in which the skip happened. With the latch still set, the
    // fresh press below would be swallowed again.
    walk.input_block_latch = 0;
    // Its release is swallowed; a fresh press then reaches the walk input.
    walk::route_control(walk, w, false);
    EXPECT_TRUE(walk.skip_controls.empty());
    walk::route_control(walk, w, true);
    // The entry state is still in place here, marked as skipped, and no longer holds the press
    // back.
    EXPECT_EQ(walk.input.pressed.at(w), 1.0f);
}

TEST(HotbarKeys, UseTheirSlotInTheHeldTier) {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    play::Play& play = walk.play.emplace(play::Play::create({}, {}));
    play.panel_open = 0;
    EXPECT_FALSE(handle_control(walk, code(Control::keyboard_digit1), true)) << "no character, no slot";
    // Let go before the next press, which would otherwise be the key's repeat.
    handle_control(walk, code(Control::keyboard_digit1), false);
    play.snapshot.character = Character{};
    EXPECT_TRUE(handle_control(walk, code(Control::keyboard_digit1), true));
    // The press was taken, so its release is too.
    EXPECT_TRUE(handle_control(walk, code(Control::keyboard_digit1), false));
    // Set directly in the walk input, since the tier is read from what is held there and the
    // modifier itself need not pass through the HUD.
    walk.input.set_control(code(Control::keyboard_control), 1.0f);
    EXPECT_TRUE(handle_control(walk, code(Control::keyboard_digit3), true));
    // Still pressed with control held, yet W belongs to no slot: it is left to the world and
    // queues nothing, which keeps the count below at two.
    EXPECT_FALSE(handle_control(walk, code(Control::keyboard_w), true));
    ASSERT_EQ(play.hud.pending_use.size(), 2u);
    EXPECT_EQ(play.hud.pending_use[0], (std::pair<std::uint64_t, std::uint64_t>{4, 0}));
    // Control selects the slots from 16 and the third key adds 2, which gives 18.
    EXPECT_EQ(play.hud.pending_use[1], (std::pair<std::uint64_t, std::uint64_t>{4, 18}));
}

// A walk with a character in play and no panel open, and screens that note what reaches them.
struct HudInputTest : ::testing::Test {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    // Refers into `walk.play`, so it must be declared after `walk`: members are initialised in the
    // order they are declared.
    play::Play& play = walk.play.emplace(play::Play::create({}, {}));
    std::vector<std::string> calls;

    void SetUp() override {
        play.panel_open = 0;
        // Without a character a hotbar key is not taken, so the tests here need one to see the bar
        // react.
        play.snapshot.character = Character{};
    }
    bool press(Control c) { return handle_control(walk, code(c), true); }
    bool release(Control c) { return handle_control(walk, code(c), false); }
    // Writes to the walk input and goes round handle_control, so a held key counts as a modifier
    // or a movement without the HUD having met its press.
    void hold(Control c) { walk.input.set_control(code(c), 1.0f); }
};

// A held modifier replaces the bank and is not added to it: control over bank 1 gives 16, not 24.
// With no modifier the slot is bank * 8 plus the key's place, so the eighth key in bank 2 is 2 * 8
// + 7 = 23.
TEST_F(HudInputTest, AHotbarKeyUsesTheSlotOfTheHeldModifierElseOfTheBank) {
    struct Case {
        const char* name;
        std::optional<Control> held;
        std::uint8_t bank;
        Control key;
        std::uint64_t slot;
    };
    const Case cases[] = {
        {"control held", Control::keyboard_control, 0, Control::keyboard_digit1, 16},
        {"control over bank 1", Control::keyboard_control, 1, Control::keyboard_digit1, 16},
        {"shift held", Control::keyboard_shift, 0, Control::keyboard_digit1, 8},
        {"shift over bank 2", Control::keyboard_shift, 2, Control::keyboard_digit1, 8},
        {"bank 0", std::nullopt, 0, Control::keyboard_digit1, 0},
        {"bank 1", std::nullopt, 1, Control::keyboard_digit1, 8},
        {"bank 2", std::nullopt, 2, Control::keyboard_digit1, 16},
        {"bank 2, eighth key", std::nullopt, 2, Control::keyboard_f, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A modifier held by the previous case would otherwise still choose the slot in the bank
        // cases.
        walk.input.pressed.clear();
        walk.hud_state = {};
        play.hud.pending_use.clear();
        play.hud.tier = c.bank;
        if (c.held) hold(*c.held);
        EXPECT_TRUE(press(c.key));
        ASSERT_EQ(play.hud.pending_use.size(), 1u);
        EXPECT_EQ(play.hud.pending_use[0], (std::pair<std::uint64_t, std::uint64_t>{4, c.slot}));
        EXPECT_EQ(play.hud_pressed, (world_hud::HudAction{4, c.slot}));
        EXPECT_TRUE(release(c.key)) << "the release of a taken press is taken";
    }
}

TEST_F(HudInputTest, ARepeatGoesWhereItsFirstPressWent) {
    // Taken by the action bar: its repeat is taken and uses the slot no second time.
    ASSERT_TRUE(press(Control::keyboard_digit2));
    // A second press with no release between is a repeat. It follows the first press's outcome, so
    // it is taken here but queues no second use.
    EXPECT_TRUE(press(Control::keyboard_digit2));
    EXPECT_EQ(play.hud.pending_use.size(), 1u);
    // Left to the world: so is its repeat.
    EXPECT_FALSE(press(Control::keyboard_w));
    EXPECT_FALSE(press(Control::keyboard_w));
    EXPECT_FALSE(release(Control::keyboard_w));
    EXPECT_TRUE(release(Control::keyboard_digit2));
    // Both records are empty once the keys are up. A key left in them would have its next press
    // treated as a repeat.
    EXPECT_TRUE(walk.hud_state.down.empty());
    EXPECT_TRUE(walk.hud_state.panels_taken.empty());
}

TEST_F(HudInputTest, BankStepsWrapRoundTheThreeBanks) {
    struct Case {
        std::uint8_t from;
        std::uint32_t action;
        std::uint8_t to;
    };
    // Action 75 steps up and 76 steps down, modulo three: from 2 up is 0, and from 0 down is 2.
    const Case cases[] = {{2, 75, 0}, {0, 75, 1}, {0, 76, 2}, {1, 76, 0}};
    // The bank actions have no key of their own in the built-in rows: bind two for the test.
    walk.input.bindings.push_back({.control = Control::keyboard_n, .target = settings::target::Action{75}});
    walk.input.bindings.push_back({.control = Control::keyboard_o, .target = settings::target::Action{76}});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.from) << " by " << c.action);
        play.hud.tier = c.from;
        const Control key = c.action == 75 ? Control::keyboard_n : Control::keyboard_o;
        EXPECT_TRUE(press(key));
        // Two cases in a row use the same key, so without this release the second press would be a
        // repeat and the bank would not step.
        EXPECT_TRUE(release(key));
        EXPECT_EQ(play.hud.tier, c.to);
    }
}

TEST_F(HudInputTest, TheControlsSheetCapturesEveryPressAndRelease) {
    auto& sheet = walk.controls.emplace(
        controls::open_page({controls::DeviceKind::keyboard_mouse}, controls::DeviceKind::keyboard_mouse,
                            walk.input.bindings, walk.input.bindings, {}));
    // An open capture waits for a control to bind, which is why the next press must reach it
    // before the action bar can.
    sheet.dialog = controls::dialog::Capture{controls::ControlTarget::action(27)};
    // A hotbar key is the capture's, not the bar's.
    EXPECT_TRUE(press(Control::keyboard_digit1));
    EXPECT_TRUE(release(Control::keyboard_digit1));
    EXPECT_TRUE(play.hud.pending_use.empty());
    // Holds whether the capture closed the dialog or put another kind of dialog in its place; it
    // must just no longer be capturing.
    EXPECT_FALSE(sheet.dialog.has_value() && std::holds_alternative<controls::dialog::Capture>(*sheet.dialog));
    // Escape during a capture ends it there; it is no back command of the page.
    sheet.dialog = controls::dialog::Capture{controls::ControlTarget::action(27)};
    EXPECT_TRUE(press(Control::keyboard_escape));
    EXPECT_FALSE(sheet.dialog.has_value());
    // Escape was used up by the capture, so the page behind it stays open.
    EXPECT_TRUE(walk.controls.has_value());
}

TEST_F(HudInputTest, TouchRollSwitchesToTouchAndClosesThePanel) {
    play.panel_open = 1;
    // A hover is set first so that the switch of device has something to let go of.
    play.hud.hover = {4, 3};
    press(Control::touch_roll);
    EXPECT_EQ(play.hud.input_kind, 3);
    // The device kind is kept in both the HUD state and its metrics, and the two must change
    // together.
    EXPECT_EQ(play.hud_metrics.input_kind, 3);
    EXPECT_EQ(play.panel_open, 0);
    EXPECT_EQ(play.hud.hover, world_hud::HudTarget{});
}

TEST_F(HudInputTest, ARemoteInTheWorldSteersTheMenuNeverTheCharacter) {
    bool menu = false;
    // The hooks share the `menu` flag by reference, so the walk sees the menu as open as soon as
    // `open_menu` has run.
    walk.screens.menu_open = [&menu](const walk::Walk&) { return menu; };
    walk.screens.open_menu = [&](walk::Walk&, walk::WalkClock::time_point) {
        calls.push_back("open_menu");
        menu = true;
    };
    walk::route_control(walk, code(Control::remote_up), true);
    walk::route_control(walk, code(Control::remote_up), false);
    // Accepts a missing entry as well as one at zero, as either means the character is not being
    // moved.
    EXPECT_FALSE(walk.input.pressed.contains(code(Control::remote_up)) &&
                 walk.input.pressed.at(code(Control::remote_up)) > 0.0f);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(press(Control::remote_back));
    EXPECT_EQ(calls, std::vector<std::string>{"open_menu"});
    EXPECT_EQ(play.hud.input_kind, 2);
    // Without a character in play the remote goes on to the world.
    menu = false;
    play.snapshot.character.reset();
    EXPECT_FALSE(press(Control::remote_left));
}

TEST_F(HudInputTest, AShownNoticeTakesEverythingAndItsDismissalMayOpenTheMenu) {
    bool shown = true;
    float scroll = 0.0f;
    walk.screens.notice_shown = [&shown](const walk::Walk&) { return shown; };
    // Clamped at zero like a list at its top. Starting from 0, one press down must arrive as +44.
    walk.screens.notice_scroll = [&scroll](walk::Walk&, float by) { scroll = std::max(scroll + by, 0.0f); };
    // Returns true, after which the test expects the menu to open in the same press.
    walk.screens.notice_dismiss = [&](walk::Walk&, walk::WalkClock::time_point) {
        shown = false;
        return true;
    };
    walk.screens.open_menu = [&](walk::Walk&, walk::WalkClock::time_point) { calls.push_back("open_menu"); };
    EXPECT_TRUE(press(Control::remote_down));
    EXPECT_EQ(scroll, 44.0f);
    // Neither scrolls nor dismisses, but is still taken: a shown notice lets nothing through to
    // the walk.
    EXPECT_TRUE(press(Control::keyboard_w));
    EXPECT_TRUE(release(Control::keyboard_w));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(press(Control::keyboard_enter));
    EXPECT_EQ(calls, std::vector<std::string>{"open_menu"});
    // The dismissing key's release is still the HUD's once the notice is gone.
    EXPECT_TRUE(release(Control::keyboard_enter));
    // W was released while the notice was up, so this is a fresh press and no repeat, and it goes
    // to the world.
    EXPECT_FALSE(press(Control::keyboard_w));
}

TEST_F(HudInputTest, TheMapAndCalendarKeysOpenTheirScreensOnlyOverAFreeHud) {
    bool map = false;
    walk.screens.map_open = [&map](const walk::Walk&) { return map; };
    walk.screens.toggle_map = [&](walk::Walk&) {
        calls.push_back("toggle_map");
        map = !map;
    };
    // The hook's answer decides whether the press counts as taken: M is, any other control is not.
    walk.screens.map_action = [&](walk::Walk&, std::uint8_t c) {
        calls.push_back("map " + std::to_string(c));
        return c == code(Control::keyboard_m);
    };
    // The built-in rows put the map on M.
    ASSERT_TRUE(press(Control::keyboard_m));
    EXPECT_TRUE(release(Control::keyboard_m));
    // Open, the map has every control first and takes what it wants.
    EXPECT_TRUE(press(Control::keyboard_m));
    // A control the open map declines does not fall through to the action bar, which is why no
    // slot use is queued below.
    EXPECT_FALSE(press(Control::keyboard_digit1));
    EXPECT_EQ(calls, (std::vector<std::string>{"toggle_map", "map " + std::to_string(code(Control::keyboard_m)),
                                               "map " + std::to_string(code(Control::keyboard_digit1))}));
    EXPECT_TRUE(play.hud.pending_use.empty());
    // With a panel open the map key does not open it.
    map = false;
    calls.clear();
    // M and the digit key are still down from the presses above. Unless forgotten, M would be a
    // repeat here and would say nothing about the open panel.
    walk.hud_state = {};
    play.panel_open = 1;
    press(Control::keyboard_m);
    EXPECT_TRUE(calls.empty());
}

// The focus commands over the HUD of the moment.
struct HudFocusTest : HudInputTest {};

TEST_F(HudFocusTest, BackClosesTheDockFirstThenLetsGoOfTheFocus) {
    play.hud.slot_picker = true;
    play.hud_focus = {4, 3};
    // Backing out takes two steps: the first closes the slot picker and moves the focus to the
    // dock, the second clears the focus. The second is sent as `cancel_or_menu` to show that it
    // backs out in the same way.
    apply_hud_command(play, focus_action::back, 1);
    EXPECT_FALSE(play.hud.slot_picker);
    EXPECT_EQ(play.hud_focus, (world_hud::HudAction{hud_kind::dock, 0}));
    apply_hud_command(play, focus_action::cancel_or_menu, 1);
    EXPECT_EQ(play.hud_focus, world_hud::kNoHudAction);

    // Backing out of the chat line closes it.
    play.open_keyboard(std::nullopt, false);
    // The closing checked below means something only if the line really was open.
    ASSERT_TRUE(world_hud::keyboard_panel_open(play));
    play.hud_focus = {hud_kind::chat_input, 0};
    apply_hud_command(play, focus_action::back, 1);
    EXPECT_EQ(play.panel_open, 0);
    EXPECT_EQ(play.hud_focus, world_hud::kNoHudAction);
}

TEST_F(HudFocusTest, ConfirmingTheChatButtonOpensTheLineAndFocusesTheChat) {
    const std::vector<HudAction> before = focus_targets(play);
    // Confirming acts on the focused item, so the chat button must be among the targets before the
    // focus is put on it.
    ASSERT_TRUE(std::ranges::any_of(before, [](const HudAction& t) { return t.kind == hud_kind::open_chat; }));
    play.hud_focus = {hud_kind::open_chat, 0};
    apply_hud_command(play, focus_action::confirm, 7);
    EXPECT_EQ(play.hud_pressed, (world_hud::HudAction{hud_kind::open_chat, 0}));
    EXPECT_TRUE(world_hud::keyboard_panel_open(play));
    // Gathered again after the command, because the focus must lie on a target of the HUD as it
    // stands with the line open.
    const std::vector<HudAction> after = focus_targets(play);
    const auto first_chat = std::ranges::find_if(after, [](const HudAction& t) { return in_chat_group(t.kind); });
    ASSERT_NE(first_chat, after.end());
    EXPECT_EQ(play.hud_focus, *first_chat);
}

TEST_F(HudFocusTest, TheFocusKeyFocusesTheFirstHudItemAndStopsTheCharacter) {
    // Held before the focus key is pressed, so that taking the focus has a movement to stop.
    hold(Control::keyboard_w);
    // H is the focus key of the built-in rows.
    EXPECT_TRUE(press(Control::keyboard_h));
    EXPECT_NE(play.hud_focus, world_hud::kNoHudAction);
    EXPECT_EQ(play.hud_focus, focus_targets(play).front());
    const auto w = walk.input.pressed.find(code(Control::keyboard_w));
    // Letting go may remove the entry or set it to zero, and both count as released.
    EXPECT_TRUE(w == walk.input.pressed.end() || w->second == 0.0f);
}

}  // namespace
}  // namespace qm::hud_input
