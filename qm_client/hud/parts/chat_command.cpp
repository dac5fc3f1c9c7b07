/*
 * Reads the destination out of a typed chat line and words it for the channel button.
 * chat_target_label asks parse_chat_command first, so a slash command outranks the selected
 * channel, which counts only when the line holds no command.
 */
#include "qm_client/hud/parts/chat_command.hpp"

#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::parts {

namespace {

// The text from its first character that is not Unicode white space.
std::string_view skip_space(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        const std::optional<char32_t> c = text_rules::decode_next(text, next);
        // Bytes that do not decode end the skip and stay in the text; `pos` moves only past
        // confirmed white space.
        if (!c || !text_rules::is_white_space(*c)) break;
        pos = next;
    }
    return text.substr(pos);
}

}  // namespace

// The command word ends at a plain space and must match whole and in lower case, so "/say" and
// "/W" are ordinary text. "/w Ada" gives an empty name, "/w Ada hi" gives "Ada".
std::optional<ChatCommand> parse_chat_command(std::string_view typed, std::string_view reply_name) {
    const std::string_view text = skip_space(typed);
    const std::size_t space = text.find(' ');
    const std::string_view command = text.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    if (command == "/whisper" || command == "/w") {
        const std::string_view after = skip_space(rest);
        const std::size_t end = after.find(' ');
        // Without a space after it the name is still being typed.
        return ChatCommand{kWhisper, end == std::string_view::npos ? std::string{} : std::string(after.substr(0, end))};
    }
    if (command == "/reply" || command == "/r") return ChatCommand{kWhisper, std::string(reply_name)};
    if (command == "/s") return ChatCommand{kSay, {}};
    return std::nullopt;
}

std::string chat_target_label(const ChatDestination& chat) {
    if (const std::optional<ChatCommand> command = parse_chat_command(chat.typed, chat.reply_name)) {
        if (command->channel == kSay) return strings::text("hud_channel_say");
        // No name yet, or nobody to reply to: the plain whisper label stands in.
        if (command->name.empty()) return strings::text("hud_channel_whisper");
        return strings::with_name("hud_chat_to", command->name);
    }
    switch (chat.channel) {
        case kWhisper:
            if (!chat.whisper_target.empty()) return strings::with_name("hud_chat_to", chat.whisper_target);
            return strings::text("hud_channel_whisper");
        case kSystem: return strings::text("hud_channel_system");
        default: return strings::text("hud_channel_say");
    }
}

}  // namespace qm::parts
