#pragma once

// The world HUD of one frame put together from the play state: its metrics, model, layout and
// drawing into a front frame, the frame kept for the hit tests; what a point on the screen
// hits and what a HUD action does to the play state. Main thread, inside the walk frame and
// the window input.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "qm_client/hud/hud_action.hpp"
#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/play/play.hpp"
#include "qm_proto/settings/bindings.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::world_hud {

// The frame's metrics from the play state's, for a surface and a text scale.
hud_layout::HudMetrics compose_metrics(const play::Play& play, std::array<float, 2> size, float text_scale);

// The HUD's layout for those metrics, measured from the play state as `compose` measures it.
hud_layout::HudFrame frame_for(const play::Play& play, const hud_layout::HudMetrics& metrics);

// The HUD's frame over the world; none when no character is current.
std::optional<front::FrontFrame> compose(play::Play& play, std::array<float, 2> size, float text_scale);

// The HUD piece under the point, by the frame last composed.
std::optional<HudAction> hit_at(const play::Play& play, float x, float y);

// Carries a HUD action out; `after` goes with anything it sends. `now` is the time of the
// input's loop turn or frame, the one the chat box's clock and a notice's age are read against.
void apply_hud_action(play::Play& play, HudAction action, std::uint32_t after, HudClock::time_point now);
// The same at the steady clock's now, for a test outside any loop turn.
inline void apply_hud_action(play::Play& play, HudAction action, std::uint32_t after) {
    apply_hud_action(play, action, after, HudClock::now());
}

// Whether the play state has a current character.
bool character_current(const play::Play& play);
// Whether the open panel is the on-screen keyboard (the chat panel).
bool keyboard_panel_open(const play::Play& play);

}  // namespace qm::world_hud

namespace qm::play {

// The interface scale of a window: exactly 1920 x 1080 is 1, 3840 x 2160 is 2, any other
// size its scale factor, never below 0.01.
float interface_scale(std::uint32_t width, std::uint32_t height, double scale_factor);

// Keeps the play state's HUD metrics current: the interface scale and zero insets from the
// window each frame; the surface and the HUD scale when the HUD is built.
void note_window(Play& play, std::uint32_t width, std::uint32_t height, double scale_factor);
void note_surface(Play& play, std::uint32_t width, std::uint32_t height, float hud_scale);

}  // namespace qm::play

namespace qm::layout {

// The first cell whose square holds the point; the cursor moves past it.
const hud_layout::SlotCell* find_span_containing(std::span<const hud_layout::SlotCell>::iterator& cursor,
                                                 std::span<const hud_layout::SlotCell>::iterator end,
                                                 float x, float y);

}  // namespace qm::layout

namespace qm::hud_input {

// The first plain row (no modifier held) bound to the control: (is an action, its number);
// nothing for an unbound control. The D-pad reads as the stick's directions.
std::optional<std::pair<bool, std::uint32_t>> binding_for_key(std::span<const settings::Binding> rows,
                                                              std::uint32_t control);

}  // namespace qm::hud_input
