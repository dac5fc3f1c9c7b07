// test-labels: play_state chat verification
#include "qm_client/play/chat.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/strings/strings.hpp"

namespace qm::play {
namespace {

namespace pi = play_intent;
using settings::Control;

// Passed to `send_chat_line`, `submit_chat` and `panel_command` as the source of a send; the send
// tests expect it back in the queued action's `after`.
constexpr std::uint32_t kSource = 7;
constexpr std::uint32_t kSubmit = 9;

// A character in play with the chat panel open and nothing queued.
Play chatting() {
    Play play = Play::create({}, {});
    play.snapshot.character = Character{};
    play.open_keyboard(std::nullopt, false);
    // The tests count `pending_actions` from zero, so anything the setup above queued has to go
    // before a test sends its own line.
    play.pending_actions.clear();
    return play;
}

ChatLine line(ChatChannel channel, std::string text = "x") {
    return ChatLine{.name = "Ana", .text = std::move(text), .channel = channel};
}

// Keeps the order of `play.recent`, oldest first, so a test can compare the whole list at once and
// catch an extra or missing line as well as a wrong one.
std::vector<std::string> recent_texts(const Play& play) {
    std::vector<std::string> out;
    for (const RecentLine& r : play.recent) out.push_back(r.text);
    return out;
}

// `press` ties the event to a request: the tests pass `pending_press` for an answer to the
// player's own line and 0 for a line of another player. A nonzero `error` makes the event a
// refusal.
wire::ChatEvent event(std::uint32_t press, ChatKind kind, std::string name, std::string text,
                      std::uint32_t error = 0) {
    return wire::ChatEvent{.press = press, .channel = kind, .character = 0, .name = std::move(name),
                           .text = std::move(text), .error = error};
}

// Lines "0" to "100" make 101 pushes. With room for 100, "0" is dropped and "1" becomes the front,
// in the panel's lines and in the recent lines alike, since each list keeps its own limit.
TEST(ChatPanel, TheHundredAndFirstLineAndRecentLineDropTheOldest) {
    Play play = chatting();
    for (int i = 0; i < 101; ++i) {
        play.hud.chat.push_line(line(ChatChannel::Say, std::to_string(i)), true);
        play.remember_line(std::to_string(i));
    }
    ASSERT_EQ(play.hud.chat.lines.size(), 100u);
    EXPECT_EQ(play.hud.chat.lines.front().text, "1");
    EXPECT_EQ(play.hud.chat.lines.back().text, "100");
    ASSERT_EQ(play.recent.size(), 100u);
    EXPECT_EQ(play.recent.front().text, "1");
    EXPECT_EQ(play.recent.back().text, "100");
}

// A pushed line the selected tab lets through moves `scroll_back` from 3 to 4, so a player reading
// older lines keeps the same ones in view. A whisper under the Say tab leaves it at 3, because it
// adds nothing to that view.
TEST(ChatPanel, UnreadAndScrollFollowTheSelectedTab) {
    struct Case {
        const char* what;
        bool open, shown, filtered;
        ChatChannel pushed;
        std::uint64_t scroll_after;
        std::array<std::uint64_t, 3> unread_after;
    };
    // Each starts scrolled back by 3 with the Say tab as the channel.
    const std::vector<Case> cases{
        {"other channel under a tab", true, true, true, ChatChannel::Whisper, 3, {0, 1, 0}},
        {"same channel under a tab", true, true, true, ChatChannel::Say, 4, {0, 0, 0}},
        {"no tab, box hidden and closed", false, false, false, ChatChannel::System, 4, {0, 0, 1}},
        {"no tab, box shown", false, true, false, ChatChannel::Whisper, 4, {0, 0, 0}},
        {"no tab, box open", true, false, false, ChatChannel::Say, 4, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatPanel chat;
        chat.open = c.open;
        chat.shown = c.shown;
        chat.filtered = c.filtered;
        chat.scroll_back = 3;
        chat.push_line(line(c.pushed), false);
        EXPECT_EQ(chat.scroll_back, c.scroll_after);
        EXPECT_EQ(chat.unread, c.unread_after);
        // A new line starts fully opaque; `chat_timers::advance` lowers the opacity later, as the
        // line ages.
        EXPECT_EQ(chat.lines.back().opacity, 1.0f);
    }
    // The unread count stops at the largest value. Wrapping round to 0 would make a full count
    // look like nothing unread.
    ChatPanel full;
    full.unread[1] = std::numeric_limits<std::uint64_t>::max();
    full.push_line(line(ChatChannel::Whisper), false);
    EXPECT_EQ(full.unread[1], std::numeric_limits<std::uint64_t>::max());
}

// Being open is not enough to mark activity: the same push with `in_front` false leaves `active`
// at 0 and `at` unset.
TEST(ChatPanel, AnOpenBoxInFrontMarksActivity) {
    for (const bool in_front : {false, true}) {
        SCOPED_TRACE(in_front);
        ChatPanel chat;
        chat.open = true;
        chat.push_line(line(ChatChannel::Say), in_front);
        EXPECT_EQ(chat.activity.active, in_front ? 1 : 0);
        EXPECT_EQ(chat.activity.at.has_value(), in_front);
        if (in_front) {
            EXPECT_EQ(chat.activity.line_mark, 0xFFFF'FFFFu);
        }
    }
}

// `parse_chat_line` is called without a `Play`, so it has no reply target to look up; the `/r`
// forms are tested through `send_chat_line` instead.
TEST(ChatParse, SlashCommands) {
    struct Case {
        const char* typed;
        std::optional<PlayAction> action;
    };
    // Outer spaces go first, so "/s    " becomes "/s", which has no word after it and is said as
    // plain text. A command needs a space behind it: "/wbob hi" is a say, not a whisper to bob. A
    // whisper with a name but no message gives no action.
    const std::vector<Case> cases{
        {"  hello there ", pi::Say{"hello there"}},
        {"   ", std::nullopt},
        {"/s word", pi::Say{"word"}},
        {"/s    ", pi::Say{"/s"}},
        {"/w bob", std::nullopt},
        {"/w bob   ", std::nullopt},
        {"/w    bob   hi there  ", pi::Whisper{"bob", "hi there"}},
        {"/whisper bob hi", pi::Whisper{"bob", "hi"}},
        {"/whisperbob hi", pi::Say{"/whisperbob hi"}},
        {"/wbob hi", pi::Say{"/wbob hi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Play::parse_chat_line(c.typed), c.action);
    }
}

TEST(ChatSend, TypedLinesBecomeSaysAndWhispers) {
    struct Case {
        const char* typed;
        ChatChannel channel;
        const char* whisper_target;
        const char* reply_target;
        std::optional<PlayAction> sent;
        ChatChannel channel_after;
    };
    // On the Whisper channel without a target, the first word is the name: "bob  hello there "
    // whispers "hello there" to bob, while "bob" alone has no message and sends nothing. With Cy
    // as target, the whole of " hi all" is the message. After a send the channel follows the kind
    // of line sent, so "/s yo" switches from Whisper to Say; an unsent line leaves the channel
    // alone.
    const std::vector<Case> cases{
        {"/r hello", ChatChannel::Say, "", "Ana", pi::Whisper{"Ana", "hello"}, ChatChannel::Whisper},
        {"  /reply   hi there ", ChatChannel::Say, "", "Ana", pi::Whisper{"Ana", "hi there"}, ChatChannel::Whisper},
        {"/r", ChatChannel::Say, "", "Ana", std::nullopt, ChatChannel::Say},
        {"/reply  ", ChatChannel::Whisper, "Cy", "Ana", std::nullopt, ChatChannel::Whisper},
        {"/rhello", ChatChannel::Say, "", "Ana", pi::Say{"/rhello"}, ChatChannel::Say},
        {"bob", ChatChannel::Whisper, "", "", std::nullopt, ChatChannel::Whisper},
        {"bob  hello there ", ChatChannel::Whisper, "", "", pi::Whisper{"bob", "hello there"}, ChatChannel::Whisper},
        {" hi all", ChatChannel::Whisper, "Cy", "", pi::Whisper{"Cy", "hi all"}, ChatChannel::Whisper},
        {"/s yo", ChatChannel::Whisper, "Cy", "", pi::Say{"yo"}, ChatChannel::Say},
        {"/w bob hi", ChatChannel::Say, "", "", pi::Whisper{"bob", "hi"}, ChatChannel::Whisper},
        {"hello", ChatChannel::System, "", "", std::nullopt, ChatChannel::System},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Play play = chatting();
        play.edit_text = c.typed;
        play.editing = 1;
        play.hud.chat.channel = c.channel;
        play.hud.chat.whisper_target = c.whisper_target;
        play.hud.chat.reply_target = c.reply_target;
        // Taken before the send to show that a line which does not leave uses up no press number.
        const std::uint32_t before = play.press_counter;
        play.send_chat_line(kSource);
        EXPECT_EQ(play.hud.chat.channel, c.channel_after);
        // A line that yields no action leaves everything as it was, `editing` included, so the
        // player can go on typing it.
        if (!c.sent) {
            EXPECT_TRUE(play.pending_actions.empty());
            EXPECT_EQ(play.press_counter, before);
            EXPECT_FALSE(play.pending_text);
            EXPECT_EQ(play.hud.chat.send_state, kChatIdle);
            EXPECT_EQ(play.editing, 1);
            continue;
        }
        ASSERT_EQ(play.pending_actions.size(), 1u);
        EXPECT_EQ(play.pending_actions[0].action, *c.sent);
        EXPECT_EQ(play.pending_actions[0].after, kSource);
        // The queued action and the pending line must carry the same number, because
        // `receive_chat_line` recognises the answer by it.
        EXPECT_EQ(play.pending_press, play.press_counter);
        EXPECT_EQ(play.pending_actions[0].press, play.pending_press);
        // The text is kept as typed, not as the trimmed message in the action, so that a refusal
        // can bring it back with its spaces.
        EXPECT_EQ(play.pending_text, std::string(c.typed));
        EXPECT_EQ(play.hud.chat.send_state, kChatAwaitingAnswer);
        EXPECT_EQ(play.editing, 0);
        EXPECT_TRUE(play.hud.chat.open);
        EXPECT_EQ(play.hud.chat.box_text, c.typed);
    }
}

// A fresh play has an empty `reply_target`, which is what brings up the notice. With a target set,
// a bare "/r" merely lacks a message and the send state stays idle, as the table above shows.
TEST(ChatSend, AReplyWithNobodyToReplyToShowsTheNotice) {
    Play play = chatting();
    play.edit_text = "/r";
    play.send_chat_line(kSource);
    EXPECT_TRUE(play.pending_actions.empty());
    EXPECT_EQ(play.hud.chat.send_state, kChatNoticeShown);
    EXPECT_EQ(play.hud.chat.notice, "Nobody has whispered to you yet.");
    EXPECT_EQ(play.hud.chat.activity.active, 1);
}

// One line may be pending at a time: "two" is not queued behind "one", so a single `pending_press`
// and `pending_text` are enough to match the answer.
TEST(ChatSend, NothingLeavesWhileALineIsPendingOrTheChatIsUnavailable) {
    Play pending = chatting();
    pending.edit_text = "one";
    pending.send_chat_line(kSource);
    pending.edit_text = "two";
    pending.send_chat_line(kSource);
    EXPECT_EQ(pending.pending_actions.size(), 1u);

    Play unavailable = chatting();
    unavailable.hud.chat.send_state = kChatUnavailable;
    unavailable.edit_text = "one";
    unavailable.send_chat_line(kSource);
    EXPECT_TRUE(unavailable.pending_actions.empty());
}

TEST(ChatSubmit, SendsAndClosesOrJustCloses) {
    struct Case {
        const char* what;
        const char* typed;
        bool pending;
        std::size_t sent;
        const char* edit_after;
        bool open_after;
        const char* box_after;
    };
    // Blank text closes the chat without sending, but "/r" stays open for the player to finish,
    // since a target is set and only the message is missing. While another line is pending, the
    // chat closes and "later" stays in both the edit text and the box.
    const std::vector<Case> cases{
        {"a line", " hi ", false, 1, "", false, ""},
        {"nothing to send stays open", "/r", false, 0, "/r", true, ""},
        {"blank closes", "   ", false, 0, "", false, ""},
        {"pending keeps the text", "later", true, 0, "later", false, "later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play play = chatting();
        play.hud.chat.reply_target = "Ana";
        play.hud.chat.open = true;
        if (c.pending) {
            play.edit_text = "first";
            play.send_chat_line(kSource);
            // Emptying the queue does not end the pending line, as no answer has come in. The
            // count checked below then covers just what `submit_chat` adds.
            play.pending_actions.clear();
        }
        play.edit_text = c.typed;
        play.keyboard_open = 1;
        play.submit_chat(kSource);
        EXPECT_EQ(play.pending_actions.size(), c.sent);
        EXPECT_EQ(play.edit_text, c.edit_after);
        EXPECT_EQ(play.hud.chat.open, c.open_after);
        EXPECT_EQ(play.hud.chat.box_text, c.box_after);
        if (c.open_after) continue;
        EXPECT_EQ(play.keyboard_open, 0);
    }
}

TEST(ChatSubmit, EnterOnTheChatLineSubmitsIt) {
    Play play = chatting();
    // The enter key acts on the focused row, so the focus must be on the chat field before
    // `panel_command` runs.
    for (std::size_t i = 0; i < play.rows.size(); ++i) {
        if (std::holds_alternative<row::ChatField>(play.rows[i].action)) play.focus = i;
    }
    play.edit_text = "hello";
    play.panel_command(kSubmit, std::nullopt, Control::keyboard_enter, kSource);
    ASSERT_EQ(play.pending_actions.size(), 1u);
    EXPECT_EQ(play.pending_actions[0].action, PlayAction(pi::Say{"hello"}));
    EXPECT_EQ(play.edit_text, "");
}

TEST(ChatScroll, ClampsToTheVisibleLines) {
    struct Case {
        const char* what;
        std::size_t says, whispers;
        bool filtered;
        std::uint64_t from;
        std::int64_t delta;
        std::uint64_t to;
    };
    // The furthest scroll is the number of visible lines less one: 10 lines stop at 9, and the 4
    // says under the Say tab stop at 3. The extreme deltas check that adding to 2 does not
    // overflow. A delta of 0 still clamps, taking 8 down to 3 when a tab hides the whispers.
    const std::vector<Case> cases{
        {"no lines", 0, 0, false, 0, 5, 0},
        {"far back", 4, 6, false, 2, std::numeric_limits<std::int64_t>::min(), 0},
        {"far forward", 4, 6, false, 2, std::numeric_limits<std::int64_t>::max(), 9},
        {"a step", 4, 6, false, 2, 3, 5},
        {"under a tab", 4, 6, true, 0, 100, 3},
        {"already past the end", 4, 6, true, 8, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play play = chatting();
        ChatPanel& chat = play.hud.chat;
        // Lines go straight into the list because `push_line` would also move `scroll_back`, which
        // each case sets itself.
        for (std::size_t i = 0; i < c.says; ++i) chat.lines.push_back(line(ChatChannel::Say));
        for (std::size_t i = 0; i < c.whispers; ++i) chat.lines.push_back(line(ChatChannel::Whisper));
        chat.filtered = c.filtered;
        chat.scroll_back = c.from;
        play.scroll_chat(c.delta);
        EXPECT_EQ(chat.scroll_back, c.to);
    }
}

TEST(ChatReceive, TheEchoEndsThePendingLine) {
    struct Case {
        const char* what;
        ChatKind kind;
        const char* edit_after_send;
        const char* edit_after;
        const char* whisper_target;
        const char* recent;
    };
    // The edit text is cleared only if it still equals the text sent: "  hi " goes, while "more",
    // typed since, stays. In a `WhisperSent` echo the name is the receiver, so Bob becomes the
    // whisper target and the recent line reads "To Bob: hi".
    const std::vector<Case> cases{
        {"say", ChatKind::Say, "  hi ", "", "", "Me: hi"},
        {"whisper", ChatKind::WhisperSent, "  hi ", "", "Bob", "To Bob: hi"},
        {"text changed meanwhile", ChatKind::Say, "more", "more", "", "Me: hi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play play = chatting();
        play.edit_text = "  hi ";
        play.send_chat_line(kSource);
        play.edit_text = c.edit_after_send;
        receive_chat_line(play, event(play.pending_press, c.kind, c.kind == ChatKind::Say ? "Me" : "Bob", "hi"));
        EXPECT_FALSE(play.pending_text);
        EXPECT_EQ(play.edit_text, c.edit_after);
        EXPECT_EQ(play.hud.chat.send_state, kChatIdle);
        EXPECT_EQ(play.hud.chat.whisper_target, c.whisper_target);
        ASSERT_EQ(play.hud.chat.lines.size(), 1u);
        EXPECT_EQ(play.hud.chat.lines[0].channel, c.kind == ChatKind::Say ? ChatChannel::Say : ChatChannel::Whisper);
        EXPECT_EQ(recent_texts(play), std::vector<std::string>{c.recent});
        // The player's own whisper does not set a reply target; that comes from a whisper
        // received.
        EXPECT_EQ(play.hud.chat.reply_target, "");
    }
}

TEST(ChatReceive, ARefusedLineComesBackWithItsSpaces) {
    const std::string refusal = strings::game_text(61001);
    struct Case {
        const char* what;
        bool chat_in_front;
        const char* typed_meanwhile;
        const char* edit_after;
        std::size_t system_lines;
        std::size_t recent;
        bool talking = false;  // a conversation with a resident is open
    };
    // The refused text returns only into an empty edit text, so "new" is not overwritten. The
    // notice is set in every case, but when another panel or a conversation covers the chat field,
    // a System line is added to carry it too.
    const std::vector<Case> cases{
        {"in front, empty edit text", true, "", "  hi there  ", 0, 1},
        {"in front, something else typed", true, "new", "new", 0, 1},
        {"behind another panel", false, "", "  hi there  ", 1, 1},
        {"in front but under a conversation", true, "", "  hi there  ", 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play play = chatting();
        play.edit_text = "  hi there  ";
        play.send_chat_line(kSource);
        play.edit_text = c.typed_meanwhile;
        if (!c.chat_in_front) play.panel = panel_kind::Items{};
        if (c.talking) play.townsfolk.talk.emplace();
        receive_chat_line(play, event(play.pending_press, ChatKind::Say, "Me", "hi there", 61001));
        EXPECT_FALSE(play.pending_text);
        EXPECT_EQ(play.edit_text, c.edit_after);
        EXPECT_EQ(play.hud.chat.send_state, kChatNoticeShown);
        EXPECT_EQ(play.hud.chat.notice, refusal);
        EXPECT_EQ(play.hud.chat.lines.size(), c.system_lines);
        if (c.system_lines == 1) {
            EXPECT_EQ(play.hud.chat.lines[0].channel, ChatChannel::System);
        }
        // This constructor takes a count and a value: a `recent` of 1 expects exactly one copy of
        // the refusal.
        EXPECT_EQ(recent_texts(play), std::vector<std::string>(c.recent, refusal));
        // With the field in front, the focus returns to the chat line, ready for another try. The
        // size check guards the index on the next line.
        if (c.chat_in_front && !c.talking) {
            ASSERT_LT(play.focus, play.rows.size());
            EXPECT_TRUE(std::holds_alternative<row::ChatField>(play.rows[play.focus].action));
        }
    }
}

TEST(ChatReceive, OtherPlayersLinesAndOtherRefusals) {
    Play play = chatting();
    play.edit_text = "mine";
    play.send_chat_line(kSource);
    // A received whisper makes Ana the reply target, and the say that follows does not replace
    // her.
    receive_chat_line(play, event(0, ChatKind::Whisper, "Ana", "psst"));
    // Braces in another player's name or text must come through literally. If they were filled in
    // as placeholders, the recent line would no longer read "{text}: {name} {x}".
    receive_chat_line(play, event(0, ChatKind::Say, "{text}", "{name} {x}"));
    // The press differs from the pending one, so this refuses some other request. It adds a recent
    // line but no chat line, which is why `lines` holds 2 while `recent` holds 3; for code 99999
    // the text is that of message 61030.
    receive_chat_line(play, event(play.pending_press + 5, ChatKind::Say, "", "", 99999));
    // None of them answered the pending line.
    EXPECT_EQ(play.pending_text, std::string("mine"));
    EXPECT_EQ(play.hud.chat.send_state, kChatAwaitingAnswer);
    EXPECT_EQ(play.hud.chat.reply_target, "Ana");
    ASSERT_EQ(play.hud.chat.lines.size(), 2u);
    EXPECT_EQ(play.hud.chat.lines[0].channel, ChatChannel::Whisper);
    EXPECT_EQ(recent_texts(play), (std::vector<std::string>{"Ana whispers: psst", "{text}: {name} {x}",
                                                            strings::game_text(61030)}));
}

// A notice has no speaker, so its recent line is the bare text, without the "name: " that a say
// gets.
TEST(ChatNotice, PostsASystemLineAndARecentLine) {
    Play play = chatting();
    play.post_chat_notice("The gates close.");
    ASSERT_EQ(play.hud.chat.lines.size(), 1u);
    EXPECT_EQ(play.hud.chat.lines[0].name, "");
    EXPECT_EQ(play.hud.chat.lines[0].channel, ChatChannel::System);
    EXPECT_EQ(recent_texts(play), std::vector<std::string>{"The gates close."});
}

}  // namespace
}  // namespace qm::play
