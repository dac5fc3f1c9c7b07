// test-labels: townsfolk play_state verification
#include "qm_client/play/townsfolk/talk.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qm_client/play/townsfolk/testing/fixture.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::townsfolk {
namespace {

using testing::key;
using testing::reply;
using testing::said;
namespace k = command_kind;
namespace act = wire::townsfolk_action;

// Drives the talk and the panel's commands on a play from the fixture, then checks the queued
// requests, the transcript and the focus. No world answers here: events are built by hand and
// passed to `apply_event`. The usual order is `begin_talk`, then the Talk tab, which queues the
// greeting as press 1, then a reply to that press, because events before the greeting are dropped.
// `replied_talk` bundles these steps. Nothing empties the request queue between steps, so the
// expected sizes include the greeting.
template <typename A>
bool is(const wire::TownsfolkRequestEntry& e) {
    return std::holds_alternative<A>(e.action);
}

// Looks at the newest command alone and gives null when there is none or it is not a Service. The
// pointer reaches into `p`, so it must not be used after the command queue changes.
const ServiceRequest::Union* last_service(const play::Play& p) {
    if (p.outgoing_commands.empty()) return nullptr;
    const auto* s = std::get_if<world_client::command::Service>(&p.outgoing_commands.back());
    return s == nullptr ? nullptr : &s->request.action.value;
}

// A greeted talk with Corven whose greeting the world answered with two picks.
play::Play replied_talk(std::uint32_t limit = 40) {
    // Leaves the greeting in the queue and the counter at 1, so the next request becomes the
    // second entry with press 2. `limit` becomes the talk's character limit.
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 3);
    select_tab(p, tab::Talk, 3);
    apply_event(p, reply(p, 1, said("Well met."), {said("Who are you?"), key("townsfolk_corven_quick_3")}, limit));
    return p;
}

// Traces the numbering over two talks: the first greeting is press 1 and opens conversation 1, its
// Close is press 2 and still names conversation 1, and the second greeting is press 3 and opens
// conversation 3.
TEST(TownsfolkTalk, ANewTalkClosesTheGreetedOneFirstAndGreetsUnderTheNextPress) {
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 3);
    EXPECT_TRUE(p.townsfolk.panel_open);
    EXPECT_EQ(p.townsfolk.tab, tab::Overview);
    EXPECT_TRUE(p.townsfolk.requests.empty()) << "no greeting before the Talk tab";
    // The vendor list travels in `outgoing_commands`, so it is asked for even though `requests` is
    // still empty.
    ASSERT_NE(last_service(p), nullptr);
    EXPECT_EQ(std::get<ServiceRequest::VendorList>(*last_service(p)).resident, 7u);
    select_tab(p, tab::Talk, 3);
    begin_talk(p, 8, 2, 4);
    select_tab(p, tab::Talk, 5);
    ASSERT_EQ(p.townsfolk.requests.size(), 3u);
    const auto& greet = p.townsfolk.requests[0];
    const auto& close = p.townsfolk.requests[1];
    const auto& again = p.townsfolk.requests[2];
    EXPECT_TRUE(is<act::Greet>(greet));
    EXPECT_EQ(greet.press, 1u);
    EXPECT_EQ(greet.conversation, 1u);
    EXPECT_TRUE(is<act::Close>(close));
    EXPECT_EQ(close.press, 2u);
    EXPECT_EQ(close.conversation, 1u);
    // This is the `after` handed to the second `begin_talk`, not the 3 the first talk was opened
    // with.
    EXPECT_EQ(close.after, 4u);
    ASSERT_TRUE(is<act::Greet>(again));
    EXPECT_EQ(std::get<act::Greet>(again.action).resident, 8u);
    EXPECT_EQ(again.press, 3u);
    EXPECT_EQ(again.conversation, 3u);
    EXPECT_EQ(again.source, 1u);
    // Each entry must also be writable, so a wrong number or field shows up here and not only in
    // the comparisons above.
    for (const auto& e : p.townsfolk.requests) EXPECT_TRUE(wire::write_townsfolk_request(e).has_value());
    EXPECT_EQ(p.townsfolk.talk->name, strings::text("townsfolk_ollm_name"));
}

