#pragma once

// The HUD's answers to the in-world pointer: whether a press lands outside the on-screen
// keyboard's pieces, whether the interface holds the pointer, what a click aims at (the HUD
// first, then the world), and the HUD step of a press and its release: the piece under a
// press is remembered and applied when the release lands on the same piece.

#include <cstdint>
#include <span>

#include "qm_client/play/play.hpp"
#include "qm_client/ui/rect.hpp"
#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// True only while the on-screen keyboard panel is open and the point hits none of its HUD
// pieces and keys and lies outside the chat box.
bool hud_hit_at(const play::Play& play, float x, float y);

// Whether the point is on one of the HUD's interact buttons and on no HUD piece, which takes
// it first; without a play state only the buttons count.
bool hud_button_at(const play::Play* play, std::span<const ui::Rect> buttons, float x, float y);

// True while the townsfolk sheet, the characters page or the on-screen keyboard holds the
// pointer.
bool ui_holds_pointer(const play::Play& play);

// A click: taken by a HUD piece without a world action, else picked in the world and
// performed; false when nothing took it.
bool pointer_target_at(Walk& walk, double x, double y, WalkClock::time_point now);

}  // namespace qm::walk

namespace qm::world_hud {

// A pointer move or press: the HUD piece under it becomes the remembered one.
void hud_pointer_at(play::Play& play, float x, float y);
// A release: the remembered piece is let go and applied when the release is on it too.
// Returns whether a piece had been remembered. `now` is the time of the release.
bool hud_pointer_release(play::Play& play, float x, float y, std::uint32_t after, HudClock::time_point now);

}  // namespace qm::world_hud
