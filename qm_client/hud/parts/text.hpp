#pragma once

// Small text and size helpers that several HUD pieces share: a line cut short with an
// ellipsis, the width of a key cap, the length of a row of pieces, a {count} filled in, and
// the two sample announcement lines.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/hud/world_hud_state.hpp"

namespace qm::parts {

// The text up to `position` without its trailing white space (ASCII and Unicode), then "…".
// The position must lie on a character boundary within the text; anything else stops the
// program.
std::string cut_with_ellipsis(std::string_view text, std::size_t position);

// The label a key cap shows: "hud_dash" for a hint with no text or an empty one, the first
// character for a stick click, else the hint's text. The cap is measured and drawn with it.
std::string key_cap_label(const world_hud::KeyHint& hint);

// The width of the cap that shows the hint's label: the label measured at `text_size` in the
// bold font, the cap at least `cap_height` and 1.65 text sizes high, shaped by the glyph kind.
float key_cap_size(float text_size, float unit, const world_hud::KeyHint& hint, float cap_height);

// The positive lengths added up with 8 units between them; 0 when none is positive (the
// rule of `stack_height`).
float row_length(const std::array<float, 4>& lengths, float unit);

}  // namespace qm::parts

namespace qm::strings {

// The key's text with {count} replaced by the count in decimal.
std::string text_with_count(std::string_view key, std::uint64_t count);

}  // namespace qm::strings

namespace qm::announce {

inline constexpr std::uint8_t kWarningGlyph = 42;
inline constexpr std::uint8_t kClockGlyph = 47;

struct AnnouncementLine {
    std::vector<std::string> spans;  // empty for these lines
    std::string text;
    std::uint8_t severity = 0;
    std::uint8_t glyph = 0;
    friend bool operator==(const AnnouncementLine&, const AnnouncementLine&) = default;
};

// "Warning · {text}", severity 0, the warning glyph.
AnnouncementLine warning_line(std::string_view text);
// "Restart in {time} — {text}" with the given severity and the clock glyph.
AnnouncementLine restart_line(std::string_view time, std::string_view text, std::uint8_t severity);

}  // namespace qm::announce
