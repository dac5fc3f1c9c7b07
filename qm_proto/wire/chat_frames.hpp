#pragma once

// Chat lines (kind 264), the state of a conversation with a resident (kind 278), and the
// townsfolk request that the client sends (kind 0x213): each one JSON text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "qm_proto/play/townsfolk.hpp"
#include "qm_proto/wire/bits.hpp"

namespace qm::wire {

inline constexpr std::string_view kInvalidChatEvent = "invalid chat event";
inline constexpr std::string_view kTownsfolkEventTooLong = "townsfolk event exceeds frame limit";
inline constexpr std::string_view kInvalidTownsfolkEvent = "invalid townsfolk event";
inline constexpr std::string_view kInvalidTownsfolkIdentity = "invalid townsfolk event identity";
inline constexpr std::string_view kInvalidTownsfolkReply = "invalid townsfolk reply";
inline constexpr std::string_view kInvalidTownsfolkIntent = "invalid townsfolk intent";
inline constexpr std::string_view kUnencodableTownsfolkRequest = "unencodable townsfolk request";
inline constexpr std::string_view kTownsfolkRequestTooLong =
    "townsfolk request exceeds frame limit";

inline constexpr std::size_t kMaxChatNameBytes = 48;
inline constexpr std::size_t kMaxChatLineBytes = 255;
inline constexpr std::size_t kMaxTownsfolkEventBytes = 16777216;
inline constexpr std::size_t kMaxTownsfolkRequestBytes = 4096;

struct ChatEvent {
    std::uint32_t press = 0;  // the play request it answers; 0 for none
    ChatKind channel = ChatKind::Say;
    std::int64_t character = 0;  // id of the character named
    std::string name;            // for WhisperSent: whom the player whispered to
    std::string text;            // passed on as sent
    std::uint32_t error = 0;     // 0, or a game message shown in place of the line
    friend bool operator==(const ChatEvent&, const ChatEvent&) = default;
};

struct TownsfolkEvent {
    std::uint32_t press = 0;  // the townsfolk request it answers
    std::uint32_t conversation = 0;
    std::uint64_t resident = 0;
    std::uint32_t input_max_characters = 0;  // characters, not bytes
    std::uint32_t error = 0;
    TownsfolkState state;
    friend bool operator==(const TownsfolkEvent&, const TownsfolkEvent&) = default;
};

namespace townsfolk_action {
struct Greet {
    std::uint64_t resident = 0;
};
struct QuickPick {
    std::uint32_t reply = 0;  // press number of the event whose picks are shown
    std::uint8_t index = 0;   // position in its list, from 0
};
struct Line {
    std::string text;  // sent with the white space at its ends
};
struct Close {};
}  // namespace townsfolk_action

using TownsfolkAction = std::variant<townsfolk_action::Greet, townsfolk_action::QuickPick,
                                     townsfolk_action::Line, townsfolk_action::Close>;

struct TownsfolkRequestEntry {
    TownsfolkAction action;
    std::uint32_t press = 0;
    std::uint32_t after = 0;         // latest world tick taken in at the press
    std::uint32_t conversation = 0;  // a greeting opens the one numbered by its press
    std::uint8_t source = 0;         // 0 or 1 (a click on the townsfolk panel)
};

Result<ChatEvent> read_chat_event(std::span<const std::uint8_t> payload);
Result<TownsfolkEvent> read_townsfolk_event(std::span<const std::uint8_t> payload);

// The payload of a kind 0x213 frame. A refused request is dropped: nothing is sent for it.
Result<std::string> write_townsfolk_request(const TownsfolkRequestEntry& entry);

}  // namespace qm::wire
