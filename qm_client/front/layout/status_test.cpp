// test-labels: screen_lists
#include "qm_client/front/layout/status.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qm_client/front/front.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::front::layout {
namespace {

using testing::Harness;
using K = ActionKind;

constexpr FrontAction kStart = FrontAction::plain(K::Start);
constexpr FrontAction kBack = FrontAction::plain(K::Back);

// Gives a braced list its type. The call's parentheses also keep the commas of the list from
// splitting the arguments of EXPECT_EQ.
std::vector<ChoiceRow> rows(std::initializer_list<ChoiceRow> list) { return list; }

// A front that shows `key` as the shell or the front's own steps set it.
Front status_front(Harness& h, std::string key, bool outcome = true, bool self_update = false) {
    // The online front has the means to update itself and the plain one has not, which is what
    // decides between the two update screens.
    Front f = self_update ? h.make_online() : h.make(FrontOptions{});
    f.show(FrontScreen::Loading);
    // Key and outcome are written after show, so the values the test asks for are the last ones
    // set.
    f.status_key = std::move(key);
    f.outcome = outcome;
    return f;
}

// Covers the fixed table plus the two update keys, which are handled before it; these appear here
// in their by-hand form, because the fronts are made without self-update.
TEST(StatusSection, EveryScreenOfTheTable) {
    struct Case {
        std::string key;
        // Icon and tone are written as plain numbers in the cases, not through the named
        // constants, so a changed constant fails here.
        std::uint8_t icon;
        std::uint8_t tone;
        std::string_view title;
        std::string_view body;  // empty: no body
        std::vector<ChoiceRow> rows;
        std::uint8_t progress;
        // Whether the detail set on the front is expected to come through on the card.
        bool keeps_detail;
    };
    const std::vector<Case> cases{
        {"world_left", 46, 0, "world_left", "world_left_body", rows({{kStart, "characters"}, {kBack, "back"}}), 0, false},
        {"world_banned", 43, 3, "world_banned", "world_banned_body",
         rows({{FrontAction::plain(K::SignOut), "sign_out"}, {kBack, "back"}}), 0, false},
        {"world_failed", 44, 4, "world_failed", "world_failed_body", rows({{kStart, "try_again"}, {kBack, "back"}}), 0,
         true},
        {"world_unreachable", 44, 4, "world_failed", "world_failed_body", rows({{kStart, "try_again"}, {kBack, "back"}}),
         0, true},
        {"world_not_reading", 44, 4, "world_not_reading", "world_not_reading_body",
         rows({{kStart, "try_again"}, {kBack, "back"}}), 0, false},
        {"world_reconnecting", 44, 4, "world_connection_lost", "world_reconnecting", rows({{kBack, "back"}}), 0, false},
        {"world_connecting", 46, 1, "world_connecting", "", {}, 1, false},
        {"world_stopped", 42, 2, "world_stopped", "world_stopped_body", rows({{kBack, "back"}}), 0, false},
        {"world_restarting", 47, 2, "world_restarting", "world_restarting_body", rows({{kBack, "back"}}), 0, true},
        {"world_stopped_maintenance", 42, 2, "world_stopped_maintenance", "world_stopped_maintenance_body",
         rows({{kStart, "try_again"}, {kBack, "back"}}), 0, true},
        {"world_stopped_update", 42, 2, "world_stopped_update", "update_body_by_hand", rows({{kBack, "back"}}), 0,
         true},
        {"game_outdated", 42, 2, "game_outdated", "update_body_by_hand", rows({{kBack, "back"}}), 0, true},
        {"world_protocol", 43, 3, "world_protocol", "world_protocol_body", rows({{kStart, "try_again"}, {kBack, "back"}}),
         0, false},
        {"world_replaced", 42, 2, "world_replaced", "world_replaced_body",
         rows({{kStart, "world_enter_again"}, {kBack, "back"}}), 0, false},
        {"world_elsewhere", 42, 2, "world_elsewhere", "world_elsewhere_body",
         rows({{FrontAction::plain(K::SignInHere), "sign_in_here"}, {kBack, "back"}}), 0, false},
        {"world_session_ended", 42, 2, "world_session_ended", "world_session_ended_body",
         rows({{FrontAction::plain(K::SignInHere), "sign_in_here"}, {kBack, "back"}}), 0, false},
        {"update_checking", 46, 0, "update_downloading", "update_downloading_body", {}, 1, false},
        {"update_downloading", 46, 0, "update_downloading", "update_downloading_body", {}, 1, false},
        {"update_failed", 43, 3, "update_failed", "update_failed_body",
         rows({{FrontAction::plain(K::UpdateNow), "try_again"}, {kBack, "back"}}), 0, false},
        {"update_move_windows", 42, 2, "update_move", "update_move_windows", rows({{kBack, "back"}}), 0, false},
        {"loading_failed", 43, 3, "loading_failed_title", "loading_failed", rows({{kStart, "try_again"}, {kBack, "back"}}),
         0, false},
        {"loading_packs_failed", 43, 3, "loading_packs_failed", "loading_packs_failed_body",
         rows({{kStart, "try_again"}, {kBack, "back"}}), 0, false},
        {"loading_rate_limited", 42, 2, "loading_rate_limited_title", "loading_rate_limited",
         rows({{kStart, "try_again"}, {kBack, "back"}}), 0, false},
        {"loading_packs_refused", 42, 2, "loading_packs_download", "loading_packs_refused", rows({{kBack, "back"}}), 1,
         false},
    };
    Harness h;
    for (const Case& c : cases) {
        // A key with a screen must give the same card under both flags; a key missing from the
        // table would fall through to the error or loading card and differ.
        for (const bool outcome : {false, true}) {
            SCOPED_TRACE(c.key + (outcome ? " (outcome)" : " (in progress)"));
            Front f = status_front(h, c.key, outcome);
            // Set for every case, so the screens that drop the detail are tested as well as those
            // that keep it.
            f.status_detail = "stopped by the keeper";
            const ChoiceSection s = status_section(f);
            EXPECT_EQ(s.icon, c.icon);
            EXPECT_EQ(s.tone, c.tone);
            // Compares through the strings table: this pins which text is chosen and leaves its
            // wording free to change.
            EXPECT_EQ(s.title, strings::text(c.title));
            EXPECT_EQ(s.body, c.body.empty() ? std::string() : strings::text(c.body));
            // Compares action and label key row by row, so the order of the buttons counts too.
            EXPECT_EQ(s.rows, c.rows);
            EXPECT_EQ(s.show_progress, c.progress);
            EXPECT_EQ(s.detail, c.keeps_detail ? std::optional<std::string>("stopped by the keeper") : std::nullopt);
        }
    }
}

TEST(StatusSection, AQueuePositionShowsTheQueueWhateverTheKey) {
    struct Case {
        std::uint32_t place;
        std::string digits;
    };
    Harness h;
    // One key with a screen that would keep the detail, two without a screen, and an empty one:
    // the queue must win over each of them.
    for (const std::string key : {"world_failed", "world_queue", "loading_read", ""}) {
        // Place 0 shows that holding a position is what counts, not a value above zero. 4294967295
        // is the largest 32-bit unsigned number and would print as -1 if it passed through a
        // signed 32-bit type.
        for (const Case& c : {Case{0, "0"}, Case{17, "17"}, Case{4294967295u, "4294967295"}}) {
            SCOPED_TRACE(key + " at " + c.digits);
            Front f = status_front(h, key);
            f.queue_position = c.place;
            // Without a queue position "world_failed" would show this text, so its absence below
            // comes from the queue branch.
            f.status_detail = "kept on world_failed";
            const ChoiceSection s = status_section(f);
            EXPECT_EQ(s.title, "World full");
            // The full sentence is spelled out to prove that the number is put into the text.
            EXPECT_EQ(s.body, "You are number " + c.digits + " in line. You will enter by yourself when it is your turn.");
            // The action is still Back; just the label says that the player leaves the line.
            EXPECT_EQ(s.rows, rows({{kBack, "leave_line"}}));
            EXPECT_EQ(s.icon, 47);
            EXPECT_EQ(s.tone, 1);
            EXPECT_EQ(s.show_progress, 0);
            EXPECT_FALSE(s.detail) << "the queue drops the detail";
        }
    }
}

TEST(StatusSection, TheDetailIsTheWholeTextWhenItHoldsMoreThanWhiteSpace) {
    struct Case {
        std::string key;
        std::string detail;
        std::optional<std::string> shown;
    };
    // The first three are blank and give no detail. The next three sit on screens that keep it,
    // and spaces and line breaks at the ends survive. The last two hold text but are dropped:
    // "world_protocol" has a screen that does not keep it, and "loading_read" has no screen.
    const Case cases[] = {
        {"world_failed", "", std::nullopt},
        {"world_failed", " \n\t\r\n ", std::nullopt},
        {"world_failed", "\u00a0\u3000", std::nullopt},  // no-break and ideographic spaces
        {"world_failed", " word ", " word "},
        {"world_restarting", "back in five\n", "back in five\n"},
        {"world_unreachable", "no route", "no route"},
        {"world_protocol", " word ", std::nullopt},
        {"loading_read", "ignored", std::nullopt},
    };
    Harness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " [" + c.detail + "]");
        // The outcome flag defaults to on, so "loading_read" takes the general error card here,
        // which carries no detail either.
        Front f = status_front(h, c.key);
        f.status_detail = c.detail;
        EXPECT_EQ(status_section(f).detail, c.shown);
    }
}