TEST(TownsfolkTalk, VendorStockOfTheSameResidentIsKept) {
    play::Play p = testing::talk_play();
    // The stock belongs to resident 7. The first talk therefore sends nothing, while the talk with
    // 8 drops the stock and asks under the number after 41.
    p.market.vendor = market::VendorStock{{VendorGood{5, std::nullopt, 20}}, {}, 7, "Corven"};
    p.market.last_request = 41;
    begin_talk(p, 7, 1, 0);
    EXPECT_TRUE(p.outgoing_commands.empty());
    EXPECT_TRUE(p.market.vendor.has_value());
    begin_talk(p, 8, 2, 0);
    EXPECT_FALSE(p.market.vendor.has_value());
    ASSERT_EQ(p.outgoing_commands.size(), 1u);
    EXPECT_EQ(std::get<world_client::command::Service>(p.outgoing_commands[0]).request.request, 42u);
    ASSERT_TRUE(p.market.pending_vendor.has_value());
    EXPECT_EQ(p.market.pending_vendor->resident, 8u);
    EXPECT_TRUE(std::holds_alternative<market::pending::None>(p.market.pending)) << "the market's own slot stays free";
}

TEST(TownsfolkTalk, ASlotOutsideTheTableDoesNothing) {
    play::Play p = testing::talk_play();
    // The fixture's table holds two residents, so 0 and 3 are the nearest slots outside it on
    // either side.
    for (const std::uint16_t slot : {std::uint16_t{0}, std::uint16_t{3}}) {
        begin_talk(p, 7, slot, 0);
        EXPECT_FALSE(p.townsfolk.talk.has_value()) << slot;
        EXPECT_FALSE(p.townsfolk.panel_open) << slot;
        EXPECT_TRUE(p.outgoing_commands.empty()) << slot;
    }
}

TEST(TownsfolkTalk, TheTalkTabGreetsOnceAndOnlyInReach) {
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 0);
    // Out of reach the tab still changes but no greeting is queued. Once back in reach, the first
    // selection greets and the second finds the talk already greeted, hence a single request.
    set_reach(p, false, false);
    select_tab(p, tab::Talk, 0);
    EXPECT_EQ(p.townsfolk.tab, tab::Talk);
    EXPECT_TRUE(p.townsfolk.requests.empty());
    set_reach(p, true, true);
    select_tab(p, tab::Talk, 0);
    select_tab(p, tab::Talk, 0);
    ASSERT_EQ(p.townsfolk.requests.size(), 1u);
    EXPECT_TRUE(p.townsfolk.talk->greeted);
    EXPECT_TRUE(p.townsfolk.talk->awaiting);
    EXPECT_EQ(p.townsfolk.focus, TownsfolkCommand::of(k::Close)) << "awaiting with no typing offered yet";
}

TEST(TownsfolkTalk, RepliesSetTheTranscriptTypingAndFocus) {
    struct Case {
        const char* name;
        TownsfolkLine text;
        std::uint32_t error;
        std::size_t lines;  // transcript lines after the reply
        bool short_answers;
        std::string notice;  // the last line's text, when a notice ends it
    };
    const std::string corven = strings::text("townsfolk_corven_name");
    // A literal text adds one line. A strings key adds the resident's line and a warning notice,
    // and turns typing off. An error adds a plain notice and leaves typing on.
    for (const Case& c : {Case{"a literal text", said("Hello."), 0, 1, false, ""},
                          Case{"a strings key", key("townsfolk_corven_fallback_2"), 0, 2, true,
                               strings::with_name("townsfolk_short", corven)},
                          Case{"an error", said("Hm."), 61030, 2, false, strings::game_text(61030)}}) {
        play::Play p = testing::talk_play();
        begin_talk(p, 7, 1, 0);
        select_tab(p, tab::Talk, 0);
        // Set directly, to see whether the reply keeps or clears it: it is cleared exactly when
        // the reply turns typing off.
        p.townsfolk.talk->input = "typed";
        apply_event(p, reply(p, 1, c.text, {said("Bye.")}, 12, c.error));
        const TownsfolkTalk& talk = *p.townsfolk.talk;
        ASSERT_EQ(talk.transcript.size(), c.lines) << c.name;
        EXPECT_EQ(talk.transcript[0].kind, TranscriptLine::Resident) << c.name;
        EXPECT_EQ(talk.short_answers, c.short_answers) << c.name;
        EXPECT_EQ(typing_allowed(talk), !c.short_answers) << c.name;
        EXPECT_EQ(talk.input.empty(), c.short_answers) << c.name;
        if (!c.notice.empty()) {
            EXPECT_EQ(talk.transcript.back().kind, TranscriptLine::Notice) << c.name;
            EXPECT_EQ(talk.transcript.back().text, c.notice) << c.name;
            // Only the short-answers notice is made with the warning flag, so the two values have
            // to agree.
            EXPECT_EQ(talk.transcript.back().warning, c.short_answers) << c.name;
        }
        EXPECT_FALSE(talk.awaiting) << c.name;
        EXPECT_EQ(talk.reply, 1u) << c.name;
        EXPECT_EQ(talk.input_max_characters, 12u) << c.name;
        // The first pick gets the focus although the input is not empty, because the input field
        // was not the focused element.
        EXPECT_EQ(p.townsfolk.focus, TownsfolkCommand::with_wide(k::QuickPick, 0)) << c.name;
        EXPECT_TRUE(p.townsfolk.stick_to_bottom) << c.name;
    }
}

