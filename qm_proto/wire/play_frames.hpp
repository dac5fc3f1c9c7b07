#pragma once

// The play request (client frame kind 0x201) and the play event that answers it (kind 263),
// both one JSON text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_proto/play/abilities.hpp"
#include "qm_proto/play/character.hpp"
#include "qm_proto/play/combat.hpp"
#include "qm_proto/play/items.hpp"
#include "qm_proto/play/play_request.hpp"
#include "qm_proto/play/trade.hpp"
#include "qm_proto/wire/bits.hpp"

namespace qm::wire {

inline constexpr std::string_view kInvalidPlayIntent = "invalid play intent";
inline constexpr std::string_view kInvalidCharacterName = "invalid character name";
inline constexpr std::string_view kInvalidChatMessage = "invalid chat message";
inline constexpr std::string_view kTooManyTradeItems = "too many trade items";
inline constexpr std::string_view kUnencodablePlayRequest = "unencodable play request";
inline constexpr std::string_view kPlayRequestTooLong = "play request exceeds frame limit";
inline constexpr std::string_view kInvalidPlayEvent = "invalid play event";

inline constexpr std::size_t kMaxCharacterNameBytes = 48;
inline constexpr std::size_t kMaxChatTextBytes = 255;
inline constexpr std::size_t kMaxTradeItems = 256;

// The whole play state the panels show, after the request numbered `press`.
struct PlayEvent {
    std::uint32_t press = 0;
    std::optional<Character> character;
    std::vector<Character> characters;
    std::vector<Item> items;
    bool bank_open = false;
    std::optional<Trade> trade;
    std::uint32_t error = 0;  // 0, or a game message code
    std::optional<TreeWork> work;
    std::optional<std::int64_t> coin;
    std::optional<Breath> breath;
    std::optional<Combat> combat;
    std::vector<CombatSkill> skills;
    bool combat_only = false;  // only the combat state is fresh
    std::optional<std::int32_t> hp;
};

// Nothing when the request may be sent, else the first rule it breaks.
Result<void> check_play_request(const PlayRequest& request);

// The payload of a kind 0x201 frame, at most its frame limit (an offer of 256 items with long
// ids is longer). A refused request is dropped: nothing is sent for it.
Result<std::string> write_play_request(const PlayRequest& request);

// The payload of a kind 263 frame, or kInvalidPlayEvent whatever the fault.
Result<PlayEvent> read_play_event(std::span<const std::uint8_t> payload);

}  // namespace qm::wire
