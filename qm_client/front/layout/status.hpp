#pragma once

// The world status card: what the status screen says and offers for the front's status key,
// queue position and status detail. Rebuilt from the front on every call; nothing is kept.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/front/vocabulary.hpp"

namespace qm::front {

struct Front;

// One button of the card: the action and the strings-table key of its label.
struct ChoiceRow {
    FrontAction action;
    std::string_view label_key;

    friend bool operator==(const ChoiceRow&, const ChoiceRow&) = default;
};

struct ChoiceSection {
    std::string title;
    std::string body;  // empty when the screen has none
    std::vector<ChoiceRow> rows;  // display and focus order
    std::optional<std::string> detail;
    std::uint8_t show_progress = 0;
    std::uint8_t tone = 0;  // icon colour: 0 good, 1 accent, 2 warning, 3 error, 4 caption
    std::uint8_t icon = 0;  // an icon number of the interface renderer
};

inline constexpr std::uint8_t kToneGood = 0;
inline constexpr std::uint8_t kToneAccent = 1;
inline constexpr std::uint8_t kToneWarning = 2;
inline constexpr std::uint8_t kToneError = 3;
inline constexpr std::uint8_t kToneCaption = 4;

inline constexpr std::uint8_t kIconWarning = 42;
inline constexpr std::uint8_t kIconError = 43;
inline constexpr std::uint8_t kIconWorldFailure = 44;
inline constexpr std::uint8_t kIconLoading = 46;
inline constexpr std::uint8_t kIconWaiting = 47;

namespace parts {

// A card with the looked-up title and body (an empty body key gives an empty body), the rows
// copied, no detail and no progress.
ChoiceSection choice_section_new(std::uint8_t icon, std::uint8_t tone, std::string_view title_key,
                                 std::string_view body_key, std::span<const ChoiceRow> rows);

}  // namespace parts

namespace layout {

// The card of the front's status: the queue screen while a queue position is held, else the
// screen of the status key, else an error card (outcome flag on) or a loading card.
ChoiceSection status_section(const Front& front);

}  // namespace layout
}  // namespace qm::front
