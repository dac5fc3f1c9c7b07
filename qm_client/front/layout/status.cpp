/*
 * Turns a front's queue position, status key, detail and outcome flag into the texts, icon and
 * buttons of one card. A held queue position wins, then the two keys whose screen depends on
 * whether the client can update itself, then a fixed table of screens, and last a general error or
 * loading card. Each path starts from the same builder, which looks the texts up in the strings
 * table, and then adds the detail, the progress flag or a body of its own where the screen has
 * one. A key that reaches the general card needs an entry in the strings table, since looking up
 * an unknown id stops the program.
 */
#include "qm_client/front/layout/status.hpp"

#include <array>
#include <string>

#include "qm_client/front/front.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::front {

namespace parts {

// Detail and progress keep their defaults, so a caller that wants them sets them on the returned
// section. The title is looked up every time and its key must exist in the strings table.
ChoiceSection choice_section_new(std::uint8_t icon, std::uint8_t tone, std::string_view title_key,
                                 std::string_view body_key, std::span<const ChoiceRow> rows) {
    ChoiceSection section;
    section.title = strings::text(title_key);
    // An empty key means no body and skips the lookup; the queue and general cards use this and
    // fill in the body afterwards.
    if (!body_key.empty()) section.body = strings::text(body_key);
    // The rows are copied, but each still holds just a view of its label key, so the key's
    // characters must outlive the section. The rows in the tables above the callers use string
    // literals.
    section.rows.assign(rows.begin(), rows.end());
    section.tone = tone;
    section.icon = icon;
    return section;
}

}  // namespace parts

