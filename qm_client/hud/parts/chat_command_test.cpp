// test-labels: hud_layout hud
#include "qm_client/hud/parts/chat_command.hpp"

#include <gtest/gtest.h>

#include "qm_client/strings/strings.hpp"

namespace qm::parts {
namespace {

// Each row is parsed with "Bo" as the reply name, so a "Bo" in the result shows that the reply
// branch supplied it.
TEST(ChatCommand, SlashCommandsNameTheDestination) {
    struct Case {
        const char* typed;
        std::optional<ChatCommand> want;
    };
    // The rows with three spaces and with a no-break space cover both uses of skip_space, before
    // the name and before the command. "/say" and "/W" guard the exact match, and "hello /s" shows
    // that a command counts only at the start.
    const Case cases[] = {
        {"/w Ada", ChatCommand{kWhisper, ""}},  // the name is still being typed
        {"/w Ada hello", ChatCommand{kWhisper, "Ada"}},
        {"/whisper   Ada hi", ChatCommand{kWhisper, "Ada"}},
        {"/w", ChatCommand{kWhisper, ""}},
        {"/r", ChatCommand{kWhisper, "Bo"}},
        {"/reply hi", ChatCommand{kWhisper, "Bo"}},
        {"  /s hello", ChatCommand{kSay, ""}},
        {"\u00a0/s", ChatCommand{kSay, ""}},
        {"/say hello", std::nullopt},
        {"/W Ada hi", std::nullopt},
        {"hello /s", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(parse_chat_command(c.typed, "Bo"), c.want);
    }
    // Nobody has whispered yet.
    EXPECT_EQ(parse_chat_command("/r", ""), (ChatCommand{kWhisper, ""}));
}

TEST(ChatCommand, TheChannelButtonLabel) {
    struct Case {
        ChatDestination chat;
        std::string want;
    };
    // The chat fields are typed text, whisper target, reply name and channel. Several rows select
    // a channel that disagrees with the command, to prove that the command wins; "/say hi" is no
    // command and so keeps the system channel.
    const Case cases[] = {
        {{"/w Ada", "", "", kSay}, strings::text("hud_channel_whisper")},
        {{"/w Ada hi", "", "", kSay}, strings::with_name("hud_chat_to", "Ada")},
        {{"/r hi", "", "", kSystem}, strings::text("hud_channel_whisper")},
        {{"/s", "Cy", "", kWhisper}, strings::text("hud_channel_say")},
        {{"/say hi", "", "", kSystem}, strings::text("hud_channel_system")},
        {{"hi", "Cy", "", kWhisper}, strings::with_name("hud_chat_to", "Cy")},
        {{"hi", "", "", kWhisper}, strings::text("hud_channel_whisper")},
        {{"hi", "Cy", "", kSay}, strings::text("hud_channel_say")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chat.typed);
        EXPECT_EQ(chat_target_label(c.chat), c.want);
    }
}

}  // namespace
}  // namespace qm::parts
