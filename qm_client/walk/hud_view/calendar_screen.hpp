#pragma once

// The calendar over the world in the HUD frame: while it is open and no panel page shows,
// the walk's state becomes the card's view (the world's present, the local offset from UTC,
// the safe area above the chat, the festivals and special events, the moons through a sky
// sampler) and the card is drawn; its layout is kept for the next press.

#include <ctime>
#include <optional>

#include "qm_client/calendar/layout.hpp"
#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::walk_hud {

// Seconds east of UTC at `now` in the system's zone; none when the system cannot tell.
std::optional<std::int32_t> utc_offset(std::time_t now);

// The card's view of this frame, without its moons (the caller's sampler gives them).
// `now` is the frame's time.
calendar::CalendarView calendar_view(const walk::Walk& walk, const play::Play& play, const hud_layout::HudFrame* kept,
                                     walk::FrameClock::time_point now);

void calendar_screen(walk::Walk& walk, const play::Play& play, front::FrontFrame& frame,
                     const hud_layout::HudFrame* kept, walk::FrameClock::time_point now);

}  // namespace qm::walk_hud