namespace layout {

namespace {

constexpr FrontAction kStart = FrontAction::plain(ActionKind::Start);
constexpr FrontAction kBack = FrontAction::plain(ActionKind::Back);
constexpr FrontAction kSignOut = FrontAction::plain(ActionKind::SignOut);
constexpr FrontAction kSignInHere = FrontAction::plain(ActionKind::SignInHere);
constexpr FrontAction kUpdateNow = FrontAction::plain(ActionKind::UpdateNow);

// Leaving the queue is the plain Back action under another label.
constexpr std::array<ChoiceRow, 1> kLeaveLine{{{kBack, "leave_line"}}};
constexpr std::array<ChoiceRow, 1> kBackOnly{{{kBack, "back"}}};
constexpr std::array<ChoiceRow, 0> kNoRows{};
constexpr std::array<ChoiceRow, 2> kCharactersBack{{{kStart, "characters"}, {kBack, "back"}}};
constexpr std::array<ChoiceRow, 2> kSignOutBack{{{kSignOut, "sign_out"}, {kBack, "back"}}};
// The same Start action also stands behind "characters" and "world_enter_again"; the label is what
// differs.
constexpr std::array<ChoiceRow, 2> kTryAgainBack{{{kStart, "try_again"}, {kBack, "back"}}};
constexpr std::array<ChoiceRow, 2> kEnterAgainBack{{{kStart, "world_enter_again"}, {kBack, "back"}}};
constexpr std::array<ChoiceRow, 2> kSignInHereBack{{{kSignInHere, "sign_in_here"}, {kBack, "back"}}};
constexpr std::array<ChoiceRow, 2> kUpdateNowBack{{{kUpdateNow, "update_now"}, {kBack, "back"}}};
constexpr std::array<ChoiceRow, 2> kUpdateAgainBack{{{kUpdateNow, "try_again"}, {kBack, "back"}}};

// One fixed screen. The views and the span own nothing: they point at literals and at the constant
// row arrays above, which live as long as the program.
struct StatusScreen {
    std::string_view key;
    std::uint8_t icon;
    std::uint8_t tone;
    std::string_view title;
    std::string_view body;
    std::span<const ChoiceRow> rows;
    bool progress;
    // When false, the front's status detail is dropped even if it holds text.
    bool keeps_detail;
};

// The screens whose texts or rows follow the update means are handled before this table.
constexpr std::array<StatusScreen, 22> kScreens{{
    {"world_left", kIconLoading, kToneGood, "world_left", "world_left_body", kCharactersBack, false, false},
    {"world_banned", kIconError, kToneError, "world_banned", "world_banned_body", kSignOutBack, false, false},
    {"world_failed", kIconWorldFailure, kToneCaption, "world_failed", "world_failed_body", kTryAgainBack, false, true},
    // Has no text of its own: never looked up.
    {"world_unreachable", kIconWorldFailure, kToneCaption, "world_failed", "world_failed_body", kTryAgainBack, false,
     true},
    {"world_not_reading", kIconWorldFailure, kToneCaption, "world_not_reading", "world_not_reading_body",
     kTryAgainBack, false, false},
    {"world_reconnecting", kIconWorldFailure, kToneCaption, "world_connection_lost", "world_reconnecting", kBackOnly,
     false, false},
    {"world_connecting", kIconLoading, kToneAccent, "world_connecting", "", kNoRows, true, false},
    {"world_stopped", kIconWarning, kToneWarning, "world_stopped", "world_stopped_body", kBackOnly, false, false},
    {"world_restarting", kIconWaiting, kToneWarning, "world_restarting", "world_restarting_body", kBackOnly, false,
     true},
    {"world_stopped_maintenance", kIconWarning, kToneWarning, "world_stopped_maintenance",
     "world_stopped_maintenance_body", kTryAgainBack, false, true},
    {"world_protocol", kIconError, kToneError, "world_protocol", "world_protocol_body", kTryAgainBack, false, false},
    {"world_replaced", kIconWarning, kToneWarning, "world_replaced", "world_replaced_body", kEnterAgainBack, false,
     false},
    {"world_elsewhere", kIconWarning, kToneWarning, "world_elsewhere", "world_elsewhere_body", kSignInHereBack, false,
     false},
    {"world_session_ended", kIconWarning, kToneWarning, "world_session_ended", "world_session_ended_body",
     kSignInHereBack, false, false},
    // The check shows the downloading texts, not its own.
    {"update_checking", kIconLoading, kToneGood, "update_downloading", "update_downloading_body", kNoRows, true, false},
    {"update_downloading", kIconLoading, kToneGood, "update_downloading", "update_downloading_body", kNoRows, true,
     false},
    {"update_failed", kIconError, kToneError, "update_failed", "update_failed_body", kUpdateAgainBack, false, false},
    {"update_move_windows", kIconWarning, kToneWarning, "update_move", "update_move_windows", kBackOnly, false, false},
    {"loading_failed", kIconError, kToneError, "loading_failed_title", "loading_failed", kTryAgainBack, false, false},
    {"loading_packs_failed", kIconError, kToneError, "loading_packs_failed", "loading_packs_failed_body",
     kTryAgainBack, false, false},
    {"loading_rate_limited", kIconWarning, kToneWarning, "loading_rate_limited_title", "loading_rate_limited",
     kTryAgainBack, false, false},
    // Shows progress and still offers Back.
    {"loading_packs_refused", kIconWarning, kToneWarning, "loading_packs_download", "loading_packs_refused",
     kBackOnly, true, false},
}};

// Whether the detail holds anything but White_Space.
bool has_detail(std::string_view detail) { return !text_rules::trim_white_space(detail).empty(); }

}  // namespace

ChoiceSection status_section(const Front& front) {
    std::optional<std::string> detail;
    // Trimming just decides whether there is a detail; the text itself is kept whole, so " word "
    // stays " word " and a blank one becomes no detail.
    if (has_detail(front.status_detail)) detail = front.status_detail;

    // Tests whether a position is held, not its value, so place 0 still shows the queue. Returning
    // here leaves the key and the detail unused.
    if (front.queue_position) {
        ChoiceSection queue = parts::choice_section_new(kIconWaiting, kToneAccent, "world_full_title", "", kLeaveLine);
        queue.body = strings::text_with("world_queue", {{"place", std::to_string(*front.queue_position)}});
        return queue;
    }

    const std::string_view key = front.status_key;
    if (key == "world_stopped_update" || key == "game_outdated") {
        // Both are required: a settings path without a sign-in configuration still gives the
        // by-hand text and no update button.
        const bool self_update = front.signin_config.has_value() && front.settings_path.has_value();
        // Without self-update both keys share one body. With it, "game_outdated" gives
        // "game_outdated_body" and the other key "world_stopped_update_body".
        const std::string_view body = !self_update            ? "update_body_by_hand"
                                      : key == "game_outdated" ? "game_outdated_body"
                                                               : "world_stopped_update_body";
        // The two arrays differ in length and so in type; converting each to a span gives the
        // conditional one common type.
        const std::span<const ChoiceRow> rows =
            self_update ? std::span<const ChoiceRow>(kUpdateNowBack) : std::span<const ChoiceRow>(kBackOnly);
        ChoiceSection section = parts::choice_section_new(kIconWarning, kToneWarning, key, body, rows);
        section.detail = std::move(detail);
        return section;
    }
    // Keys must match whole, and the outcome flag is not read here: a key with a screen looks the
    // same whether the step is over or still running.
    for (const StatusScreen& screen : kScreens) {
        if (screen.key != key) continue;
        ChoiceSection section = parts::choice_section_new(screen.icon, screen.tone, screen.title, screen.body, screen.rows);
        section.show_progress = screen.progress ? 1 : 0;
        // Moving out of detail inside the loop is fine because the section is returned straight
        // after.
        if (screen.keeps_detail) section.detail = std::move(detail);
        return section;
    }

    // A key without a screen of its own: its own text under an error or a loading title.
    if (front.outcome) {
        // Shares its title with the "loading_failed" screen but offers just Back, with no way to
        // try again.
        ChoiceSection failed = parts::choice_section_new(kIconError, kToneError, "loading_failed_title", "", kBackOnly);
        if (!key.empty()) failed.body = strings::text(key);
        return failed;
    }
    ChoiceSection loading = parts::choice_section_new(kIconLoading, kToneGood, "loading", "", kNoRows);
    // An empty key leaves the body empty instead of asking the strings table for it.
    if (!key.empty()) loading.body = strings::text(key);
    loading.show_progress = 1;
    return loading;
}

}  // namespace layout
}  // namespace qm::front
