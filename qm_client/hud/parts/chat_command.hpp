#pragma once

// Where a typed chat line goes: the slash commands at its start, and the label of the chat's
// channel button that names the destination.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::parts {

inline constexpr std::uint8_t kSay = 0;
inline constexpr std::uint8_t kWhisper = 1;
inline constexpr std::uint8_t kSystem = 2;

struct ChatCommand {
    std::uint8_t channel = kSay;  // say or whisper
    std::string name;
    friend bool operator==(const ChatCommand&, const ChatCommand&) = default;
};

// "/w" or "/whisper" and a name followed by a space, "/r" or "/reply" to `reply_name`, "/s";
// anything else is no command. Leading white space is ignored.
std::optional<ChatCommand> parse_chat_command(std::string_view typed, std::string_view reply_name);

// The chat's destination as the channel button shows it.
struct ChatDestination {
    std::string_view typed;
    std::string_view whisper_target;
    std::string_view reply_name;  // the last player who whispered
    std::uint8_t channel = kSay;  // the selected channel
};

std::string chat_target_label(const ChatDestination& chat);

}  // namespace qm::parts