TEST(TownsfolkTalk, ForeignEarlyAndRepeatedEventsAreDropped) {
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 0);
    // The leading numbers are press, conversation, resident, character limit and error. This event
    // would match the coming greeting in full, and is dropped because the talk has not greeted
    // yet.
    wire::TownsfolkEvent early{1, 1, 7, 5, 0, townsfolk_state::Reply{said("Hi"), {}}};
    apply_event(p, early);  // before the greeting
    EXPECT_TRUE(p.townsfolk.talk->transcript.empty());
    select_tab(p, tab::Talk, 0);
    struct Case {
        const char* name;
        wire::TownsfolkEvent event;
    };
    // Each case differs from the awaited 1, 1, 7 in one number, so each of the three comparisons
    // is tested by itself.
    for (const Case& c : {Case{"another conversation", {1, 2, 7, 5, 0, townsfolk_state::Reply{said("x"), {}}}},
                          Case{"another resident", {1, 1, 8, 5, 0, townsfolk_state::Reply{said("x"), {}}}},
                          Case{"another press", {2, 1, 7, 5, 0, townsfolk_state::Reply{said("x"), {}}}}}) {
        apply_event(p, c.event);
        EXPECT_TRUE(p.townsfolk.talk->transcript.empty()) << c.name;
        EXPECT_TRUE(p.townsfolk.talk->awaiting) << c.name;
    }
    // Pending passes the same checks as a reply but only sets the limit, here 9; the talk goes on
    // waiting.
    apply_event(p, wire::TownsfolkEvent{1, 1, 7, 9, 0, townsfolk_state::Pending{}});
    EXPECT_TRUE(p.townsfolk.talk->awaiting);
    EXPECT_EQ(p.townsfolk.talk->input_max_characters, 9u);
    apply_event(p, reply(p, 1, said("Hi"), {}));
    // Same press as before, but the first reply ended the wait, so the transcript keeps its one
    // line.
    apply_event(p, reply(p, 1, said("Again"), {}));  // nothing is awaited any more
    EXPECT_EQ(p.townsfolk.talk->transcript.size(), 1u);
}

