/*
 * Keeps the play state's stop and warning and turns them into HUD alert lines, a planned-stop
 * line, chat notices and sound cues. The take_ functions record what the world sends and finish in
 * update(), unless there is nothing to change, and update() expires old records and rebuilds the
 * lines for the given time. What must happen once per stop hangs on its flags and reminder index,
 * so repeated updates do not repeat it. play.last_update carries the previous time into the focus
 * nudge and gives stamp_entry() its notion of now.
 */
#include "qm_client/play/announcements.hpp"

#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include "qm_client/hud/parts/text.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::announcements {

namespace {

using std::chrono::milliseconds;

constexpr std::uint64_t kPlannedFrom = 900;  // seconds; nearer stops have the countdown
constexpr std::uint64_t kUrgentFrom = 60;
constexpr auto kWarningShown = std::chrono::seconds(10);
// The record outlives its countdown line, which goes after kNowShown, so a late cancel or repeat
// still finds the stop.
constexpr auto kStopKept = std::chrono::seconds(600);
constexpr auto kNowShown = std::chrono::seconds(60);
constexpr auto kNudgeStale = std::chrono::seconds(120);
constexpr auto kRepeatWithin = std::chrono::seconds(4);

std::string key(std::string_view prefix, play::StopKind kind) {
    return std::string(prefix) + std::string(kind_word(kind));
}

// How long ago the deadline passed; none while it is ahead.
std::optional<Instant::duration> past(Instant deadline, Instant now) {
    // The deadline itself counts as passed and gives zero, not none.
    if (now < deadline) return std::nullopt;
    return now - deadline;
}

std::string with_words(std::string line, const std::string& words) {
    if (words.empty()) return line;
    return strings::text_with("announce_with_words", {{"line", line}, {"text", words}});
}

std::string two_digits(std::uint64_t n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

// Needs a stop to be set. It acts on the crossing, for example 61 seconds at the last update and
// 60 now, so a player who moves the focus back afterwards is left alone.
void nudge_focus(play::Play& play, Instant now) {
    const play::StopAnnouncement& stop = *play.world_stop;
    const std::uint64_t before = seconds_left(stop.deadline, play.last_update);
    const std::uint64_t left = seconds_left(stop.deadline, now);
    if (!(before > kUrgentFrom && left <= kUrgentFrom)) return;
    if (const auto ago = past(stop.deadline, now); ago && *ago >= kNudgeStale) return;
    if (play.focus >= play.rows.size() || !std::holds_alternative<play::row::EnterWorld>(play.rows[play.focus].action)) {
        return;
    }
    for (std::size_t i = 0; i < play.rows.size(); ++i) {
        if (std::holds_alternative<play::row::Back>(play.rows[i].action)) {
            play.focus = i;
            return;
        }
    }
}

}  // namespace

std::string_view kind_word(play::StopKind kind) {
    switch (kind) {
        case 1: return "update";
        case 2: return "maintenance";
        default: return "restart";
    }
}

std::string duration_text(std::uint64_t s) {
    if (s < 45) return strings::text_with_count("announce_seconds", s);
    // Rounds to the nearest minute: 89 seconds is 1, 90 is 2. Whole hours are named as hours,
    // while 90 minutes stays in minutes.
    const std::uint64_t m = (s + 30) / 60;
    if (m == 1) return strings::text("announce_minute");
    if (m == 60) return strings::text("announce_hour");
    if (m % 60 != 0) return strings::text_with_count("announce_minutes", m);
    return strings::text_with_count("announce_hours", (s + 30) / 3600);
}

// Rounds up, so 59.2 seconds read as 60 and 1 ms as 1. The early return keeps a negative
// difference out of the unsigned cast.
std::uint64_t seconds_left(Instant deadline, Instant now) {
    if (now >= deadline) return 0;
    const auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(deadline - now).count());
    return (ms + 999) / 1000;
}

// Picks the first reminder mark still to be told for a stop announced s seconds ahead, since
// take_stop() posts the opening line itself: 700 gives 1, 20 gives 6, 10 gives none.
std::uint64_t starting_step(std::uint64_t s) {
    if (s >= 905) return 0;
    if (s >= 605) return 1;
    if (s >= 305) return 2;
    if (s >= 125) return 3;
    if (s >= 65) return 4;
    if (s >= 35) return 5;
    if (s >= 15) return 6;
    return play::kNoStepLeft;
}