TEST(StatusSection, TheUpdateScreensFollowTheUpdateMeans) {
    Harness h;
    for (const std::string key : {"game_outdated", "world_stopped_update"}) {
        SCOPED_TRACE(key);
        // The last argument chooses the means: false gives a front that cannot update itself, true
        // one that can. The key and the outcome stay the same, so any difference between the two
        // cards comes from the means.
        const ChoiceSection by_hand = status_section(status_front(h, key, true, false));
        // Both keys must give this one sentence when the player has to update by hand.
        EXPECT_EQ(by_hand.body, "Get the new version, then try again.");
        EXPECT_EQ(by_hand.rows, rows({{kBack, "back"}}));

        const ChoiceSection self = status_section(status_front(h, key, true, true));
        // With self-update each key has a body of its own, so the expected key is chosen here the
        // same way as in status_section.
        EXPECT_EQ(self.body, strings::text(key == "game_outdated" ? "game_outdated_body" : "world_stopped_update_body"));
        EXPECT_EQ(self.rows, rows({{FrontAction::plain(K::UpdateNow), "update_now"}, {kBack, "back"}}));
    }
    // A settings path alone is no self-update.
    Front path_only = h.make(FrontOptions{std::nullopt, std::nullopt, "/nowhere/front-settings.json", 1});
    // Outcome and screen are left alone, since the update branch decides its rows from the key,
    // the sign-in configuration and the settings path.
    path_only.status_key = "game_outdated";
    EXPECT_EQ(status_section(path_only).rows, rows({{kBack, "back"}}));

    const ChoiceSection checking = status_section(status_front(h, "update_checking", false));
    // The check borrows the title of the download, so the player sees the same card through both
    // steps.
    EXPECT_EQ(checking.title, "Updating Calunde");
    EXPECT_EQ(checking.show_progress, 1);
    EXPECT_TRUE(checking.rows.empty());
}

