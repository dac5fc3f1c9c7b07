/*
 * Chooses which of a service notice and an announced stop the player sees, and words it. The
 * stop's deadline is first reduced to whole seconds, and that number then drives the choice, the
 * urgency and the text. The cases are tested in order of rank and the first match returns, so
 * their order is the priority. Headings come from the strings table under a key made of a prefix
 * and the reason for the stop.
 */
#include "qm_client/front/entry_notice.hpp"

#include <chrono>
#include <cstdio>
#include <string_view>

#include "qm_client/strings/strings.hpp"

namespace qm::announce {

namespace {

// Both thresholds are in seconds and inclusive: 900 still counts down as 15:00 while 901 is a
// planned stop, and 60 is already urgent while 61 is not.
constexpr std::uint64_t kCountdownFrom = 900;
constexpr std::uint64_t kUrgentFrom = 60;

std::string_view reason_name(notice::StopReason reason) {
    switch (reason) {
        case notice::StopReason::Restart: return "restart";
        case notice::StopReason::Update: return "update";
        case notice::StopReason::Maintenance: return "maintenance";
    }
    // Reached only by a value outside the enumerators; it is then worded as a restart.
    return "restart";
}

// The reason completes the key, as in "announce_now_update", so each prefix needs an entry in the
// strings table for every reason.
std::string stop_key(std::string_view prefix, notice::StopReason reason) {
    return std::string(prefix) + std::string(reason_name(reason));
}

NoticeLines world_down(const std::string& text) {
    return NoticeLines{strings::text("entry_notice_down"),
                       text.empty() ? strings::text("entry_notice_down_body") : text, true, 2, kIconDown};
}

// "14:05": whole minutes and leftover seconds, two digits each.
std::string minutes_and_seconds(std::uint64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

}  // namespace

std::uint64_t remaining_seconds(const notice::PendingStop& stop, front::Instant now) {
    // Returning early keeps a negative difference from being cast to a huge unsigned number.
    if (stop.deadline <= now) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(stop.deadline - now).count();
    // Adding 999 rounds up: 1999 ms gives 2998 / 1000 = 2. With less than 1 ms left, ms is 0 and
    // so is the result, although the deadline is still ahead.
    return (static_cast<std::uint64_t>(ms) + 999) / 1000;
}

std::optional<NoticeLines> entry_notice_lines(const std::optional<notice::WorldNotice>& notice,
                                              const std::optional<notice::PendingStop>& stop, bool in_world,
                                              front::Instant now) {
    // 0 stands both for a stop that has come and for no stop at all, so the tests below also check
    // stop itself.
    const std::uint64_t remaining = stop ? remaining_seconds(*stop, now) : 0;
    if (notice && notice->severity == notice::NoticeSeverity::down) return world_down(notice->text);
    if (!in_world && stop && remaining == 0) return world_down(stop->text);
    if (stop && remaining <= kCountdownFrom) {
        const std::string first =
            remaining > 0 ? strings::text_with(stop_key("announce_countdown_", stop->reason),
                                               {{"time", minutes_and_seconds(remaining)}})
                          : strings::text(stop_key("announce_now_", stop->reason));
        const bool urgent = remaining <= kUrgentFrom;
        return NoticeLines{first, stop->text, urgent, static_cast<std::uint8_t>(urgent ? 2 : 1), kIconStop};
    }
    // Here a stop, if there is one, is more than 900 seconds away, so the notice goes first.
    if (notice) {
        if (notice->severity == notice::NoticeSeverity::warning) {
            return NoticeLines{strings::text("entry_notice_warning"), notice->text, false, 1, kIconWarning};
        }
        return NoticeLines{strings::text("entry_notice_info"), notice->text, false, 0, kIconInfo};
    }
    if (stop) {
        // Rounds up to whole minutes: 901 seconds give 960 / 60 = 16, and 3600 give 3659 / 60 =
        // 60.
        const std::uint64_t minutes = (remaining + 59) / 60;
        return NoticeLines{strings::text_with(stop_key("announce_planned_", stop->reason),
                                              {{"minutes", std::to_string(minutes)}}),
                           stop->text, false, 0, kIconStop};
    }
    return std::nullopt;
}

}  // namespace qm::announce
