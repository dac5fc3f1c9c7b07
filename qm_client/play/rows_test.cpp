// test-labels: play_state
#include "qm_client/play/rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "qm_client/play/play.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::play {
namespace {

namespace pi = play_intent;

// Builds a state whose characters have ids 100, 101 and so on and names Char0, Char1 and so on,
// then rebuilds once, so the rows and the pick are settled when the caller gets it. Whatever a
// test changes afterwards reaches `rows` only through another `rebuild_rows`.
Play play_with_characters(std::size_t count) {
    Play play = Play::create({}, {});
    for (std::size_t i = 0; i < count; ++i) {
        Character c;
        c.id = 100 + static_cast<std::int64_t>(i);
        c.name = "Char" + std::to_string(i);
        play.snapshot.characters.push_back(c);
    }
    play.rebuild_rows();
    return play;
}

// Reduces the panel to its row kinds, so one comparison covers which rows there are and in what
// order. Labels and payloads are lost: 44 stands for each of the six people rows alike, so a test
// that cares about them looks at the row itself.
std::vector<int> numbers(const Play& play) {
    std::vector<int> out;
    for (const PanelRow& r : play.rows) out.push_back(row_number(r.action));
    return out;
}

// Finds the first row whose action holds `Kind`; for a repeated kind such as `KeyboardKey` that is
// the start of the run. A missing row records a failure without ending the test and yields 0, so
// the checks after it may then fail as well.
template <typename Kind>
std::size_t index_of(const Play& play) {
    for (std::size_t i = 0; i < play.rows.size(); ++i) {
        if (std::holds_alternative<Kind>(play.rows[i].action)) return i;
    }
    ADD_FAILURE() << "no such row";
    return 0;
}

// Counts the character keys alone. The four command rows under them are of other kinds, so the
// first key's index plus this count is the index of the first command.
std::size_t key_count(const Play& play) {
    std::size_t n = 0;
    for (const PanelRow& r : play.rows) n += std::holds_alternative<row::KeyboardKey>(r.action) ? 1 : 0;
    return n;
}

// people 1..6, form 1..2, class previous/next, faith previous/next
const std::vector<int> kCreation{44, 44, 44, 44, 44, 44, 45, 45, 48, 48, 48, 48};

// With no characters the panel starts at the creation form: there are no rows of kind 2, no 61 and
// 62, and no pick. The expected list is the twelve creation rows followed by the four that close
// the card.
TEST(PanelRows, ANewPlayStateShowsTheCreationFormWithNoOneToPick) {
    const Play play = Play::create({}, {});
    std::vector<int> want = kCreation;
    want.insert(want.end(), {43, 55, 49, 60});
    EXPECT_EQ(numbers(play), want);
    EXPECT_EQ(play.rows.front().label, strings::text("people_1"));
    EXPECT_FALSE(play.selected_character.has_value());
}

// Pins the limit from both sides: nine characters still get the creation rows, ten do not. The
// rows around the form stay either way, so a full list is followed by 61, 62, 43, 55, 49, 60.
TEST(PanelRows, TheCharactersPanelOffersCreationOnlyBelowTenCharacters) {
    struct Case {
        std::size_t characters;
        bool creation;
    };
    for (const Case c : {Case{1, true}, Case{9, true}, Case{10, false}}) {
        SCOPED_TRACE(c.characters);
        const Play play = play_with_characters(c.characters);
        // One row of kind 2 per character comes first, so the character count is also the index of
        // the row after the list: with 9 characters, rows 0 to 8 are characters, row 9 is 61 and
        // row 10 is 62.
        std::vector<int> want(c.characters, 2);
        want.insert(want.end(), {61, 62});
        if (c.creation) want.insert(want.end(), kCreation.begin(), kCreation.end());
        want.insert(want.end(), {43, 55, 49, 60});
        EXPECT_EQ(numbers(play), want);
        EXPECT_EQ(play.rows[0].label, "Char0");
        EXPECT_EQ(play.rows[0].icon, "character");
        EXPECT_EQ(play.rows[c.characters].label, strings::text("action_character_select"));
        EXPECT_EQ(play.rows[c.characters + 1].icon, "");
        // The first character is picked while no other is.
        EXPECT_EQ(play.selected_character, std::optional<std::uint64_t>(100));
    }
}

// The pick is worked out on each rebuild: a focus on a character row sets it, a focus elsewhere
// leaves it alone, and a pick that is no longer listed falls back to the first character, or to
// none once the list is empty.
TEST(PanelRows, ThePickedCharacterFollowsTheFocusAndSurvivesARebuild) {
    Play play = play_with_characters(3);
    // Row 2 is the third character, whose id is 100 + 2 = 102.
    play.focus = 2;
    play.rebuild_rows();
    EXPECT_EQ(play.selected_character, std::optional<std::uint64_t>(102));

    // The focus leaves the character rows: the pick stays while that character is listed.
    play.focus = 5;
    // Rows 3 and 4 are 61 and 62 here, so focus 5 is the first creation row and names no
    // character.
    play.rebuild_rows();
    EXPECT_EQ(play.selected_character, std::optional<std::uint64_t>(102));
    // Takes away character 102, the picked one, while the focus is still on a creation row, so the
    // change of pick to 100 can come only from the fallback and not from the focus.
    play.snapshot.characters.pop_back();
    play.rebuild_rows();
    EXPECT_EQ(play.selected_character, std::optional<std::uint64_t>(100));

    play.snapshot.characters.clear();
    play.rebuild_rows();
    EXPECT_FALSE(play.selected_character.has_value());
}

// Sideways links are laid over the plain cycle: right from a character row leads to the enter row,
// and left or up from there returns to the picked character. The focus is on row 1 because the
// plain cycle would lead up to row 2, which tells the two apart.
TEST(PanelRows, EnterWorldIsReachedSidewaysAndLeadsBackToThePickedCharacter) {
    Play play = play_with_characters(3);
    play.focus = 1;
    play.rebuild_rows();
    const std::size_t enter = index_of<row::EnterWorld>(play);
    // Stops the test if the enter row is not right after the three characters, since the loop and
    // the neighbour checks below count from this index.
    ASSERT_EQ(enter, 3u);
    for (std::size_t i = 0; i < enter; ++i) EXPECT_EQ(play.rows[i].right, enter) << i;
    EXPECT_EQ(play.rows[enter].left, 1u);
    EXPECT_EQ(play.rows[enter].up, 1u);
    EXPECT_EQ(play.rows[enter + 1].up, 1u);
    // The rest is the plain cycle.
    EXPECT_EQ(play.rows[enter].down, enter + 1);
    EXPECT_EQ(play.rows[enter + 1].left, enter);
    EXPECT_EQ(play.rows.back().next, 0u);
    EXPECT_EQ(play.rows.front().previous, play.rows.size() - 1);
}

// The open keyboard takes the place of the character list, so the first row is a people row. The
// links are counted from two indexes: `s`, the first key, and `d`, the first of the four command
// rows behind the 38 keys.
TEST(PanelRows, TheCharactersKeyboardHidesTheListAndJoinsTheGrid) {
    Play play = play_with_characters(2);
    play.keyboard_open = 1;
    play.keyboard_upper = 0;
    play.rebuild_rows();
    EXPECT_FALSE(std::holds_alternative<PlayIntent>(play.rows[0].action));
    EXPECT_EQ(numbers(play).front(), 44);
    ASSERT_EQ(key_count(play), 38u);
    const std::size_t name = index_of<row::NameField>(play);
    const std::size_t create = index_of<row::CreateCharacter>(play);
    const std::size_t s = index_of<row::KeyboardKey>(play);
    const std::size_t d = s + 38;
    EXPECT_EQ(std::get<row::KeyboardKey>(play.rows[s].action).character, U'1');
    // Lines hold ten keys, so offset 10 starts the second one. Offsets 36 and 37 are the two marks
    // that follow the 10 digits and 26 letters.
    EXPECT_EQ(std::get<row::KeyboardKey>(play.rows[s + 10].action).character, U'q');
    EXPECT_EQ(std::get<row::KeyboardKey>(play.rows[s + 36].action).character, U'-');
    EXPECT_EQ(std::get<row::KeyboardKey>(play.rows[s + 37].action).character, U'\'');
    EXPECT_EQ(play.rows[s + 36].label, "-");
    EXPECT_EQ(play.rows[d + 2].label, strings::text("keyboard_delete"));

    // Both the name field and the create row lead down to the first key, but the first line leads
    // up to the create row alone, so down and up again from the name field ends on a different
    // row.
    EXPECT_EQ(play.rows[name].down, s);
    EXPECT_EQ(play.rows[create].down, s);
    // `key` is an offset inside the keyboard, while `up` and `down` are indexes into all the rows.
    struct Link {
        std::size_t key;
        std::size_t up;
        std::size_t down;
    };
    // Three lines of ten and eight on the last; a key without one below drops to the command
    // under its column.
    for (const Link l : {Link{0, create, s + 10}, Link{9, create, s + 19}, Link{10, s + 0, s + 20},
                         Link{27, s + 17, s + 37}, Link{28, s + 18, d + 3}, Link{30, s + 20, d + 0},
                         Link{33, s + 23, d + 1}, Link{35, s + 25, d + 2}, Link{37, s + 27, d + 2}}) {
        // Key 28 is column 8 of the third line. The last line ends at column 7, so there is no key
        // below, and four commands spread over ten columns give 8 * 4 / 10 = 3, hence `d + 3`. Key
        // 27, one column to the left, still has key 37 under it.
        SCOPED_TRACE(l.key);
        EXPECT_EQ(play.rows[s + l.key].up, l.up);
        EXPECT_EQ(play.rows[s + l.key].down, l.down);
    }
    // The commands go up to columns 0, 2, 5 and 7 of the last line and down to the name field.
    const std::array<std::size_t, 4> ups{s + 30, s + 32, s + 35, s + 37};
    // The way up is the reverse spread, j * 10 / 4 rounded down, which gives columns 0, 2, 5 and
    // 7. All four stay within the eight keys of the last line.
    for (std::size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(play.rows[d + j].up, ups[j]) << j;
        EXPECT_EQ(play.rows[d + j].down, name) << j;
    }

    // While the name is edited the Back row goes too.
    play.editing = 1;
    // The keyboard is closed so that editing alone has to account for the missing row: the card
    // otherwise ends 49, 60, and now 49 is last.
    play.keyboard_open = 0;
    play.rebuild_rows();
    EXPECT_EQ(numbers(play).back(), 49);
}

// The chat panel has the same grid of ten columns but a longer character set: 44 characters plus
// the four marks make 48 keys, so the last line again has eight. The three rows before the keys
// and the four commands after them are checked by kind.
TEST(PanelRows, TheChatKeyboardKeepsEveryCharacterAndAddsFourMarks) {
    Play play = Play::create({}, {});
    play.panel = panel_kind::Chat{};
    play.keyboard_open = 1;
    play.keyboard_upper = 0;
    play.rebuild_rows();
    const std::vector<int> kinds = numbers(play);
    EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + 3), (std::vector<int>{58, 56, 57}));
    ASSERT_EQ(key_count(play), 48u);
    // Rows 58, 56 and 57 come first, so the keys start at index 3.
    const std::size_t s = 3;
    EXPECT_EQ(std::get<row::KeyboardKey>(play.rows[s + 36].action).character, U'@');
    EXPECT_EQ(std::get<row::KeyboardKey>(play.rows[s + 44].action).character, U'/');
    EXPECT_EQ(std::get<row::KeyboardKey>(play.rows[s + 47].action).character, U',');
    EXPECT_EQ(std::vector<int>(kinds.end() - 4, kinds.end()), (std::vector<int>{51, 52, 53, 54}));
    // The send row sits over the first line; the last line has eight keys.
    EXPECT_EQ(play.rows[s].up, 2u);
    EXPECT_EQ(play.rows[2].down, s);
    // Key 47 is column 7 of the last line, and 7 * 4 / 10 rounds down to 2, so it leads to the
    // third command. In the other direction the fourth command goes up to column 3 * 10 / 4 = 7,
    // which is key 47 again.
    EXPECT_EQ(play.rows[s + 47].down, s + 48 + 2);
    EXPECT_EQ(play.rows[s + 48 + 3].up, s + 47);

    // The case is read when the rows are rebuilt, so the same offset now holds the capital.
    play.keyboard_upper = 1;
    play.rebuild_rows();
    EXPECT_EQ(std::get<row::KeyboardKey>(play.rows[s + 10].action).character, U'Q');
}