TEST(TownsfolkTalk, ClosedEndsTheTalkAndShowsAnErrorOnlyOnAnEmptyTranscript) {
    for (const bool empty : {true, false}) {
        play::Play p = testing::talk_play();
        begin_talk(p, 7, 1, 0);
        select_tab(p, tab::Talk, 0);
        if (!empty) apply_event(p, reply(p, 1, said("Hi"), {said("a")}));
        p.townsfolk.talk->input = "half";
        // Press 77 matches nothing that is awaited, and the event still ends the talk, as Closed
        // does not depend on the press.
        apply_event(p, wire::TownsfolkEvent{77, 1, 7, 0, 61030, townsfolk_state::Closed{}});
        const TownsfolkTalk& talk = *p.townsfolk.talk;
        EXPECT_TRUE(talk.ended);
        // One line either way: the error's notice when the transcript was empty, or the resident's
        // earlier "Hi" with no notice added.
        EXPECT_EQ(talk.transcript.size(), 1u) << empty;
        EXPECT_EQ(talk.transcript.front().kind == TranscriptLine::Notice, empty);
        EXPECT_TRUE(talk.quick_picks.empty());
        EXPECT_TRUE(talk.input.empty());
        EXPECT_EQ(p.townsfolk.focus.kind, k::CloseEnded);
        end_talk(p, 0);
        EXPECT_EQ(p.townsfolk.requests.size(), 1u) << "the world ended it: no Close";
    }
}

TEST(TownsfolkTalk, AnUnknownKeyInTheQuickPicksEndsTheTalk) {
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 0);
    select_tab(p, tab::Talk, 0);
    // The reply and the first pick both resolve; the one missing key is enough to end the talk,
    // and nothing of the reply is shown.
    apply_event(p, reply(p, 1, said("Found"), {said("ok"), key("no_such_key_anywhere")}));
    EXPECT_FALSE(p.townsfolk.talk.has_value());
    EXPECT_FALSE(p.townsfolk.panel_open);
    // The greeting and the Close. The world has not ended this talk, so it must still be told,
    // with an `after` of 0 because no caller supplies one here.
    ASSERT_EQ(p.townsfolk.requests.size(), 2u);
    EXPECT_TRUE(is<act::Close>(p.townsfolk.requests.back()));
    EXPECT_EQ(p.townsfolk.requests.back().after, 0u);
}

TEST(TownsfolkTalk, TypedCharactersKeepToTheLimitAndRefuseControls) {
    // The limit counts characters: a, é and b fill the three places with four bytes, and c is
    // refused.
    play::Play p = replied_talk(3);
    type_char(p, U'a');
    type_char(p, U'\u00E9');  // two bytes, one place
    type_char(p, U'b');
    type_char(p, U'c');
    EXPECT_EQ(p.townsfolk.talk->input, "a\u00E9b");
    struct Case {
        char32_t c;
        bool taken;
    };
    // Takes the values at the edges of the control ranges: 31 and 32, 127, then 159 and 160.
    // 0x1F600 needs four bytes and is taken; 0xD800 is a surrogate, which has no UTF-8 form.
    for (const Case& c : {Case{31, false}, Case{127, false}, Case{159, false}, Case{32, true}, Case{160, true},
                          Case{0x1F600, true}, Case{0xD800, false}}) {
        // Emptied before each case, or the limit of 3 could refuse a character in place of the
        // rule under test.
        p.townsfolk.talk->input.clear();
        type_char(p, c.c);
        EXPECT_EQ(!p.townsfolk.talk->input.empty(), c.taken) << static_cast<std::uint32_t>(c.c);
    }
    p.townsfolk.talk->input.clear();
    set_reach(p, false, false);
    type_char(p, U'x');
    EXPECT_TRUE(p.townsfolk.talk->input.empty()) << "out of reach";
}

TEST(TownsfolkTalk, ALineThatTheRequestCouldNotCarryIsNotTyped) {
    // With a limit of 100000 characters the 5000 attempts never reach it, so the size of the
    // written request is what stops the typing.
    play::Play p = replied_talk(100000);
    for (int i = 0; i < 5000; ++i) type_char(p, U'w');
    // Measured before the send, which empties the input. The bounds show that the line stops short
    // of 4096 bytes but wastes little of the room.
    const std::size_t typed = p.townsfolk.talk->input.size();
    EXPECT_LT(typed, 4096u);
    EXPECT_GT(typed, 3900u);
    apply_command(p, TownsfolkCommand::of(k::SendLine), 0, 0);
    // The send uses a smaller `after` than the widest one assumed while typing, so a line that
    // passed the probe has to fit.
    EXPECT_TRUE(wire::write_townsfolk_request(p.townsfolk.requests.back()).has_value());
}

