// test-labels: walk_input verification
#include "qm_client/walk/input/control_routing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/input/macro_activations.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using settings::Control;
using namespace std::chrono_literals;

constexpr std::uint8_t kUp = code(Control::gamepad_up);
constexpr std::uint8_t kDown = code(Control::gamepad_down);
constexpr std::uint8_t kLeft = code(Control::gamepad_left);
constexpr std::uint8_t kRight = code(Control::gamepad_right);

// The sample's walk without its play state, whose characters panel would hold every press.
Walk walk_without_play() {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    // With play empty, the panel and focus checks answer no, so the tests below reach the walk
    // input directly.
    walk.play.reset();
    return walk;
}

TEST(ControlRoutingTest, TheLeftStickPointsAtTheLargerAxisFromHalfWayOut) {
    struct Case {
        float x, y;
        std::uint8_t direction;
    };
    // The cases sit on the edges of the rule: 0.49 is just short of half, 0.5 is enough, equal
    // sizes go to the vertical axis, and 0.6 against 0.59 is already horizontal.
    const Case cases[] = {
        {0.6f, 0.6f, kUp},    {0.6f, -0.59f, kRight}, {0.49f, 0.0f, kNoStickDirection},
        {-0.7f, 0.2f, kLeft}, {0.0f, -0.5f, kDown},    {0.5f, -0.5f, kDown},
        {0.0f, 0.0f, kNoStickDirection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(stick_direction(c.x, c.y), c.direction);
    }
}

TEST(ControlRoutingTest, TheLeftStickMovesAlongTheCameraAndDropsTheTargetFacing) {
    Walk walk = walk_without_play();
    WalkInput& in = walk.input;
    // The fields start at values the push must change: a heading unlike the camera's, two facings,
    // a hold time and a remembered direction. A field left untouched would therefore show up
    // below.
    in.camera_yaw = 1.0;
    in.move_heading = 2.5;
    in.facing = 2.0;
    in.target_facing = 2.0;
    in.target_facing_hold = 0.6;
    walk.last_stick_direction = kUp;

    route_left_stick(walk, 0.3f, 0.8f);
    EXPECT_EQ(in.move_heading, 1.0);
    EXPECT_FALSE(in.facing.has_value() || in.target_facing.has_value());
    EXPECT_EQ(in.target_facing_hold, 0.0);
    EXPECT_EQ(walk.last_stick_direction, kNoStickDirection);
    // The two idle directions are stored as 0 rather than left out, because the stick writes the
    // four controls on each call.
    EXPECT_EQ(in.pressed, (std::map<std::uint8_t, float>{{kUp, 0.8f}, {kDown, 0.0f}, {kLeft, 0.0f}, {kRight, 0.3f}}));
    const InputCommand command = in.input_command();
    // The numbers fit a full push of 127 with rounding: 0.8 * 127 = 101.6 gives 102, and 0.3 * 127
    // = 38.1 gives 38. A push to the right is negative in side.
    EXPECT_EQ(command.forward, 102);
    EXPECT_EQ(command.side, -38);

    // Beyond the edge counts as full; back at rest lets go of everything.
    route_left_stick(walk, -1.5f, 0.0f);
    EXPECT_EQ(in.pressed.at(kLeft), 1.0f);
    EXPECT_EQ(in.pressed.at(kUp), 0.0f);
    route_left_stick(walk, 0.0f, 0.0f);
    // The entries remain in pressed at 0, so the test asks for movement rather than for an empty
    // map.
    EXPECT_FALSE(in.has_movement_input());
}

TEST(ControlRoutingTest, SticksWaitWhileInputIsBlockedAndUntilTheyComeBackToRest) {
    Walk walk = walk_without_play();
    // The entry still waits for the ground and has not been skipped, so input is blocked; the
    // latches are set by hand as if both sticks were already pushed.
    walk.entry_state = EntryState{WalkClock::now(), true, false};
    walk.left_stick_latch = 1;
    walk.right_stick_latch = 1;
    route_left_stick(walk, 0.0f, 0.9f);
    route_right_stick(walk, 0.3f, 0.3f);
    EXPECT_TRUE(walk.input.pressed.empty());
    EXPECT_EQ(walk.input.camera_yaw, 0.0);
    // A pushed stick leaves the latch alone; only the exact rest position clears it.
    EXPECT_EQ(walk.left_stick_latch, 1);

    // The ground is ready and the entry skipped: the latches still hold until the sticks rest.
    walk.entry_state->waiting_for_ground = false;
    walk.entry_state->skipped = true;
    // Calls the inner function directly to show that it honours the latch itself and does not
    // depend on route_left_stick having checked it.
    left_stick_to_walk(walk, 0.0f, 0.9f);
    route_right_stick(walk, 0.3f, 0.0f);
    EXPECT_TRUE(walk.input.pressed.empty());
    EXPECT_EQ(walk.input.camera_yaw, 0.0);
    // These rest positions clear the latches but are swallowed themselves; the pushes after them
    // are the first to have an effect.
    route_left_stick(walk, 0.0f, 0.0f);
    route_right_stick(walk, 0.0f, 0.0f);
    EXPECT_EQ(walk.left_stick_latch, 0);
    EXPECT_EQ(walk.right_stick_latch, 0);

    route_left_stick(walk, 0.0f, 0.9f);
    EXPECT_EQ(walk.input.pressed.at(kUp), 0.9f);
    route_right_stick(walk, 0.3f, -0.1f);
    // A turn of 0.3 from yaw 0 would be -0.3, and the camera keeps its yaw wrapped to the positive
    // side, hence 2 pi - 0.3.
    EXPECT_NEAR(walk.input.camera_yaw, 2.0 * std::numbers::pi - 0.3, 1e-6);
    EXPECT_NEAR(walk.input.camera_pitch, -0.25, 1e-6);
}

TEST(ControlRoutingTest, KeysReachTheWalkInputWithoutAPlayState) {
    Walk walk = walk_without_play();
    const std::uint8_t w = code(Control::keyboard_w);
    route_control(walk, w, true);
    EXPECT_EQ(walk.input.pressed.at(w), 1.0f);
    // The shoulder takes the early branch for a walk without HUD focus, and set_control turns the
    // press into a jump request.
    route_control(walk, code(Control::gamepad_left_shoulder), true);  // jump
    EXPECT_TRUE(walk.input.jump_request);
    route_control(walk, w, false);
    // A released key stays in the map with the value 0, so at() still finds it.
    EXPECT_EQ(walk.input.pressed.at(w), 0.0f);

    route_control(walk, w, true);
    // False means that the HUD did not take the release; the walk input is zeroed all the same.
    EXPECT_FALSE(release_control(walk, w));
    EXPECT_EQ(walk.input.pressed.at(w), 0.0f);

    EXPECT_EQ(tab_control(walk, true), code(Control::keyboard_tab));
    EXPECT_EQ(tab_control(walk, false), code(Control::keyboard_tab));
}


// A walk with a play state and no panel open; the walk menu's key handler notes every press
// that reaches the HUD's menu step.
struct RoutingWithPlayTest : ::testing::Test {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    // This reference points into walk.play, so walk must be declared first, and the reference must
    // not be used once a test has reset walk.play.
    play::Play& play = walk.play.emplace(play::Play::create({}, {}));
    std::vector<std::uint8_t> menu_seen;

    void SetUp() override {
        // A new play state starts with a panel open, which would hold the presses back from the
        // character, so it is closed here.
        play.panel_open = 0;
        // Returning false leaves the press untaken, so noting it does not change where it goes
        // next.
        walk.screens.menu_key = [this](Walk&, std::uint8_t c, bool, std::uint32_t, WalkClock::time_point) {
            menu_seen.push_back(c);
            return false;
        };
    }
    // Gives -1 for a control the walk input has never been given, which keeps that apart from 0, a
    // control that was released.
    float held(Control c) const {
        const auto it = walk.input.pressed.find(code(c));
        return it == walk.input.pressed.end() ? -1.0f : it->second;
    }
};

TEST_F(RoutingWithPlayTest, TabStandsForShiftTabWhileShiftIsDown) {
    struct Case {
        const char* name;
        std::set<std::uint8_t> down;
        bool pressing;
        Control reported;
    };
    const std::uint8_t shift = code(Control::keyboard_shift);
    const std::uint8_t shift_tab = code(Control::keyboard_shift_tab);
    // The release with only Shift down must read as plain Tab, because its press was not
    // Shift+Tab. A Shift+Tab already down wins whether pressing is true or false.
    const Case cases[] = {
        {"nothing down", {}, true, Control::keyboard_tab},
        {"shift down, press", {shift}, true, Control::keyboard_shift_tab},
        {"shift down, release", {shift}, false, Control::keyboard_tab},
        {"shift-tab down, release", {shift_tab}, false, Control::keyboard_shift_tab},
        {"shift-tab down, press", {shift_tab}, true, Control::keyboard_shift_tab},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk.hud_state.down = c.down;
        EXPECT_EQ(tab_control(walk, c.pressing), code(c.reported));
    }
    // The fixture's play reference is dead from here on, so the rest of the test goes through walk
    // alone.
    walk.play.reset();
    walk.hud_state.down = {shift};
    EXPECT_EQ(tab_control(walk, true), code(Control::keyboard_tab)) << "without a play state";
}

TEST_F(RoutingWithPlayTest, AnOpenPanelDropsPressesButNotReleases) {
    const std::uint8_t w = code(Control::keyboard_w);
    route_control(walk, w, true);
    EXPECT_EQ(held(Control::keyboard_w), 1.0f);
    play.panel_open = 1;
    // The key went down before the panel opened, so its release must still arrive or the character
    // would keep walking behind the panel.
    route_control(walk, w, false);
    EXPECT_EQ(held(Control::keyboard_w), 0.0f);
    route_control(walk, w, true);
    // The press is dropped, so the value stays at the 0 left by the release above.
    EXPECT_EQ(held(Control::keyboard_w), 0.0f);
    // Nor does the right stick turn the camera behind it.
    const double yaw = walk.input.camera_yaw;
    route_right_stick(walk, 0.5f, 0.0f);
    EXPECT_EQ(walk.input.camera_yaw, yaw);
}

TEST_F(RoutingWithPlayTest, WithHudFocusTheDpadReachesThePanelsAsTheStickDirection) {
    // The input kind is set before the focus, because a change of kind lets the focus go; in the
    // other order the d-pad press would find no focus.
    hud_input::switch_input_kind(walk, 1);  // the pad took the focus
    play.hud_focus = {0, 0};
    route_control(walk, code(Control::gamepad_dpad_down), true);
    // One press is noted twice: first as the raw d-pad control offered by route_control, then as
    // the stick direction that panel_input offers after the mapping.
    EXPECT_EQ(menu_seen,
              (std::vector<std::uint8_t>{code(Control::gamepad_dpad_down), code(Control::gamepad_down)}));
    // Only macro and modifier controls reach the walk input meanwhile.
    EXPECT_EQ(held(Control::gamepad_dpad_down), -1.0f);
    // Shift is a modifier, so it skips panel_input and goes to the walk input although the HUD has
    // the focus.
    route_control(walk, code(Control::keyboard_shift), true);
    EXPECT_EQ(held(Control::keyboard_shift), 1.0f);
}

TEST_F(RoutingWithPlayTest, WithHudFocusAHeldStickGivesOnePanelInputPerPush) {
    hud_input::switch_input_kind(walk, 1);
    play.hud_focus = {0, 0};
    const auto rights = [&] { return std::ranges::count(menu_seen, kRight); };
    // Only the first of the ten frames differs from the remembered direction; the other nine find
    // right already stored and send nothing. The 0.1 on the vertical axis loses to 0.9.
    for (int frame = 0; frame < 10; ++frame) left_stick_to_walk(walk, 0.9f, 0.1f);
    EXPECT_EQ(rights(), 1);
    EXPECT_EQ(walk.last_stick_direction, kRight);
    // Rest has to be seen once before the same direction counts as a new push, which makes the
    // second total 2 and not 4.
    left_stick_to_walk(walk, 0.0f, 0.0f);
    EXPECT_EQ(walk.last_stick_direction, kNoStickDirection);
    for (int frame = 0; frame < 3; ++frame) left_stick_to_walk(walk, 0.9f, 0.1f);
    EXPECT_EQ(rights(), 2);
    EXPECT_EQ(held(Control::gamepad_right), -1.0f) << "the character never moved";
}

// The focus belongs to the device that set it: a press from another device lets it go.
TEST_F(RoutingWithPlayTest, APressFromAnotherDeviceDropsTheHudFocus) {
    // Kind 0 sets the focus, then a gamepad press changes the kind to 1, and that change drops the
    // focus.
    hud_input::switch_input_kind(walk, 0);
    play.hud_focus = {0, 0};
    route_control(walk, code(Control::gamepad_dpad_down), true);
    EXPECT_EQ(play.hud_focus, world_hud::kNoHudAction);
    EXPECT_EQ(play.hud.input_kind, 1);
}

TEST_F(RoutingWithPlayTest, APanelInputDuringTheEntrySkipsItUnlessItComesFromTheRemote) {
    // The ground is ready but the entry is still running, so a panel input may skip it.
    walk.entry_state = EntryState{WalkClock::now(), false, false};
    // Remote navigation passes the entry check and goes on to the HUD, leaving the entry running.
    panel_input(walk, code(Control::remote_confirm));
    EXPECT_FALSE(walk.entry_state->skipped);
    panel_input(walk, code(Control::gamepad_confirm));
    EXPECT_TRUE(walk.entry_state->skipped);
    // The skip sets the latch, so input stays held back after the entry itself has ended.
    EXPECT_EQ(walk.input_block_latch, 1);
    // The press is used up by the skip: panel_input returns before offering it to the HUD.
    EXPECT_EQ(std::ranges::count(menu_seen, code(Control::gamepad_confirm)), 0);
}

TEST_F(RoutingWithPlayTest, EscapeOverTheWorldAsksToRise) {
    walk.walk_to = pick::WalkingTo{};
    // Compared with a count taken beforehand, so the test does not depend on the list of pending
    // actions starting empty.
    const std::size_t before = play.pending_actions.size();
    request_wake(walk);
    EXPECT_FALSE(walk.walk_to.has_value());
    ASSERT_EQ(play.pending_actions.size(), before + 1);
    EXPECT_TRUE(std::holds_alternative<play_intent::Wake>(play.pending_actions.back().action));
}

TEST(MacroActivationsTest, TheTileAndItsLocalPointOfAWorldPoint) {
    struct Case {
        double x;
        std::int32_t tile;
    };
    // Tiles are 512 wide and round down, so -0.5 is in tile -1 and -512.5 in tile -2. Values
    // beyond the integer range stop at its limits, and a NaN gives tile 0 instead of an undefined
    // conversion.
    const Case cases[] = {{-0.5, -1}, {0.0, 0},  {511.9, 0}, {512.0, 1}, {-512.0, -1}, {-512.5, -2},
                          {std::nan(""), 0}, {1e300, std::numeric_limits<std::int32_t>::max()},
                          {-1e300, std::numeric_limits<std::int32_t>::min()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(tile_of(c.x), c.tile);
    }
    // The local point is measured from the tile's lower edge, so it is positive even for a
    // negative coordinate: -0.5 + 512 = 511.5.
    EXPECT_EQ(-0.5 - 512.0 * tile_of(-0.5), 511.5);
}

TEST(MacroActivationsTest, AStoreyHoldsFromItsBottomUpToJustUnderItsTop) {
    formats::StoreyVolume storey;
    // The outline lies in x and z, while y is the height checked against bottom and top.
    storey.outline = {{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}};
    storey.bottom = 2.0f;
    storey.top = 5.0f;
    const std::vector<formats::StoreyVolume> storeys{storey};
    struct Case {
        const char* name;
        double x, y, z;
        bool inside;
    };
    // The bottom belongs to the storey and the top does not, so for storeys stacked edge to edge a
    // height of 5.0 counts only for the upper one.
    const Case cases[] = {
        {"at the bottom", 5.0, 2.0, 5.0, true},
        {"at the top", 5.0, 5.0, 5.0, false},
        {"just under the top", 5.0, 4.99, 5.0, true},
        {"below", 5.0, 1.99, 5.0, false},
        {"beside the outline", 11.0, 3.0, 5.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inside_storey(storeys, c.x, c.y, c.z), c.inside);
    }
}

TEST(MacroActivationsTest, StepsPlayInOrderOnceTheOwnCharacterIsKnown) {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    const settings_sync::Copy say = walk_testing::macro_copy("greet");
    auto record = macros::decode_record(say.value);
    ASSERT_TRUE(record.has_value());
    walk.macro_book.records.emplace(7, *record);
    // Takes the lock only for the count and gives it back on return, so the run that follows can
    // take it again.
    const auto handed = [&] {
        auto link = walk.host_link->lock();
        return link->macro_steps.size();
    };

    // Before the own character is known the activation is dropped, not kept.
    walk.input.macro_queue.push_back({7, 0});
    run_macro_activations(walk, WalkClock::now());
    EXPECT_TRUE(walk.input.macro_queue.empty());
    EXPECT_EQ(handed(), 0u);
    // A dropped activation leaves no press time behind either, so it cannot influence a later
    // press of the same macro.
    EXPECT_TRUE(walk.macro_book.last_press.empty());

    walk.frame.own = OwnReport{};
    // A single step plays at every press; a sequence's step waits for the one in progress.
    MacroRecord sequence;
    sequence.name = "two";
    MacroRule rule;
    // Two steps are needed here: with more than one, the macro has to remember its place and wait
    // for a step in progress.
    rule.body = MacroRule::Sequence{{MacroAction{MacroAction::Say{"a"}}, MacroAction{MacroAction::Say{"b"}}}};
    sequence.rules.push_back(rule);
    walk.macro_book.records.emplace(9, sequence);
    // Four activations give three steps: both presses of 7 play, the first press of 9 plays "a",
    // and its second press is dropped because "a" is still in progress.
    for (const std::uint32_t macro : {7u, 7u, 9u, 9u}) walk.input.macro_queue.push_back({macro, 0});
    run_macro_activations(walk, WalkClock::now());
    EXPECT_TRUE(walk.input.macro_queue.empty());
    auto link = walk.host_link->lock();
    ASSERT_EQ(link->macro_steps.size(), 3u);
    const auto words = [&](std::size_t i) { return std::get<MacroAction::Say>(link->macro_steps[i].step).words; };
    EXPECT_EQ(words(0), "hello");
    EXPECT_EQ(words(1), "hello");
    EXPECT_EQ(words(2), "a");
    EXPECT_FALSE(link->macro_steps[0].continuing);
    // The flag marks a step that belongs to a sequence; the single step at index 0 has it off.
    EXPECT_TRUE(link->macro_steps[2].continuing);
    EXPECT_EQ(link->macro_steps[2].macro, 9u);
}

TEST(MacroActivationsTest, TheAttackStepFacesOrPicksTheTargetAndAdvancesOnceOneIsSelected) {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    walk.play = play::Play::create({}, {});
    walk.phase = phase::InWorld{};
    walk.frame.own = OwnReport{};
    // The combat state is present but names no target, which makes the attack step look for one.
    walk.play->hud.combat = world_hud::TimedCombat{Combat{}, WalkClock::now()};
    WalkEntity enemy;
    TrackSample s;
    s.movement.x = 5 * 64;
    s.movement.aux_a = 1;
    enemy.track.push_back(s);
    walk.entities.emplace(8, enemy);
    MacroRecord opener;
    opener.name = "opener";
    MacroRule rule;
    rule.body = MacroRule::Sequence{{MacroAction{MacroAction::Attack{}}, MacroAction{MacroAction::Say{"b"}}}};
    opener.rules.push_back(rule);
    walk.macro_book.records.emplace(3, opener);
    const auto registered = [&] {
        std::vector<play::PlayAction> out;
        for (const play::PendingAction& a : walk.play->pending_actions) {
            // List requests are left out, so the counts below cover the targeting and attack
            // actions that the macro registers.
            if (!std::holds_alternative<play_intent::List>(a.action)) out.push_back(a.action);
        }
        return out;
    };
    const auto handed = [&] { return walk.host_link->lock()->macro_steps.size(); };

    // No target yet: the nearest is picked and attacked, and the step comes again.
    walk.input.macro_queue.push_back({3, 0});
    run_macro_activations(walk, WalkClock::now());
    ASSERT_EQ(registered().size(), 2u);
    // The target is registered before the attack, so the attack follows the choice of whom to hit.
    EXPECT_EQ(std::get<play_intent::Target>(registered()[0]).entity, 8u);
    EXPECT_TRUE(std::get<play_intent::Attack>(registered()[1]).on);
    // The combat state still names no target, so the sequence has not moved on and the same two
    // actions are registered again, making 4.
    walk.input.macro_queue.push_back({3, 0});
    run_macro_activations(walk, WalkClock::now());
    EXPECT_EQ(registered().size(), 4u);
    // An attack step goes out as play actions and not through the host link, so nothing has been
    // handed over yet.
    EXPECT_EQ(handed(), 0u);

    // The world names the target and the attack is on: the step only turns toward it, and
    // the next press plays the sequence's next step.
    Combat attacking;
    // Stands in for the world's answer to the actions above; the sequence advances on this
    // reported state, not on having asked.
    attacking.attacking = true;
    attacking.target = CombatTarget{8};
    walk.play->hud.combat = world_hud::TimedCombat{attacking, WalkClock::now()};
    // Cleared so that the value found after the run can only come from this step.
    walk.input.target_facing.reset();
    walk.input.macro_queue.push_back({3, 0});
    run_macro_activations(walk, WalkClock::now());
    // With the attack already on, the step registers nothing new, so the count stays at 4.
    EXPECT_EQ(registered().size(), 4u);
    EXPECT_TRUE(walk.input.target_facing.has_value());
    walk.input.macro_queue.push_back({3, 0});
    run_macro_activations(walk, WalkClock::now());
    // This press finds the attack step done and hands over the second step, the first one to go
    // through the host link.
    ASSERT_EQ(handed(), 1u);
    EXPECT_EQ(std::get<MacroAction::Say>(walk.host_link->lock()->macro_steps[0].step).words, "b");
}

TEST(MacroActivationsTest, TheAbilityStepUsesTheSlotAsTheBarDoesFacingFirstWhenItMust) {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    walk.play = play::Play::create({}, {});
    walk.play->snapshot.character = Character{};
    walk.phase = phase::InWorld{};
    walk.frame.own = OwnReport{};
    CombatAbility instant;
    CombatAbility ranged;
    // A range and damage make this ability one that needs its target in front; the default one
    // beside it has neither.
    ranged.range_m = 20.0f;
    ranged.damage = {1, 5};
    Combat combat;
    // The position in this list is the slot: 0 is the instant ability and 1 the ranged one.
    combat.abilities = {instant, ranged};
    combat.target = CombatTarget{8};
    walk.play->hud.combat = world_hud::TimedCombat{combat, WalkClock::now()};
    // The target stands 45 degrees off the facing.
    WalkEntity enemy;
    TrackSample s;
    s.movement.x = 64;
    s.movement.z = 64;
    s.movement.aux_a = 1;
    enemy.track.push_back(s);
    walk.entities.emplace(8, enemy);
    const auto single = [](std::uint8_t slot) {
        MacroRecord record;
        record.name = "use";
        MacroRule rule;
        rule.body = MacroRule::Single{MacroAction{MacroAction::Ability{slot}}};
        record.rules.push_back(rule);
        return record;
    };
    // Macros 1, 2 and 3 use slots 0, 1 and 5. The sheet has two abilities, so slot 5 lies past its
    // end.
    walk.macro_book.records.emplace(1, single(0));
    walk.macro_book.records.emplace(2, single(1));
    walk.macro_book.records.emplace(3, single(5));
    // Collects only the ability actions, in the order they were registered, so other pending
    // actions do not disturb the comparison.
    const auto abilities = [&] {
        std::vector<std::uint8_t> out;
        for (const play::PendingAction& a : walk.play->pending_actions) {
            if (const auto* u = std::get_if<play_intent::Ability>(&a.action)) out.push_back(u->slot);
        }
        return out;
    };

    for (const std::uint32_t macro : {1u, 2u, 3u}) walk.input.macro_queue.push_back({macro, 0});
    run_macro_activations(walk, WalkClock::now());
    // The instant one goes to the world; the ranged one waits to face its target; a slot past
    // the sheet does nothing.
    EXPECT_EQ(abilities(), (std::vector<std::uint8_t>{0}));
    // The ranged ability is kept here until the character has turned, which is why slot 1 is
    // missing from the registered actions.
    ASSERT_TRUE(walk.acting.facing.has_value());
    EXPECT_EQ(walk.acting.facing->slot, 1);
    // Abilities travel as play actions, so the host link stays empty even for the one that went
    // out.
    EXPECT_TRUE(walk.host_link->lock()->macro_steps.empty());
}

}  // namespace
}  // namespace qm::walk