// Point 12 has no entry in `flight_names`, so its label is made from the number, and the action
// still carries the id 12. The close row belongs to the cycle, which makes four rows for three
// points.
TEST(PanelRows, AFlightListIsOneClosedCycleAndNamesUnknownPoints) {
    Play play = Play::create({}, {});
    play.flight_names = {{3, "Harbour"}, {7, "Old Mill"}};
    play.panel = panel_kind::Flight{{7, 12, 3}};
    // Lies past the four rows on purpose: the last check shows that a flight list leaves such a
    // focus as it is, whereas the characters panel pulls it back to its last row.
    play.focus = 9;
    play.rebuild_rows();
    ASSERT_EQ(play.rows.size(), 4u);
    EXPECT_EQ(play.rows[0].label, "Old Mill");
    EXPECT_EQ(play.rows[1].label, strings::text_with("flight_point", {{"point", "12"}}));
    EXPECT_EQ(play.rows[2].label, "Harbour");
    EXPECT_EQ(play.rows[3].label, strings::text("flight_close"));
    EXPECT_EQ(play.rows[1].action, RowAction(PlayIntent(pi::TakeFlight{12})));
    for (std::size_t i = 0; i < 4; ++i) {
        const PanelRow& r = play.rows[i];
        // Next, down and right are the same step here, and so are previous, up and left. Adding 3
        // modulo 4 steps back by one without going below zero at row 0.
        EXPECT_EQ(r.next, (i + 1) % 4);
        EXPECT_EQ(r.down, (i + 1) % 4);
        EXPECT_EQ(r.right, (i + 1) % 4);
        EXPECT_EQ(r.previous, (i + 3) % 4);
        EXPECT_EQ(r.up, (i + 3) % 4);
        EXPECT_EQ(r.left, (i + 3) % 4);
    }
    EXPECT_EQ(play.focus, 9u);
}

