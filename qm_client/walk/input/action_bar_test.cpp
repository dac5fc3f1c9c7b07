// test-labels: walk
#include "qm_client/walk/input/action_bar.hpp"

#include <gtest/gtest.h>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/receive/notices.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_proto/settings/controls.hpp"

namespace qm::walk {
namespace {

using settings::BarSlot;
using settings::Control;
using settings_sync::Operation;
using walk_testing::bytes_of;
using walk_testing::macro_copy;
using walk_testing::text_copy;

// The folder is declared before the walk because members are built in that order and the walk
// needs its path; it also outlives the walk on destruction.
class ActionBarTest : public ::testing::Test {
  protected:
    testing::TempFolder folder_;
    Walk walk_ = walk_testing::make_walk(folder_.path());
    settings::AccountCopy& copy() { return walk_.account_copy; }

    // Each macro is named after its id, and the order of the list does not matter, since the copy
    // sorts by id.
    void add_macros(std::initializer_list<std::uint32_t> ids) {
        for (std::uint32_t id : ids) copy().macros.emplace(id, macro_copy("m" + std::to_string(id)));
    }
    // Appends at the back, so of two calls for one section the later is the newer write.
    void pending_section(std::string section, std::string_view text) {
        copy().pending.push_back(Operation{Operation::WriteSection{std::move(section), 1, bytes_of(text)}});
    }
};

// The ids go in unsorted to show that the bar follows id order: 3, 7 and 12 are placed and 40
// finds no room. The id with the high bit set is a character macro, so it is missing from the bar
// but still counts among the five records.
TEST_F(ActionBarTest, TheDefaultBarPutsTheFirstThreeAccountMacrosInSlotsFiveToSeven) {
    add_macros({12, 3, 40, 7, 0x8000'0001u});
    refresh_action_bar(walk_);
    EXPECT_EQ(walk_.action_bar_slots, (std::vector<BarSlot>{{5, 3}, {6, 7}, {7, 12}}));
    EXPECT_EQ(walk_.macro_book.records.size(), 5u);

    // A section that does not validate gives the same default bar, not an empty one.
    copy().sections["action_bar"] = text_copy(R"([{"slot":30,"macro_id":3}])");
    refresh_action_bar(walk_);
    EXPECT_EQ(walk_.action_bar_slots, (std::vector<BarSlot>{{5, 3}, {6, 7}, {7, 12}}));

    // The unreadable section is still in place, so the bar is the default one built from no
    // macros. The empty book shows that records are replaced, not merged.
    copy().macros.clear();
    refresh_action_bar(walk_);
    EXPECT_TRUE(walk_.action_bar_slots.empty());
    EXPECT_TRUE(walk_.macro_book.records.empty());
}

// Each layer names a different slot, so the result tells which one was used: 1 for the
// synchronised section, 2 for the older write, 9 for the newest.
TEST_F(ActionBarTest, TheNewestPendingBarWinsOverOlderOnesAndTheSynchronisedSection) {
    add_macros({3, 7});
    copy().sections["action_bar"] = text_copy(R"([{"slot":1,"macro_id":3}])");
    refresh_action_bar(walk_);
    EXPECT_EQ(walk_.action_bar_slots, (std::vector<BarSlot>{{1, 3}}));
    pending_section("action_bar", R"([{"slot":2,"macro_id":3}])");
    pending_section("action_bar", R"([{"slot":9,"macro_id":7}])");
    refresh_action_bar(walk_);
    EXPECT_EQ(walk_.action_bar_slots, (std::vector<BarSlot>{{9, 7}}));
}

TEST_F(ActionBarTest, BindingSectionsReplaceTheirOwnRowsAndTheRemoteOneNever) {
    const settings::BindingList builtin = walk_.entry.walk_bindings;
    // The list mixes the rows of all sections, so they are counted by the section their control
    // belongs to.
    const auto count_in = [](const settings::BindingList& list, std::string_view section) {
        return std::count_if(list.begin(), list.end(),
                             [&](const settings::Binding& b) { return controls::section_matches(b.control, section); });
    };
    // A single row, so a count of exactly one afterwards proves that the built-in gamepad rows
    // were replaced and not added to.
    copy().sections["bindings.gamepad"] = text_copy(R"([{"control":"gamepad_use","context":"any","action":27}])");
    copy().sections["bindings.remote"] = text_copy(R"([{"control":"remote_confirm","context":"any","action":27}])");
    // The remote section comes both synchronised and pending, because the two are applied by
    // separate loops and both must skip it.
    pending_section("bindings.remote", R"([{"control":"remote_confirm","context":"any","action":33}])");
    refresh_action_bar(walk_);
    const settings::BindingList& rows = walk_.input.bindings;
    EXPECT_EQ(count_in(rows, "bindings.gamepad"), 1);
    EXPECT_EQ(count_in(rows, "bindings.keyboard_mouse"), count_in(builtin, "bindings.keyboard_mouse"));
    EXPECT_EQ(count_in(rows, "bindings.remote"), count_in(builtin, "bindings.remote"));
    // The rows of a replaced section stand at the end of the list.
    EXPECT_EQ(rows.back().control, Control::gamepad_use);

    // A value that is not UTF-8 or does not read leaves the layer under it.
    copy().sections["bindings.gamepad"] = text_copy("\xff\xfe");
    // The pending remote write is still there, so equality with the whole built-in list also shows
    // once more that it is ignored.
    refresh_action_bar(walk_);
    EXPECT_EQ(walk_.input.bindings, builtin);
}

TEST_F(ActionBarTest, RebindingCapsLockAwayFromWalkingSlowlyTurnsTheWalkToggleOff) {
    // If caps lock did not walk slowly by default, the first refresh would already clear the
    // toggle and the test would prove nothing.
    ASSERT_EQ(bindings::action_for_control(walk_.entry.walk_bindings, Control::keyboard_caps_lock), kActionMoveSlow);
    walk_.input.walk_toggle = true;
    refresh_action_bar(walk_);
    EXPECT_TRUE(walk_.input.walk_toggle);
    // Any action other than kActionMoveSlow, which is 31, would do here.
    pending_section("bindings.keyboard_mouse", R"([{"control":"keyboard_caps_lock","context":"any","action":27}])");
    refresh_action_bar(walk_);
    EXPECT_FALSE(walk_.input.walk_toggle);
}

TEST_F(ActionBarTest, InterfaceValuesAreClampedIntoTheirRanges) {
    struct Case {
        float sensitivity, deadzone, used_sensitivity, used_deadzone;
    };
    // One case above both ranges, one below both, and one inside that must come through unchanged.
    for (const Case& c : {Case{5.0f, 0.9f, 3.0f, 0.4f}, Case{0.1f, 0.0f, 0.25f, 0.05f}, Case{1.5f, 0.2f, 1.5f, 0.2f}}) {
        SCOPED_TRACE(c.sensitivity);
        settings::Settings s;
        s.camera_sensitivity = c.sensitivity;
        s.gamepad_deadzone = c.deadzone;
        s.invert_y = true;
        copy().sections["interface"] = text_copy(s.serialize());
        refresh_action_bar(walk_);
        EXPECT_FLOAT_EQ(walk_.interface.camera_sensitivity, c.used_sensitivity);
        EXPECT_FLOAT_EQ(walk_.interface.gamepad_deadzone, c.used_deadzone);
        // The sensitivity is held twice, in the interface values and in the input, and both must
        // carry the clamped number.
        EXPECT_FLOAT_EQ(walk_.input.camera_sensitivity, c.used_sensitivity);
        EXPECT_TRUE(walk_.input.invert_pitch);
    }
}

// Puts a sheet with five abilities in the snapshot and none in the HUD, so presses here go through
// the fallback to the snapshot. The pending actions are emptied so that only the test's own
// presses count.
class ActionSlotPressTest : public ActionBarTest {
  protected:
    void SetUp() override {
        walk_.play.emplace(play::Play::create({}, {}));
        Combat combat;
        for (int i = 0; i < 5; ++i) combat.abilities.push_back(CombatAbility{});
        walk_.play->snapshot.combat = combat;
        walk_.play->pending_actions.clear();
    }
    play::Play& play() { return *walk_.play; }
};

TEST_F(ActionSlotPressTest, TheFixedLayoutPicksTheAttackOrAnAbilityAndTheSlotAwaitsItsPress) {
    struct Case {
        std::uint64_t slot;
        std::optional<PlayIntent> sent;
    };
    // Slot 1 holds ability 0 and slot 3 ability 2, while slot 9 holds ability 4, the last of the
    // five. Slot 10 would be ability 5, one past the end; slot 5 holds nothing, and slot 24 fails
    // the range check before anything is looked up.
    const Case cases[] = {
        {0, play_intent::Attack{true}},  {1, play_intent::Ability{0}}, {3, play_intent::Ability{2}},
        {9, play_intent::Ability{4}},    {10, std::nullopt},           // ability 5 of 5
        {5, std::nullopt},               {14, std::nullopt},           {24, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        play().pending_actions.clear();
        walk_.received.action_presses.clear();
        // Set anew for each case, because the press of slot 14 clears it.
        walk_.input.mount_request = true;
        press_action_slot(walk_, c.slot);
        if (!c.sent) {
            EXPECT_TRUE(play().pending_actions.empty());
            EXPECT_TRUE(walk_.received.action_presses.empty());
            // Slot 14 sends nothing yet still takes back the mount request; the other slots that
            // send nothing must leave it alone.
            EXPECT_EQ(walk_.input.mount_request, c.slot != 14);
            continue;
        }
        ASSERT_EQ(play().pending_actions.size(), 1u);
        const std::uint32_t press = play().pending_actions.front().press;
        EXPECT_EQ(play().pending_actions.front().action, *c.sent);
        EXPECT_EQ(play().hud.slot_presses[c.slot], press);
        // Comparing the whole map shows that the press left exactly one entry, under its own
        // number.
        EXPECT_EQ(walk_.received.action_presses, (std::map<std::pair<std::uint32_t, bool>, std::uint64_t>{
                                                     {{press, false}, c.slot}}));
    }

    // A slot that holds a macro queues it instead, with the held modifiers: the HUD's first
    // slot is the bar's stored slot 1.
    play().pending_actions.clear();
    play().hud.slot_macros[0] = 77;
    press_action_slot(walk_, 0);
    EXPECT_TRUE(play().pending_actions.empty());
    EXPECT_EQ(walk_.input.macro_queue.back(), (QueuedMacro{77, 0}));

    // Without a combat sheet nothing is asked.
    play().hud.slot_macros[0].reset();
    // The macro had to go first, or the press would queue it before reaching the sheet. The HUD's
    // sheet was never set, so this leaves no sheet at all.
    play().snapshot.combat.reset();
    press_action_slot(walk_, 0);
    EXPECT_TRUE(play().pending_actions.empty());
}

TEST_F(ActionSlotPressTest, AClickedSlotWhoseActionTheWorldRefusesShowsTheRefusal) {
    // The HUD queues the click; the walk frame's action step presses the slot.
    world_hud::apply_hud_action(play(), world_hud::HudAction{4, 2}, 0);
    // The ability is clicked before the attack, so the pending actions must hold them in that
    // order.
    world_hud::apply_hud_action(play(), world_hud::HudAction{4, 0}, 0);
    take_action_events(walk_, WalkClock::now());
    EXPECT_TRUE(play().hud.pending_use.empty());
    ASSERT_EQ(play().pending_actions.size(), 2u);
    // The numbers are read from the actions, since the answers below are matched to slots by press
    // number and not by order.
    const std::uint32_t ability_press = play().pending_actions[0].press;

    // The attack's answer passes unseen; the ability's refusal marks slot 2 with its text.
    const std::uint32_t attack_press = play().pending_actions[1].press;
    receive::action_refused(walk_, {attack_press, 0, true}, stderr, WalkClock::now());
    EXPECT_NE(play().hud.slots[0].state, world_hud::kSlotRefused);
    receive::action_refused(walk_, {ability_press, 61001, false}, stderr, WalkClock::now());
    EXPECT_EQ(play().hud.slots[2].state, world_hud::kSlotRefused);
    EXPECT_EQ(play().hud.notice, strings::game_text(61001));
    // Both answers took their entry out of the map, not only the refusal.
    EXPECT_TRUE(walk_.received.action_presses.empty());
}

}  // namespace
}  // namespace qm::walk