TEST(TownsfolkCommands, QuickPicksAndLines) {
    play::Play p = replied_talk();
    // Growing the list keeps the two real picks and makes 300 a valid position that is still above
    // 255. Position 301 is past the end. Neither adds to the greeting in the queue.
    p.townsfolk.talk->quick_picks.resize(301, "pick");
    apply_command(p, TownsfolkCommand::with_wide(k::QuickPick, 300), 0, 1);
    EXPECT_EQ(p.townsfolk.requests.size(), 1u) << "an index past 255 does not fit the request";
    apply_command(p, TownsfolkCommand::with_wide(k::QuickPick, 301), 0, 1);
    EXPECT_EQ(p.townsfolk.requests.size(), 1u);
    apply_command(p, TownsfolkCommand::with_wide(k::QuickPick, 1), 9, 1);
    ASSERT_EQ(p.townsfolk.requests.size(), 2u);
    const auto& pick = std::get<act::QuickPick>(p.townsfolk.requests.back().action);
    // The request names the reply it picks from by that reply's press, 1, along with the position
    // in its list.
    EXPECT_EQ(pick.reply, 1u);
    EXPECT_EQ(pick.index, 1u);
    EXPECT_EQ(p.townsfolk.talk->transcript.back().text, strings::text("townsfolk_corven_quick_3"));
    EXPECT_TRUE(p.townsfolk.talk->awaiting);

    play::Play q = replied_talk();
    // A line of spaces is neither sent nor cleared. The next one does go out, and keeps the spaces
    // around its words.
    q.townsfolk.talk->input = "   ";
    apply_command(q, TownsfolkCommand::of(k::SendLine), 0, 0);
    EXPECT_EQ(q.townsfolk.requests.size(), 1u);
    EXPECT_EQ(q.townsfolk.talk->input, "   ");
    q.townsfolk.talk->input = " so it goes ";
    apply_command(q, TownsfolkCommand::of(k::SendLine), 0, 0);
    ASSERT_EQ(q.townsfolk.requests.size(), 2u);
    EXPECT_EQ(std::get<act::Line>(q.townsfolk.requests.back().action).text, " so it goes ");
    EXPECT_EQ(q.townsfolk.requests.back().source, 0u);
    EXPECT_TRUE(q.townsfolk.talk->input.empty());
    // The line before is still unanswered, so this one is refused and the queue stays at the
    // greeting and one line.
    q.townsfolk.talk->input = "more";
    apply_command(q, TownsfolkCommand::of(k::SendLine), 0, 0);
    EXPECT_EQ(q.townsfolk.requests.size(), 2u) << "no line while one is awaited";
}

// A request that never left for the world: the talk stops waiting for it and says why, and a
// greeting that never left ends the talk.
TEST(TownsfolkTalk, ARequestThatNeverLeftIsRefusedWhereItWaits) {
    play::Play p = replied_talk();
    p.townsfolk.talk->input = "so it goes";
    apply_command(p, TownsfolkCommand::of(k::SendLine), 0, 0);
    ASSERT_EQ(p.townsfolk.requests.size(), 2u);
    const std::uint32_t line = p.townsfolk.requests.back().press;
    // The line has press 2, so a refusal for press 3 concerns nothing this talk awaits and must
    // leave it waiting.
    refuse_request(p, line + 1, 61030, "elsewhere");
    EXPECT_TRUE(p.townsfolk.talk->awaiting) << "another press answers nothing";
    refuse_request(p, line, 61030, "too long");
    const TownsfolkTalk& talk = *p.townsfolk.talk;
    EXPECT_FALSE(talk.awaiting);
    EXPECT_FALSE(talk.ended);
    EXPECT_EQ(talk.transcript.back().kind, TranscriptLine::Notice);
    EXPECT_EQ(talk.transcript.back().text, strings::game_text(61030) + " (too long)");
    // A refused line, unlike a refused greeting, leaves the talk usable: the third request is
    // queued after the greeting and the refused line.
    p.townsfolk.talk->input = "again";
    apply_command(p, TownsfolkCommand::of(k::SendLine), 0, 0);
    EXPECT_EQ(p.townsfolk.requests.size(), 3u) << "the talk goes on";

    play::Play q = testing::talk_play();
    begin_talk(q, 7, 1, 3);
    select_tab(q, tab::Talk, 3);
    ASSERT_TRUE(q.townsfolk.talk && q.townsfolk.talk->awaiting);
    // The conversation number serves as the press here, since a greeting opens its conversation
    // under its own press. That equality is what marks the refusal as a greeting's and ends the
    // talk.
    refuse_request(q, q.townsfolk.talk->conversation, 61030, "invalid townsfolk intent");
    EXPECT_TRUE(q.townsfolk.talk->ended);
    EXPECT_FALSE(q.townsfolk.talk->awaiting);
    EXPECT_EQ(q.townsfolk.focus.kind, k::CloseEnded);
}

