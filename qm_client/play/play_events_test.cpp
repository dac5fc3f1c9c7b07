// test-labels: play_state verification
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "qm_client/play/deletion.hpp"
#include "qm_client/play/play.hpp"
#include "qm_proto/wire/play_frames.hpp"

namespace qm::play {
namespace {

namespace pi = play_intent;
using namespace std::chrono_literals;

// Sets hp to 50 so that a test can follow the value from the event's character into hud.health,
// where the entry test expects 50.
Character character(std::int64_t id, std::string name) {
    Character c;
    c.id = id;
    c.name = std::move(name);
    c.hp = 50;
    return c;
}

// Leaves character unset, so the event counts as out of play until a test sets one. It carries no
// work, combat or bank flag either, and a full event without combat resets hud.combat unless the
// character is just leaving play.
wire::PlayEvent listing(std::uint32_t press, std::vector<Character> characters, std::uint32_t error = 0) {
    wire::PlayEvent e;
    e.press = press;
    e.characters = std::move(characters);
    e.error = error;
    return e;
}

// Keeps the snapshot's order, so comparing the result checks the order of the list as well as its
// content.
std::vector<std::string> names(const Play& p) {
    std::vector<std::string> out;
    for (const Character& c : p.snapshot.characters) out.push_back(c.name);
    return out;
}

// Which answers replace the character list: only a successful answer to an awaited List or
// Delete, even when empty; everything else keeps the list shown.
TEST(PlayEvents, OnlyAnAwaitedListAnswerReplacesTheCharacterList) {
    Play p = Play::create({}, {});  // List press 1 awaited
    p.apply_play_event(listing(1, {character(1, "Ana"), character(2, "Bo")}));
    EXPECT_EQ(names(p), (std::vector<std::string>{"Ana", "Bo"}));
    EXPECT_TRUE(p.awaited_list_presses.empty());

    struct Case {
        const char* what;
        std::uint32_t press;
        std::uint32_t error;
        bool awaited;
        std::vector<std::string> after;
    };
    // Press 8 is awaited and has no error, so its empty list stands. Press 9 is awaited but
    // refused, which makes list_answer false, and the old names are copied into the event before
    // it becomes the snapshot. Presses 7 and 4242 were never awaited and take the same copying
    // path.
    const std::vector<Case> cases{
        {"an unsolicited empty event keeps the list", 7, 0, false, {"Ana", "Bo"}},
        {"an awaited empty answer empties it", 8, 0, true, {}},
        {"a refused list answer keeps it", 9, 61030, true, {"Ana", "Bo"}},
        {"an unknown press keeps it", 4242, 0, false, {"Ana", "Bo"}},
    };
    for (const Case& c : cases) {
        Play q = Play::create({}, {});
        // Uses up press 1, which create left awaited, so that only the press pushed below can be
        // waiting when the case's event arrives.
        q.apply_play_event(listing(1, {character(1, "Ana"), character(2, "Bo")}));
        if (c.awaited) q.awaited_list_presses.push_back(c.press);
        q.apply_play_event(listing(c.press, {}, c.error));
        EXPECT_EQ(names(q), c.after) << c.what;
        // The press is erased whether the answer succeeded or was refused, so the refused press 9
        // may not stay behind and let a later event replace the list.
        EXPECT_TRUE(q.awaited_list_presses.empty()) << c.what;
        EXPECT_EQ(q.panel_open, 1) << c.what;
        EXPECT_TRUE(std::holds_alternative<panel_kind::Characters>(q.panel)) << c.what;
    }
}

TEST(PlayEvents, TwoListsInFlightEachTakeOnlyTheirOwnPress) {
    Play p = Play::create({}, {});
    p.register_action(pi::List{}, 0);  // press 2
    EXPECT_EQ(p.awaited_list_presses, (std::vector<std::uint32_t>{1, 2}));
    // Erases press 1 alone. Press 2 must stay awaited, or the empty answer below would be taken
    // for an unrelated event and Ana would remain listed.
    p.apply_play_event(listing(1, {character(1, "Ana")}));
    EXPECT_EQ(p.awaited_list_presses, (std::vector<std::uint32_t>{2}));
    p.apply_play_event(listing(2, {}));
    EXPECT_TRUE(names(p).empty());
    EXPECT_TRUE(p.awaited_list_presses.empty());
}

// Entering play closes the panel and readies the items panel; leaving reopens the list.
TEST(PlayEvents, EnteringAndLeavingPlayMoveThePanels) {
    Play p = Play::create({}, {});
    p.apply_play_event(listing(1, {character(1, "Ana")}));
    wire::PlayEvent entered = listing(0, {character(1, "Ana")});
    // The character is what makes this an entry into play; the list and press 0 alone would leave
    // the panel on the characters.
    entered.character = character(1, "Ana");
    entered.bank_open = true;  // even with the bank open the panel stays closed
    Combat combat;
    combat.max_hp = 80;
    entered.combat = combat;
    p.characters_message = "Bo was deleted.";
    p.apply_play_event(entered);
    EXPECT_EQ(p.panel_open, 0);
    EXPECT_TRUE(std::holds_alternative<panel_kind::Items>(p.panel));
    ASSERT_TRUE(p.snapshot.character.has_value());
    ASSERT_TRUE(p.hud.combat.has_value());
    EXPECT_EQ(p.hud.combat->combat.max_hp, 80);
    // Name and health come from the event's character, not from its combat data: 50 is the
    // character's hp, while max_hp is 80.
    EXPECT_EQ(p.hud.health.name, "Ana");
    EXPECT_EQ(p.hud.health.health, 50u);
    EXPECT_FALSE(p.characters_message.has_value());

    // The notice put away a moment ago is still fading when the character leaves play.
    p.notice_changed_at = PlayClock::now();
    // This event has no combat, which would normally reset hud.combat. The combat step is skipped
    // when the character was in play and no longer is, so the copy survives.
    p.apply_play_event(listing(0, {character(1, "Ana")}));
    EXPECT_EQ(p.panel_open, 1);
    EXPECT_TRUE(std::holds_alternative<panel_kind::Characters>(p.panel));
    EXPECT_FALSE(p.notice_changed_at.has_value()) << "leaving play cuts the notice's fade short";
    // Leaving play keeps the combat copy of the character that left.
    EXPECT_TRUE(p.hud.combat.has_value());
}

TEST(PlayEvents, TheBankOpensTheItemsPanelOnlyWhenItJustOpened) {
    struct Case {
        const char* what;
        bool was_open;
        std::uint8_t panel_open;
        std::uint8_t tab_before;
        std::uint8_t opened_after;
        std::uint8_t tab_after;
    };
    // In the last row the bank is open both before and after, so bank_tab is left alone and the
    // closed panel stays closed. In the middle row the tab becomes 1, but the panel block needs
    // panel_open to be 0 and is skipped.
    for (const Case& c : std::vector<Case>{{"closed panel opens on the bank", false, 0, 0, 1, 1},
                                           {"open panel only switches the tab", false, 1, 0, 1, 1},
                                           {"already open keeps the player's tab", true, 0, 0, 0, 0}}) {
        Play p = Play::create({}, {});
        wire::PlayEvent in = listing(0, {character(1, "Ana")});
        in.character = character(1, "Ana");
        in.bank_open = c.was_open;
        // Enters play first, so the bank event below is not itself an entry, which would keep the
        // panel closed.
        p.apply_play_event(in);
        // Set after the entry because entering closes the panel and sets bank_tab from the bank
        // flag. With the bank already open the tab would be 1 here, and the last row needs 0.
        p.panel_open = c.panel_open;
        p.panel = panel_kind::Chat{};
        p.bank_tab = c.tab_before;
        wire::PlayEvent bank = in;
        bank.bank_open = true;
        // A nonzero error makes the clearing visible: opening the items panel for the bank sets
        // snapshot.error back to 0.
        bank.error = 61033;
        p.apply_play_event(bank);
        EXPECT_EQ(p.panel_open, c.opened_after) << c.what;
        EXPECT_EQ(p.bank_tab, c.tab_after) << c.what;
        if (!c.was_open && c.panel_open == 0) {
            EXPECT_TRUE(std::holds_alternative<panel_kind::Items>(p.panel)) << c.what;
            EXPECT_EQ(p.snapshot.error, 0u) << c.what;
        }
    }
}

TEST(PlayEvents, TreeWorkLingersFiveSecondsPastItsTime) {
    const PlayClock::time_point t0 = PlayClock::now();
    Play p = Play::create({}, {});
    p.tree_work_pending = 5;
    wire::PlayEvent work;
    work.press = 5;
    // The last value is the time left, 1000 ms. With the 5 s linger the work is dropped once more
    // than 6000 ms have passed since t0: 5900 keeps it, 6001 does not.
    work.work = TreeWork{9, false, 2000, 1000};
    p.apply_play_event(work, t0);
    EXPECT_TRUE(p.tree_work.has_value());
    EXPECT_TRUE(p.tree_work_pending.has_value());  // answered with work: still waiting
    p.apply_play_event(listing(0, {}), t0 + 5900ms);
    EXPECT_TRUE(p.tree_work.has_value());
    // Press 0 does not answer press 5, so the time check alone must clear the pending press
    // together with the work.
    p.apply_play_event(listing(0, {}), t0 + 6001ms);
    EXPECT_FALSE(p.tree_work.has_value());
    EXPECT_FALSE(p.tree_work_pending.has_value());

    p.tree_work_pending = 6;
    p.tree_work = TreeWork{};
    // Only 1 ms passes before the next event, so the work cannot run out and the refusal of press
    // 6 has to be what clears it.
    p.tree_work_at = t0 + 6001ms;
    p.apply_play_event(listing(6, {}, 61030), t0 + 6002ms);
    EXPECT_FALSE(p.tree_work_pending.has_value());
    EXPECT_FALSE(p.tree_work.has_value());
    ASSERT_TRUE(p.tree_refusal.has_value());
    EXPECT_EQ(p.tree_refusal->text, "That action is not available.");
}

TEST(PlayEvents, RefusalsAndThePlantRequest) {
    Play p = Play::create({}, {});
    p.harvest_pending = 3;
    // Starts from a value other than 2, so the check below proves that the refusal changed it.
    p.harvest_state = 3;
    p.apply_play_event(listing(3, {}, 99999));  // a code the table lacks
    EXPECT_FALSE(p.harvest_pending.has_value());
    EXPECT_EQ(p.harvest_state, 2);
    ASSERT_TRUE(p.hud.notice.has_value());
    EXPECT_EQ(*p.hud.notice, "That action is not available.");
    // The raw code is kept here and in snapshot.error, although the text shown is the fallback.
    EXPECT_EQ(p.last_refusal, (Refused{3, 99999}));
    EXPECT_EQ(p.snapshot.error, 99999u);
}

TEST(PlayEvents, CombatOnlyEventsTouchOnlyCombatAndHealth) {
    Play p = Play::create({}, {});
    wire::PlayEvent combat_only;
    combat_only.combat_only = true;
    combat_only.error = 61030;
    combat_only.combat = Combat{};
    // Returns before anything is stored, because a combat-only event needs a character in the
    // snapshot.
    p.apply_play_event(combat_only);
    EXPECT_FALSE(p.hud.notice.has_value());  // no character: ignored, refusal included
    EXPECT_FALSE(p.last_refusal.has_value());

    wire::PlayEvent in = listing(0, {character(1, "Ana")});
    in.character = character(1, "Ana");
    p.apply_play_event(in);
    combat_only.hp = 7;
    combat_only.characters = {};
    // The same event can be sent again since apply_play_event takes it by value and moves only
    // from its own copy. Its empty list does not reach the snapshot, as this path never replaces
    // the snapshot as a whole.
    p.apply_play_event(combat_only);
    EXPECT_EQ(p.snapshot.character->hp, 7);
    EXPECT_EQ(names(p), std::vector<std::string>{"Ana"});
    EXPECT_TRUE(p.hud.notice.has_value());
}

TEST(PlayEvents, ShrineNoticesOnlyForAFlagTurnedOnAtTheSameSkill) {
    Play p = Play::create({}, {});
    wire::PlayEvent in = listing(0, {character(1, "Ana")});
    in.character = character(1, "Ana");
    CombatAbility strike;
    strike.name = "Strike";
    strike.skill = 4;
    in.combat = Combat{};
    in.combat->abilities = {strike};
    // Gives the HUD a first set of abilities to compare with. No shrine notice can come from this
    // event, as there is no earlier combat.
    p.apply_play_event(in);
    const std::size_t lines = p.hud.chat.lines.size();
    wire::PlayEvent next = in;
    next.combat->abilities[0].shrine = true;
    // Copies skill 4, but sits at index 1 where the kept list has one entry. Abilities are
    // compared by index up to the shorter length, so only index 0 is looked at and one line is
    // added.
    CombatAbility added = strike;
    added.name = "Cleave";
    added.shrine = true;
    next.combat->abilities.push_back(added);  // no counterpart: no notice
    p.apply_play_event(next);
    ASSERT_EQ(p.hud.chat.lines.size(), lines + 1);
    EXPECT_NE(p.hud.chat.lines.back().text.find("Strike"), std::string::npos);
}

TEST(PlayEvents, FlightDestinationsOpenTheFlightPanel) {
    Play p = Play::create({}, {});
    p.snapshot.error = 61030;
    p.characters_message = "x";
    p.keyboard_open = 1;
    // Point 12 has no name in the map, yet it still counts as a destination: the two points are
    // kept in order, and the panel has one row more than that.
    p.apply_list_update({3, 12}, {{3, "Harbour"}});
    EXPECT_EQ(p.panel_open, 1);
    EXPECT_EQ(std::get<panel_kind::Flight>(p.panel).points, (std::vector<std::uint16_t>{3, 12}));
    EXPECT_EQ(p.snapshot.error, 0u);
    EXPECT_EQ(p.keyboard_open, 0);
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.rows[0].label, "Harbour");
}

// A restart leaves the characters panel open, asks for the list again with after 0, keeps the
// walk's bindings and settles a deletion that was waiting.
TEST(PlayEvents, RestartReturnsToTheCharacterListAndAsksAgain) {
    for (const std::uint8_t step : {deletion::kChecking, deletion::kDeleting}) {
        Play p = Play::create({}, {});
        p.apply_play_event(listing(1, {character(1, "Ana")}));
        p.walk_bindings.push_back({});
        p.pending_deletion = PendingDeletion{"Ana", "", PlayClock::now(), 1, 7, 0.0f, step};
        // Moves the panel to the flight list, so the restart has to bring the characters panel
        // back itself.
        p.apply_list_update({3}, {});
        p.pending_actions.clear();
        p.name_invalid = 1;
        p.restart();
        EXPECT_EQ(p.panel_open, 1);
        EXPECT_TRUE(std::holds_alternative<panel_kind::Characters>(p.panel));
        // One entry means the queue was cleared before the new List was registered; the opposite
        // order would lose the request.
        ASSERT_EQ(p.pending_actions.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<pi::List>(p.pending_actions.front().action));
        EXPECT_EQ(p.pending_actions.front().after, 0u);
        // The press counter carries on across a restart: create took 1, so the new List gets 2 and
        // cannot be confused with the old one.
        EXPECT_EQ(p.pending_actions.front().press, 2u);
        EXPECT_EQ(p.awaited_list_presses, std::vector<std::uint32_t>{2});
        EXPECT_EQ(p.walk_bindings.size(), 1u);
        EXPECT_EQ(p.name_invalid, 0);
        // The restart empties the snapshot first, so an error of 61030 must have been set by a
        // later step, when the waiting check was settled.
        if (step == deletion::kChecking) {
            EXPECT_FALSE(p.pending_deletion.has_value());
            EXPECT_EQ(p.snapshot.error, 61030u);
        } else {
            // A deletion already under way is kept as failed instead of dropped, and the focus
            // rests on its retry row.
            ASSERT_TRUE(p.pending_deletion.has_value());
            EXPECT_EQ(p.pending_deletion->step, deletion::kFailed);
            EXPECT_TRUE(std::holds_alternative<row::DeleteRetry>(p.rows[p.focus].action));
        }
    }
}

}  // namespace
}  // namespace qm::play
