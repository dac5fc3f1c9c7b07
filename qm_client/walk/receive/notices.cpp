/*
 * Turns the world's notices into what the player sees and what the walk remembers. Most functions
 * write to the play state and do nothing to it while the walk has none; what must outlast it or
 * work without it goes into the walk itself, such as pending presses, the stop and the last
 * progress. An announced stop is first kept by the play state, and world_stopping then moves it
 * into the walk once the world really stops. Times come in as `now`, so one receive step can stamp
 * all its lines alike.
 */
#include "qm_client/walk/receive/notices.hpp"

#include <string>
#include <utility>

#include "qm_client/play/announcements.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/own/gait.hpp"

namespace qm::receive {

namespace {

// Counted for each kind separately, so a flood of one kind can't hide the first refusal of
// another.
constexpr auto kRefusedLineEvery = std::chrono::seconds(1);

}  // namespace

// The time is renewed only when a line is written. Refusals at 0, 0.5 and 1.0 s therefore give
// lines at 0 and 1.0 s; renewing it on each refusal would silence a steady stream for good.
void refuse(walk::Walk& walk, std::size_t kind, std::string_view why, std::FILE* err, Instant now) {
    // The kind indexes refused_at, so a number outside the table has to be turned away before the
    // lookup.
    if (kind >= walk::kReceiveKinds) return;
    std::optional<Instant>& last = walk.received.refused_at[kind];
    if (last && now - *last < kRefusedLineEvery) return;
    last = now;
    const std::string line = "receive refused kind=" + std::to_string(kind) + ": " + std::string(why) + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

void door_push(walk::Walk& walk) { gait::request(walk.frame.own_gait, "door_push"); }

// The press is removed before any early return, so its wait also ends on success or without a play
// state. A refusal marks the slot whose press has the same request number and shows the reason.
void action_refused(walk::Walk& walk, const walk::world_event::RequestFinished& done, std::FILE* err, Instant now) {
    // The bar records its presses unflagged; an answer of either flag ends the wait.
    walk.received.action_presses.erase({done.request, done.ok});
    walk.received.action_presses.erase({done.request, false});
    // The play event that answers the press brings its refusal to the play state, which the
    // blows hear; here only the bar is told.
    if (done.code == 0 || done.ok) return;
    if (!walk.play) return;
    play::Play& p = *walk.play;
    for (std::size_t i = 0; i < world_hud::kSlotCount; ++i) {
        if (p.hud.slot_presses[i] != done.request) continue;
        p.hud.slots[i].state = world_hud::kSlotRefused;
        p.hud.slot_refused_at = now;
        world_hud::show_notice(p, strings::game_text(done.code), now);
        return;
    }
    refuse(walk, 1, "no slot awaits press " + std::to_string(done.request), err, now);
}

// The code is looked up in the game's texts; without a play state the line is lost, not kept for
// later.
void system_line(walk::Walk& walk, std::uint32_t code, Instant now) {
    if (walk.play) walk.play->post_chat_notice(strings::game_text(code), now);
}

void announcement(walk::Walk& walk, wire::Announcement a, Instant now) {
    if (!walk.play) return;
    play::Play& p = *walk.play;
    namespace an = wire::announcement;
    if (auto* info = std::get_if<an::Info>(&a.value)) {
        announcements::take_line(p, std::move(info->text), now);
    } else if (auto* warning = std::get_if<an::Warning>(&a.value)) {
        announcements::take_warning(p, std::move(warning->text), now);
    } else if (auto* countdown = std::get_if<an::Countdown>(&a.value)) {
        announcements::take_stop(p, static_cast<play::StopKind>(countdown->reason), countdown->seconds,
                                 std::move(countdown->text), now);
    } else {
        // Whatever is neither info, warning nor countdown is taken as a cancel, so a new
        // alternative in the variant would land here too.
        announcements::take_cancel(p, now);
    }
}

// The stop is remembered even when nothing announced it: the kind is then 255 and the notice
// empty. The exchange clears the play state's copy, so the announcement can't be used twice.
void world_stopping(walk::Walk& walk) {
    walk.stop_known = true;
    std::optional<play::StopAnnouncement> stop;
    if (walk.play) {
        walk.play->alert_lines.clear();
        stop = std::exchange(walk.play->world_stop, std::nullopt);
    }
    walk.stop_kind = stop ? stop->kind : 255;
    walk.stop_notice = stop ? std::move(stop->words) : std::string();
}

void new_mail(walk::Walk& walk, Instant now) {
    if (walk.play) walk.play->post_chat_notice(strings::text("new_mail"), now);
}

// The other numbers belong to the level before, so they are zeroed and never shown beside the new
// one.
void show_level(play::Play& play, std::uint16_t level) {
    world_hud::LevelRow& row = play.hud.level_row ? *play.hud.level_row : play.hud.level_row.emplace();
    row.level = level;
    row.experience = 0;
    row.needed = 0;
    row.bonus = 0;
}

void progress(walk::Walk& walk, wire::event::Progress record, Instant now) {
    if (!walk.play) return;
    play::Play& p = *walk.play;
    walk::ProgressLines lines{record, std::nullopt, std::nullopt, std::nullopt, 0};
    // The last known level is carried over, since a record without a level change has none to
    // offer. This must happen before the stored progress is replaced at the end.
    if (walk.received.progress) lines.level = walk.received.progress->level;
    if (record.value_a > 0) {
        const std::string amount = strings::group_thousands(record.value_a);
        std::string gain = strings::text_with("xp_gain", {{"amount", amount}});
        // Both the place and its name may be absent. Only a named place gives the discovery line,
        // which includes the gain; otherwise the gain goes to the banner, so one record never
        // fills both.
        const std::optional<std::string>* place = record.place ? &record.place->name : nullptr;
        if (place == nullptr || !*place) {
            p.hud.banner_in = world_hud::TimedLine{std::move(gain), now};
            lines.gain_at = now;
        } else {
            p.hud.follow_up_in = world_hud::TimedLine{
                strings::text_with("xp_discovered", {{"place", **place}, {"gain", gain}}), now};
            lines.discovery_at = now;
        }
    }
    // A level reached shows whether or not the record carries a gain.
    if (record.word16 != 0) {
        // Only the low 16 bits hold the level: 0x00010005 gives 5.
        const auto level = static_cast<std::uint16_t>(record.word32 & 0xFFFFu);
        lines.level = level;
        lines.level_at = now;
        p.hud.level = level;
        show_level(p, level);
        p.hud.level_in = world_hud::TimedLine{std::string(), now};
        p.post_chat_notice(strings::text_with("level_reached_line", {{"level", std::to_string(level)}}), now);
    }
    walk.received.progress = std::move(lines);
}

}  // namespace qm::receive
