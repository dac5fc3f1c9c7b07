#pragma once

// Where a conversation with a resident stands, the lines in it, and the kind of a chat line,
// as the townsfolk and chat events carry them. The client only reads these.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "qm_proto/json/record.hpp"

namespace qm {

namespace townsfolk_line {
struct Text {
    std::string text;  // shown unchanged
    friend bool operator==(const Text&, const Text&) = default;
};
struct Key {
    std::string key;  // a key of the user-interface strings table
    friend bool operator==(const Key&, const Key&) = default;
};
}  // namespace townsfolk_line

using TownsfolkLine = std::variant<townsfolk_line::Text, townsfolk_line::Key>;

// Whether the line may be shown: a key of ASCII letters, digits, '.', '-' and '_' (at least
// one); a text with a character that is not white space and no control character.
bool is_valid(const TownsfolkLine& line);

namespace townsfolk_state {
struct Pending {
    friend bool operator==(const Pending&, const Pending&) = default;
};
struct Reply {
    TownsfolkLine reply;
    std::vector<TownsfolkLine> quick_picks;  // in display order
    friend bool operator==(const Reply&, const Reply&) = default;
};
struct Closed {
    friend bool operator==(const Closed&, const Closed&) = default;
};
}  // namespace townsfolk_state

using TownsfolkState =
    std::variant<townsfolk_state::Pending, townsfolk_state::Reply, townsfolk_state::Closed>;

// The channel of a chat line: said aloud, whispered to the player, or the echo of the
// player's own whisper.
enum class ChatKind : std::uint8_t { Say, Whisper, WhisperSent };

}  // namespace qm

template <>
struct qm::json::Record<qm::townsfolk_line::Text> {
    static constexpr std::string_view name = "Text";
    static constexpr bool transparent = true;
    static constexpr auto fields = std::tuple{field("text", &qm::townsfolk_line::Text::text)};
};

template <>
struct qm::json::Record<qm::townsfolk_line::Key> {
    static constexpr std::string_view name = "Key";
    static constexpr bool transparent = true;
    static constexpr auto fields = std::tuple{field("key", &qm::townsfolk_line::Key::key)};
};

template <>
struct qm::json::Variant<qm::TownsfolkLine> {
    static constexpr std::string_view name = "TownsfolkLine";
    static constexpr Tagging tagging = Tagging::external;
    static constexpr std::array<std::string_view, 2> names{"Text", "Key"};
};

template <>
struct qm::json::Record<qm::townsfolk_state::Pending> {
    static constexpr std::string_view name = "Pending";
    static constexpr auto fields = std::tuple{};
};

template <>
struct qm::json::Record<qm::townsfolk_state::Reply> {
    using T = qm::townsfolk_state::Reply;
    static constexpr std::string_view name = "Reply";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("reply", &T::reply), field("quick_picks", &T::quick_picks)};
};

template <>
struct qm::json::Record<qm::townsfolk_state::Closed> {
    static constexpr std::string_view name = "Closed";
    static constexpr auto fields = std::tuple{};
};

template <>
struct qm::json::Variant<qm::TownsfolkState> {
    static constexpr std::string_view name = "TownsfolkState";
    static constexpr Tagging tagging = Tagging::external;
    static constexpr std::array<std::string_view, 3> names{"Pending", "Reply", "Closed"};
};

template <>
struct qm::json::Enum<qm::ChatKind> {
    static constexpr std::array<std::string_view, 3> names{"Say", "Whisper", "WhisperSent"};
};
