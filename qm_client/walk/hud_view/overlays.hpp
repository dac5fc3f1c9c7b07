#pragma once

// The HUD view's world overlays: the labels of spots and doors, the aim reading, the plates
// over the characters and the floating combat texts, drawn into the composed HUD frame in
// that order. They keep clear of the HUD's boxes and of the glance panel.

#include <cstdint>
#include <optional>
#include <string>

#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/play/play.hpp"
#include "qm_render/camera/scene_view.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::walk {
struct Walk;
}  // namespace qm::walk

namespace qm::walk_hud {

// Also replaces the walk's use-hint rectangles and talk buttons, and counts what it drew for
// the "walk_markers" line. Nothing before the world is drawn. `glance` is the box the glance
// panel takes this frame, kept clear of as the HUD's boxes are. `now` is the frame's time.
void world_overlays(walk::Walk& walk, play::Play& play, front::FrontFrame& frame, const hud_layout::HudFrame* kept,
                    std::optional<hud_layout::Rect> glance, walk::FrameClock::time_point now);

// The aim text that goes with the current target's plate: the target frame's reading, its
// status ("Returning") in place of its health, and the target's name; none for a dead target.
struct TargetAim {
    std::uint64_t entity = 0;
    std::string text;
};
std::optional<TargetAim> target_aim(const walk::Walk& walk, const play::Play& play, const scene::Scene& scene);

// The ground mark of the walk's last walk-to click, while it shows, on the camera's view of the
// ground.
void click_marker_overlay(const walk::Walk& walk, const play::Play& play, front::FrontFrame& frame,
                          const hud_layout::HudFrame* kept, const camera::SceneView& ground,
                          walk::FrameClock::time_point now);

}  // namespace qm::walk_hud
