#pragma once

// The play state's record of what the world announced: the stop it plans, its last warning,
// the lines of the HUD's alert area and the planned-stop line. announcements.hpp keeps it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qm::play {

using AnnounceClock = std::chrono::steady_clock;

// 0 restart, 1 update, 2 maintenance.
using StopKind = std::uint8_t;
inline constexpr std::uint8_t kCountdownIcon = 47;
inline constexpr std::uint8_t kWarningIcon = 42;
// The reminder marks, in seconds before the stop; a step of 7 has none left.
inline constexpr std::uint64_t kNoStepLeft = 7;

struct AlertLine {
    std::string title;
    std::string text;
    bool urgent = false;
    std::uint8_t icon = 0;
    friend bool operator==(const AlertLine&, const AlertLine&) = default;
};

struct WorldWarning {
    std::string text;
    AnnounceClock::time_point received_at;
};

struct StopAnnouncement {
    std::string words;  // may be empty
    AnnounceClock::time_point deadline;
    std::uint64_t step = 0;  // the next reminder mark's index, kNoStepLeft for none
    bool pill_shown = false;
    bool minute_cue_done = false;
    bool zero_cue_done = false;
    StopKind kind = 0;
};

}  // namespace qm::play
