#pragma once

// The HUD view's world overlays: the labels of spots and doors, the aim reading, the plates
// over the characters and the floating combat texts, drawn into the composed HUD frame in
// that order. They keep clear of the HUD's boxes.

#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/play/play.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::walk {
struct Walk;
}  // namespace qm::walk

namespace qm::walk_hud {

// Also replaces the walk's use-hint rectangles and talk buttons, and counts what it drew for
// the "walk_markers" line. Nothing before the world is drawn.
void world_overlays(walk::Walk& walk, play::Play& play, front::FrontFrame& frame, const hud_layout::HudFrame* kept);

// The ground mark of the walk's last walk-to click, while it shows.
void click_marker_overlay(const walk::Walk& walk, const play::Play& play, front::FrontFrame& frame,
                          const hud_layout::HudFrame* kept);

}  // namespace qm::walk_hud
