#pragma once

// The controller's focus over the HUD: the focusable items in the order the focus walks them,
// and the moves of the focus commands between them (next and previous wrap round the list;
// up, down, left and right move between the target frame, the action bar and the chat).

#include <cstdint>
#include <span>
#include <vector>

#include "qm_client/hud/hud_action.hpp"
#include "qm_client/play/play.hpp"

namespace qm::hud_input {

using world_hud::HudAction;

// HUD item kinds the focus knows.
namespace hud_kind {
inline constexpr std::uint64_t first_button = 0;
inline constexpr std::uint64_t second_button = 1;
inline constexpr std::uint64_t target = 3;
inline constexpr std::uint64_t slot = 4;
inline constexpr std::uint64_t dock = 5;
inline constexpr std::uint64_t open_chat = 8;
inline constexpr std::uint64_t chat_tab = 9;
inline constexpr std::uint64_t chat_area = 10;
inline constexpr std::uint64_t chat_pin = 11;
inline constexpr std::uint64_t chat_size = 12;
inline constexpr std::uint64_t newest = 13;
inline constexpr std::uint64_t quick_phrase = 14;
inline constexpr std::uint64_t channel = 15;
inline constexpr std::uint64_t chat_input = 16;
inline constexpr std::uint64_t send = 17;
inline constexpr std::uint64_t open_panel = 18;
inline constexpr std::uint64_t third_button = 19;
}  // namespace hud_kind

inline constexpr std::uint64_t kActionSlots = 24;

// The focus commands of the action vocabulary.
namespace focus_action {
inline constexpr std::uint8_t next = 1;
inline constexpr std::uint8_t previous = 2;
inline constexpr std::uint8_t confirm = 3;
inline constexpr std::uint8_t back = 4;
inline constexpr std::uint8_t up = 5;
inline constexpr std::uint8_t down = 6;
inline constexpr std::uint8_t left = 7;
inline constexpr std::uint8_t right = 8;
inline constexpr std::uint8_t submit = 9;
inline constexpr std::uint8_t cancel_or_menu = 62;
}  // namespace focus_action

// What the HUD frame of the moment laid out, and the play state's part in what may be
// focused. The HUD fills it from its model and frame.
struct FocusLayout {
    bool target_box = false;
    bool has_target = false;
    bool target_usable = false;  // the play state's target flag
    bool dock_open = false;
    bool dock_box = false;
    std::vector<std::uint64_t> slot_boxes;  // the slots laid out, in layout order
    bool panel_box = false;                 // the box that opens a play panel
    bool chat_open = false;
    std::uint64_t chat_tabs = 0;
    bool pin_box = false;
    bool size_box = false;
    bool area_box = false;
    bool newest_box = false;  // the newest-line pill, shown while the view is scrolled back
    std::uint64_t quick_phrases = 0;
    bool channel_box = false;
    bool input_box = false;
    bool send_box = false;
    std::uint8_t chat_mode = 0;         // 2: the channel cannot be switched
    std::uint8_t chat_second_mode = 0;  // 1: no typing or sending
    bool third_button_box = false;
};

bool in_bar_group(std::uint64_t kind);
bool in_chat_group(std::uint64_t kind);

// The focusable HUD items in focus order.
std::vector<HudAction> focus_targets(const FocusLayout& layout);

// Where a move command (next, previous, up, down, left, right) takes the focus. A focus the
// list no longer holds goes to the list's first entry; an empty list focuses nothing; a move
// with no destination leaves the focus where it is.
HudAction focus_step(std::span<const HudAction> targets, HudAction focus, std::uint8_t action);

// One focus command on the play state while a HUD item has the focus. Confirm and submit
// mark the focused item as pressed and use it (opening the chat line moves the focus into the
// chat); back and cancel close the dock when it is open, else let go of the focus and close
// the chat line. `now` is the time of the input's loop turn or frame.
void apply_hud_command(play::Play& play, const FocusLayout& layout, std::uint8_t action, std::uint32_t stamp,
                       world_hud::HudClock::time_point now);

// The same over the HUD of the moment: its layout from the play state's metrics.
FocusLayout focus_layout(const play::Play& play);
std::vector<HudAction> focus_targets(const play::Play& play);
void apply_hud_command(play::Play& play, std::uint8_t action, std::uint32_t stamp, world_hud::HudClock::time_point now);
// Both at the steady clock's now, for a test outside any loop turn.
inline void apply_hud_command(play::Play& play, const FocusLayout& layout, std::uint8_t action, std::uint32_t stamp) {
    apply_hud_command(play, layout, action, stamp, world_hud::HudClock::now());
}
inline void apply_hud_command(play::Play& play, std::uint8_t action, std::uint32_t stamp) {
    apply_hud_command(play, action, stamp, world_hud::HudClock::now());
}

}  // namespace qm::hud_input