// Row 64, the delete command, appears only when the typed text is the whole word in any mix of
// cases. A trailing space, a missing letter, empty text or an accented letter leaves just the word
// row 63 and the cancel row 65.
TEST(PanelRows, TheDeletionSheetOffersDeleteOnlyForTheTypedWord) {
    struct Case {
        const char* typed;
        bool confirm;
    };
    for (const Case c : {Case{"delete", true}, Case{"DELETE", true}, Case{"DeLeTe", true}, Case{"delete ", false},
                         Case{"delet", false}, Case{"", false}, Case{"d\xC3\xA9lete", false}}) {
        SCOPED_TRACE(c.typed);
        Play play = play_with_characters(2);
        // The last value is the step of the deletion; at step 1 the sheet asks for the word.
        play.pending_deletion = PendingDeletion{"Char0", c.typed, {}, 100, 5, 0, 1};
        play.rebuild_rows();
        const std::vector<int> want = c.confirm ? std::vector<int>{63, 64, 65} : std::vector<int>{63, 65};
        EXPECT_EQ(numbers(play), want);
    }
}

// Steps 2, 3 and 4 each replace the whole panel with one or two rows. Step 0 is the exception: the
// deletion is pending, but the characters card is still shown.
TEST(PanelRows, EachDeletionStepHasItsOwnRows) {
    struct Case {
        std::uint8_t step;
        std::vector<int> rows;
    };
    for (const Case& c : {Case{2, {68}}, Case{3, {66}}, Case{4, {67, 65}}}) {
        SCOPED_TRACE(c.step);
        Play play = play_with_characters(2);
        play.hovering = 1;
        // Row 5 exists on the characters card but not on a sheet of one or two rows, so the
        // rebuild has to drop the hover.
        play.hovered_row = 5;
        play.pending_deletion = PendingDeletion{"Ada", "", {}, 100, 5, 0, c.step};
        play.rebuild_rows();
        EXPECT_EQ(numbers(play), c.rows);
        EXPECT_EQ(play.hovering, 0u);
    }
    Play play = play_with_characters(2);
    play.pending_deletion = PendingDeletion{"Ada", "", {}, 100, 5, 0, 2};
    play.rebuild_rows();
    // The progress row names the character from the pending deletion, which here is not the name
    // of a listed character.
    EXPECT_EQ(play.rows[0].label, strings::text_with("deleting", {{"name", "Ada"}}));

    // While the check is under way the characters card stays.
    play.pending_deletion->step = 0;
    play.rebuild_rows();
    EXPECT_EQ(numbers(play).front(), 2);
}

