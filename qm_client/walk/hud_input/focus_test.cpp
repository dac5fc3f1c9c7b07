// test-labels: hud_input verification
#include "qm_client/walk/hud_input/focus.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qm::hud_input {
namespace {

using namespace hud_kind;

HudAction item(std::uint64_t kind, std::uint64_t index = 0) { return {kind, index}; }

// A HUD with a usable target, two slots laid out, the dock toggle, the panel box and an open
// chat scrolled back, with two tabs, its three buttons, the newest-line pill, one phrase and
// channel, input and send.
FocusLayout full_layout() {
    FocusLayout f;
    f.target_box = f.has_target = f.target_usable = true;
    f.dock_box = true;
    // Deliberately out of numeric order, so a list that sorted its slots would fail.
    f.slot_boxes = {2, 0};
    f.panel_box = true;
    f.chat_open = true;
    f.chat_tabs = 2;
    f.pin_box = f.size_box = f.area_box = f.newest_box = true;
    f.quick_phrases = 1;
    f.channel_box = f.input_box = f.send_box = true;
    f.third_button_box = true;
    return f;
}

// Eighteen entries in all. The dock is closed here, so only the two laid-out slots appear, and the
// chat modes keep their default 0, so channel, input and send are all listed.
TEST(FocusTargets, ListTheHudInFocusOrder) {
    const std::vector<HudAction> expected{
        item(target),   item(slot, 2),  item(slot, 0),          item(dock),    item(open_panel),
        item(chat_tab), item(chat_tab, 1), item(chat_pin),      item(chat_size), item(chat_area),
        item(newest),   item(quick_phrase), item(channel),     item(chat_input), item(send),
        item(first_button), item(second_button), item(third_button),
    };
    EXPECT_EQ(focus_targets(full_layout()), expected);
}

// Each change first resets the layout to its defaults and then sets only the flags it is about, so
// the expected lists hold little beyond the first two buttons.
TEST(FocusTargets, OptionalItemsFollowTheFrameAndThePlayState) {
    struct Case {
        const char* name;
        void (*change)(FocusLayout&);
        std::vector<HudAction> expected;
    };
    const Case cases[] = {
        {"nothing laid out", [](FocusLayout& f) { f = {}; }, {item(open_chat), item(first_button), item(second_button)}},
        {"the open dock shows all 24 slots",
         [](FocusLayout& f) {
             f = {};
             f.dock_open = f.dock_box = true;
         },
         [] {
             // Slots 0 to 23, then the dock, the closed chat's single entry and the two buttons:
             // 28 items.
             std::vector<HudAction> v;
             for (std::uint64_t s = 0; s < kActionSlots; ++s) v.push_back(item(slot, s));
             v.push_back(item(dock));
             v.push_back(item(open_chat));
             v.push_back(item(first_button));
             v.push_back(item(second_button));
             return v;
         }()},
        {"a target that cannot be used",
         [](FocusLayout& f) {
             f = {};
             // Leaves target_usable false; box and target alone are not enough to list it.
             f.target_box = f.has_target = true;
         },
         {item(open_chat), item(first_button), item(second_button)}},
        {"the system channel",
         [](FocusLayout& f) {
             f = {};
             f.chat_open = true;
             f.channel_box = f.input_box = f.send_box = true;
             // Mode 2 drops the channel as well as input and send. The chat is open, so open_chat
             // is missing too and only the buttons remain.
             f.chat_mode = 2;
         },
         {item(first_button), item(second_button)}},
        {"a chat that cannot be typed in",
         [](FocusLayout& f) {
             f = {};
             f.chat_open = true;
             f.channel_box = f.input_box = f.send_box = true;
             // Unlike mode 2, this keeps the channel in the list while input and send go.
             f.chat_second_mode = 1;
         },
         {item(channel), item(first_button), item(second_button)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for every case, so no change leaks into the next one.
        FocusLayout f = full_layout();
        c.change(f);
        EXPECT_EQ(focus_targets(f), c.expected);
    }
}

// Every case steps once through the same list, so the expected neighbours can be read off its
// order: open_panel follows the dock and is the first chat entry, send is the last one.
TEST(FocusStep, MovesBetweenTheHudGroups) {
    // target, slot 2, slot 0, dock, panel box, chat tab 0, chat tab 1, ..., buttons 0, 1, 19.
    const std::vector<HudAction> t = focus_targets(full_layout());
    struct Case {
        const char* name;
        HudAction from;
        std::uint8_t action;
        HudAction to;
    };
    // Slot 2 is the first bar item because the layout lists it before slot 0. That is why down
    // from the target lands on it, and why left from it leaves the bar for open_panel.
    const Case cases[] = {
        {"next", item(slot, 2), focus_action::next, item(slot, 0)},
        {"next wraps", item(third_button), focus_action::next, item(target)},
        {"previous wraps", item(target), focus_action::previous, item(third_button)},
        {"up from the bar to the target", item(slot, 0), focus_action::up, item(target)},
        {"up from the chat", item(chat_tab, 1), focus_action::up, item(first_button)},
        {"up from the second button", item(second_button), focus_action::up, item(first_button)},
        {"up from the first button stays", item(first_button), focus_action::up, item(first_button)},
        {"down from the target to the bar", item(target), focus_action::down, item(slot, 2)},
        {"down from the first button", item(first_button), focus_action::down, item(second_button)},
        {"left within the bar", item(slot, 0), focus_action::left, item(slot, 2)},
        {"left off the bar into the chat", item(slot, 2), focus_action::left, item(open_panel)},
        {"left within the chat", item(chat_tab, 1), focus_action::left, item(chat_tab)},
        {"left off the chat stays", item(open_panel), focus_action::left, item(open_panel)},
        {"right within the chat", item(chat_tab), focus_action::right, item(chat_tab, 1)},
        {"right off the chat to the bar's end", item(send), focus_action::right, item(dock)},
        {"right from the lines to the newest pill", item(chat_area), focus_action::right, item(newest)},
        {"up from the newest pill", item(newest), focus_action::up, item(first_button)},
        {"right off the bar stays", item(dock), focus_action::right, item(dock)},
        {"a vanished slot goes to the first entry", item(slot, 7), focus_action::right, item(target)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(focus_step(t, c.from, c.action), c.to);
    }
    // With nothing to focus, even a valid-looking focus is dropped.
    EXPECT_EQ(focus_step({}, item(dock), focus_action::next), world_hud::kNoHudAction);
}

TEST(FocusStep, FirstButtonFallsToTheChatWithoutASecondButton) {
    // No second_button here, so find_kind returns nothing and the first chat entry, open_chat, is
    // used.
    const std::vector<HudAction> t{item(open_chat), item(first_button)};
    EXPECT_EQ(focus_step(t, item(first_button), focus_action::down), item(open_chat));
}

// The steps share one play state, so each starts from the focus and the press the step before it
// left behind.
TEST(ApplyHudCommand, MovesConfirmsAndLetsGoOfTheFocus) {
    play::Play p = play::Play::create({}, {});
    FocusLayout f;
    // No dock and a closed chat: the list is slots 0, 1 and 23, then open_chat, first_button and
    // second_button.
    f.slot_boxes = {0, 1, 23};

    // Nothing focused: no command focuses anything.
    apply_hud_command(p, f, focus_action::next, 0);
    EXPECT_EQ(p.hud_focus, world_hud::kNoHudAction);

    p.hud_focus = item(slot, 23);
    // Slot 23 is the last slot laid out, so next leaves the bar for open_chat.
    apply_hud_command(p, f, focus_action::next, 0);
    EXPECT_EQ(p.hud_focus, item(open_chat));

    // The layout is passed in and does not change with the play state, so the list built after
    // opening the chat still holds open_chat, and the focus finds it again.
    apply_hud_command(p, f, focus_action::confirm, 0);
    EXPECT_EQ(p.hud_pressed, item(open_chat));
    EXPECT_EQ(p.hud_focus, item(open_chat));

    // A focus the list no longer holds goes to the first entry and nothing else happens.
    p.hud_focus = item(slot, 5);
    // Cleared so that the check below can tell that the second confirm pressed nothing.
    p.hud_pressed = world_hud::kNoHudAction;
    apply_hud_command(p, f, focus_action::confirm, 0);
    EXPECT_EQ(p.hud_focus, item(slot, 0));
    EXPECT_EQ(p.hud_pressed, world_hud::kNoHudAction);

    // This result relies on the slot picker being closed; if it were open, back would put the
    // focus on the dock.
    apply_hud_command(p, f, focus_action::back, 0);
    EXPECT_EQ(p.hud_focus, world_hud::kNoHudAction);
}

}  // namespace
}  // namespace qm::hud_input
