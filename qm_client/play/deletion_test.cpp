// test-labels: play_state
#include "qm_client/play/deletion.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "qm_client/play/play.hpp"
#include "qm_client/settings/builtin_bindings.hpp"

namespace qm::play {
namespace {

namespace pi = play_intent;
using namespace std::chrono_literals;

// Fills in only the id and the name; other fields keep their defaults, which is enough for a list
// entry here.
Character character(std::int64_t id, std::string name) {
    Character c;
    c.id = id;
    c.name = std::move(name);
    return c;
}

// A play state at the character list with Ana and Bo, Ana picked.
Play at_the_list() {
    // The event's list puts Ana and Bo on the panel with Ana selected. Clearing pending_actions
    // last drops whatever was queued on the way, so a test that counts actions sees only those it
    // caused.
    Play p = Play::create({}, {});
    wire::PlayEvent e;
    e.press = 1;
    e.characters = {character(1, "Ana"), character(2, "Bo")};
    p.apply_play_event(std::move(e));
    p.pending_actions.clear();
    return p;
}

// Feeds in the world's answer to request number `press`. Error 0 means accepted, and the list
// matters only where the answer carries characters.
void answer(Play& p, std::uint32_t press, std::uint32_t error, std::vector<Character> list = {}) {
    wire::PlayEvent e;
    e.press = press;
    e.error = error;
    e.characters = std::move(list);
    p.apply_play_event(std::move(e));
}

// The bounds check comes first so that an empty row list, or a focus past its end, gives false and
// not an out-of-range read.
template <typename Kind>
bool focused_on(const Play& p) {
    return p.focus < p.rows.size() && std::holds_alternative<Kind>(p.rows[p.focus].action);
}

// Goes through the on-screen key action one character at a time, so the step and length rules
// apply as they do to a player. Plain ASCII only, since each char is widened directly to a code
// point.
void type(Play& p, std::string_view text) {
    for (const char c : text) p.apply_row_action(row::KeyboardKey{static_cast<char32_t>(c)}, 0);
}

// Brings a fresh list to the typing step by starting the deletion and accepting its check. The
// press is read after the action, because that is when the counter holds the check's own number.
// The DeleteCheck itself stays in pending_actions, so later counts include it unless the test
// clears it.
std::uint32_t start_and_check(Play& p) {
    p.apply_row_action(row::DeleteCharacter{}, 0);
    EXPECT_TRUE(p.pending_deletion.has_value());
    const std::uint32_t press = p.press_counter;
    answer(p, press, 0);
    return press;
}

// Only acceptance and the winning-bid code keep the deletion alive. Other codes drop it, put the
// code in snapshot.error and leave Ana selected, so the player is back where the deletion began.
TEST(Deletion, TheCheckAnswerDecidesTheSheet) {
    struct Case {
        const char* what;
        std::uint32_t error;
        bool pending;
        std::uint8_t step;
        std::uint32_t refusal;
    };
    // `step` is compared only for cases that stay pending. The winning bid expects a refusal of 0
    // because its step carries the news and snapshot.error is left alone.
    for (const Case& c : std::vector<Case>{{"accepted: type the word", 0, true, deletion::kTyping, 0},
                                           {"winning bid", 61055, true, deletion::kWinningBid, 0},
                                           {"already in the world: back to the list", 61051, false, 0, 61051},
                                           {"any other code: back to the list", 61099, false, 0, 61099}}) {
        Play p = at_the_list();
        p.apply_row_action(row::DeleteCharacter{}, 4);
        ASSERT_EQ(p.pending_actions.size(), 1u) << c.what;
        EXPECT_EQ(p.pending_actions.front().action, PlayAction(pi::DeleteCheck{1})) << c.what;
        EXPECT_EQ(p.pending_actions.front().after, 4u) << c.what;
        // This answer has error 0, so if it were matched to the check it would move the step on to
        // typing. Staying at kChecking shows that answers are matched by press number.
        answer(p, p.press_counter + 7, 0);  // an unknown press settles nothing
        EXPECT_EQ(p.pending_deletion->step, deletion::kChecking) << c.what;
        answer(p, p.press_counter, c.error);
        EXPECT_EQ(p.pending_deletion.has_value(), c.pending) << c.what;
        EXPECT_EQ(p.snapshot.error, c.refusal) << c.what;
        if (c.pending) {
            EXPECT_EQ(p.pending_deletion->step, c.step) << c.what;
        } else {
            EXPECT_EQ(p.selected_character, std::optional<std::uint64_t>(1)) << c.what;
        }
    }
}

// The pending deletion takes the actions before the panel can, so entering the world or confirming
// early queues nothing beyond the check. Back drops the deletion, and leave_request staying 0
// shows that the same Back is not also taken as leaving.
TEST(Deletion, AtTheCheckOnlyBackDoesAnything) {
    Play p = at_the_list();
    p.apply_row_action(row::DeleteCharacter{}, 0);
    p.apply_row_action(row::EnterWorld{}, 0);
    p.apply_row_action(row::DeleteConfirm{}, 0);
    EXPECT_EQ(p.pending_actions.size(), 1u);
    EXPECT_TRUE(p.pending_deletion.has_value());
    p.apply_row_action(row::BackCommand{}, 0);
    EXPECT_FALSE(p.pending_deletion.has_value());
    EXPECT_EQ(p.leave_request, 0);
}

TEST(Deletion, TheWordIsDeleteInAnyCaseAndNothingElse) {
    for (const auto& [typed, word] : std::vector<std::pair<std::string, bool>>{
             {"delete", true}, {"DELETE", true}, {"DeLeTe", true}, {"delete ", false}, {"delet", false}, {"", false}}) {
        // The comparison ignores case but not length: one trailing space or one missing letter is
        // enough to fail.
        EXPECT_EQ(deletion::is_word(typed), word) << typed;
    }
    Play p = at_the_list();
    start_and_check(p);
    EXPECT_TRUE(focused_on<row::DeleteTyped>(p));
    type(p, "DELETE");
    // Rows are derived from the state, so they are rebuilt before looking for the confirm row,
    // which exists only while the typed text is the word.
    p.rebuild_rows();
    EXPECT_TRUE(std::ranges::any_of(p.rows, [](const PanelRow& r) { return std::holds_alternative<row::DeleteConfirm>(r.action); }));
    // The space makes the text "DELETE ", seven characters and no longer the word, so the confirm
    // row has to go again.
    p.apply_row_action(row::KeyboardSpace{}, 0);
    p.rebuild_rows();
    EXPECT_FALSE(std::ranges::any_of(p.rows, [](const PanelRow& r) { return std::holds_alternative<row::DeleteConfirm>(r.action); }));
    // Control characters are dropped; the 17th character is ignored.
    p.type_char(U'\t');
    p.type_char(U'\n');
    // Seven characters are already there and the cap is 16, so of these 14 letters only the first
    // nine, "abcdefghi", fit.
    type(p, "abcdefghijklmn");
    EXPECT_EQ(p.pending_deletion->typed, "DELETE abcdefghi");
}

// A deletion that succeeds, or is refused because the character is in the world, ends the sheet.
// The winning bid and other failures keep it open on a step of their own with a matching focused
// row. The ended cases carry step 0, which keeps them out of the step blocks at the end of the
// loop.
TEST(Deletion, ConfirmDeleteAndTheAnswers) {
    struct Case {
        const char* what;
        std::uint32_t error;
        bool pending;
        std::uint8_t step;
    };
    for (const Case& c : std::vector<Case>{{"deleted", 0, false, 0},
                                           {"in the world", 61051, false, 0},
                                           {"winning bid", 61055, true, deletion::kWinningBid},
                                           {"failed", 61040, true, deletion::kFailed}}) {
        Play p = at_the_list();
        start_and_check(p);
        type(p, "delete");
        // Drops the check left by start_and_check, so that the one action counted next is the
        // Delete.
        p.pending_actions.clear();
        p.apply_row_action(row::DeleteConfirm{}, 3);
        ASSERT_EQ(p.pending_actions.size(), 1u) << c.what;
        EXPECT_EQ(p.pending_actions.front().action, PlayAction(pi::Delete{1})) << c.what;
        const std::uint32_t press = p.press_counter;
        EXPECT_EQ(p.pending_deletion->step, deletion::kDeleting) << c.what;
        // The press is also recorded as one whose answer brings a character list. That is how a
        // list is accepted even when it is empty, as after deleting the last character.
        EXPECT_EQ(p.awaited_list_presses, std::vector<std::uint32_t>{press}) << c.what;
        answer(p, press, c.error, c.error == 0 ? std::vector<Character>{character(2, "Bo")} : std::vector<Character>{});
        EXPECT_EQ(p.pending_deletion.has_value(), c.pending) << c.what;
        if (c.pending) {
            EXPECT_EQ(p.pending_deletion->step, c.step) << c.what;
        }
        if (c.error == 0) {
            // The new list no longer holds Ana, yet the message names her, so her name has to be
            // kept from before the list is replaced.
            EXPECT_EQ(p.characters_message, std::optional<std::string>("Ana was deleted.")) << c.what;
            ASSERT_EQ(p.snapshot.characters.size(), 1u);
            // The selected id 1 is gone from the list, so the selection moves to Bo, who is still
            // there.
            EXPECT_EQ(p.selected_character, std::optional<std::uint64_t>(2)) << c.what;
        }
        if (c.step == deletion::kFailed) {
            EXPECT_TRUE(focused_on<row::DeleteRetry>(p)) << c.what;
            // The failure shows on the sheet through its step, so the panel's own error stays
            // clear.
            EXPECT_EQ(p.snapshot.error, 0u) << c.what;
            // Retry sends a new Delete; the old press no longer answers.
            p.apply_row_action(row::DeleteRetry{}, 0);
            EXPECT_EQ(p.press_counter, press + 1) << c.what;
            // The late answer reports success for the first Delete. It must not settle the retry,
            // which waits for press + 1, so the step remains kDeleting.
            answer(p, press, 0);
            EXPECT_EQ(p.pending_deletion->step, deletion::kDeleting) << c.what;
        }
        if (c.step == deletion::kWinningBid) {
            EXPECT_TRUE(focused_on<row::DeleteOk>(p)) << c.what;
        }
    }
}

// What giving up does depends on the step: an unanswered check drops the deletion and shows 61030,
// while an unanswered Delete keeps the sheet open and offers a retry.
TEST(Deletion, UnansweredRequestsAreGivenUpAfterTenSeconds) {
    Play p = at_the_list();
    p.apply_row_action(row::DeleteCharacter{}, 0);
    const PlayClock::time_point since = p.pending_deletion->since;
    // Times are offsets from the recorded start, so the test needs no waiting. The limit is
    // inclusive: 9.9 seconds is still in time, 10 seconds is overdue.
    EXPECT_FALSE(deletion::overdue(p, since + 9900ms));
    EXPECT_TRUE(deletion::overdue(p, since + 10s));
    // Settling gives up at once without looking at the time, so a caller has to ask overdue first.
    p.settle_pending_request();
    EXPECT_FALSE(p.pending_deletion.has_value());
    EXPECT_EQ(p.snapshot.error, 61030u);

    start_and_check(p);
    type(p, "delete");
    p.apply_row_action(row::DeleteConfirm{}, 0);
    EXPECT_FALSE(deletion::overdue(p, p.pending_deletion->since + 9s));
    p.settle_pending_request();
    EXPECT_EQ(p.pending_deletion->step, deletion::kFailed);
    EXPECT_TRUE(focused_on<row::DeleteRetry>(p));
    // A failed step has no request in flight, so it does not become overdue however long the
    // player leaves it.
    EXPECT_FALSE(deletion::overdue(p, p.pending_deletion->since + 60s));
}

// Enter never sends the deletion straight from the typing row. The first Enter on the right word
// only moves focus to the confirm row, and the second one sends it.
TEST(Deletion, EnterOnTheTypedWordChecksIt) {
    Play p = at_the_list();
    start_and_check(p);
    const auto enter = [&] { p.panel_command(3, std::nullopt, settings::Control::keyboard_enter, 0); };
    p.panel_command(10, std::string("delete "), settings::Control::keyboard_enter, 0);
    enter();
    EXPECT_TRUE(focused_on<row::DeleteTyped>(p));
    EXPECT_EQ(p.pending_actions.size(), 1u);  // the check only
    // Backspace takes off the trailing space, turning "delete " into the word itself.
    p.panel_command(11, std::nullopt, settings::Control::keyboard_backspace, 0);
    enter();
    EXPECT_TRUE(focused_on<row::DeleteConfirm>(p));
    enter();
    ASSERT_EQ(p.pending_actions.size(), 2u);
    EXPECT_EQ(p.pending_actions.back().action, PlayAction(pi::Delete{1}));
}

// A rejected character is dropped but marks the name invalid, and the next accepted one clears the
// mark: "Ab" stays "Ab" after the digit, then 'c' makes it valid again.
TEST(Creation, TheNameRuleAndTheChoices) {
    Play p = Play::create({}, {});
    for (const char32_t c : {U'A', U'b', U'1'}) p.type_char(c);
    EXPECT_EQ(p.name, "Ab");
    EXPECT_EQ(p.name_invalid, 1);
    p.type_char(U'c');
    EXPECT_EQ(p.name, "Abc");
    EXPECT_EQ(p.name_invalid, 0);
    // Three letters plus thirteen make exactly 16, the longest name. One more is dropped and
    // marked like a wrong character.
    for (int i = 0; i < 13; ++i) p.type_char(U'x');
    EXPECT_EQ(p.name.size(), 16u);
    p.type_char(U'y');
    EXPECT_EQ(p.name.size(), 16u);
    EXPECT_EQ(p.name_invalid, 1);

    struct Step {
        RowAction action;
        std::uint8_t class_;
        std::uint8_t faith;
    };
    // The first number is the direction, 0 back and 1 forward; the second picks class (0) or faith
    // (1). Both wrap: class goes from 1 back to 6 and forward to 1, faith runs 1, 2, 3, 1 and back
    // to 3. Each step starts from the state the one before it left.
    for (const Step& s : std::vector<Step>{{row::PickOption{0, 0}, 6, 1},
                                           {row::PickOption{1, 0}, 1, 1},
                                           {row::PickOption{1, 1}, 1, 2},
                                           {row::PickOption{1, 1}, 1, 3},
                                           {row::PickOption{1, 1}, 1, 1},
                                           {row::PickOption{0, 1}, 1, 3}}) {
        p.apply_row_action(s.action, 0);
        EXPECT_EQ(p.class_, s.class_);
        EXPECT_EQ(p.faith, s.faith);
    }
    // The shoulders change nothing without a people, and one look is all there is.
    p.panel_command(87, std::nullopt, settings::Control::gamepad_right_shoulder, 0);
    EXPECT_EQ(p.looks[0], 1);
    // With no people picked, choosing a form is ignored and the form stays at 1.
    p.apply_row_action(row::PickForm{3}, 0);
    EXPECT_EQ(p.form, 1);
    p.apply_row_action(row::ClearName{}, 0);
    EXPECT_TRUE(p.name.empty());
    EXPECT_EQ(p.name_invalid, 0);
}

// Sending needs both a people and a name of at least two letters. Only the one-letter name is
// marked invalid; an empty name or a missing people just sends nothing.
TEST(Creation, SubmissionSendsOnlyAReadyFormAndResetsIt) {
    struct Case {
        const char* what;
        std::string name;
        bool people;
        bool sent;
        std::uint8_t invalid;
    };
    for (const Case& c : std::vector<Case>{{"ready", "Al", true, true, 0},
                                           {"one letter", "A", true, false, 1},
                                           {"empty name", "", true, false, 0},
                                           {"no people", "Quill", false, false, 0}}) {
        Play p = Play::create({}, {});
        p.pending_actions.clear();
        p.name = c.name;
        if (c.people) p.apply_row_action(row::PickPeople{3}, 0);
        p.apply_row_action(row::PickForm{2}, 0);
        p.apply_row_action(row::PickOption{1, 0}, 0);
        // Focus and scroll start away from zero so that a reset can be seen. Focus returns to the
        // first row even when nothing is sent.
        p.focus = 5;
        p.characters_scroll = 40.0f;
        p.apply_row_action(row::CreateCharacter{}, 9);
        EXPECT_EQ(p.pending_actions.size(), c.sent ? 1u : 0u) << c.what;
        EXPECT_EQ(p.name_invalid, c.invalid) << c.what;
        EXPECT_EQ(p.focus, 0u) << c.what;
        if (c.sent) {
            // The 3 is the picked people and the 2s are the picked form and the class moved one
            // forward; the 1s are untouched defaults.
            EXPECT_EQ(p.pending_actions.front().action, PlayAction(pi::Create{"Al", 3, 2, 1, 2, 1})) << c.what;
            EXPECT_EQ(p.pending_actions.front().after, 9u);
            EXPECT_TRUE(p.name.empty());
            EXPECT_FALSE(p.people.has_value());
            EXPECT_EQ(p.form, 1);
            EXPECT_EQ(p.class_, 1);
            EXPECT_EQ(p.characters_scroll, 0.0f);
            // A refusal then shows while the form is already empty.
            answer(p, p.press_counter, 61050);
            EXPECT_EQ(p.snapshot.error, 61050u);
        }
    }
    // With ten characters nothing at all happens.
    Play full = Play::create({}, {});
    wire::PlayEvent ten;
    ten.press = 1;
    for (int i = 1; i <= 10; ++i) ten.characters.push_back(character(i, "C"));
    full.apply_play_event(ten);
    full.pending_actions.clear();
    // One letter would normally be marked invalid. The mark staying 0 shows that the full list is
    // tested before the name.
    full.name = "A";
    full.apply_row_action(row::CreateCharacter{}, 0);
    EXPECT_TRUE(full.pending_actions.empty());
    EXPECT_EQ(full.name_invalid, 0);
}

TEST(Creation, EnterWorldWaitsForTheEntryGate) {
    Play p = at_the_list();
    const PlayClock::time_point now = PlayClock::now();
    struct Case {
        std::chrono::milliseconds offset;  // of the stop from now
        bool sends;
    };
    // Entry is held back from about a minute before the announced stop until about two minutes
    // after it. The action is not handed `now`, so offsets must keep clear of the exact limits.
    for (const Case& c : std::vector<Case>{{61s + 500ms, true}, {60s, false}, {0s, false}, {-119s, false}, {-121s, true}}) {
        // The same play serves each case, so an entry queued by the previous one would otherwise
        // be counted again.
        p.pending_actions.clear();
        p.world_stop = StopAnnouncement{.deadline = now + c.offset};
        p.apply_row_action(row::EnterWorld{}, 0);
        EXPECT_EQ(p.pending_actions.size(), c.sends ? 1u : 0u) << c.offset.count();
    }
}

}  // namespace
}  // namespace qm::play
