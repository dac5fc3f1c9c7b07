#pragma once

// The chat box's clocks, advanced once a world frame: the box hides a moment after it was
// asked to unless it is pinned, the chat input closes itself after a pause in typing, and each
// line fades out some time after it arrived.

#include <chrono>

#include "qm_client/play/play.hpp"
#include "qm_proto/settings/settings.hpp"

namespace qm::chat_timers {

using Instant = play::ChatClock::time_point;

inline constexpr auto kHideDelay = std::chrono::milliseconds(400);
inline constexpr auto kIdleClose = std::chrono::seconds(8);
inline constexpr double kCloseFadeSeconds = 0.2;

// The fade of the "chat_fade" setting: on with 15 or 30 s, or off with 0 s.
void set_fade(play::ChatPanel& chat, settings::ChatFade fade);

// One frame's step, in order: a stale form field dropped, the hide, the input's idle close,
// the unread counters, the line fade and the box's input flag and line. `reduce_flashing`
// skips the close fade and ends a line's fade at once.
void advance(play::Play& play, Instant now, bool reduce_flashing);

}  // namespace qm::chat_timers