// The sheet uses the same 38 keys but links them to its own rows: the first line goes up to the
// word row, and the commands go down to the delete row. The word row has nothing above it, so its
// up link points to itself.
TEST(PanelRows, TheDeletionKeyboardLinksBackToTheWordAndTheCommands) {
    Play play = play_with_characters(2);
    // The full word is needed here: without it the delete row would be missing and the keys would
    // start at index 2 instead of 3.
    play.pending_deletion = PendingDeletion{"Ada", "delete", {}, 100, 5, 0, 1};
    play.keyboard_open = 1;
    play.rebuild_rows();
    ASSERT_EQ(key_count(play), 38u);
    const std::size_t s = 3;  // after the word, Delete and Cancel
    const std::size_t d = s + 38;
    EXPECT_EQ(play.rows[d + 2].label, strings::text("keyboard_backspace"));
    for (std::size_t e = 0; e < 10; ++e) EXPECT_EQ(play.rows[s + e].up, 0u) << e;
    EXPECT_EQ(play.rows[s + 10].up, s);
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(play.rows[d + j].down, 1u) << j;
    EXPECT_EQ(play.rows[0].down, s);
    EXPECT_EQ(play.rows[0].up, 0u);
    // Delete and Cancel lie between the word and the keys: down enters at the first key, and up
    // goes round to the first command.
    for (std::size_t i = 1; i < s; ++i) {
        EXPECT_EQ(play.rows[i].down, s) << i;
        EXPECT_EQ(play.rows[i].up, d) << i;
    }
}

