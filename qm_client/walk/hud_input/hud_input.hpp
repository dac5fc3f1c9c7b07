#pragma once

// qm_client/walk/hud_input holds where the HUD sees controls before the walk: the entry intro's
// gate, the controller's focus and the pointer's press tracker.
//
// Where the HUD and everything drawn over the world see a control before the walk input does.
// First the entry intro's gate: while the arrival plays, a press skips it and that control is
// swallowed until its release. The screens that other parts own are reached through the
// walk's hook table (screens.hpp).

#include <cstdint>

#include "qm_client/ui/rect.hpp"
#include "qm_client/walk/walk.hpp"

namespace qm::hud_input {

struct GateAnswer {
    bool taken = false;  // swallowed by the entry intro
    std::uint8_t control = 0;
};

// The intro's gate for one control press or release at `now`. Remote-control controls always
// pass; a control whose press skipped the intro is swallowed until released.
GateAnswer skip_gate(walk::Walk& walk, std::uint8_t control, bool pressed, walk::WalkClock::time_point now);

// Skips the entry intro: input stays held back to the end of this frame and everything held
// is let go.
void perform_skip(walk::Walk& walk, walk::WalkClock::time_point now);

// Offers one control press or release to everything drawn over the world, in order: the
// controller notice, a remote in the world, the entry's swallow list, the controls sheet and
// the macro editor, the walk menu, the world map, the calendar preview, the minimap's zoom,
// the HUD focus and the open panel, and the action bar. Whether it was taken: a taken press
// never reaches the walk input, and its release is taken too. `now` is the time of the loop
// turn or the frame the control came in.
bool handle_control(walk::Walk& walk, std::uint8_t control, bool pressed, walk::WalkClock::time_point now);
// The same at the moment of the call, for callers outside any loop turn.
inline bool handle_control(walk::Walk& walk, std::uint8_t control, bool pressed) {
    return handle_control(walk, control, pressed, walk::WalkClock::now());
}

// Whether the controller notice holds the input: it shows, or it is still fading out. Every
// control press is then the notice's, and only a shown notice scrolls or is dismissed.
bool notice_holds(const walk::Walk& walk, walk::WalkClock::time_point now);

// The HUD follows the device used last (0 keyboard and mouse, 1 gamepad, 2 remote, 3 touch);
// a change lets go of the pressed and hovered HUD items.
void switch_input_kind(walk::Walk& walk, std::uint8_t kind);

// The pointer over the open settings sheet: a press, a move or a release. The controls sheet
// is steered by its keys alone, so only the macro editor takes the pointer.
inline constexpr std::uint8_t kSheetPress = 0;
inline constexpr std::uint8_t kSheetMove = 1;
inline constexpr std::uint8_t kSheetRelease = 2;
void route_to_sheet(walk::Walk& walk, ui::Point pointer, std::uint8_t mode);

// Puts the controls sheet and the macro editor aside while the walk menu shows.
void set_aside_sheets(walk::Walk& walk);

// The talk and the panels' typing of the play state, as one control meets them: the townsfolk
// panel reads every control with its own bindings; the chat line is typed into from the
// keyboard, or from any device while the HUD shows no keys of its own.
TalkView talk_view(const walk::Walk& walk, std::uint8_t control);
// Installs `talk_view` as the walk's talk hook.
void install_talk(Screens& screens);

}  // namespace qm::hud_input