TEST(TownsfolkCommands, TheShrineServiceEndsTheTalkThenAsksTheFolio) {
    play::Play p = replied_talk();
    p.townsfolk.services_in_reach = {2, 4};
    apply_command(p, TownsfolkCommand::with_byte(k::Service, 4), 6, 1);
    EXPECT_FALSE(p.townsfolk.talk.has_value());
    // The greeting and the Close that opening the folio causes. The folio request itself is a
    // market command, so it does not count here.
    ASSERT_EQ(p.townsfolk.requests.size(), 2u);
    EXPECT_TRUE(is<act::Close>(p.townsfolk.requests.back()));
    ASSERT_NE(last_service(p), nullptr);
    EXPECT_TRUE(std::holds_alternative<ServiceRequest::ShrineFolio>(*last_service(p)));
    EXPECT_TRUE(p.market.pending_shrine.has_value());
    EXPECT_TRUE(p.townsfolk.shrine_shown);
    EXPECT_EQ(p.townsfolk.tab, tab::Shrine);
    EXPECT_TRUE(p.townsfolk.panel_open);
    EXPECT_EQ(available_tabs(p), std::vector<TownsfolkTab>{tab::Shrine});

    play::Play q = replied_talk();
    // Service 2 goes out as a pending action and closes the panel, yet the talk survives, unlike
    // with the shrine.
    q.townsfolk.services_in_reach = {2};
    apply_command(q, TownsfolkCommand::with_byte(k::Service, 2), 6, 1);
    EXPECT_TRUE(q.townsfolk.talk.has_value()) << "another service leaves the talk open";
    EXPECT_FALSE(q.townsfolk.panel_open);
    ASSERT_FALSE(q.pending_actions.empty());
    EXPECT_EQ(q.pending_actions.back().action, PlayIntent{play_intent::OpenService{ServiceKind::Mailbox}});
    // The last command closed the panel. It is raised again so that service 3 is asked for as 2
    // was; 3 is not among the services in reach, so no action is added.
    q.townsfolk.panel_open = true;
    const std::size_t actions = q.pending_actions.size();
    apply_command(q, TownsfolkCommand::with_byte(k::Service, 3), 6, 1);
    EXPECT_EQ(q.pending_actions.size(), actions) << "a service not in reach";
}

TEST(TownsfolkCommands, TheFocusRule) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> services;
        std::optional<NearestResident> nearest;
        TownsfolkCommand focus;
    };
    // With no talk open, a service in reach comes before a nearby resident, and Close is left when
    // there is neither. The first case offers both, to prove the order.
    for (const Case& c : {Case{"a service and a resident", {2}, NearestResident{5, 1}, TownsfolkCommand::with_byte(k::Service, 2)},
                          Case{"a resident", {}, NearestResident{5, 1}, TownsfolkCommand::talk(5, 1)},
                          Case{"nothing", {}, std::nullopt, TownsfolkCommand::of(k::Close)}}) {
        play::Play p = testing::talk_play();
        p.townsfolk.services_in_reach = c.services;
        p.townsfolk.nearest_resident = c.nearest;
        refresh_focus(p);
        EXPECT_EQ(p.townsfolk.focus, c.focus) << c.name;
        EXPECT_TRUE(std::holds_alternative<play::panel_kind::Chat>(p.panel)) << c.name;
        EXPECT_EQ(p.panel_open, 1) << c.name;
    }
}

