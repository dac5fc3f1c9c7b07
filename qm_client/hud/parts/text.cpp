/*
 * Prepares short HUD texts and their sizes before anything is drawn. The ellipsis cut walks back
 * from a byte position one UTF-8 character at a time, decoding each to test it for white space.
 * The width of a key cap is measured on the label from key_cap_label, so both follow the same
 * fallbacks. The announcement lines come from string templates, and the restart line passes one
 * filled template into a second.
 */
#include "qm_client/hud/parts/text.hpp"

#include <algorithm>

#include "qm_client/hud/parts/model.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/result.hpp"
#include "qm_render/front/text.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::parts {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// No-break spaces such as U+00A0 and U+202F count too. U+200B does not, as the range at the end
// stops at U+200A.
bool is_white_space(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return true;
    switch (c) {
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The code point that starts at `at` (a character boundary), or U+FFFD for bytes that are not
// UTF-8, which never count as white space.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t end) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) return b;
    // The lead byte gives the length. A stray continuation byte yields 1 and, like a character cut
    // off by `end`, becomes U+FFFD.
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (length == 1 || at + length > end) return 0xFFFD;
    // The mask keeps the lead byte's payload bits: for E3 80 80 it is 0x0F, leaving 3, and two
    // shifts by 6 make 0x3000.
    char32_t c = b & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    return c;
}

}  // namespace

std::string cut_with_ellipsis(std::string_view text, std::size_t position) {
    // The end of the text is tested first, so text[position] is not read there.
    check(position <= text.size() &&
              (position == text.size() || !is_continuation(static_cast<unsigned char>(text[position]))),
          "ellipsis cut on a character boundary");
    std::size_t end = position;
    while (end > 0) {
        // Steps back to the lead byte, at most 4 bytes, so a long run of stray continuation bytes
        // is not taken as one character.
        std::size_t start = end - 1;
        while (start > 0 && is_continuation(static_cast<unsigned char>(text[start])) && end - start < 4) --start;
        if (!is_white_space(decode_at(text, start, end))) break;
        end = start;
    }
    return std::string(text.substr(0, end)) + "\u2026";
}

std::string key_cap_label(const world_hud::KeyHint& hint) {
    // Tested before the glyph, so a stick click without text also shows the dash.
    if (!hint.label || hint.label->empty()) return strings::text("hud_dash");
    if (hint.glyph == 8) return text::first_chars(*hint.label, 1);
    return *hint.label;
}

float key_cap_size(float text_size, float unit, const world_hud::KeyHint& hint, float cap_height) {
    const std::string label = key_cap_label(hint);
    const float w = text::measure_width(label, text_size, text::FontChoice::InterBold, 0.0f);
    // A text size of 12 gives 19.8, which wins over a cap height of 10. Glyph 11 is then 16 * 19.8
    // / 24 = 13.2 wide, whatever its label.
    const float h = std::max(cap_height, 1.65f * text_size);
    const float u = unit;
    switch (hint.glyph) {
        case 0: return std::max(12.0f * u + w, h);
        case 2: return std::max(16.0f * u + w, h);
        case 6: return std::max(12.0f * u + w, 0.7f * h);
        case 8: return 13.0f * u + 0.6f * h + w;
        case 9: case 10: return h + 10.0f * u;
        case 11: case 12: case 13: case 14: return 16.0f * h / 24.0f;
        default: return h;
    }
}

float row_length(const std::array<float, 4>& lengths, float unit) { return stack_height(unit, lengths); }

}  // namespace qm::parts

namespace qm::strings {

std::string text_with_count(std::string_view key, std::uint64_t count) {
    const std::string value = std::to_string(count);
    return text_with(key, {{"count", value}});
}

}  // namespace qm::strings

namespace qm::announce {

AnnouncementLine warning_line(std::string_view text) {
    return {{}, strings::text_with("announce_warning", {{"text", text}}), 0, kWarningGlyph};
}

AnnouncementLine restart_line(std::string_view time, std::string_view text, std::uint8_t severity) {
    const std::string line = strings::text_with("announce_countdown_restart", {{"time", time}});
    return {{}, strings::text_with("announce_with_words", {{"line", line}, {"text", text}}), severity, kClockGlyph};
}

}  // namespace qm::announce