std::optional<std::string> planned_line(const play::Play& play, Instant now) {
    if (!play.world_stop) return std::nullopt;
    const play::StopAnnouncement& stop = *play.world_stop;
    const std::uint64_t left = seconds_left(stop.deadline, now);
    if (left <= kPlannedFrom) return std::nullopt;
    // Rounded up, so 901 seconds read as 16 minutes. At 900 the countdown takes over.
    const std::string minutes = std::to_string((left + 59) / 60);
    return with_words(strings::text_with(key("announce_planned_", stop.kind), {{"minutes", minutes}}), stop.words);
}

void update(play::Play& play, Instant now) {
    // 1. The characters panel leaves "Enter world" as the stop comes within a minute.
    if (play.world_stop) nudge_focus(play, now);
    // Set after the nudge, which needs the previous value to see the crossing.
    play.last_update = now;

    // 2. Expiry.
    if (play.world_warning && now - play.world_warning->received_at >= kWarningShown) play.world_warning.reset();
    if (play.world_stop) {
        if (const auto ago = past(play.world_stop->deadline, now); ago && *ago >= kStopKept) play.world_stop.reset();
    }

    // 3. Warning line.
    std::optional<play::AlertLine> warning;
    if (play.world_warning) {
        announce::AnnouncementLine line = announce::warning_line(play.world_warning->text);
        warning = play::AlertLine{{}, std::move(line.text), false, line.glyph};
    }

    // 4. Countdown.
    std::optional<play::AlertLine> countdown;
    std::optional<std::uint64_t> due;
    if (play.world_stop) {
        play::StopAnnouncement& stop = *play.world_stop;
        const std::uint64_t left = seconds_left(stop.deadline, now);
        if (stop.step < play::kNoStepLeft) {
            if (left == 0) {
                stop.step = play::kNoStepLeft;
            } else if (left <= kReminderMarks[stop.step]) {
                // After a long gap between updates several marks may have passed; the loop moves
                // on to the last of them, so one notice is posted, not a burst.
                std::size_t j = stop.step;
                while (j + 1 < kReminderMarks.size() && kReminderMarks[j + 1] >= left) ++j;
                stop.step = j + 1;
                due = kReminderMarks[j];
            }
        }
        const auto ago = past(stop.deadline, now);
        // Shown from 900 seconds ahead until 60 seconds after the deadline; the text switches at
        // zero.
        if (left <= kPlannedFrom && !(ago && *ago >= kNowShown)) {
            std::string text;
            if (left > 0) {
                const std::string time = two_digits(left / 60) + ":" + two_digits(left % 60);
                text = strings::text_with(key("announce_countdown_", stop.kind), {{"time", time}});
            } else {
                text = strings::text(key("announce_now_", stop.kind));
            }
            countdown = play::AlertLine{{}, with_words(std::move(text), stop.words), left <= kUrgentFrom,
                                        play::kCountdownIcon};
            bool zero = left == 0;
            if (!stop.pill_shown) {
                stop.pill_shown = true;
                // A stop first shown at zero counts as shown but plays no appearing sound; the
                // zero cue below speaks for it.
                if (!zero) play.sound_cues.push_back("countdown_pill_appear");
            }
            if (left >= 1 && left <= kUrgentFrom && !stop.minute_cue_done) {
                stop.minute_cue_done = true;
                play.sound_cues.push_back("countdown_one_minute");
            }
            if (zero && !stop.zero_cue_done) {
                stop.zero_cue_done = true;
                play.sound_cues.push_back("countdown_zero");
            }
        }
    }

    // 5. Threshold line.
    if (due) {
        // A due mark implies a stop: it is set while one exists, and nothing since has dropped it.
        play.post_chat_notice(
            strings::text_with(key("announce_line_", play.world_stop->kind), {{"time", duration_text(*due)}}), now);
    }

    // 6. Alert lines, replaced only when they changed.
    std::vector<play::AlertLine> lines;
    // hud_card() shows the front line, so this order decides the card: urgent countdown, then
    // warning, then calm countdown.
    const bool urgent_first = countdown && countdown->urgent;
    if (urgent_first) lines.push_back(*countdown);
    if (warning) lines.push_back(*warning);
    if (countdown && !urgent_first) lines.push_back(*countdown);
    if (lines != play.alert_lines) play.alert_lines = std::move(lines);

    // 7. Planned-stop line.
    std::optional<std::string> planned = planned_line(play, now);
    if (planned != play.planned_stop_line) play.planned_stop_line = std::move(planned);
}

