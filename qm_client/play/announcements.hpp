#pragma once

// What the world announces, turned once a frame into what the player sees and hears: the
// countdown and warning lines of the HUD's alert area, chat lines as a planned stop nears,
// the planned-stop line, the countdown's cues and the banner lines of the panels. The receive
// step stores each announcement with the `take_*` calls, which end in `update`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qm_client/front/entry_notice.hpp"
#include "qm_client/play/play.hpp"

namespace qm::announcements {

using Instant = play::AnnounceClock::time_point;

// The reminder marks, seconds before the stop.
inline constexpr std::array<std::uint64_t, 7> kReminderMarks{900, 600, 300, 120, 60, 30, 10};

// "restart", "update" or "maintenance"; any other kind reads as a restart.
std::string_view kind_word(play::StopKind kind);

// "44 seconds", "1 minute", "2 minutes", "1 hour", "90 minutes", "2 hours": seconds below 45
// as seconds, otherwise to the nearest minute.
std::string duration_text(std::uint64_t seconds);

// The time left before the deadline in whole seconds, rounded up; 0 once it has passed.
std::uint64_t seconds_left(Instant deadline, Instant now);

// The first reminder step of a stop announced with `seconds` left: the marks less than 5 s
// below it are skipped.
std::uint64_t starting_step(std::uint64_t seconds);

// "Planned restart in 16 min" for a stop more than 15 minutes away, with the world's words.
std::optional<std::string> planned_line(const play::Play& play, Instant now);

// Once a frame: the focus nudge, expiries, alert lines, threshold lines, cues and the
// planned-stop line.
void update(play::Play& play, Instant now);

// What the receive step stores. Each posts its chat line; `update` follows.
void take_line(play::Play& play, std::string text, Instant now);
void take_warning(play::Play& play, std::string text, Instant now);
// Ignored (false) when the same kind and words are already counting down to a deadline
// less than 4 s away from the new one.
bool take_stop(play::Play& play, play::StopKind kind, std::uint32_t seconds, std::string words, Instant now);
void take_cancel(play::Play& play, Instant now);

// The banner lines of the characters panel and the HUD's side panels: the stop when it is
// under two minutes away or past, else the entry notice alone.
std::optional<announce::NoticeLines> stamp_entry(const play::Play& play);

// The card of the HUD's status block: the first alert line (the countdown first once it is
// urgent), else the stamped entry banner.
std::optional<world_hud::Announcement> hud_card(const play::Play& play);

}  // namespace qm::announcements
