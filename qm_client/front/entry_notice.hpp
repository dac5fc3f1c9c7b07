#pragma once

// The wording of the entry notice: a service notice and an announced stop turned into the
// two lines, urgency, tone and icon of the front's notice box. The in-world announcements
// word their stop countdowns with the same function.

#include <cstdint>
#include <optional>
#include <string>

#include "qm_client/front/notice/slot.hpp"

namespace qm::announce {

struct NoticeLines {
    std::string first_line;   // the heading, from the strings table
    std::string second_line;  // the server's text, or a strings-table text
    bool urgent = false;
    std::uint8_t tone = 0;  // 0 calm, 1 caution, 2 alarm
    std::uint8_t icon = 0;

    friend bool operator==(const NoticeLines&, const NoticeLines&) = default;
};

inline constexpr std::uint8_t kIconWarning = 42;
inline constexpr std::uint8_t kIconDown = 43;
inline constexpr std::uint8_t kIconInfo = 45;
inline constexpr std::uint8_t kIconStop = 47;

// Whole seconds until the stop: the milliseconds left, truncated, then rounded up to
// seconds (1 ms counts as 1 s); 0 once the deadline has passed.
std::uint64_t remaining_seconds(const notice::PendingStop& stop, front::Instant now);

// None when there is nothing to say. A down notice outranks everything, a stop within 15
// minutes outranks a notice, and a notice outranks a stop further away. Before a world is
// entered (`in_world` false) a stop that has come shows as the world being down.
std::optional<NoticeLines> entry_notice_lines(const std::optional<notice::WorldNotice>& notice,
                                              const std::optional<notice::PendingStop>& stop, bool in_world,
                                              front::Instant now);

}  // namespace qm::announce