TEST(StatusSection, AKeyWithoutAScreenShowsItsOwnTextByTheOutcomeFlag) {
    Harness h;
    // "no_content" has a text but no screen, so the flag alone picks the card: on gives the error
    // card, off the loading card.
    const ChoiceSection failed = status_section(status_front(h, "no_content", true));
    EXPECT_EQ(failed.title, "The world is not loaded");
    EXPECT_EQ(failed.body, "No local content is available.");
    // One Back button, unlike the "loading_failed" screen, which has the same title but also
    // offers to try again.
    EXPECT_EQ(failed.rows, rows({{kBack, "back"}}));
    EXPECT_EQ(failed.icon, 43);
    EXPECT_EQ(failed.tone, 3);
    EXPECT_EQ(failed.show_progress, 0);

    const ChoiceSection loading = status_section(status_front(h, "no_content", false));
    EXPECT_EQ(loading.title, "ALIGNING CALUNDE");
    EXPECT_EQ(loading.body, "No local content is available.");
    // A running step offers no button, and its progress flag is on instead.
    EXPECT_TRUE(loading.rows.empty());
    EXPECT_EQ(loading.icon, 46);
    EXPECT_EQ(loading.tone, 0);
    EXPECT_EQ(loading.show_progress, 1);

    // Keys match whole and byte for byte: another case or a trailing space is a key without a
    // screen, whose own text is looked up, and the table lacks it.
    for (const std::string key : {"World_failed", "world_failed "}) {
        SCOPED_TRACE(key);
        Front f = status_front(h, key, true);
        // The call runs in a child process, so the program stop it expects does not end the test
        // run. The key is part of the expected message, which proves that the unaltered key was
        // the one looked up.
        EXPECT_DEATH(status_section(f), "missing string id: " + key);
    }

    // An empty key is the exception to that stop: no lookup is made for the body, so the card
    // comes back with its title and no body.
    Front empty = status_front(h, "", true);
    EXPECT_EQ(status_section(empty).body, "");
    EXPECT_EQ(status_section(empty).title, "The world is not loaded");
}