// Two characters give 2 + 2 + 12 + 4 = 20 rows, so a focus of 40 is clamped to 19. A hover out of
// range is dropped instead of clamped, and one in range, such as row 3, survives the rebuild.
TEST(PanelRows, RebuildingKeepsTheFocusAndHoverInsideTheRows) {
    Play play = play_with_characters(2);
    play.focus = 40;
    play.hovering = 1;
    play.hovered_row = 40;
    play.rebuild_rows();
    EXPECT_EQ(play.focus, play.rows.size() - 1);
    EXPECT_EQ(play.hovering, 0u);

    play.hovering = 1;
    play.hovered_row = 3;
    play.rebuild_rows();
    EXPECT_EQ(play.hovering, 1u);
    EXPECT_EQ(play.hovered_row, 3u);
}

// Fixes the order as well as the set, since the grid links and the key offsets used by the tests
// above depend on it. The case changes the letters alone; digits and marks keep their places.
TEST(PanelRows, TheNameKeyboardHasLettersDigitsAndTwoMarks) {
    const std::vector<char32_t> lower = keyboard::keys(false);
    const std::u32string text(lower.begin(), lower.end());
    EXPECT_EQ(text, U"1234567890qwertyuiopasdfghjklzxcvbnm-'");
    const std::vector<char32_t> upper = keyboard::keys(true);
    EXPECT_EQ(std::u32string(upper.begin(), upper.end()), U"1234567890QWERTYUIOPASDFGHJKLZXCVBNM-'");
}