TEST(TownsfolkCommands, TheOnScreenKeyboardOpensForAGamepadOnly) {
    // Kind 1 opens the on-screen keyboard with the focus on its key 1. Kind 0 sets `play.editing`
    // instead and leaves the focus on the input field.
    for (const std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{1}}) {
        play::Play p = replied_talk();
        p.hud.input_kind = kind;
        apply_command(p, TownsfolkCommand::of(k::FocusInput), 0, 1);
        EXPECT_EQ(p.townsfolk.keyboard_open, kind == 1);
        EXPECT_EQ(p.editing, kind == 0 ? 1 : 0);
        EXPECT_EQ(p.townsfolk.focus, kind == 1 ? TownsfolkCommand::with_word(k::Key, U'1') : TownsfolkCommand::of(k::FocusInput));
    }
    // The limit of 2 holds for the on-screen keys as well: q and one space fill it, and the second
    // space is refused.
    play::Play p = replied_talk(2);
    apply_command(p, TownsfolkCommand::with_word(k::Key, U'q'), 0, 1);
    apply_command(p, TownsfolkCommand::of(k::Space), 0, 1);
    apply_command(p, TownsfolkCommand::of(k::Space), 0, 1);
    EXPECT_EQ(p.townsfolk.talk->input, "q ");
    apply_command(p, TownsfolkCommand::of(k::Backspace), 0, 1);
    apply_command(p, TownsfolkCommand::of(k::Backspace), 0, 1);
    // The third Backspace meets an empty input and must leave it empty.
    apply_command(p, TownsfolkCommand::of(k::Backspace), 0, 1);
    EXPECT_TRUE(p.townsfolk.talk->input.empty());
    set_reach(p, false, false);
    apply_command(p, TownsfolkCommand::of(k::KeyboardDone), 0, 1);
    EXPECT_EQ(p.townsfolk.focus.kind, k::FocusInput) << "done does not ask whether typing is allowed";
}

TEST(TownsfolkCommands, TalkAgainGreetsUnderANewConversation) {
    play::Play p = replied_talk();
    // The world ends conversation 1, so starting again queues no Close and the new greeting takes
    // press 2, which is also the new conversation's number.
    apply_event(p, wire::TownsfolkEvent{1, 1, 7, 0, 0, townsfolk_state::Closed{}});
    p.townsfolk.talk->can_talk_again = false;
    apply_command(p, TownsfolkCommand::of(k::TalkAgain), 0, 1);
    EXPECT_TRUE(p.townsfolk.talk->ended);
    p.townsfolk.talk->can_talk_again = true;
    apply_command(p, TownsfolkCommand::of(k::TalkAgain), 0, 1);
    ASSERT_TRUE(p.townsfolk.talk.has_value());
    EXPECT_FALSE(p.townsfolk.talk->ended);
    EXPECT_EQ(p.townsfolk.tab, tab::Talk);
    EXPECT_EQ(p.townsfolk.talk->conversation, 2u);
    EXPECT_TRUE(is<act::Greet>(p.townsfolk.requests.back()));
}

TEST(TownsfolkTalk, ResetStartsThePressesAgainAndKeepsTheTable) {
    play::Play p = replied_talk();
    // Added by hand so that the check below shows the quests being dropped, not merely absent from
    // the start.
    p.townsfolk.quests.push_back(ResidentQuest{"q", {}, 1});
    reset(p);
    EXPECT_FALSE(p.townsfolk.talk.has_value());
    // Both the old greeting and the Close that the reset itself causes are gone, as the queue is
    // replaced after the talk is ended.
    EXPECT_TRUE(p.townsfolk.requests.empty());
    EXPECT_TRUE(p.townsfolk.quests.empty());
    EXPECT_EQ(p.townsfolk.table.residents.size(), 2u);
    begin_talk(p, 7, 1, 0);
    select_tab(p, tab::Talk, 0);
    EXPECT_EQ(p.townsfolk.requests.front().press, 1u);

    // Puts the counter at its end by hand. The Close would need a further number, so only the new
    // greeting stays in the queue.
    p.townsfolk.press_counter = kLastPress;
    end_talk(p, 0);
    EXPECT_EQ(p.townsfolk.requests.size(), 1u) << "an exhausted counter ends the talk without a Close";
}

}  // namespace
}  // namespace qm::townsfolk