// Every status key the front, the shell and the loading and update steps can set, and every
// message the sign-in replies and the actions show: a missing one would stop the program.
TEST(StatusSection, EveryKeyThatCanBeShownHasItsScreenOrItsText) {
    // Kept by hand: a status key set somewhere new has to be added here to be covered.
    const std::vector<std::string> status_keys{
        // The front's own steps and outcomes.
        "loading_read", "loading_upload", "loading_failed", "no_content", "loading_packs_check", "update_checking",
        "game_outdated", "world_session_ended",
        // What the shell sets as a world starts, waits, stops or fails, and during an update.
        "world_connecting", "world_queue", "world_reconnecting", "world_stopped", "world_restarting",
        "world_stopped_update", "world_stopped_maintenance", "world_unreachable", "update_downloading",
        "update_move_windows", "update_failed", "world_left", "world_banned", "world_failed", "world_not_reading",
        "world_protocol", "world_replaced", "world_elsewhere",
        // The local pack reader and the entry pack check.
        "loading_verify", "loading_decode", "loading_packs_download", "loading_packs_refused", "loading_packs_verified",
        "loading_packs_failed", "loading_rate_limited"};
    Harness h;
    for (const std::string& key : status_keys) {
        for (const bool outcome : {false, true}) {
            SCOPED_TRACE(key);
            // This key borrows the texts of "world_failed" and has none of its own, so it is
            // excused from the check and compared with the borrowed title further down.
            if (key != "world_unreachable") {
                // Stricter than the card needs: "update_checking" shows the download texts, yet
                // its own text is still required here.
                EXPECT_TRUE(strings::try_text(key)) << "no text";
                // try_text reports a missing text without stopping the program. Skipping the key
                // then keeps status_section from looking it up and ending the run before the
                // remaining keys are tested.
                if (!strings::try_text(key)) continue;
            }
            // Coming back from this call is part of the test, since a missing title or body would
            // stop the program inside it. Both flags are tried because a key without a screen
            // takes a different card for each.
            const ChoiceSection s = status_section(status_front(h, key, outcome));
            EXPECT_FALSE(s.title.empty());
            if (key == "world_unreachable") {
                EXPECT_EQ(s.title, strings::text("world_failed"));
            }
        }
    }
    // These are messages and not status keys, so a text is enough and no card is built. A key may
    // be in both lists, as "game_outdated" is.
    const std::vector<std::string> message_keys{
        // The sign-in replies.
        "sign_in_intro", "signed_in", "banned", "phone_required_title", "phone_not_mobile_title", "phone_used_title",
        "unavailable", "unsupported", "code_sent_email", "code_sent_phone", "system_sheet", "browser_unopened",
        "browser_waiting", "browser_returned", "offer_passkey", "not_allowed", "approved", "passkey_added",
        "method_added", "invalid_phone", "invalid_request", "wrong_code", "add_method_in_use", "account_conflict",
        "add_method_unavailable", "method_disabled", "rate_limited", "expired", "game_outdated", "cancelled",
        "offer_expired", "sign_in_again",
        // The actions.
        "field_required", "field_phone_or_email", "field_email", "field_phone", "field_code", "invalid_email_code",
        "add_method_retry", "phone_required", "passkey_choice", "starting", "completing", "signed_out",
        "add_method_intro"};
    for (const std::string& key : message_keys) {
        SCOPED_TRACE(key);
        // Reports each missing key and goes on, so one run names them all.
        EXPECT_TRUE(strings::try_text(key));
    }
}

}  // namespace
}  // namespace qm::front::layout