// Equality needs the same kind and the same payload: two slots differ by one coordinate, two empty
// kinds differ by kind alone, and two intents that both carry 1 still differ.
TEST(PanelRows, RowActionsCompareByKindAndPayload) {
    EXPECT_EQ(RowAction(row::Slot{{1, 2}}), RowAction(row::Slot{{1, 2}}));
    EXPECT_NE(RowAction(row::Slot{{1, 2}}), RowAction(row::Slot{{1, 3}}));
    EXPECT_NE(RowAction(row::DeleteOk{}), RowAction(row::DeleteRetry{}));
    EXPECT_NE(RowAction(PlayIntent(pi::Select{1})), RowAction(PlayIntent(pi::DeleteCheck{1})));
    struct Number {
        RowAction action;
        int number;
    };
    // The plain intents take the numbers from 0 to 28 and the other rows go on from 29. The tests
    // above compare against these numbers as literals, so a kind inserted in the middle would
    // shift their expectations.
    for (const Number& n : {Number{PlayIntent(pi::List{}), 0}, Number{PlayIntent(pi::Ability{}), 28},
                            Number{row::Tab{}, 29}, Number{row::MarketRow{}, 30}, Number{row::Slot{}, 32},
                            Number{row::PutBack{}, 42},
                            Number{row::KeyboardKey{}, 50}, Number{row::Close{}, 58},
                            Number{row::DeleteProgress{}, 68}}) {
        EXPECT_EQ(row_number(n.action), n.number);
    }
}

