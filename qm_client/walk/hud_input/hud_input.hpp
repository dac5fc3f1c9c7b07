#pragma once

// qm_client/walk/hud_input holds where the HUD sees controls before the walk: the entry intro's
// gate, the controller's focus and the pointer's press tracker.
//
// Where the HUD and everything drawn over the world see a control before the walk input does.
// First the entry intro's gate: while the arrival plays, a press skips it and that control is
// swallowed until its release. The open panels and the HUD focus join here as they come into
// the walk.

#include <cstdint>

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

// Whether the HUD took the control.
bool handle_control(walk::Walk& walk, std::uint8_t control, bool pressed);

}  // namespace qm::hud_input
