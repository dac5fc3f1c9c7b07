#pragma once

// The character deletion in progress: a check, then a sheet the player types the word
// "delete" into, then the deletion itself. `delete` is a keyword, so the module is `deletion`.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "qm_client/play/characters_panel.hpp"
#include "qm_client/play/play.hpp"

namespace qm::play::deletion {

// A request the world leaves unanswered this long is given up.
inline constexpr std::chrono::seconds kAnswerWait{10};

inline constexpr std::uint8_t kChecking = 0;
inline constexpr std::uint8_t kTyping = 1;
inline constexpr std::uint8_t kDeleting = 2;
inline constexpr std::uint8_t kWinningBid = 3;
inline constexpr std::uint8_t kFailed = 4;

// "That action is not available.": what a check left unanswered shows.
inline constexpr std::uint32_t kNotAvailableCode = 61030;

// Whether `typed` is the word delete, in any mix of cases and nothing else.
bool is_word(std::string_view typed);
// The sheet replaces the characters card from the typing step on.
bool sheet_shown(const Play& play);

// Asks the world whether the picked character may go; only with a picked character still listed.
void start(Play& play, std::uint32_t after, PlayClock::time_point now);
// Sends the deletion itself; its answer refreshes the character list even when empty.
void confirm(Play& play, std::uint32_t after, PlayClock::time_point now);
// Drops the deletion and returns to the characters panel on its character.
void close(Play& play);
// Enter on the typed word: the confirm row when it is the word, else the typing row.
void check_word(Play& play);

// An action while a deletion is pending: only the deletion sees it.
void apply_action(Play& play, const RowAction& action, std::uint32_t after, PlayClock::time_point now);
// The world's answer to the pending request, by its step and the event's error.
void apply_answer(Play& play, std::uint32_t error);

struct SheetIcon {
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;
    std::uint8_t kind = 43;  // 43 red, 42 gold
};

// The sheet laid out: its texts placed and clipped, its icon, its rows, and where the confirm
// row would stand while the word is not typed.
struct SheetLayout {
    std::vector<front::FrontText> texts;
    std::optional<SheetIcon> icon;
    std::vector<RowRect> rows;
    Rect card;
    std::optional<Rect> confirm_absent;
    float button_width = 0.0f;
    float row_height = 0.0f;
    float most_scroll = 0.0f;
};

// The sheet at (w, h) and text scale `a`; only while it is shown.
SheetLayout sheet_layout(const Play& play, std::array<float, 2> size, float a);

// Whether the walk frame should give up on the pending request at `now`.
bool overdue(const Play& play, PlayClock::time_point now);

}  // namespace qm::play::deletion