void take_line(play::Play& play, std::string text, Instant now) {
    play.stop_cancelled_at.reset();
    play.post_chat_notice(std::move(text), now);
    update(play, now);
}

void take_warning(play::Play& play, std::string text, Instant now) {
    play.stop_cancelled_at.reset();
    // Posted first, because the next line moves text away.
    play.post_chat_notice(text, now);
    play.world_warning = play::WorldWarning{std::move(text), now};
    play.sound_cues.push_back("notice_warning_appear");
    update(play, now);
}

bool take_stop(play::Play& play, play::StopKind kind, std::uint32_t seconds, std::string words, Instant now) {
    play.stop_cancelled_at.reset();
    const Instant deadline = now + std::chrono::seconds(seconds);
    if (play.world_stop && play.world_stop->kind == kind && play.world_stop->words == words) {
        const Instant old = play.world_stop->deadline;
        // Deadlines are compared, not seconds: 300 seconds and, ten seconds later, 290 mean the
        // same stop. Such a repeat keeps the old record, so its notices and cues are not told
        // again; 4 seconds apart or more makes it a new stop.
        if ((deadline > old ? deadline - old : old - deadline) < kRepeatWithin) return false;
    }
    std::string line = strings::text_with(key("announce_line_", kind), {{"time", duration_text(seconds)}});
    if (!words.empty()) line += " " + words;
    play.post_chat_notice(std::move(line), now);
    // A replaced stop starts with fresh flags. With 60 seconds or less the minute cue counts as
    // done, as the stop was announced inside that minute.
    play.world_stop = play::StopAnnouncement{std::move(words), deadline, starting_step(seconds), false,
                                             seconds < 61, false, kind};
    update(play, now);
    return true;
}

void take_cancel(play::Play& play, Instant now) {
    if (!play.world_stop) return;
    // Moved out before the reset because the kind and flags are still needed below.
    const play::StopAnnouncement stop = std::move(*play.world_stop);
    play.world_stop.reset();
    if (seconds_left(stop.deadline, now) <= kUrgentFrom) play.stop_cancelled_at = now;
    play.post_chat_notice(strings::text(key("announce_cancelled_", stop.kind)), now);
    // Silent if the countdown was not yet shown or the zero cue has already sounded.
    if (stop.pill_shown && !stop.zero_cue_done) play.sound_cues.push_back("countdown_cancelled");
    update(play, now);
}

std::optional<announce::NoticeLines> stamp_entry(const play::Play& play) {
    std::optional<notice::PendingStop> stop;
    if (play.world_stop) {
        const play::StopAnnouncement& s = *play.world_stop;
        if (seconds_left(s.deadline, play.last_update) < 120 || past(s.deadline, play.last_update)) {
            // An unknown kind becomes 0, matching the restart default of kind_word().
            stop = notice::PendingStop{s.words, s.deadline, static_cast<StopReason>(s.kind <= 2 ? s.kind : 0)};
        }
    }
    return announce::entry_notice_lines(play.entry_notice, stop, true, play.last_update);
}

std::optional<world_hud::Announcement> hud_card(const play::Play& play) {
    // An alert line wins over the entry banner, which shows when the list is empty.
    if (!play.alert_lines.empty()) {
        const play::AlertLine& line = play.alert_lines.front();
        return world_hud::Announcement{line.title, line.text, line.urgent, line.icon};
    }
    if (!play.entry_banner) return std::nullopt;
    const announce::NoticeLines& banner = *play.entry_banner;
    return world_hud::Announcement{banner.first_line, banner.second_line, banner.urgent, banner.icon};
}

}  // namespace qm::announcements