// The market panel's rows by page: the page tabs first, the page's own rows, Close last.
TEST(PanelRows, MarketRowsByPage) {
    using market::MarketAction;
    using market::MarketPage;
    // Gives the market action kind of each row, and -1 for a row that is not a market row, which
    // on these pages is the closing one.
    const auto kinds = [](const Play& play) {
        std::vector<int> out;
        for (const PanelRow& r : play.rows) {
            const auto* m = std::get_if<row::MarketRow>(&r.action);
            out.push_back(m ? m->action.kind : -1);
        }
        return out;
    };
    struct Case {
        const char* name;
        MarketPage page;
        std::vector<int> kinds;
    };
    constexpr int S = MarketAction::SelectPage, E = MarketAction::EditField, C = MarketAction::SetClass,
                  L = MarketAction::ShowListing, B = MarketAction::BidOnListing, O = MarketAction::BuyoutListing,
                  X = MarketAction::CancelListing, P = MarketAction::SetResultsPage, Close = -1;
    // The two listings explain the uneven runs. On the browse page the first has no buyout and
    // gives L, B, while the second has one and gives L, B, O. On the player's own page the first
    // can be cancelled (L, X), but the second already has a bid and gives L alone.
    const std::vector<Case> cases{
        {"inbox", MarketPage::Mailbox, {S, S, MarketAction::ReadMail, MarketAction::ReadMail, Close}},
        {"letter", MarketPage::Letter,
         {S, S, MarketAction::LetterLine, MarketAction::LetterLine, MarketAction::MailTakeStack,
          MarketAction::MailTakeCoin, MarketAction::MailTakeAll, MarketAction::MailSendBack, Close}},
        {"compose", MarketPage::Writing, {S, S, E, E, E, E, MarketAction::ToggleAttachment, MarketAction::SendMail, Close}},
        {"browse", MarketPage::Browse, {S, S, S, S, E, C, C, C, C, C, C, L, B, L, B, O, E, P, P, Close}},
        {"own listings", MarketPage::Listings, {S, S, S, S, L, X, L, Close}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play play = Play::create({}, {{7, "Iron ore"}});
        play.panel = panel_kind::Market{};
        play.market.page = c.page;
        MailHeader h;
        h.id = 5;
        h.subject = "Rent";
        h.coin = 250;
        h.returnable = true;
        play.market.inbox = {h, h};
        play.market.mail = MailView{h, "Pay up", {Item{.id = 9, .kind = 7, .quantity = 2}}};
        // Both items are of kind 7 but lie in different places, and the compose page is expected
        // to offer just one attachment row for the two.
        play.snapshot.items = {Item{.id = 3, .kind = 7, .quantity = 1}, Item{.id = 4, .kind = 7, .place = {9, 0}}};
        Listing unbid;
        unbid.id = 1;
        unbid.code = 7;
        Listing bid = unbid;
        bid.id = 2;
        bid.current = 70;
        bid.buyout = 900;
        play.market.rows = {unbid, bid};
        // A page number above 0 and more results to come together give both paging rows, the two P
        // entries of the browse case.
        play.market.results_page = 2;
        play.market.more = true;
        play.rebuild_rows();
        EXPECT_EQ(kinds(play), c.kinds);
        EXPECT_TRUE(std::holds_alternative<row::Close>(play.rows.back().action));
    }
}

// What the market rows say about odd records: a mail without a sender, an item without a
// name, a long time left, a debt, and the page rows at the ends of the results.
TEST(PanelRows, MarketRowTextsAndPaging) {
    using market::MarketAction;
    using market::MarketPage;
    struct Case {
        const char* name;
        MarketPage page;
        std::uint32_t results_page;
        bool more;
        std::vector<std::string> wanted;    // labels that must be present
        std::vector<std::string> unwanted;  // labels that must be absent
    };
    // The sender is left unset, so the label falls back to the auctioneer's name. The 7300 seconds
    // left are shown as whole hours: 7300 / 3600 is a little over 2, so "2".
    MailHeader anonymous;
    anonymous.id = 5;
    anonymous.subject = "Sold";
    anonymous.seconds_left = 7300;
    anonymous.stacks = 2;
    anonymous.coin = -250;
    // No item names are given to `Play::create` below, so code 4242 is shown as a number. There is
    // no bid yet, so the price is the starting 120.
    Listing unnamed;
    unnamed.id = 1;
    unnamed.code = 4242;
    unnamed.quantity = 3;
    unnamed.start = 120;
    unnamed.time_left = 7;
    const std::string mail_label = strings::text_with(
        "mail_row", {{"sender", strings::text("service_auctioneer")}, {"subject", "Sold"}, {"hours", "2"},
                     {"stacks", "2"}, {"coin", strings::coin_text(-250)}});
    const std::string listing_label = strings::text_with(
        "auction_row", {{"name", "4242"}, {"quantity", "3"}, {"price", strings::coin_text(120)},
                        {"time", strings::text("market_very_long")}});
    const std::string previous = strings::text("market_previous");
    const std::string next = strings::text("market_next");
    // Previous needs a page number above 0 and next needs `more`. The bids page shows neither,
    // although its case sets both.
    const std::vector<Case> cases{
        {"inbox without a sender", MarketPage::Mailbox, 0, false, {mail_label}, {}},
        {"first page, more to come", MarketPage::Browse, 0, true, {listing_label, next}, {previous}},
        {"last page", MarketPage::Browse, 3, false, {listing_label, previous}, {next}},
        {"only page", MarketPage::Browse, 0, false, {listing_label}, {previous, next}},
        {"bids page pages nothing", MarketPage::Bids, 2, true, {listing_label}, {previous, next}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play play = Play::create({}, {});
        play.panel = panel_kind::Market{};
        play.market.page = c.page;
        play.market.inbox = {anonymous};
        play.market.rows = {unnamed};
        play.market.results_page = c.results_page;
        play.market.more = c.more;
        play.rebuild_rows();
        std::vector<std::string> labels;
        for (const PanelRow& r : play.rows) labels.push_back(r.label);
        for (const std::string& w : c.wanted) EXPECT_NE(std::ranges::find(labels, w), labels.end()) << w;
        for (const std::string& u : c.unwanted) EXPECT_EQ(std::ranges::find(labels, u), labels.end()) << u;
    }
    // The expected mail label is itself built with `coin_text`, so the comparison above would not
    // notice a lost minus sign; this checks the sign separately.
    EXPECT_NE(strings::coin_text(-250).find('-'), std::string::npos);
}

// A field that is missing from the form still gets its row, with an empty value, so it can be
// filled in. The row's action carries the field key, which is how activating it finds the field to
// edit.
TEST(PanelRows, AFieldRowShowsItsTextAndEditsItsField) {
    using market::MarketAction;
    const std::map<std::uint8_t, std::string> form{{market::field::kSubject, "Rent"}};
    struct Case {
        std::uint8_t key;
        const char* label_key;
        std::string value;
    };
    for (const Case& c : {Case{market::field::kSubject, "mail_subject", "Rent"}, Case{market::field::kBid, "auction_bid", ""},
                          Case{market::field::kQuantity, "vendor_count", ""}}) {
        SCOPED_TRACE(c.label_key);
        const PanelRow r = market::field_row(form, c.key);
        EXPECT_EQ(r.label, strings::text_with("market_field", {{"label", strings::text(c.label_key)}, {"value", c.value}}));
        const RowAction edit = row::MarketRow{MarketAction{MarketAction::EditField, {c.key, 0}}};
        EXPECT_EQ(r.action, edit);
        EXPECT_TRUE(r.icon.empty());
    }
}

// An in-place edit of a market field ends when a rebuild finds the market gone; the keys over
// the chat panel keep theirs, and their Send row becomes Done.
TEST(PanelRows, AnInPlaceEditEndsWithItsPanel) {
    struct Case {
        const char* name;
        PanelKind panel;
        std::uint8_t open;
        bool in_place;
        bool kept;
    };
    // An in-place edit is kept only while the market panel is both selected and open, so closing
    // it or switching to another panel ends the edit. The chat case is not in place and does not
    // depend on the market.
    const std::vector<Case> cases{
        {"market open", panel_kind::Market{}, 1, true, true},
        {"market closed", panel_kind::Market{}, 0, true, false},
        {"items panel", panel_kind::Items{}, 1, true, false},
        {"keys over the chat", panel_kind::Chat{}, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play play = Play::create({}, {});
        play.snapshot.character = Character{};
        play.panel = c.panel;
        play.panel_open = c.open;
        play.form_field = market::field::kBid;
        play.market.editing = c.in_place;
        play.edit_text = "12";
        play.rebuild_rows();
        // Field and text have to go together: text left behind would belong to no field.
        EXPECT_EQ(play.form_field, c.kept ? market::field::kBid : kNoFormField);
        EXPECT_EQ(play.edit_text, c.kept ? "12" : "");
        if (!c.kept) {
            EXPECT_FALSE(play.market.editing);
        }
    }
    Play chat = Play::create({}, {});
    chat.panel = panel_kind::Chat{};
    chat.rebuild_rows();
    EXPECT_EQ(chat.rows[2].label, strings::text("chat_send"));
    // A field being edited changes only the label of row 2. The action stays `ChatSend`, so code
    // that activates the row must look at `form_field` to tell sending from finishing.
    chat.form_field = market::field::kStart;
    chat.rebuild_rows();
    EXPECT_EQ(chat.rows[2].label, strings::text("keyboard_done"));
    EXPECT_TRUE(std::holds_alternative<row::ChatSend>(chat.rows[2].action));
}

}  // namespace
}  // namespace qm::play
